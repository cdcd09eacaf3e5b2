// Figure alignment, shape borders, empty-paragraph runs, figure placement and captions, through
// whole check runs with exact findings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "checks/layout/figures.h"
#include "context_fixture.h"
#include "layout_fixture.h"
#include "object_text.h"
#include "text_boxes.h"

namespace velqor {
namespace {

using namespace layout_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A sentence of 25 characters: body text.
const std::string kLongText = "本工程施工组织设计依据招标文件及现行规范编制而成。";
// A paragraph with one inline picture and no justification, which the alignment rule reads as
// left.
const std::string kPicture = drawing_para(inline_picture("rIdImg"));

// With empty rules, nothing is reported, even for an uncentred picture, empty paragraphs and an
// unoutlined shape.
TEST(LayoutGroup, EmptySectionFindsNothing) {
  EXPECT_THAT(check_body("{}", kPicture + para("") + para("") + shape_para(geometry("rect"))),
              IsEmpty());
}

// ---- Figure alignment -------------------------------------------------------------------------

TEST(FigureAlignment, InlineFiguresMustBeCentred) {
  // Figures are inline pictures, charts, embedded objects including sheets, and inline VML
  // pictures. Anchored pictures, VML with position:absolute, shapes, equation objects and Office
  // Math are not figures. An unset w:jc is reported as left, and each paragraph gives at most one
  // finding, at its own index.
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string left = "<w:jc w:val=\"left\"/>";
  const std::string centre = "<w:jc w:val=\"center\"/>";
  const std::string vml_picture =
      R"(<w:pict><v:shape style="width:10pt;height:10pt"><v:imagedata r:id="rIdImg"/></v:shape></w:pict>)";
  const std::vector<Case> cases = {
      {"centred inline picture", drawing_para(inline_picture("rIdImg"), centre), {}},
      {"left-aligned inline picture",
       drawing_para(inline_picture("rIdImg"), left),
       {"layout.figure_alignment @document:0 | 居中 | 左对齐"}},
      {"unset justification counts as left",
       kPicture,
       {"layout.figure_alignment @document:0 | 居中 | 左对齐"}},
      {"justified chart",
       drawing_para(inline_drawing(graphic(kChartUri, "")), "<w:jc w:val=\"both\"/>"),
       {"layout.figure_alignment @document:0 | 居中 | 两端对齐"}},
      {"embedded object",
       drawing_para("<w:object/>", "<w:jc w:val=\"right\"/>"),
       {"layout.figure_alignment @document:0 | 居中 | 右对齐"}},
      {"embedded sheet",
       drawing_para(testdocx::ole_object("Excel.Sheet.12", "rIdImg"), left),
       {"layout.figure_alignment @document:0 | 居中 | 左对齐"}},
      // Former fault: every formula of a bid was a figure to centre.
      {"equation objects are text",
       drawing_para(testdocx::ole_object("Equation.3", "rIdImg")) +
           drawing_para(testdocx::ole_object("Equation.DSMT4", "rIdImg"), left),
       {}},
      {"an Office Math formula is text", "<w:p>" + testdocx::office_math() + "</w:p>", {}},
      {"inline VML picture",
       drawing_para(vml_picture),
       {"layout.figure_alignment @document:0 | 居中 | 左对齐"}},
      {"floating VML picture is no figure",
       drawing_para(
           R"(<w:pict><v:shape style="position: absolute;width:10pt"><v:imagedata r:id="rIdImg"/></v:shape></w:pict>)"),
       {}},
      {"anchored picture is no figure",
       drawing_para(anchor_drawing(graphic(kPictureUri, pic("rIdImg")))),
       {}},
      {"a shape is no figure", shape_para(geometry("rect")), {}},
      {"text only", para(kLongText), {}},
      {"one finding for two pictures, at the second paragraph",
       para("正文") + drawing_para(inline_picture("rIdImg") + inline_picture("rIdImg"),
                                   "<w:jc w:val=\"distribute\"/>"),
       {"layout.figure_alignment @document:1 | 居中 | 分散对齐"}},
  };
  // Every case runs under the same single rule, so only figure_alignment findings can appear.
  for (const Case& c : cases) {
    EXPECT_EQ(check_body("{require_centered_figures: true}", c.body), c.expected) << c.name;
  }
}

// The first paragraph inherits centre from the "Figure" style and passes; only the second,
// unstyled paragraph is reported, at index 1. The finding is marked certain and has no run index.
TEST(FigureAlignment, ReadsJustificationThroughStylesAndNamesTheRule) {
  DocxBuilder doc;
  doc.styles(testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:styleId="Figure"><w:name w:val="图"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>)"));
  doc.body(drawing_para(inline_picture("rIdImg"), "<w:pStyle w:val=\"Figure\"/>") + kPicture);
  const std::vector<Finding> findings = run_layout(doc, "{require_centered_figures: true}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0], kLayoutFindingText),
            "layout.figure_alignment @document:1 | 居中 | 左对齐");
  EXPECT_EQ(findings[0].message, "招标文件要求图表居中，请把该段设为居中对齐。");
  EXPECT_EQ(findings[0].severity, Severity::Minor);
  EXPECT_TRUE(findings[0].certain);
  EXPECT_FALSE(findings[0].location.run_index.has_value());
}

// An unknown justification of 10,000 characters, inherited from a style by every figure, is shown
// as a short excerpt; an ordinary one as its label.
TEST(FigureAlignment, ShowsAnExcerptOfALongInheritedJustification) {
  // An unknown value over 64 characters is cut to its first 64 followed by "…" ("Ab" plus 62 c's).
  // Exactly 64 characters are shown whole, and a known value gets its Chinese label. Both pictures
  // inherit the value from the default Normal style, so two findings are expected.
  struct Case {
    std::string_view name;
    std::string jc;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"long unknown value", "Ab" + std::string(9'998, 'c'), "Ab" + std::string(62, 'c') + "…"},
      {"64 characters", std::string(64, 'e'), std::string(64, 'e')},
      {"ordinary value", "right", "右对齐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.styles(testdocx::wrap_w(
        "w:styles",
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
        R"(<w:pPr><w:jc w:val=")" +
            c.jc + R"("/></w:pPr></w:style>)"));
    doc.body(kPicture + kPicture);
    const std::vector<Finding> findings = run_layout(doc, "{require_centered_figures: true}");
    ASSERT_EQ(findings.size(), 2u);
    for (const Finding& finding : findings) {
      EXPECT_EQ(finding.expected, "居中");
      // Comparing only the first 300 characters still fails whenever anything follows the expected
      // text, since every expected value here is shorter.
      EXPECT_EQ(finding.actual.view().substr(0, 300), c.shown);
    }
  }
}

// ---- Shape borders ----------------------------------------------------------------------------

TEST(ShapeBorders, ComparesWidthAndStyle) {
  // The rule wants 0.5 pt single. 7000 EMU, about 0.55 pt, passes, while 12700 (1 pt) is reported.
  // An outline taken from the shape style gives one "unknown" finding with a count. A hidden
  // outline gives nothing, and in a group only the first differing member is reported. Unknown
  // findings come before differences. A width-only rule ignores the dash and a style-only rule
  // ignores the width; a rule with neither reports nothing. Lines and pictures are never compared.
  struct Case {
    std::string_view name;
    std::string_view rules;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string rule = "{shape_border: {width: 0.5, style: single}}";
  // A group of two rectangles: the first is 6350 EMU (0.5 pt, a match), the second 25400 EMU (2
  // pt) dashed, which is the one reported.
  const std::string group = drawing_para(anchor_drawing(graphic(
      "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
      "<wpg:wgp>" + word_shape(geometry("rect") + R"(<a:ln w="6350"/>)") +
          word_shape(geometry("rect") + R"(<a:ln w="25400"><a:prstDash val="dash"/></a:ln>)") +
          "</wpg:wgp>")));
  const std::vector<Case> cases = {
      {"1 pt solid rectangle",
       rule,
       shape_para(geometry("rect") + R"(<a:ln w="12700"/>)"),
       {"layout.shape_border @document:0 | 0.5 磅 单实线 | 1 磅 单实线"}},
      {"within the tolerance", rule, shape_para(geometry("rect") + R"(<a:ln w="7000"/>)"), {}},
      {"outline from the shape style",
       rule,
       shape_para(geometry("rect")),
       {"layout.shape_border_unknown @document:0 | 0.5 磅 单实线 | 1 个图形的边框写法程序认不出"}},
      {"no outline drawn",
       rule,
       shape_para(geometry("rect") + R"(<a:ln w="12700"><a:noFill/></a:ln>)"),
       {}},
      {"grouped shapes: the first that differs",
       rule,
       group,
       {"layout.shape_border @document:0 | 0.5 磅 单实线 | 2 磅 虚线"}},
      {"unknown first, then the difference",
       rule,
       drawing_para(
           anchor_drawing(graphic(kShapeUri, word_shape(geometry("ellipse")))) +
           anchor_drawing(graphic(
               kShapeUri, word_shape(geometry("rect") + R"(<a:ln w="3175" cmpd="dbl"/>)")))),
       {"layout.shape_border_unknown @document:0 | 0.5 磅 单实线 | 1 个图形的边框写法程序认不出",
        "layout.shape_border @document:0 | 0.5 磅 单实线 | 0.25 磅 双线"}},
      {"VML rectangle",
       rule,
       drawing_para(
           R"(<w:pict><v:rect strokeweight="1.3333pt"><v:stroke dashstyle="dash"/></v:rect></w:pict>)"),
       {"layout.shape_border @document:0 | 0.5 磅 单实线 | 1.33 磅 虚线"}},
      {"VML without a stroke child is single",
       rule,
       drawing_para(R"(<w:pict><v:rect strokeweight="0.5pt"/></w:pict>)"),
       {}},
      {"style only",
       "{shape_border: {style: double}}",
       shape_para(geometry("rect") + R"(<a:ln w="99999"/>)"),
       {"layout.shape_border @document:0 | 双线 | 单实线"}},
      {"thick differs from every known style",
       "{shape_border: {style: thick}}",
       shape_para(geometry("rect") + R"(<a:ln cmpd="dbl"/>)"),
       {"layout.shape_border @document:0 | 粗线 | 双线"}},
      {"width only ignores the style",
       "{shape_border: {width: 1}}",
       shape_para(geometry("rect") + R"(<a:ln w="12700"><a:prstDash val="dot"/></a:ln>)"),
       {}},
      {"width only: missing width",
       "{shape_border: {width: 1}}",
       shape_para(geometry("rect") + "<a:ln/>"),
       {"layout.shape_border_unknown @document:0 | 1 磅 | 1 个图形的边框写法程序认不出"}},
      {"neither width nor style",
       "{shape_border: {tolerance: 0.5}}",
       shape_para(geometry("rect")),
       {}},
      {"lines and pictures are not boxes",
       rule,
       shape_para(geometry("line") + R"(<a:ln w="50800"/>)") + kPicture,
       {}},
  };
  // Each case supplies its own rule text, since the width, style and tolerance combinations vary.
  for (const Case& c : cases) EXPECT_EQ(check_body(c.rules, c.body), c.expected) << c.name;
}

// The first rectangle's outline comes from its style and the second is 1 pt. The unknown finding
// has Review severity and the difference has Minor, and both messages name the wanted "0.5 磅 单实线".
TEST(ShapeBorders, MessagesNameTheWantedOutline) {
  DocxBuilder doc;
  doc.body(drawing_para(
      anchor_drawing(graphic(kShapeUri, word_shape(geometry("rect")))) +
      anchor_drawing(graphic(kShapeUri, word_shape(geometry("rect") + R"(<a:ln w="12700"/>)")))));
  const std::vector<Finding> findings =
      run_layout(doc, "{shape_border: {width: 0.5, style: single}}");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(
      findings[0].message,
      "这些图形的边框线宽 / 线型来自主题或默认值，程序判不准，请人工确认是否为 0.5 磅 单实线。");
  EXPECT_EQ(findings[0].severity, Severity::Review);
  EXPECT_EQ(findings[1].message,
            "招标文件要求框图边框为0.5 磅 单实线，请在「形状格式 → 形状轮廓」中修改。");
  EXPECT_EQ(findings[1].severity, Severity::Minor);
}

// ---- Empty paragraphs -------------------------------------------------------------------------

TEST(EmptyParagraphs, ReportsRunsLongerThanTheLimit) {
  // Paragraphs of spaces, U+3000 or tabs count as empty. A run longer than the limit is reported
  // once, at the index of its first empty paragraph, and a limit of 0 is phrased as "no empty
  // lines". Runs that end at a picture, page break, section end or table are not reported, but a
  // run at the very end of the body is. Text boxes, formulas and symbols make a paragraph
  // non-empty.
  struct Case {
    std::string_view name;
    std::string_view limit;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string empty = para("");
  const std::string blank = para(" \u3000\t");
  const std::string page_break = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
  // Each cell holds only an empty paragraph; such cells are not counted, and the table also splits
  // the runs on either side.
  const std::string cell_table =
      R"(<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>)";
  const std::vector<Case> cases = {
      {"one empty paragraph, limit 0",
       "0",
       para("甲") + empty + para("乙"),
       {"layout.empty_paragraphs @document:1 | 不得有空行 | 1 个连续空段"}},
      {"three blank paragraphs, limit 2",
       "2",
       para("甲") + empty + blank + empty + para("乙"),
       {"layout.empty_paragraphs @document:1 | 连续空段不超过 2 个 | 3 个连续空段"}},
      {"two at limit 2", "2", para("甲") + empty + empty + para("乙"), {}},
      {"followed by a picture paragraph", "0", para("甲") + empty + empty + empty + kPicture, {}},
      {"a page break ends a run silently", "0", para("甲") + empty + page_break + para("乙"), {}},
      {"a section end ends a run silently",
       "0",
       para("甲") + empty + R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p>)" + para("乙"),
       {}},
      {"a text box paragraph is not empty",
       "0",
       para("甲") + empty +
           drawing_para("<w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>门卫</w:t></"
                        "w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict>"),
       {}},
      {"runs at the very end are reported",
       "1",
       para("甲") + empty + empty,
       {"layout.empty_paragraphs @document:1 | 连续空段不超过 1 个 | 2 个连续空段"}},
      // Former fault: the paragraph every empty cell holds made runs of empty paragraphs.
      {"empty table cells are no empty lines", "0", para("甲") + cell_table + para("乙"), {}},
      {"a run does not go on across a table",
       "1",
       para("甲") + empty + cell_table + empty + para("乙"),
       {}},
      {"lines left empty in a cell with text are judged within the cell",
       "1",
       R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>甲</w:t></w:r></w:p><w:p/><w:p/></w:tc>)"
       R"(<w:tc><w:p/><w:p/></w:tc></w:tr></w:tbl>)",
       {"layout.empty_paragraphs @document:1 | 连续空段不超过 1 个 | 2 个连续空段"}},
      {"an empty text box is no empty line",
       "0",
       para("甲") +
           drawing_para("<w:pict><v:shape><v:textbox><w:txbxContent><w:p/><w:p/></"
                        "w:txbxContent></v:textbox></v:shape></w:pict>") +
           para("乙"),
       {}},
      {"a formula paragraph is not empty",
       "0",
       para("甲") + "<w:p>" + testdocx::office_math() + "</w:p>" + para("乙"),
       {}},
      {"a symbol is text",
       "0",
       para("甲") + R"(<w:p><w:r><w:sym w:font="Wingdings" w:char="F0FC"/></w:r></w:p>)" +
           para("乙"),
       {}},
      {"two runs, two findings",
       "0",
       empty + para("甲") + empty + empty + para("乙"),
       {"layout.empty_paragraphs @document:0 | 不得有空行 | 1 个连续空段",
        "layout.empty_paragraphs @document:2 | 不得有空行 | 2 个连续空段"}},
      {"a negative limit reports any run",
       "-1",
       para("甲") + empty + para("乙"),
       {"layout.empty_paragraphs @document:1 | 连续空段不超过 -1 个 | 1 个连续空段"}},
  };
  // The limit is spliced into the rule text as written, so "-1" reaches the check unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(check_body("{max_consecutive_empty: " + std::string(c.limit) + "}", c.body),
              c.expected)
        << c.name;
  }
}

