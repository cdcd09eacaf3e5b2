// A part's label is its file name, which may run to tens of thousands of characters: what the
// findings of its paragraphs carry of it, and what the result and the overview comment show, is
// cut short, while the findings of two long names that begin alike stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "check_run.h"
#include "findings/finding.h"
#include "report/comment_text.h"
#include "text/pystr.h"

namespace {

using velqor::Finding;
using namespace velqor::testdocx;

constexpr std::string_view kRules = "identity:\n  blacklist: [自测关键词]\n";
constexpr std::string_view kHeaderType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr std::string_view kHeaderContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";

// A header part of this file name whose `paragraphs` paragraphs each hold the keyword.
void add_header(DocxBuilder& doc, const std::string& id, const std::string& file_name,
                int paragraphs) {
  std::string content;
  for (int i = 0; i < paragraphs; ++i) content += "<w:p><w:r><w:t>页眉自测关键词</w:t></w:r></w:p>";
  doc.part("word/" + file_name, wrap_w("w:hdr", content), std::string(kHeaderContentType));
  doc.relationship("word/document.xml", id, std::string(kHeaderType), file_name);
}

// Two headers named by 20,000 characters that differ only in their last ten, and header1.
DocxBuilder long_named_headers() {
  const std::string common(19'990, 'x');
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  add_header(doc, "rIdLongA", common + "aaaaaaaaaa.xml", 3);
  add_header(doc, "rIdLongB", common + "bbbbbbbbbb.xml", 3);
  add_header(doc, "rIdShort", "header1.xml", 1);
  return doc;
}

TEST(LongPartNames, FindingsCarryACutLabelThatStillTellsThePartsApart) {
  auto run = run_check(long_named_headers(), kRules);
  ASSERT_TRUE(run.ok()) << run.error();
  const std::vector<Finding>& findings = run->summary.findings;
  ASSERT_EQ(findings.size(), 7u);

  std::set<std::string> long_labels;
  std::size_t ordinary = 0;
  for (const Finding& finding : findings) {
    const std::string_view part = finding.location.part;
    if (part == "header1") {
      ++ordinary;
      continue;
    }
    EXPECT_TRUE(part.starts_with(std::string(60, 'x')));
    EXPECT_LE(velqor::py_char_count(part), 100u);
    long_labels.insert(std::string(part));
  }
  EXPECT_EQ(ordinary, 1u);
  // One label per part: its three findings share it, and the other part's differ.
  EXPECT_EQ(long_labels.size(), 2u);

  // The result's examples show what the findings carry.
  std::size_t examples = 0;
  for (const auto& group : run->result["groups"]) {
    for (const auto& example : group["examples"]) {
      ++examples;
      EXPECT_LE(example["part"].get<std::string>().size(), 400u);
    }
  }
  EXPECT_EQ(examples, 7u);
}

TEST(LongPartNames, TheOverviewCommentListsCutLabels) {
  auto run = run_check(long_named_headers(), kRules);
  ASSERT_TRUE(run.ok()) << run.error();
  std::vector<const Finding*> unanchorable;
  for (const Finding& finding : run->summary.findings) unanchorable.push_back(&finding);
  const velqor::OverviewContext overview =
      velqor::overview_context(run->summary.summary, run->summary.findings, 0);
  velqor::AnnotateSource source;
  source.date = "2024-01-01T00:00:00Z";
  source.author = "检查";
  const std::string comment = velqor::overview_comment(source, "w", 1, overview, unanchorable, 0);
  // Seven findings listed, each with its message: far less than one label of 20,000.
  EXPECT_LT(comment.size(), 7'000u);
  EXPECT_NE(comment.find("[页眉] [废标风险]"), std::string::npos);
}

// One header part named by `chars` characters, of 2,000 paragraphs that each give a finding.
DocxBuilder one_long_named_header(std::size_t chars) {
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  add_header(doc, "rIdLong", std::string(chars, 'h') + ".xml", 2000);
  return doc;
}

// The shortest of three whole check runs, with both outputs written and the result's text made
// as the self-test prints it.
std::chrono::milliseconds quickest_run(const DocxBuilder& doc) {
  auto quickest = std::chrono::milliseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto run = run_check(doc, kRules, {.anchor_limit = 0, .write_outputs = true});
    const std::string printed = run.ok() ? velqor::compact_json(run->result) : std::string();
    quickest = std::min(quickest, since(started));
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run->summary.findings.size(), 2'000u);
  }
  return quickest;
}

// The name is read a bounded number of times, not once per finding: ten times the name costs
// about what it costs once (the bound leaves room for a busy machine).
TEST(LongPartNames, TenTimesTheNameTakesLittleMoreTime) {
  const auto once = quickest_run(one_long_named_header(6'000));
  const auto ten_times = quickest_run(one_long_named_header(60'000));
  EXPECT_LT(ten_times, 3 * once + std::chrono::milliseconds(500))
      << "once " << once.count() << " ms, ten times " << ten_times.count() << " ms";
}

}  // namespace
