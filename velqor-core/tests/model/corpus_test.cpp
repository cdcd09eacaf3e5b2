// Every real-world document that opens walks into records whose texts and spans are consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "text/pystr.h"

namespace velqor {
namespace {

// Checks that runs are numbered 0, 1, 2… in order, that spans tile the text from 0 without gaps or
// empty spans, with run numbers rising, and that every field code is non-empty.
void expect_consistent(const Paragraph& p) {
  const std::vector<RunRef>& runs = paragraph_runs(p);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_EQ(runs[i].index, i);
  }
  const ParagraphText& text = paragraph_text(p);
  std::uint32_t at = 0;
  std::uint32_t last_run = 0;
  for (const RunSpan& span : text.spans) {
    // Each span starts where the previous one ended; for example, [0,3) then [3,7) for a
    // seven-character text.
    ASSERT_EQ(span.start, at);
    ASSERT_LT(span.start, span.end);
    ASSERT_LT(span.run, runs.size());
    // This is skipped only for the first span, since every span is non-empty and so `at` stays 0
    // only there.
    if (at > 0) {
      ASSERT_GT(span.run, last_run);
    }
    last_run = span.run;
    at = span.end;
  }
  // The last end must equal py_char_count of the text, so offsets are in its units.
  ASSERT_EQ(at, py_char_count(text.text));
  for (const std::string& code : paragraph_field_codes(p)) {
    ASSERT_FALSE(code.empty());
  }
}

TEST(Corpus, EveryOpenedDocumentWalksConsistently) {
  const auto corpus = testdocx::corpus_docx_files();
  if (!corpus) GTEST_SKIP() << "no corpus";
  const std::vector<std::filesystem::path>& files = *corpus;
  std::size_t walked = 0;
  std::size_t paragraphs = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    Result<DocxPackage> package = open_docx_package(file.string());
    // Documents that fail to open or to yield standard parts are not counted.
    if (!package.ok()) continue;
    Result<DocumentParts> parts = collect_standard_parts(*package);
    if (!parts.ok()) continue;
    Result<std::vector<Paragraph>> records = walk_all_stories(*parts, heading_level_closure);
    if (!records.ok()) {
      EXPECT_FALSE(records.error().empty());
      continue;
    }
    ++walked;
    paragraphs += records->size();
    for (const Paragraph& p : *records) {
      // An ASSERT inside the helper returns only from the helper, so this stops the test.
      ASSERT_NO_FATAL_FAILURE(expect_consistent(p));
      // Only paragraphs labelled "document" may have an empty location.
      ASSERT_FALSE(paragraph_location(p).empty() && p.label != "document");
    }
  }
  EXPECT_GT(walked, 0u);
  std::printf("walked %zu of %zu documents, %zu paragraphs\n", walked, files.size(), paragraphs);
}

}  // namespace
}  // namespace velqor
