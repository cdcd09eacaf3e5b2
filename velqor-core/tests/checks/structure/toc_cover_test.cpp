// The table of contents and the cover rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group_fixture.h"

namespace velqor::structure_group_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Heading1 carries the name "heading 1", so paragraphs built by h1 are taken as level-one
// headings. The cover rules depend on this when they look for a first chapter.
std::string heading_styles() {
  return testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)");
}

std::string h1(std::string_view text) {
  return R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)" + run_of(text) + "</w:p>";
}

// A paragraph holding only a page break; the cover tests treat whatever stands before it as the
// first page.
const std::string kBreakOnly = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";

// A typed contents line made of the title, an ellipsis leader and the page number. For example,
// leader("第一章 总则", 1) gives "第一章 总则……………1".
std::string leader(std::string_view title, int page) {
  return para(std::string(title) + "……………" + std::to_string(page));
}

// Runs the whole structure group on one body with the heading styles attached, and returns both
// its findings and its error text.
GroupOutcome run_body(const std::string& body, std::string_view yaml) {
  DocxBuilder doc;
  doc.body(body);
  doc.styles(heading_styles());
  return run_structure(doc, yaml);
}

// ---- table of contents ----

TEST(TableOfContents, FieldIsAnAutomaticTable) {
  // The same TOC field in its complex form and its simple form. The simple one uses lower-case
  // "toc" and escaped quotes in its instruction.
  for (const std::string& field :
       {"<w:p>" + complex_field(R"( TOC \o "1-3" \h \z \u )", "第一章") + "</w:p>",
        "<w:p>" + simple_field(R"(toc \o &quot;1-3&quot;)", "第一章") + "</w:p>"}) {
    const std::string body = para("目录") + field + para("正文");
    GroupOutcome forbidden = run_body(body, "headerfooter: {toc: forbid}\n");
    EXPECT_THAT(
        flat_all(forbidden.findings, kGroupFindingText),
        ElementsAre("structure.toc.forbidden | blocking | 目录 (目录) @document | 不得出现目录 | "
                    "自动目录域"));
    EXPECT_THAT(messages(forbidden.findings),
                ElementsAre("招标文件要求技术标不得出现目录。请整段删除目录及其标题。"));
    // A field satisfies both require and toc_must_be_field, so neither gives a finding.
    EXPECT_THAT(run_body(body, "headerfooter: {toc: require, toc_must_be_field: true}\n").findings,
                IsEmpty());
  }
}

TEST(TableOfContents, TypedTableNeedsTitleAndThreeLeaderLines) {
  // "目 录" has a space inside the title. The second line ends in tabs, a number and a trailing
  // space, but two lines are one short of the three needed. So forbid finds nothing, and require
  // reports the table as missing.
  const std::string two_lines =
      para("目 录") + leader("第一章 总则", 1) + para("第二章 方案\t\t12 ") + para("正文");
  EXPECT_THAT(run_body(two_lines, "headerfooter: {toc: forbid}\n").findings, IsEmpty());
  EXPECT_THAT(
      flat_all(run_body(two_lines, "headerfooter: {toc: require}\n").findings, kGroupFindingText),
      ElementsAre("structure.toc.missing | major | 目录缺失 (目录缺失) @document | 必须编制目录 | "
                  "未发现目录"));

  // The third leader line stands before the title and still counts.
  const std::string three_lines = leader("前言", 1) + two_lines;
  EXPECT_THAT(
      flat_all(run_body(three_lines, "headerfooter: {toc: forbid}\n").findings, kGroupFindingText),
      ElementsAre("structure.toc.forbidden | blocking | 目录 (目录) @document | 不得出现目录 | "
                  "手工目录（3 条）"));
  // Three typed lines make a table, so toc_must_be_field reports it as not_field (minor) rather
  // than as missing.
  GroupOutcome typed =
      run_body(three_lines, "headerfooter: {toc: require, toc_must_be_field: true}\n");
  EXPECT_THAT(flat_all(typed.findings, kGroupFindingText),
              ElementsAre("structure.toc.not_field | minor | 目录为手打 (目录为手打) @document | "
                          "目录应为 TOC 域 | 目录是手工录入的"));
  EXPECT_THAT(
      messages(typed.findings),
      ElementsAre(
          "目录是手打的，页码与标题改动后不会同步，是常见扣分点。请改用「引用 → 目录」自动生成。"));
  EXPECT_THAT(run_body(three_lines, "headerfooter: {toc: require}\n").findings, IsEmpty());

  // Without the title, leader lines alone are no table of contents.
  const std::string no_title =
      leader("一", 1) + leader("二", 2) + leader("三", 3) + para("目录说明");
  EXPECT_THAT(run_body(no_title, "headerfooter: {toc: forbid}\n").findings, IsEmpty());
}

