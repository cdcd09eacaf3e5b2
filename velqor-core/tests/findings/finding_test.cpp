// Findings: constructors and severities, previews, the one order, run error texts, labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_builder.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "opened_docx.h"
#include "rules_text.h"
#include "text/text_case.h"
#include "wml_text.h"

namespace velqor {
namespace {

using testdocx::rules_from_yaml;

// Builds a Finding field by field without finding_new, so no severity override is applied. That
// lets the ordering tests set each sort key exactly; the fields it leaves out keep their default
// values.
Finding make(Severity severity, std::string part, std::uint32_t paragraph,
             std::optional<std::uint32_t> run, std::string rule_id, std::string message = "") {
  Finding f;
  f.severity = severity;
  f.location.part = std::move(part);
  f.location.paragraph_index = paragraph;
  f.location.run_index = run;
  f.rule_id = std::move(rule_id);
  f.message = std::move(message);
  return f;
}

// -1, 0 or 1, for gtest's comparisons.
int order(const Finding& a, const Finding& b) {
  // Only the sign of compare_findings is relied on, so any negative or positive magnitude
  // collapses to one value.
  const auto c = compare_findings(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Each of the four Severity values has its own label, so renumbering or reordering the enum shows
// up here.
TEST(SeverityLabels, IndexedByValue) {
  EXPECT_EQ(severity_label(Severity::Blocking), "废标风险");
  EXPECT_EQ(severity_label(Severity::Major), "严重");
  EXPECT_EQ(severity_label(Severity::Minor), "轻微");
  EXPECT_EQ(severity_label(Severity::Review), "需人工复核");
}

TEST(FindingNew, SettlesSeverityThroughOverridesButKeepsReview) {
  // Override keys are rule-id prefixes: "font" reaches every font rule, "font.size" only the size
  // rules, and "page.size" is an exact id.
  const RuleSet rules = rules_from_yaml(
      "severity_overrides:\n  font: blocking\n  font.size: major\n  page.size: minor\n");
  const Location where = location_in_part("document", "页面设置 · 第1节", "预览");

  // Trace: "font.size.body" matches both "font" (blocking) and "font.size" (major); the longer key
  // decides, so the Minor passed in becomes Major.
  Finding f = finding_new(rules, "font.size.body", Severity::Minor, where, "字号不符");
  EXPECT_EQ(f.severity, Severity::Major);  // the more specific key wins
  EXPECT_EQ(f.rule_id, "font.size.body");
  EXPECT_EQ(f.message, "字号不符");
  // A new finding starts out certain, with empty expected and actual texts and no character range,
  // and its location is stored exactly as given.
  EXPECT_TRUE(f.certain);
  EXPECT_TRUE(f.expected.empty());
  EXPECT_TRUE(f.actual.empty());
  EXPECT_FALSE(f.char_range.has_value());
  EXPECT_EQ(f.location, where);

  // "font.bold.body" matches only the "font" key, so its Minor is raised to Blocking.
  EXPECT_EQ(finding_new(rules, "font.bold.body", Severity::Minor, where, "").severity,
            Severity::Blocking);
  // Review survives a matching override: a finding that asks for manual checking keeps that
  // severity whatever the rules say.
  EXPECT_EQ(finding_new(rules, "font.bold.body", Severity::Review, where, "").severity,
            Severity::Review);
  // An override can also lower a severity (Blocking to Minor here), and a std::string rule id is
  // accepted as well as a literal.
  EXPECT_EQ(finding_new(rules, std::string("page.size"), Severity::Blocking, where, "m").severity,
            Severity::Minor);
  // No key matches "table.x"; the message is passed through unchanged.
  EXPECT_EQ(finding_new(rules, "table.x", Severity::Major, where, "长消息").message, "长消息");
}

TEST(FindingWithValues, ReplacesBothTexts) {
  const RuleSet rules;
  // A default RuleSet has no overrides.
  Finding f = finding_new(rules, "page.size", Severity::Major, Location{}, "m");
  // finding_with_values takes the finding by value and returns it with both texts replaced. Each
  // call sets both texts, so an empty argument clears the earlier value, as the next two calls
  // show.
  f = finding_with_values(std::move(f), "A4", "Letter");
  EXPECT_EQ(f.expected, "A4");
  EXPECT_EQ(f.actual, "Letter");
  f = finding_with_values(std::move(f), std::string("B5"), "");
  EXPECT_EQ(f.expected, "B5");
  EXPECT_EQ(f.actual, "");
  f = finding_with_values(std::move(f), "", std::string("A3"));
  EXPECT_EQ(f.expected, "");
  EXPECT_EQ(f.actual, "A3");
  // The clone compares equal, including the expected and actual texts set just above.
  EXPECT_EQ(finding_clone(f), f);
}

TEST(LocationInPart, HasNoRunAndParagraphZero) {
  // For findings that belong to a part but not to a paragraph: part, location text and preview are
  // kept as given, the paragraph index is 0 and there is no run.
  const Location l = location_in_part("comments", "批注 1", "预览");
  EXPECT_EQ(l.part, "comments");
  EXPECT_EQ(l.location, "批注 1");
  EXPECT_EQ(l.preview, "预览");
  EXPECT_EQ(l.paragraph_index, 0u);
  EXPECT_FALSE(l.run_index.has_value());
}

// A paragraph's findings all read the titles above it: one text, composed once, not one each.
TEST(FindingLocation, FindingsOfOneParagraphShareItsLocationText) {
  // Two headings and two body paragraphs give four records, one for each paragraph.
  testdocx::DocxBuilder builder;
  builder.body(testdocx::heading(1, "1 总则") + testdocx::heading(2, "1.1 工程概况") +
               testdocx::para("正文") + testdocx::para("再一段"));
  auto doc = testdocx::open_built(builder);
  ASSERT_TRUE(doc.parts);
  // heading_level_closure gives the walker each paragraph's heading level, from which it builds
  // the chain of titles above a paragraph.
  auto records = walk_all_stories(*doc.parts, heading_level_closure);
  ASSERT_TRUE(records.ok()) << records.error();
  ASSERT_EQ(records->size(), 4u);

  const Paragraph& body = (*records)[2];
  // One location is asked for without a run and one for run 0; the run does not change the
  // location text.
  const Location first = finding_location(body, std::nullopt);
  const Location second = finding_location(body, 0);
  // The first body paragraph is record index 2, and its text shows the number one higher, 3, after
  // both titles.
  EXPECT_EQ(first.location, "1 总则 > 1.1 工程概况 > 第3段");
  EXPECT_EQ(second.location, first.location);
  // The same data pointer shows that both Locations share one string buffer rather than each
  // holding its own composed copy.
  EXPECT_EQ(second.location.data(), first.location.data());
  // The next paragraph under the same titles has its own number.
  EXPECT_EQ(finding_location((*records)[3], std::nullopt).location,
            "1 总则 > 1.1 工程概况 > 第4段");
}

TEST(ShownValue, WholeUpToSixtyFourCharactersThenCut) {
  // Sixty-four single-byte characters is the longest value shown whole.
  const std::string sixty_four(64, 'e');
  EXPECT_EQ(shown_value(sixty_four), sixty_four);
  // With 65 characters the first 64 are kept and the ellipsis is added.
  EXPECT_EQ(shown_value(sixty_four + "f"), sixty_four + "…");
  EXPECT_EQ(shown_value("  auto "), "  auto ");  // as written: stripping is the caller's
  // The optional second argument is applied to the text; py_lower lowercases it.
  EXPECT_EQ(shown_value("DarkYellow", py_lower), "darkyellow");
}

TEST(ShownPartLabel, OrdinaryLabelsWholeLongOnesCutAndToldApart) {
  // Short labels come back unchanged, and so does the empty one.
  for (const char* label : {"document", "header1", "footnotes", "comments", "a.b", ""}) {
    EXPECT_EQ(shown_part_label(label), label);
  }
  const std::string stem(64, 'h');
  EXPECT_EQ(shown_part_label(stem), stem);
  // These two labels are over ten thousand characters long and differ only in their last
  // character, far past the cut.
  const std::string a = shown_part_label(stem + std::string(10'000, 'x') + "a");
  const std::string b = shown_part_label(stem + std::string(10'000, 'x') + "b");
  // The first 64 characters, the mark, "#" and 16 hexadecimal digits.
  EXPECT_EQ(a.substr(0, 64 + 4), stem + "…#");
  // 64 kept bytes, 3 bytes for the UTF-8 ellipsis, one "#" and 16 digits give 84 bytes.
  EXPECT_EQ(a.size(), 64u + 3 + 1 + 16);
  EXPECT_EQ(b.size(), a.size());
  // The suffix depends on characters after the cut, so long labels that share a stem stay apart.
  EXPECT_NE(a, b);
  // The same label gives the same text, so the findings of one part stay together.
  EXPECT_EQ(shown_part_label(stem + std::string(10'000, 'x') + "a"), a);
  // A location made for a part by its label carries the same cut label.
  EXPECT_EQ(location_in_part(stem + std::string(10'000, 'x') + "a", "", "").part, a);
}

TEST(TextExcerpt, StripsReplacesAndCuts) {
  // The excerpt limit is 30 characters, not 64, and it counts characters, not bytes: 31 three-byte
  // characters are cut to 30.
  const std::string thirty(30, 'x');
  std::string chinese31;
  for (int i = 0; i < 31; ++i) chinese31 += "字";
  std::string chinese30;
  for (int i = 0; i < 30; ++i) chinese30 += "字";
  struct Case {
    std::string text, preview;
  } cases[] = {
      {thirty, thirty},
      {thirty + "y", thirty + "…"},
      {"  " + thirty + "\t\n ", thirty},  // stripped before counting
      {"  a\tb\nc ", "a b c"},
      {"", ""},
      {" \t\n\u3000", ""},
      {chinese31, chinese30 + "…"},
      {"a\rb\u00a0c", "a\rb\u00a0c"},  // only tab and line feed are replaced
      {"a\t\tb", "a  b"},
  };
  // Each input is streamed as the failure message so a failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(text_excerpt(c.text), c.preview) << c.text;
}

TEST(CompareFindings, KeysInOrder) {
  // The sort keys, in order, are severity, part, paragraph, run and rule id.
  const Finding minor_comments = make(Severity::Minor, "comments", 0, std::nullopt, "z");
  const Finding major_header = make(Severity::Major, "header1", 9, 3, "a");
  const Finding minor_document = make(Severity::Minor, "document", 0, std::nullopt, "a");
  // Severity decides first: the Major finding sorts ahead even though its part and its rule id
  // would sort later.
  EXPECT_GT(order(minor_comments, major_header), 0);
  // With equal severity, part decides: "comments" comes before "document" although rule "z" is
  // after "a".
  EXPECT_LT(order(minor_comments, minor_document), 0);

  // Paragraph index before run index; no run index before run 0.
  EXPECT_LT(order(make(Severity::Minor, "document", 1, 5, "z"),
                  make(Severity::Minor, "document", 2, std::nullopt, "a")),
            0);
  EXPECT_LT(order(make(Severity::Minor, "document", 0, std::nullopt, "z"),
                  make(Severity::Minor, "document", 0, 0, "a")),
            0);
  EXPECT_LT(order(make(Severity::Minor, "document", 0, 2, "z"),
                  make(Severity::Minor, "document", 0, 10, "a")),
            0);
  EXPECT_LT(order(make(Severity::Minor, "document", 0, 1, "font.bold.body"),
                  make(Severity::Minor, "document", 0, 1, "font.size.body")),
            0);
  // Other fields take no part.
  EXPECT_EQ(order(make(Severity::Minor, "document", 0, 1, "r", "x"),
                  make(Severity::Minor, "document", 0, 1, "r", "y")),
            0);
  // Bytes compare unsigned: a non-ASCII label sorts after every ASCII one.
  EXPECT_LT(
      order(make(Severity::Minor, "zzz", 0, 1, "r"), make(Severity::Minor, "页眉", 0, 1, "r")), 0);
}

TEST(SortedFindings, PartsInByteOrderAndStableTies) {
  // Nine Minor findings of different parts, a second "document" finding told apart by its message,
  // and one Blocking finding.
  std::vector<Finding> findings;
  for (const char* part : {"header1", "footnotes", "footer2", "footer10", "footer1", "endnotes",
                           "document", "docProps", "comments"}) {
    findings.push_back(make(Severity::Minor, part, 0, std::nullopt, "r"));
  }
  findings.push_back(make(Severity::Minor, "document", 0, std::nullopt, "r", "second"));
  findings.push_back(make(Severity::Blocking, "header1", 4, 2, "r"));

  const std::vector<Finding> before = findings;
  // sorted_findings returns a new vector and leaves its argument as it was.
  const std::vector<Finding> sorted = sorted_findings(findings);
  EXPECT_EQ(findings, before);  // the input is not changed

  std::vector<std::string> order;
  for (const Finding& f : sorted) order.push_back(f.location.part.str() + "/" + f.message.str());
  // The Blocking finding comes first by severity. The rest follow byte order, so "docProps"
  // precedes "document" ('P' before 'c') and "footer10" precedes "footer2", and the two "document"
  // findings keep their input order.
  EXPECT_EQ(order, (std::vector<std::string>{"header1/", "comments/", "docProps/", "document/",
                                             "document/second", "endnotes/", "footer1/",
                                             "footer10/", "footer2/", "footnotes/", "header1/"}));
  // Sorting a list that is already sorted changes nothing.
  EXPECT_EQ(sorted_findings(sorted), sorted);
}

TEST(SortedFindings, LongListIsStable) {
  std::vector<Finding> findings;
  // 200 findings spread over four severities, two parts and five paragraphs with a single rule id
  // give many exact ties. The message records each finding's input position.
  for (int i = 0; i < 200; ++i) {
    findings.push_back(make(static_cast<Severity>(i % 4), i % 3 ? "document" : "header1",
                            static_cast<std::uint32_t>(i % 5), std::nullopt, "r",
                            std::to_string(i)));
  }
  const std::vector<Finding> sorted = sorted_findings(findings);
  ASSERT_EQ(sorted.size(), findings.size());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const int c = order(sorted[i - 1], sorted[i]);
    ASSERT_LE(c, 0);
    if (c == 0) {
      // Ties must keep input order, which the positions stored in the messages check.
      ASSERT_LT(std::stoi(sorted[i - 1].message), std::stoi(sorted[i].message));
    }
  }
}

TEST(FmtRunError, EachVariant) {
  // A plain message is returned verbatim; each of the other variants wraps its argument in a fixed
  // sentence.
  EXPECT_EQ(fmt_run_error(RunError::message("文件不存在或不是普通文件：x.docx")),
            "文件不存在或不是普通文件：x.docx");
  EXPECT_EQ(fmt_run_error(RunError::invalid_scope_regex("body", "Parsing error at position 1: e")),
            "作用域「body」的 regex 无效：Parsing error at position 1: e");
  EXPECT_EQ(fmt_run_error(RunError::cancelled()), "已取消");
  EXPECT_EQ(fmt_run_error(RunError::excel("磁盘已满")), "写出 Excel 失败：磁盘已满");
}

}  // namespace
}  // namespace velqor
