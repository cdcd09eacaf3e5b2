// The commented copy under an output name near the system's limit on name length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "opened_docx.h"
#include "report/package_write.h"
#include "report_test_util.h"

namespace velqor {
namespace {

using testdocx::DocxBuilder;
using testdocx::TempDir;

TEST(WriteAnnotatedPackage, NameNearTheSystemLimitStillWrites) {
  TempDir dir;
  const testdocx::OpenedDocx opened = testdocx::open_built(DocxBuilder());
  ASSERT_TRUE(opened.parts);

  std::string name;
  for (int i = 0; i < 79; ++i) name += "标";
  name += "-带批注.docx";  // 252 bytes: room for the name, none for a longer temporary one
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / "out";
  std::filesystem::create_directories(folder);
  const std::filesystem::path out = folder / name;

  auto status = write_annotated_package(*opened.parts, "<doc/>", "<c/>", out);
  ASSERT_TRUE(status.ok()) << status.error();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{name});
  EXPECT_NE(reporttest::find_entry(reporttest::read_archive(out.string()), "word/document.xml"),
            nullptr);
}

}  // namespace
}  // namespace velqor