// The message points to paragraph spacing instead of empty paragraphs; the severity is Minor.
TEST(EmptyParagraphs, Message) {
  DocxBuilder doc;
  doc.body(para("甲") + para("") + para("乙"));
  const std::vector<Finding> findings = run_layout(doc, "{max_consecutive_empty: 0}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(
      findings[0].message,
      "招标文件要求段落前后不设置空行。请删除这些空段落，用「段落 → 段前/段后间距」控制间隔。");
  EXPECT_EQ(findings[0].severity, Severity::Minor);
}

// ---- Captions and figure placement ------------------------------------------------------------

TEST(CaptionRegex, MatchesCaptionStartsOnly) {
  // A caption starts, after optional spaces including U+3000, with an optional 附, then 图 or 表,
  // then a numeral that may be Arabic, full-width or Chinese, with spaces allowed between the
  // parts. Text with 图 or 表 not at the start, or with a following character that is not a numeral,
  // does not match.
  struct Case {
    std::string_view text;
    bool caption;
  };
  const Case cases[] = {
      {"图1 施工总平面布置图", true},
      {"附 表 二 主要设备表", true},
      {"  表 3-1 人员", true},
      {"附图１ 现场", true},  // a full-width digit is a decimal digit
      {"\u3000图十二", true},
      {"表明本方案可行", false},
      {"图表1", false},
      {"见图1", false},
      {"附件1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(caption_regex.get().found_in(c.text), c.caption) << c.text;
  // The shared pattern must compile, since every caption decision above goes through it.
  EXPECT_FALSE(caption_regex.compile_error().has_value());
}

// Wraps a body in a builder so that run_layout can take it as a temporary.
DocxBuilder placement_doc(const std::string& body) {
  DocxBuilder doc;
  doc.body(body);
  return doc;
}

// Any picture or table before the last body-text paragraph is reported at its own paragraph. A
// 25-character sentence counts as body text and a 19-character one does not; a caption, even one
// of 24 characters, is never body text. Each picture counts separately, a nested table counts
// once, and a table in a content control counts. A picture inside the last body-text paragraph is
// not before it. Equation previews, VML pictures and charts are not figures for this rule.
TEST(FigurePlacement, AtEndReportsFiguresBeforeTheLastBodyText) {
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string table =
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>单元格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
  const std::string long_caption = para("图3 施工现场总平面布置图及临时设施布置说明示意");
  const std::vector<Case> cases = {
      {"picture and table in the text",
       para(kLongText) + kPicture + table + para(kLongText),
       {"layout.figure_in_text @document:1 | 附图附表依次附在文件最后 | 正文中间出现图片",
        "layout.figure_in_text @document:2 | 附图附表依次附在文件最后 | 正文中间出现表格"}},
      {"all after the text, long caption and short labels ignored",
       para(kLongText) + kPicture + long_caption + table + para("附表1 设备表"),
       {}},
      {"a 19-character sentence is no body text",
       kPicture + para("本工程施工组织设计依据招标文件编制而成"),
       {}},
      {"no body text at all", kPicture + table, {}},
      {"picture in the last body-text paragraph",
       para(kLongText) + "<w:p><w:r><w:t>" + kLongText + "</w:t></w:r><w:r>" +
           inline_picture("rIdImg") + "</w:r></w:p>",
       {}},
      {"two pictures in one paragraph are two figures",
       drawing_para(inline_picture("rIdImg") + inline_picture("rIdImg")) + para(kLongText),
       {"layout.figure_in_text @document:0 | 附图附表依次附在文件最后 | 正文中间出现图片",
        "layout.figure_in_text @document:0 | 附图附表依次附在文件最后 | 正文中间出现图片"}},
      {"a nested table counts once",
       R"(<w:tbl><w:tr><w:tc><w:p/><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)" +
           para(kLongText),
       {"layout.figure_in_text @document:0 | 附图附表依次附在文件最后 | 正文中间出现表格"}},
      {"a table in a content control is a body table",
       "<w:sdt><w:sdtContent>" + table + "</w:sdtContent></w:sdt>" + para(kLongText),
       {"layout.figure_in_text @document:0 | 附图附表依次附在文件最后 | 正文中间出现表格"}},
      {"an equation's preview is no figure",
       drawing_para("<w:object>" + inline_picture("rIdImg") +
                    R"(<w:objectEmbed w:progId="Equation.DSMT4" r:id="rIdOle"/></w:object>)") +
           para(kLongText),
       {}},
      {"VML pictures and charts are no figures here",
       drawing_para(R"(<w:pict><v:shape><v:imagedata r:id="rIdImg"/></v:shape></w:pict>)") +
           drawing_para(inline_drawing(graphic(kChartUri, ""))) + para(kLongText),
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_body("{figures_placement: at_end}", c.body), c.expected) << c.name;
  }
}

// All 25 pictures come before the text, yet only 20 findings appear, and the 20th sits at
// paragraph 19, so the first 20 in body order are the ones kept. Severity is Major.
TEST(FigurePlacement, AtEndReportsTwentyAtMost) {
  std::string body;
  for (int i = 0; i < 25; ++i) body += kPicture;
  body += para(kLongText);
  const std::vector<Finding> findings =
      run_layout(placement_doc(body), "{figures_placement: at_end}");
  ASSERT_EQ(findings.size(), 20u);
  EXPECT_EQ(findings[19].location.paragraph_index, 19u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求文字部分不得插入任何图表，此处的图片应移到文件末尾，正文改用「见附图X」「"
            "见附表X」引用。");
  EXPECT_EQ(findings[0].severity, Severity::Major);
}

// Reported once, at the first pooled figure (paragraph 3, after the short caption at 2), when 2 of
// 3 figures follow the last body text. 2 of 5 and a lone 1 of 1 are not reported, and without body
// text nothing is.
TEST(FigurePlacement, InChapterReportsFiguresPooledAtTheEnd) {
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"2 of 3 after the text",
       kPicture + para(kLongText) + para("图1 布置图") + kPicture + kPicture,
       {"layout.figures_pooled_at_end @document:3 | 图表附在相应章节中 | 3 个图表中有 2 "
        "个集中放在文末"}},
      {"2 of 5 after the text",
       kPicture + kPicture + kPicture + para(kLongText) + kPicture + kPicture,
       {}},
      {"1 of 1", para(kLongText) + kPicture, {}},
      {"no body text", kPicture + kPicture, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_body("{figures_placement: in_chapter}", c.body), c.expected) << c.name;
  }
  // Two of two figures after the text give the single pooled finding whose message is checked.
  const std::vector<Finding> findings = run_layout(
      placement_doc(para(kLongText) + kPicture + kPicture), "{figures_placement: in_chapter}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求图表按章节内容附在相应章节中，不要集中放到文末。（程序只能判断是否集中在文"
            "末，是否放进了正确的章节请人工核对。）");
}

