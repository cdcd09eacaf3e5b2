// Picture and shape colours, drawing regions, and the baseline rule set's colour rule end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "build_speed.h"
#include "checks/common/scoping.h"
#include "checks/groups.h"
#include "checks/images/codec/decoding.h"
#include "layout_fixture.h"
#include "object_text.h"
#include "opened_docx.h"
#include "ruleset/services.h"

namespace velqor {
namespace {

using namespace layout_test;

// Layout options in YAML flow syntax that switch on the grayscale rule; most picture and shape
// tests hand this string to run_layout.
constexpr std::string_view kGrayscale = "{require_grayscale_images: true}";

// A document showing a colour, a grey, a faint and an unreadable picture, one per paragraph.
DocxBuilder pictures_doc() {
  // The paragraph order sets the @document:N index in every finding: colour is 0, grey 1, faint 2
  // and unreadable 3.
  DocxBuilder doc;
  add_picture(doc, "rIdColour", "image1.png", png_solid(230, 20, 20));
  add_picture(doc, "rIdGrey", "image2.png", png_solid(90, 90, 90));
  add_picture(doc, "rIdFaint", "image3.png", png_faint());
  // These bytes are not a bitmap, so the picture cannot be decoded and is reported as
  // image_color_unknown rather than skipped.
  add_picture(doc, "rIdVector", "image4.emf", "not a bitmap at all");
  doc.body(drawing_para(inline_picture("rIdColour")) + drawing_para(inline_picture("rIdGrey")) +
           drawing_para(inline_picture("rIdFaint")) + drawing_para(inline_picture("rIdVector")));
  return doc;
}

// The grey picture at paragraph 1 produces no finding. Only the clearly coloured picture is Major;
// the faint and the undecodable ones are Review, since a person must decide.
TEST(PictureColours, OneFindingPerColouredOrUndecidablePicture) {
  const std::vector<Finding> findings = run_layout(pictures_doc(), kGrayscale);
  EXPECT_EQ(
      flat_all(findings, kLayoutFindingText),
      (std::vector<std::string>{
          "layout.image_color @document:0 | 图片须为黑白 | 彩色图片：image1.png",
          "layout.image_color_faint @document:2 | 图片须为黑白 | 疑似淡彩色：image3.png",
          "layout.image_color_unknown @document:3 | 图片须为黑白 | 无法解析该图片（image4.emf）"}));
  // Asserted, not expected, so that a short vector stops the test before findings[0..2] are
  // indexed.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求所有文字与图表均为黑色。请将该图片转为黑白（灰度）后重新插入。");
  EXPECT_EQ(findings[0].severity, Severity::Major);
  EXPECT_EQ(findings[1].message,
            "图片里有成片的淡颜色（可能是浅色标注、淡色印章，也可能是扫描偏色），程序判不准算不算彩"
            "色，请人工确认；如需修改，把图片转为黑白（灰度）后重新插入。");
  EXPECT_EQ(findings[1].severity, Severity::Review);
  EXPECT_EQ(
      findings[2].message,
      "该图片不是常见位图格式（可能是矢量图或已损坏），程序判不了颜色，请人工确认是否为黑白。");
  EXPECT_EQ(findings[2].severity, Severity::Review);
}

TEST(PictureColours, EachPictureOnceAtTheFirstParagraphShowingIt) {
  DocxBuilder doc;
  add_picture(doc, "rIdColour", "image1.png", png_solid(20, 20, 230));
  doc.header(header_xml(drawing_para(inline_picture("rIdLogo"))));
  // The header's own relationship points at the same media file as the body's rIdColour. Because
  // the main story is walked first, the header showing adds no finding.
  doc.relationship("word/header1.xml", "rIdLogo", std::string(kRelTypeImage), "media/image1.png");
  // Shown twice in the body, once more through VML and once in the header; the main story is
  // walked first. An unknown relationship id shows no picture.
  doc.body(para("正文") + drawing_para(inline_picture("rIdColour") + inline_picture("rIdColour")) +
           drawing_para(inline_picture("rIdColour")) +
           drawing_para(R"(<w:pict><v:shape><v:imagedata r:id="rIdColour"/></v:shape></w:pict>)") +
           drawing_para(inline_picture("rIdMissing")));
  // Paragraph 0 is plain text, so the first showing is paragraph 1. That paragraph holds the
  // picture twice but gives one finding. Paragraphs 2 and 3 and the header give nothing, and
  // rIdMissing resolves to no picture at all.
  EXPECT_EQ(flat_all(run_layout(doc, kGrayscale), kLayoutFindingText),
            std::vector<std::string>{
                "layout.image_color @document:1 | 图片须为黑白 | 彩色图片：image1.png"});
}

// Pictures stored the old way (VML) and the preview of an embedded object are checked like any
// other; a picture whose part is missing from the package is undecidable, never skipped.
TEST(PictureColours, OldStyleAndMissingPictures) {
  DocxBuilder doc;
  add_picture(doc, "rIdPhoto", "photo.png", png_solid(200, 120, 60));
  // An embedded object's preview is checked like any picture; these bytes do not decode, so the
  // result is image_color_unknown at paragraph 1.
  add_picture(doc, "rIdPreview", "oleObject1.emf", "EMF preview");
  // The relationship targets media/gone.png, but no such part is ever added. The lookup therefore
  // fails, and the picture is still reported as undecidable at paragraph 2.
  doc.relationship("word/document.xml", "rIdGone", std::string(kRelTypeImage), "media/gone.png");
  doc.body(drawing_para(R"(<w:pict><v:shape><v:imagedata r:id="rIdPhoto"/></v:shape></w:pict>)") +
           drawing_para(R"(<w:object><v:shape><v:imagedata r:id="rIdPreview"/></v:shape>)"
                        R"(<o:OLEObject Type="Embed" ProgID="Visio.Drawing.15"/></w:object>)") +
           drawing_para(inline_picture("rIdGone")));
  EXPECT_EQ(
      flat_all(run_layout(doc, kGrayscale), kLayoutFindingText),
      (std::vector<std::string>{
          "layout.image_color @document:0 | 图片须为黑白 | 彩色图片：photo.png",
          "layout.image_color_unknown @document:1 | 图片须为黑白 | "
          "无法解析该图片（oleObject1.emf）",
          "layout.image_color_unknown @document:2 | 图片须为黑白 | 无法解析该图片（gone.png）"}));
}

// Former faults: the preview every formula object carries was a picture of unknown colour, and
// the pictures of SmartArt diagrams and picture bullets were never looked at. Each picture is
// reported at the first paragraph that shows it: the one holding the diagram, the first of the
// list level drawing the bullet.
TEST(PictureColours, FormulasAreNoPicturesDiagramAndBulletPicturesAre) {
  DocxBuilder doc;
  // Both Equation objects in paragraphs 1 and 2 point at this preview. No finding names
  // image1.wmf, which shows that formula previews are not treated as pictures.
  add_picture(doc, "rIdFormula", "image1.wmf", "WMF preview");
  // Stored as a bare part with no relationship of its own; the SmartArt diagram built below refers
  // to it by relative path.
  doc.part("word/media/photo.png", png_solid(40, 90, 200));
  doc.part("word/media/bullet.png", png_solid(230, 20, 20));
  doc.numbering(testdocx::picture_bullet_numbering());
  // The bullet picture is reached through numbering.xml's relationships, not the main document's.
  doc.relationship("word/numbering.xml", "rIdBullet", std::string(kRelTypeImage),
                   "media/bullet.png");
  // add_smartart returns the drawing markup, which paragraph 3 shows.
  const std::string diagram = testdocx::add_smartart(doc, 1, "../media/photo.png", "");
  doc.body(para("正文") + drawing_para(testdocx::ole_object("Equation.3", "rIdFormula")) +
           drawing_para(testdocx::ole_object("Equation.DSMT4", "rIdFormula")) +
           drawing_para(diagram) + para("要点一", testdocx::list_item(0)) +
           para("要点二", testdocx::list_item(0)) + para("要点三", testdocx::list_item(1)));
  // photo.png is reported at paragraph 3, which holds the diagram. bullet.png is reported at
  // paragraph 4, the first list item, and the later list paragraphs add nothing.
  EXPECT_EQ(flat_all(run_layout(doc, kGrayscale), kLayoutFindingText),
            (std::vector<std::string>{
                "layout.image_color @document:3 | 图片须为黑白 | 彩色图片：photo.png",
                "layout.image_color @document:4 | 图片须为黑白 | 彩色图片：bullet.png"}));
}

TEST(PictureColours, HeaderPicturesAreChecked) {
  DocxBuilder doc;
  doc.part("word/media/logo.png", png_solid(0, 160, 0));
  // Paragraph indexes count within the header part: "页眉" is header1:0, so the logo is found at
  // header1:1.
  doc.header(header_xml(para("页眉") + drawing_para(inline_picture("rIdLogo"))));
  doc.relationship("word/header1.xml", "rIdLogo", std::string(kRelTypeImage), "media/logo.png");
  doc.body(para("正文"));
  EXPECT_EQ(flat_all(run_layout(doc, kGrayscale), kLayoutFindingText),
            std::vector<std::string>{
                "layout.image_color @header1:1 | 图片须为黑白 | 彩色图片：logo.png"});
}

// A run decodes so many pixels and no more: a picture past its budget is not decoded, and its
// finding says why.
TEST(PictureColours, PicturesPastTheRunsBudgetSayWhy) {
  DocxBuilder doc;
  add_picture(doc, "rIdA", "a.png", png_solid(230, 20, 20));
  add_picture(doc, "rIdB", "b.png", png_solid(20, 230, 20));
  // Although c.png repeats b.png's bytes, it is still reported on its own line, at its own
  // paragraph.
  add_picture(doc, "rIdC", "c.png", png_solid(20, 230, 20));  // the same bytes as b.png
  doc.body(drawing_para(inline_picture("rIdA")) + drawing_para(inline_picture("rIdB")) +
           drawing_para(inline_picture("rIdC")));
  const testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  // The context is built by hand instead of through run_layout, so its picture session can be
  // swapped before check_layout runs.
  RuleFileResult rules = rule_set_from_yaml("layout: {require_grayscale_images: true}\n");
  ASSERT_TRUE(rules.ok());
  Result<CheckContext, RunError> context = build_check_context(*opened.parts, *rules);
  ASSERT_TRUE(context.ok());
  // Set after build_check_context and before check_layout, so the check uses this tiny budget. The
  // first picture, a.png, fits; b.png and c.png are past it.
  context->pictures = PictureSession(codec::decode_work(16, 16));  // one picture's worth
  FindingsResult found = check_layout(*context);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(flat_all(*found, kLayoutFindingText),
            (std::vector<std::string>{
                "layout.image_color @document:0 | 图片须为黑白 | 彩色图片：a.png",
                "layout.image_color_unknown @document:1 | 图片须为黑白 | 未解析该图片（b.png）",
                "layout.image_color_unknown @document:2 | 图片须为黑白 | 未解析该图片（c.png）"}));
  ASSERT_EQ(found->size(), 3u);
  // The message text is fixed and does not change with the budget set here.
  EXPECT_EQ((*found)[1].message,
            "本文档图片的像素总量超过了一次检查的解码上限（约 18 亿像素），这张图片没有解码，程序判"
            "不了颜色，请人工确认是否为黑白。");
  EXPECT_EQ((*found)[1].severity, Severity::Review);
}

// A progressive JPEG too large to hold while it decodes is not decoded, whatever the budget, and
// its finding says why.
TEST(PictureColours, PicturesTooLargeToHoldSayWhy) {
  DocxBuilder doc;
  // 13376 × 13376 is 178,917,376 pixels. That is just under the roughly 180-million-pixel limit
  // tested next, so it is the memory needed for progressive decoding, not the pixel count, that
  // stops it.
  add_picture(doc, "rIdBig", "big.jpeg", test_pictures::progressive_eob_jpeg(13376, 13376, 100));
  doc.body(drawing_para(inline_picture("rIdBig")));
  const std::vector<Finding> found = run_layout(doc, kGrayscale);
  EXPECT_EQ(flat_all(found, kLayoutFindingText),
            std::vector<std::string>{"layout.image_color_unknown @document:0 | 图片须为黑白 | "
                                     "未解析该图片（big.jpeg）"});
  ASSERT_EQ(found.size(), 1u);
  // Only the first finding exists, so this checks both its message and its Review severity.
  EXPECT_EQ(found[0].message,
            "该图片是渐进式 JPEG 或隔行 PNG，尺寸太大，解码时须整张放在内存里，所需内存超过单张图片"
            "的上限（256 MB），程序没有解码，判不了颜色，请人工确认是否为黑白。");
  EXPECT_EQ(found[0].severity, Severity::Review);
}

// A picture whose header gives more pixels than one picture may have is not decoded, and its
// finding says how large it is rather than calling it unreadable.
TEST(PictureColours, PicturesOverThePixelLimitSayHowLarge) {
  using test_pictures::kPngSignature;
  using test_pictures::png_chunk;
  using test_pictures::png_ihdr;
  // 20,000 × 10,000 RGB, and a GIF of the same size whose frame has a colour palette.
  const std::string png =
      kPngSignature + png_ihdr(20000, 10000, 8, 2) + png_chunk("IDAT", "") + png_chunk("IEND", "");
  // The GIF is assembled byte by byte so that its stated size matches the PNG above, as the inline
  // comments mark.
  std::string gif = "GIF89a";
  gif += std::string("\x20\x4E\x10\x27\x81\0\0", 7);  // screen, 4-entry global table
  gif += std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\0", 12);
  gif += std::string(",\0\0\0\0\x20\x4E\x10\x27\0", 10);  // frame at 0,0 of the same size
  gif += std::string("\x02\x02\x44\x01\0;", 6);
  DocxBuilder doc;
  add_picture(doc, "rIdPng", "big.png", png);
  add_picture(doc, "rIdGif", "big.gif", gif);
  doc.body(drawing_para(inline_picture("rIdPng")) + drawing_para(inline_picture("rIdGif")));
  // 20,000 × 10,000 is 200,000,000 pixels, above the roughly 180-million limit. Both pictures are
  // therefore refused from their headers alone.
  const std::vector<Finding> found = run_layout(doc, kGrayscale);
  EXPECT_EQ(
      flat_all(found, kLayoutFindingText),
      (std::vector<std::string>{
          "layout.image_color_unknown @document:0 | 图片须为黑白 | 未解析该图片（big.png）",
          "layout.image_color_unknown @document:1 | 图片须为黑白 | 未解析该图片（big.gif）"}));
  ASSERT_EQ(found.size(), 2u);
  // Both formats must give the same message with the same dimensions, which shows the size is read
  // from each format's own header.
  for (const Finding& finding : found) {
    EXPECT_EQ(
        finding.message,
        "该图片过大（20000×10000 像素，超过单张图片可解码的上限，约 1.8 亿像素），程序没有解码，"
        "判不了颜色。可把图片缩小后重新插入再检查，或人工确认是否为黑白。");
    EXPECT_EQ(finding.severity, Severity::Review);
  }
}

// Helpers that build DrawingML fragments for the shape tests; each takes an already formed colour
// element.
std::string solid_fill(std::string_view colour) {
  return "<a:solidFill>" + std::string(colour) + "</a:solidFill>";
}
std::string srgb(std::string_view hex) { return "<a:srgbClr val=\"" + std::string(hex) + "\"/>"; }
std::string outline(std::string_view colour) {
  return "<a:ln w=\"12700\">" + solid_fill(colour) + "</a:ln>";
}
// An anchored Word shape with rectangle geometry, the given fill, and an outline in the given
// colour.
std::string coloured_shape(std::string_view fill, std::string_view line) {
  return anchor_drawing(
      graphic(kShapeUri, word_shape(geometry("rect") + solid_fill(fill) + outline(line))));
}

TEST(ShapeColours, ReportsColouredLinesAndFills) {
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string black = srgb("000000");
  const std::string prefix = "layout.shape_color @document:0 | 图表须为黑色 | ";
  // Cases to note: accent1 resolves through the theme to #4472C4. Grey and black count as
  // uncoloured. Colours are listed line first, then fill, for each shape in turn. A repeated
  // colour is named once, while every coloured shape is counted. Past three distinct colours, the
  // list ends with 等. An equation object's shape is skipped. Only the first unresolvable colour is
  // reported, so buttonFace after "fill darken(118)" adds nothing.
  const std::vector<Case> cases = {
      {"accent1 fill",
       drawing_para(coloured_shape("<a:schemeClr val=\"accent1\"/>", black)),
       {prefix + "1 个彩色图形（填充 #4472C4）"}},
      {"grey fill, black line", drawing_para(coloured_shape(srgb("808080"), black)), {}},
      {"line before fill",
       drawing_para(coloured_shape(srgb("0000FF"), srgb("FF0000"))),
       {prefix + "1 个彩色图形（线条 #FF0000、填充 #0000FF）"}},
      {"two shapes, one colour",
       drawing_para(coloured_shape(srgb("FF0000"), black) + coloured_shape(srgb("FF0000"), black)),
       {prefix + "2 个彩色图形（填充 #FF0000）"}},
      {"more than three colours",
       drawing_para(coloured_shape(srgb("FF0000"), srgb("00FF00")) +
                    coloured_shape(srgb("0000FF"), srgb("FFFF00"))),
       {prefix + "2 个彩色图形（线条 #00FF00、填充 #FF0000、线条 #FFFF00等）"}},
      {"VML shape",
       drawing_para(R"(<w:pict><v:rect fillcolor="#00b050" strokecolor="black"/></w:pict>)"),
       {prefix + "1 个彩色图形（填充 #00B050）"}},
      {"the shape of an equation object is none",
       drawing_para(R"(<w:object><v:shape fillcolor="red"><v:imagedata r:id="rIdImg"/></v:shape>)"
                    R"(<o:OLEObject ProgID="Equation.3"/></w:object>)"),
       {}},
      {"unresolvable colour",
       drawing_para(coloured_shape("<a:prstClr val=\"cyan\"/>", black)),
       {"layout.shape_color_unknown @document:0 | 图表须为黑色 | 无法识别的颜色：cyan"}},
      {"coloured, then the first unresolvable",
       drawing_para(
           R"xml(<w:pict><v:rect fillcolor="red" strokecolor="fill darken(118)"/><v:oval fillcolor="buttonFace"/></w:pict>)xml"),
       {prefix + "1 个彩色图形（填充 #FF0000）",
        "layout.shape_color_unknown @document:0 | 图表须为黑色 | 无法识别的颜色：fill "
        "darken(118)"}},
  };
  // Each case gets a fresh document with a theme, so schemeClr colours can resolve; streaming
  // c.name labels whichever case fails.
  for (const Case& c : cases) {
    DocxBuilder doc;
    doc.theme(theme_xml());
    doc.body(c.body);
    EXPECT_EQ(flat_all(run_layout(doc, kGrayscale), kLayoutFindingText), c.expected) << c.name;
  }
}

// Fifty thousand shapes in one paragraph, each of its own two colours: each colour is looked up
// once (against every colour before it would take some 15 s here), and the finding names the
// first.
TEST(ShapeColours, ManyColoursInOneParagraph) {
  // For i = 0, the format gives stroke #0000FF and fill #FF0000; for i = 1, stroke #0001FF. A
  // stroke of the form #xxxxFF would only equal a fill of the form #FFxxxx if i were 0xFF00 or
  // more, and i stops below 50,000. That makes 100,000 distinct colours.
  constexpr int kShapes = 50000;
  // The measured time is compared against goal_limit(kGoal), not against kGoal itself.
  constexpr std::chrono::milliseconds kGoal{1000};
  std::string shapes;
  for (int i = 0; i < kShapes; ++i) {
    shapes += fmt::format(R"(<w:pict><v:rect strokecolor="#{0:04X}FF" fillcolor="#FF{0:04X}"/>)"
                          "</w:pict>",
                          i);
  }
  DocxBuilder doc;
  doc.body(drawing_para(shapes));
  // The timer spans both run_layout and the flattening of its findings.
  const auto started = std::chrono::steady_clock::now();
  // One finding covers all 50,000 shapes and names the first three colours in document order: line
  // and fill of shape 0, then line of shape 1.
  EXPECT_EQ(flat_all(run_layout(doc, kGrayscale), kLayoutFindingText),
            std::vector<std::string>{"layout.shape_color @document:0 | 图表须为黑色 | 50000 "
                                     "个彩色图形（线条 #0000FF、填充 #FF0000、线条 #0001FF等）"});
  const auto took = testdocx::since(started);
  testdocx::report_time("50,000 shapes of 100,000 colours in one paragraph", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

TEST(ShapeColours, Messages) {
  DocxBuilder doc;
  doc.theme(theme_xml());
  // The red fill gives the coloured-shape finding and the cyan outline the unresolvable one; the
  // coloured finding comes first.
  doc.body(drawing_para(coloured_shape(srgb("FF0000"), "<a:prstClr val=\"cyan\"/>")));
  const std::vector<Finding> findings = run_layout(doc, kGrayscale);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求所有文字、图表均为黑色。此处有 Word "
            "绘制的彩色线条或形状，请把线条和填充改为黑色、白色或灰色。");
  EXPECT_EQ(findings[0].severity, Severity::Major);
  EXPECT_EQ(findings[1].message, "这个 Word 图形的颜色写法程序认不出，请人工确认是否为黑白。");
  EXPECT_EQ(findings[1].severity, Severity::Review);
}

// The baseline rule set asks for black-and-white pictures and shapes only.
TEST(BaselineRules, ReportColourPicturesAndShapes) {
  // Reuses pictures_doc's picture parts and relationships but replaces its body, adding two shapes
  // at paragraphs 4 and 5.
  DocxBuilder doc = pictures_doc();
  doc.theme(theme_xml());
  doc.body(drawing_para(inline_picture("rIdColour")) + drawing_para(inline_picture("rIdGrey")) +
           drawing_para(inline_picture("rIdFaint")) + drawing_para(inline_picture("rIdVector")) +
           drawing_para(coloured_shape("<a:schemeClr val=\"accent1\"/>", srgb("000000"))) +
           drawing_para(coloured_shape(srgb("D9D9D9"), srgb("404040"))));
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  // The baseline run reports more than layout findings, so only the "layout" ones are kept for
  // comparison.
  const std::vector<Finding> findings = testdocx::findings_of(run->summary.findings, "layout");
  EXPECT_EQ(
      flat_all(findings, kLayoutFindingText),
      (std::vector<std::string>{
          "layout.image_color @document:0 | 图片须为黑白 | 彩色图片：image1.png",
          "layout.image_color_faint @document:2 | 图片须为黑白 | 疑似淡彩色：image3.png",
          "layout.image_color_unknown @document:3 | 图片须为黑白 | 无法解析该图片（image4.emf）",
          "layout.shape_color @document:4 | 图表须为黑色 | 1 个彩色图形（填充 #4472C4）"}));
  ASSERT_EQ(findings.size(), 4u);
  // Index 2 is the unreadable image4.emf, which stays Review under the baseline rules as well.
  EXPECT_EQ(findings[2].severity, Severity::Review);
}

// ---- Drawing regions --------------------------------------------------------------------------

std::string heading_styles() {
  std::string styles;
  // Heading1 to Heading3 get outline levels 0 to 2; that outline level is what gives each heading
  // its rank for region ends.
  for (int level = 1; level <= 3; ++level) {
    const std::string n = std::to_string(level);
    styles += R"(<w:style w:type="paragraph" w:styleId="Heading)" + n +
              R"("><w:name w:val="heading )" + n + R"("/><w:pPr><w:outlineLvl w:val=")" +
              std::to_string(level - 1) + R"("/></w:pPr></w:style>)";
  }
  return testdocx::wrap_w("w:styles", styles);
}

std::string shapes_para(const std::vector<std::string>& shapes) {
  std::string run_content;
  for (const std::string& shape : shapes) run_content += anchor_drawing(graphic(kShapeUri, shape));
  return drawing_para(run_content);
}

// keywords is YAML list text, such as "[平面布置]", pasted into the drawing_regions option.
std::vector<std::string> region_findings(std::string_view keywords, const std::string& body) {
  DocxBuilder doc;
  doc.styles(heading_styles());
  doc.body(body);
  return flat_all(run_layout(doc, "{drawing_regions: " + std::string(keywords) + "}"),
                  kLayoutFindingText);
}

TEST(DrawingRegions, HeadingRegionRunsToTheNextHeadingOfItsRank) {
  const std::string picture_and_ellipses =
      drawing_para(inline_picture("rIdImg") +
                   anchor_drawing(graphic(kShapeUri, word_shape(geometry("ellipse")))) +
                   anchor_drawing(graphic(kShapeUri, word_shape(geometry("ellipse")))));
  // Indexes: 0 chapter, 1 region heading, 2 pictures, 3 sub-heading, 4 rectangles, 5 next rank-2
  // heading, 6 pictures. The rank-3 heading stays inside the region, and the region ends at index
  // 5, so paragraph 6 gives nothing.
  const std::string body =
      heading(1, "第一章 施工部署") + heading(2, "一、施工总平面布置图") + picture_and_ellipses +
      heading(3, "（一）临时设施") +
      shapes_para({word_shape(geometry("rect"), "办公区"), word_shape(geometry("rect"))}) +
      heading(2, "二、进度计划") + picture_and_ellipses;
  // The two ellipses share one finding with a single label. The rectangle labelled "办公区" passes,
  // and only the empty one is flagged.
  EXPECT_EQ(
      region_findings("[总平面布置图]", body),
      (std::vector<std::string>{
          "layout.drawing_region.picture @document:2 | 矩形加文字或文本框 | 1 张图片",
          "layout.drawing_region.shape @document:2 | 矩形加文字或文本框 | 2 个其他图形（椭圆）",
          "layout.drawing_region.empty_box @document:4 | 矩形内有文字 | 1 个空矩形"}));
}

TEST(DrawingRegions, BodyTextRegionEndsAtAHeadingOrAnAttachment) {
  struct Case {
    std::string_view name;
    std::string end;
  };
  // A bare w:object counts as an embedded object in a region.
  const std::string object = drawing_para("<w:object/>");
  const Case cases[] = {
      {"a heading", heading(3, "（三）说明")},
      {"附表", para("附 表1 主要机械设备表")},
      {"附件", para("附件")},
  };
  for (const Case& c : cases) {
    // Indexes: 0 keyword text, 1 object, 2 the ending paragraph, 3 object. Only index 1 may be
    // reported.
    const std::string body = para("现场平面布置见下图") + object + c.end + object;
    EXPECT_EQ(region_findings("[平面布置]", body),
              std::vector<std::string>{
                  "layout.drawing_region.picture @document:1 | 矩形加文字或文本框 | 1 个嵌入对象"})
        << c.name;
  }
  // "附" followed by anything else does not end it.
  EXPECT_EQ(
      region_findings("[平面布置]", para("现场平面布置见下图") + para("附近道路") + object).size(),
      1u);
}

TEST(DrawingRegions, WhatStartsAndFeedsARegion) {
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string table_with_picture = "<w:tbl><w:tr><w:tc>" +
                                         drawing_para(inline_picture("rIdImg") + "<w:object/>") +
                                         "</w:tc></w:tr></w:tbl>";
  const std::string many_shapes =
      shapes_para({word_shape(geometry("ellipse")), word_shape(geometry("triangle")),
                   word_shape(geometry("rightArrow")), word_shape(geometry("ellipse")),
                   word_shape(geometry("hexagon")), word_shape(geometry("line")),
                   word_shape(geometry("rect"), "仓库")});
  // Notes on the cases: a table's paragraphs are counted, so the table cell is index 1. Of the
  // seven shapes, the line and the labelled rectangle pass, leaving five others. Their labels come
  // in order: 椭圆, the raw name triangle, 箭头, and then 等 once hexagon would be a fourth distinct
  // label. Equation.3 is skipped but Excel.Sheet.12 counts. Shapes before the keyword paragraph
  // are outside any region.
  const std::vector<Case> cases = {
      {"a long keyword paragraph is body text",
       para("本工程施工总平面布置图按照招标文件要求及现场实际情况进行编制，分为三个阶段进行动态调整"
            "管理。") +
           table_with_picture,
       {}},
      {"table paragraphs belong to the region",
       para("施工总平面布置图") + table_with_picture,
       {"layout.drawing_region.picture @document:1 | 矩形加文字或文本框 | 1 张图片、1 个嵌入对象"}},
      {"labels: first three distinct, then 等",
       para("施工总平面布置图") + many_shapes,
       {"layout.drawing_region.shape @document:1 | 矩形加文字或文本框 | 5 "
        "个其他图形（椭圆、triangle、箭头等）"}},
      {"an empty keyword never matches", para("施工总平面布置图") + many_shapes, {}},
      {"a formula is no embedded object",
       para("施工总平面布置图") + drawing_para(testdocx::ole_object("Equation.3", "rIdImg")) +
           drawing_para(testdocx::ole_object("Excel.Sheet.12", "rIdImg")),
       {"layout.drawing_region.picture @document:2 | 矩形加文字或文本框 | 1 个嵌入对象"}},
      {"outside any region", many_shapes + para("施工总平面布置图"), {}},
  };
  for (const Case& c : cases) {
    // The keyword list is chosen by case name, since only the empty-keyword case needs a different
    // list.
    const std::string_view keywords =
        c.name == std::string_view("an empty keyword never matches") ? "['']" : "[总平面布置图]";
    EXPECT_EQ(region_findings(keywords, c.body), c.expected) << c.name;
  }
}

TEST(DrawingRegions, TextBoxParagraphsAreNotListed) {
  // The box paragraph shows a text box without text; the picture inside the box belongs to the
  // box's own paragraph, which is no region paragraph, so no picture is reported.
  const std::string box = "<w:pict><v:shape><v:textbox><w:txbxContent>" +
                          drawing_para(inline_picture("rIdImg")) +
                          "</w:txbxContent></v:textbox></v:shape></w:pict>";
  // The text box itself has no text, so it is an empty box at region paragraph 1.
  EXPECT_EQ(region_findings("[总平面布置图]", para("施工总平面布置图") + drawing_para(box)),
            std::vector<std::string>{
                "layout.drawing_region.empty_box @document:1 | 矩形内有文字 | 1 个空矩形"});
}

TEST(DrawingRegions, Messages) {
  DocxBuilder doc;
  doc.body(para("施工总平面布置图") +
           shapes_para({word_shape(geometry("ellipse")), word_shape(geometry("rect"))}) +
           drawing_para(inline_picture("rIdImg")));
  // Paragraph 1 gives the ellipse's shape finding and the bare rectangle's empty-box finding.
  // Paragraph 2 then gives the picture finding, which is why the messages follow that order.
  const std::vector<Finding> findings = run_layout(doc, "{drawing_regions: [总平面布置图]}");
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求此图都用矩形加文字或文本框绘制，此处有矩形、文本框以外的图形，请改为矩形或"
            "文本框（直线与连接线不受限）。");
  EXPECT_EQ(findings[0].severity, Severity::Major);
  EXPECT_EQ(findings[1].message,
            "此处有没写文字的矩形或文本框。招标文件要求用矩形加文字表示各设施；如果是场地边界等线框"
            "，可忽略。");
  // An empty box is only Minor, since the message allows it may be a site boundary frame.
  EXPECT_EQ(findings[1].severity, Severity::Minor);
  EXPECT_EQ(findings[2].message,
            "招标文件要求此图都用矩形加文字或文本框绘制，此处插入了图片或嵌入对象，请改用 Word "
            "的矩形 / 文本框重新绘制。");
}

}  // namespace
}  // namespace velqor