// Former fault: a typed table whose lines have one tab before the page number (the tab stop
// draws the leader) was no table of contents.
TEST(TableOfContents, OneTabBeforeThePageNumberIsALeader) {
  // Each line has one tab, then the page number; the second line also has a space after its tab.
  // All three count as leader lines.
  const std::string body = para("目录") + para("第一章 总则\t1") + para("第二章 方案\t 5") +
                           para("第三章 措施\t12") + para("正文");
  EXPECT_THAT(
      flat_all(run_body(body, "headerfooter: {toc: forbid}\n").findings, kGroupFindingText),
      ElementsAre("structure.toc.forbidden | blocking | 目录 (目录) @document | 不得出现目录 | "
                  "手工目录（3 条）"));
  // A tab inside a line with no number after it leads nowhere.
  const std::string no_numbers =
      para("目录") + para("第一章\t总则") + para("第二章\t方案") + para("第三章\t措施");
  EXPECT_THAT(run_body(no_numbers, "headerfooter: {toc: forbid}\n").findings, IsEmpty());
}

// Any decimal digit is a page number, the full-width ones included, and points, ellipses and tabs
// all lead to it.
TEST(TableOfContents, LeadersOfEveryKindBeforeFullWidthPageNumbers) {
  const std::string body = para("目　录") + para("第一章 总则....１") + para("第二章 方案……２３") +
                           para("第三章 措施\t９") + para("正文");
  EXPECT_THAT(
      flat_all(run_body(body, "headerfooter: {toc: forbid}\n").findings, kGroupFindingText),
      ElementsAre("structure.toc.forbidden | blocking | 目录 (目录) @document | 不得出现目录 | "
                  "手工目录（3 条）"));
}

TEST(TableOfContents, EmptyBodyMissesARequiredTable) {
  // An empty body has no contents table to find. The must_be_blank cover rule adds nothing here,
  // so the only finding is toc.missing.
  GroupOutcome out = run_body("", "headerfooter: {toc: require}\ncover: {must_be_blank: true}\n");
  EXPECT_THAT(rule_ids(out.findings), ElementsAre("structure.toc.missing"));
}

// ---- cover ----