// "ignore" reports nothing even with a picture before body text.
TEST(FigurePlacement, IgnoreReadsNothing) {
  EXPECT_THAT(check_body("{figures_placement: ignore}", kPicture + para(kLongText)), IsEmpty());
}

// The picture counts once at the paragraph holding the box (index 0) and once at the box's inner
// paragraph, which takes index 1 ahead of the body text. One picture therefore gives two findings.
TEST(FigurePositions, TextBoxPicturesAreListedTwice) {
  DocxBuilder doc;
  const std::string box = "<w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r>" +
                          inline_picture("rIdImg") +
                          "</w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict>";
  doc.body(drawing_para(box) + para(kLongText));
  EXPECT_EQ(
      flat_all(run_layout(doc, "{figures_placement: at_end}"), kLayoutFindingText),
      (std::vector<std::string>{
          "layout.figure_in_text @document:0 | 附图附表依次附在文件最后 | 正文中间出现图片",
          "layout.figure_in_text @document:1 | 附图附表依次附在文件最后 | 正文中间出现图片"}));
}

// Every paragraph around a text box counts the pictures in it, as above, each element read once
// however deep it sits, and whether a picture stands in a formula known without climbing back
// from it. The yardstick is the same pictures one box deep, in the same run; the goal is three
// times for eight times the depth, held here to ten times that for deeper still. Counted by a
// search of each paragraph's whole subtree, climbing back from each picture, they took 50 to 160
// times as long.
TEST(FigurePositions, PicturesDeepInTextBoxesReadOnce) {
  constexpr int kPictures = 20'000;
  std::string pictures;
  for (int i = 0; i < kPictures; ++i) pictures += "<w:r>" + inline_picture("rIdImg") + "</w:r>";
  // Each of the three text-box markups is timed separately against its own one-deep yardstick.
  for (const testdocx::TextBoxKind kind :
       {testdocx::TextBoxKind::vml, testdocx::TextBoxKind::drawing, testdocx::TextBoxKind::bare}) {
    // Builds the context once outside the timing, then times check_figure_placement three times
    // and keeps the fastest. `pooled` records the single finding's actual text, or else the
    // finding count, so the counts can be checked too.
    const auto count_in = [&](int depth, std::string& pooled) {
      DocxBuilder doc;
      doc.body(para(kLongText) + testdocx::nested_text_boxes(kind, depth, pictures));
      const testdocx::BuiltContext built =
          testdocx::build_context(doc, "layout: {figures_placement: in_chapter}\n");
      EXPECT_TRUE(built.context);
      if (!built.context) return std::chrono::steady_clock::duration();
      // Starts at an hour so that any real round replaces it.
      std::chrono::steady_clock::duration best = std::chrono::hours(1);
      for (int round = 0; round < 3; ++round) {
        std::vector<Finding> findings;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(check_figure_placement(*built.context, findings));
        best = std::min(best, std::chrono::steady_clock::now() - start);
        pooled = findings.size() == 1 ? std::string(findings[0].actual.view())
                                      : std::to_string(findings.size());
      }
      return best;
    };
    // Within the reader's nesting limit.
    const int deep_boxes = kind == testdocx::TextBoxKind::vml       ? 36
                           : kind == testdocx::TextBoxKind::drawing ? 24
                                                                    : 70;
    std::string shallow_pooled;
    std::string deep_pooled;
    const auto shallow = count_in(1, shallow_pooled);
    const auto deep = count_in(deep_boxes, deep_pooled);
    // One box deep, each of the 20,000 pictures counts twice, as in the test above, giving 40,000.
    // At depth d it counts d + 1 times: 20,000 × 37 = 740,000 for 36 VML boxes, × 25 = 500,000 for
    // 24 drawing boxes, and × 71 = 1,420,000 for 70 bare boxes.
    EXPECT_EQ(shallow_pooled, "40000 个图表中有 40000 个集中放在文末");
    EXPECT_EQ(deep_pooled, kind == testdocx::TextBoxKind::vml
                               ? "740000 个图表中有 740000 个集中放在文末"
                           : kind == testdocx::TextBoxKind::drawing
                               ? "500000 个图表中有 500000 个集中放在文末"
                               : "1420000 个图表中有 1420000 个集中放在文末");
    // 30 is ten times the goal of three named above. The message gives the kind and both times in
    // milliseconds.
    EXPECT_LT(deep, 30 * shallow) << static_cast<int>(kind) << ": "
                                  << std::chrono::duration<double, std::milli>(shallow).count()
                                  << " ms one deep, "
                                  << std::chrono::duration<double, std::milli>(deep).count()
                                  << " ms deep";
  }
}

// A package the checks cannot read is refused, whether or not its rules read the body.
TEST(LayoutGroup, AMainPartWithoutBodyEndsTheRun) {
  // The main part has namespaces but no w:body.
  DocxBuilder doc;
  doc.document("<w:document " + std::string(testdocx::kDocumentNamespaces) + "/>");
  // Whichever single rule is set, whether or not it reads the body, the run fails with the same
  // error naming the file instead of returning findings.
  for (std::string_view rules : {"{figures_placement: at_end}", "{forbid_page_background: true}",
                                 "{require_centered_figures: true}"}) {
    auto run = testdocx::run_check(doc, "layout: " + std::string(rules) + "\n");
    ASSERT_FALSE(run.ok()) << rules;
    EXPECT_EQ(run.error(),
              "文档「bid.docx」无法检查：主文档缺少 w:body，包结构已损坏。请在 Word "
              "中打开它并另存为 .docx，再检查另存的文件。")
        << rules;
  }
}

}  // namespace
}  // namespace velqor
