// Opens a package built from XML text, for tests that read it through the loader. Header-only:
// the support library itself links no loader, the tests that include this do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"

namespace velqor::testdocx {

// A package opened from a builder, with its parts; all at stable addresses, since paragraph
// records and check contexts keep pointers into them.
struct OpenedDocx {
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<DocxPackage> package;
  std::unique_ptr<DocumentParts> parts;
};

// Writes the builder's package to a fresh temporary folder and opens it; a failure is reported
// to GoogleTest and leaves the later members empty.
inline OpenedDocx open_built(const DocxBuilder& builder) {
  OpenedDocx opened;
  opened.dir = std::make_unique<TempDir>();
  const std::string path = builder.write(*opened.dir, "bid.docx");
  Result<DocxPackage> package = open_docx_package(path);
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error());
  if (!package.ok()) return opened;
  opened.package = std::make_unique<DocxPackage>(std::move(package).value());
  Result<DocumentParts> parts = collect_standard_parts(*opened.package);
  EXPECT_TRUE(parts.ok()) << (parts.ok() ? "" : parts.error());
  if (!parts.ok()) return opened;
  opened.parts = std::make_unique<DocumentParts>(std::move(parts).value());
  return opened;
}

}  // namespace velqor::testdocx