TEST(Cover, ForbiddenCoverBeforeTheFirstBreak) {
  struct Case {
    const char* name;
    std::string body;
    const char* actual;  // empty: no finding
  };
  // In the first case the blank para(" ") is not counted, so three paragraphs make "2 段". A
  // w:sectPr inside w:pPr ends the first page just as a page break does. A level-one heading
  // before the break, or no break at all, gives no finding.
  const std::vector<Case> cases = {
      {"title page with text",
       para("某某项目") + para(" ") + para("技术标") + kBreakOnly + h1("第一章"),
       "第一个分页前有 2 段内容，没有一级标题"},
      {"blank first page", "<w:p/><w:p/>" + kBreakOnly + h1("第一章"), "第一个分页前是空白页"},
      {"section break ends the cover",
       para("封面") + R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p>)" + h1("第一章"),
       "第一个分页前有 1 段内容，没有一级标题"},
      {"chapter on the first page", h1("第一章 总则") + para("正文") + kBreakOnly + para("续"), ""},
      {"no break at all", para("封面") + para("正文"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupOutcome out = run_body(c.body, "cover: {forbid: true}\n");
    ASSERT_EQ(out.error, "");
    if (std::string_view(c.actual).empty()) {
      EXPECT_THAT(out.findings, IsEmpty());
      continue;
    }
    ASSERT_EQ(out.findings.size(), 1u);
    const Finding& f = out.findings[0];
    EXPECT_EQ(f.rule_id, "structure.cover.present");
    EXPECT_EQ(f.severity, Severity::Review);
    EXPECT_FALSE(f.certain);
    EXPECT_EQ(f.expected, "正文直接从第一章开始");
    EXPECT_EQ(f.actual, c.actual);
    EXPECT_EQ(f.message,
              "招标文件要求不得有封面页。正文第一个分页之前像是一页封面（没有一级标题），请人工确认"
              "；若是封面请删除。");
    EXPECT_EQ(f.location.part, "document");
    // The cover finding always points at the first body paragraph.
    EXPECT_EQ(f.location.paragraph_index, 0u);
  }
}

TEST(Cover, MustBeBlank) {
  struct Case {
    const char* name;
    std::string body;
    const char* actual;  // empty: no finding
  };
  // A picture on the cover shows in the actual text as "（图片）". With no break at all, the whole
  // body is the cover. The actual text is the first non-blank paragraph with its surrounding
  // spaces trimmed, and "正文" does not appear in it. A page of blank paragraphs, one holding only a
  // full-width space, counts as blank.
  const std::vector<Case> cases = {
      {"picture and a page break",
       std::string("<w:p>") + kPicture + R"(<w:r><w:br w:type="page"/></w:r></w:p>)" + para("正文"),
       "封面有内容：（图片）"},
      {"whole body is the cover without breaks",
       "<w:p/>" + para("  投标文件（技术部分）某某某某某某某某某某某某某某某某某某某某 ") +
           para("正文"),
       "封面有内容：投标文件（技术部分）某某某某某某某某某某某某某某某某某某某某"},
      {"blank page then content", "<w:p/>" + para("\u3000") + kBreakOnly + para("正文"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupOutcome out =
        run_body(c.body, "cover: {must_be_blank: true}\nseverity_overrides: {structure: minor}\n");
    ASSERT_EQ(out.error, "");
    if (std::string_view(c.actual).empty()) {
      EXPECT_THAT(out.findings, IsEmpty());
      continue;
    }
    ASSERT_EQ(out.findings.size(), 1u);
    const Finding& f = out.findings[0];
    EXPECT_EQ(f.rule_id, "structure.cover.not_blank");
    EXPECT_EQ(f.severity, Severity::Minor);  // blocking by default, overridable
    EXPECT_FALSE(f.certain);
    EXPECT_EQ(f.expected, "封面为空白页");
    EXPECT_EQ(f.actual, c.actual);
    EXPECT_EQ(f.message,
              "招标文件要求暗标封面必须采用空白白色 A4 纸。请删除首页全部内容。（注：docx "
              "不存分页信息，此处以「首个分页符之前」作为封面的代理判定，请人工确认首页范围。）");
  }
}

TEST(Cover, RequiredKeywordsInTheFirstFortyParagraphs) {
  // Paragraph 1 holds 项目名称, paragraph 2 is empty, and 38 filler paragraphs bring the count to 40.
  // 投标人 then lands in paragraph 41, outside the search, so it is reported missing along with 日期.
  std::string body = para("项目名称：某某工程") + para("");
  for (int k = 0; k < 38; ++k) body += para("正文");
  body += para("投标人：某某");  // paragraph 41
  GroupOutcome out =
      run_body(body, "cover: {forbid: true, required_keywords: [项目名称, 投标人, 日期, '']}\n");
  ASSERT_EQ(out.error, "");
  EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
              ElementsAre("structure.cover.missing_fields | major | 正文 第1段 "
                          "(项目名称：某某工程) @document | "
                          "封面含 项目名称、投标人、日期、 | 缺少 投标人、日期"));
  EXPECT_THAT(messages(out.findings), ElementsAre("招标文件要求封面写明投标人、日期，请补齐。"));

  // Former fault: a list opening with an empty keyword lost the separator after it.
  GroupOutcome empty_first = run_body(para("项目名称"), "cover: {required_keywords: ['', 日期]}\n");
  EXPECT_THAT(flat_all(empty_first.findings, kGroupFindingText),
              ElementsAre("structure.cover.missing_fields | major | 正文 第1段 (项目名称) "
                          "@document | 封面含 、日期 | 缺少 日期"));

  // The search runs over the paragraphs joined with no separator, so "项目" followed by "名称…" still
  // contains 项目名称.
  GroupOutcome joined = run_body(para("项目") + para("名称 投标人 日期"),
                                 "cover: {required_keywords: [项目名称, 投标人, 日期]}\n");
  EXPECT_THAT(joined.findings, IsEmpty());  // paragraphs are joined without separators
}

}  // namespace
}  // namespace velqor::structure_group_test
