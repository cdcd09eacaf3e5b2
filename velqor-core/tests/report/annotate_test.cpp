// The commented copy: comments on body paragraphs, the overview comment, anchors in the main
// part, existing comments carried over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "docx_builder.h"
#include "findings/summary.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "opened_docx.h"
#include "report/annotate.h"
#include "report/package_write.h"
#include "report_test_util.h"
#include "xml/xml.h"

namespace velqor {
namespace {

using reporttest::count_of;
using reporttest::find_entry;
using reporttest::make_finding;
using reporttest::read_archive;
using testdocx::DocxBuilder;
using testdocx::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kMain = testdocx::kW;

std::string S(int id) {
  return "<w:commentRangeStart xmlns:w=\"" + kMain + "\" w:id=\"" + std::to_string(id) + "\"/>";
}
std::string E(int id) {
  const std::string n = std::to_string(id);
  return "<w:commentRangeEnd xmlns:w=\"" + kMain + "\" w:id=\"" + n + "\"/><w:r xmlns:w=\"" +
         kMain + "\"><w:commentReference w:id=\"" + n + "\"/></w:r>";
}

struct Copy {
  std::optional<Result<AnnotateOutcome>> outcome;
  std::string source_document;  // word/document.xml of the source, as stored
  std::string document;         // of the copy
  std::string comments;         // of the copy
  std::vector<reporttest::ReadEntry> entries;
  std::chrono::milliseconds took{};  // by annotate_document alone
};

class AnnotateTest : public ::testing::Test {
 protected:
  TempDir dir_;
  AnnotateSource source_{"2024-01-02T03:04:05Z", "", "审阅人", "SY"};
  std::string output_ = dir_.path() + "/结果/in-带批注.docx";

  // Checks `findings` as a run would (sorted, grouped, the first `limit` of each rule anchored)
  // and writes the commented copy of the document the builder makes.
  Copy annotate(const DocxBuilder& builder, const std::vector<Finding>& findings,
                std::size_t limit = 0) {
    Copy copy;
    const std::string path = dir_.write("in.docx", builder.bytes());
    Result<DocxPackage> package = open_docx_package(path);
    EXPECT_TRUE(package.ok()) << package.error();
    Result<DocumentParts> parts = collect_standard_parts(*package);
    EXPECT_TRUE(parts.ok()) << parts.error();
    FindingSummary summary = summarize_findings(findings, limit);
    std::vector<Finding> anchored;
    const SortedFindings sorted = summary.sorted(findings);
    for (std::size_t i : summary.anchored) anchored.push_back(sorted[i]);
    const OverviewContext overview = overview_context(summary, findings, limit);
    const auto started = std::chrono::steady_clock::now();
    copy.outcome.emplace(annotate_document(source_, *parts, anchored, output_, overview));
    copy.took = testdocx::since(started);
    copy.source_document = find_entry(read_archive(path), parts->main)->data;
    // Each copy goes to a name of its own: a test that writes twice reads the second copy.
    if (copy.outcome->ok() && std::filesystem::exists((*copy.outcome)->docx_path)) {
      copy.entries = read_archive((*copy.outcome)->docx_path.string());
      copy.document = find_entry(copy.entries, parts->main)->data;
      std::string comments_name = parts->comments.value_or(PartName("word/comments.xml")).str();
      if (auto* c = find_entry(copy.entries, comments_name)) copy.comments = c->data;
      EXPECT_TRUE(parse_xml_tree(copy.document).ok()) << copy.document;
      EXPECT_TRUE(parse_xml_tree(copy.comments).ok()) << copy.comments;
    }
    return copy;
  }
};

// The comments part's new comment elements in order: the ids they carry.
std::vector<std::string> comment_ids(const std::string& comments) {
  std::vector<std::string> ids;
  Result<XmlDocument> doc = parse_xml_tree(comments);
  if (!doc) return ids;
  for (XmlNode c : doc->root_element().children(testdocx::kW, "comment")) {
    ids.emplace_back(c.attribute(testdocx::kW, "id").value_or("?"));
  }
  return ids;
}

TEST_F(AnnotateTest, EveryKindOfBodyParagraphGetsItsAnchors) {
  const std::string p0a = R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)";
  const std::string p0b = R"(<w:r><w:t>标题</w:t></w:r>)";
  const std::string p1a = R"(<w:p>)";
  const std::string p1b =
      R"(<w:r><w:t>第一段</w:t></w:r><w:hyperlink r:id="x"><w:r><w:t>链接</w:t></w:r>)";
  const std::string p1c = R"(</w:hyperlink></w:p>)";
  const std::string p2 = R"(<w:p w:rsidR="00AB12"/>)";
  const std::string p3 = R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)";
  const std::string p4 = R"(<w:p>)";
  const std::string p5 =
      R"(<w:del w:id="1" w:author="a"><w:r><w:delText>删</w:delText></w:r></w:del></w:p>)";
  const std::string p6a = R"(<w:tbl><w:tr><w:tc><w:p>)";
  const std::string p6b = R"(<w:r><w:t>表</w:t></w:r>)";
  const std::string p6c = R"(</w:p></w:tc></w:tr></w:tbl><w:sectPr/>)";
  DocxBuilder builder;
  builder.body(p0a + p0b + "</w:p>" + p1a + p1b + p1c + p2 + p3 + "</w:p>" + p4 + "</w:p>" +
               "<w:p>" + p5 + p6a + p6b + p6c);
  std::vector<Finding> findings;
  for (std::uint32_t i = 0; i < 7; ++i)
    findings.push_back(make_finding("document", i, "r" + std::to_string(i), "m"));
  Copy copy = annotate(builder, findings);
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();

  const std::string body = p0a + S(0) + p0b + E(0) + "</w:p>" +  // runs
                           p1a + S(1) + p1b + E(1) + p1c +       // last run in a hyperlink
                           R"(<w:p w:rsidR="00AB12">)" + S(2) + E(2) + "</w:p>" +  // empty element
                           p3 + S(3) + E(3) + "</w:p>" +                           // after w:pPr
                           p4 + S(4) + E(4) + "</w:p>" +   // before the end tag
                           "<w:p>" + S(5) + E(5) + p5 +    // deleted runs only
                           p6a + S(6) + p6b + E(6) + p6c;  // in a table
  EXPECT_EQ(copy.document, normalize_xml_declaration(testdocx::document_xml(body)));
  EXPECT_THAT(comment_ids(copy.comments), ElementsAre("0", "1", "2", "3", "4", "5", "6"));
  EXPECT_EQ((*copy.outcome)->comments_written, 7u);
  EXPECT_EQ((*copy.outcome)->issues_anchored, 7u);
  EXPECT_EQ((*copy.outcome)->redirected, 0u);
  EXPECT_EQ((*copy.outcome)->docx_path, output_);
}

TEST_F(AnnotateTest, CopyEqualsSourceOutsideTheInsertionPoints) {
  // Unusual but valid writing: CRLF, another prefix for the main namespace, references, CDATA,
  // comments and processing instructions, single-quoted attributes.
  const std::string main =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!-- written by hand -->\r\n"
      "<ns0:document xmlns:ns0='" +
      kMain + "' xmlns:r='" + testdocx::kR +
      "'>\r\n"
      " <ns0:body>\r\n"
      "  <ns0:p><ns0:r><ns0:t xml:space='preserve'>A &amp; B &#x4E2D; "
      "<![CDATA[<x>]]></ns0:t></ns0:r></ns0:p>\r\n"
      "  <?pi data?>\r\n"
      "  <ns0:p>\r\n    <ns0:pPr ><ns0:jc ns0:val='both' /></ns0:pPr>\r\n    "
      "<ns0:r><ns0:t>二</ns0:t></ns0:r>\r\n  </ns0:p>\r\n"
      "  <ns0:p><ns0:smartTag><ns0:r><ns0:t>三</ns0:t></ns0:r></ns0:smartTag><!-- c --></ns0:p>\r\n"
      "  <ns0:sectPr/>\r\n"
      " </ns0:body>\r\n"
      "</ns0:document>\r\n";
  DocxBuilder builder;
  builder.document(main);
  builder.header(testdocx::wrap_w("w:hdr", "<w:p/>"));
  std::vector<Finding> findings = {
      make_finding("document", 0, "a", "一"), make_finding("document", 1, "b", "二"),
      make_finding("document", 2, "c", "三"), make_finding("header1", 0, "d", "页眉")};
  Copy copy = annotate(builder, findings);
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  // Ids: paragraphs 0, 1, 2 get 0, 1, 2; the overview (3) sits on paragraph 0 too.
  std::string stripped = copy.document;
  for (int id = 0; id < 4; ++id) {
    for (const std::string& marker : {S(id), E(id)}) {
      const std::size_t at = stripped.find(marker);
      ASSERT_NE(at, std::string::npos) << marker;
      stripped.erase(at, marker.size());
      EXPECT_EQ(stripped.find(marker), std::string::npos);
    }
  }
  const std::string source_rest = main.substr(main.find("?>\r\n") + 4);
  EXPECT_EQ(stripped, std::string(STANDARD_XML_DECLARATION) + source_rest);
  EXPECT_EQ((*copy.outcome)->redirected, 1u);
  EXPECT_EQ((*copy.outcome)->comments_written, 4u);
}

TEST_F(AnnotateTest, NewCommentsPartDeclaresOnlyW) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  Copy copy = annotate(builder, {make_finding("document", 0, "font.size.body", "字号不符",
                                              Severity::Major, "小四", "五号")});
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  EXPECT_EQ(
      copy.comments,
      std::string(STANDARD_XML_DECLARATION) + "<w:comments xmlns:w=\"" + kMain + "\">" +
          R"(<w:comment w:id="0" w:author="审阅人" w:initials="SY" w:date="2024-01-02T03:04:05Z">)" +
          R"(<w:p><w:r><w:annotationRef/></w:r><w:r><w:t xml:space="preserve">[严重] 应为 小四，实为 五号。字号不符</w:t></w:r></w:p>)" +
          "</w:comment></w:comments>");
}

TEST_F(AnnotateTest, ExistingCommentsAreCopiedAsTextAndIdsContinue) {
  const std::string c0 =
      R"(<w:comment w:id="0" w:author="x"><w:p><w:r><w:t>旧 &amp; 一</w:t></w:r></w:p></w:comment>)";
  const std::string c5 = R"(<w:comment w:author="y" w:id="5"><w:p/></w:comment>)";
  const std::string c3 = R"(<w:comment w:id="3"/>)";
  const std::string c4 = R"(<w:comment w:id="+4"/>)";
  std::string part =
      std::string("<?xml version=\"1.0\"?>\n<w:comments xmlns:w=\"") + kMain +
      "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">" +
      c0 + c5 + R"(<w:comment w:id="x"/><w:comment w:id=""/><w:comment w:id=" 1"/>)" +
      R"(<w:comment w:id="99999999999999999999"/><w:comment/><w:other w:id="9"/>)" + c3 + c4 +
      "</w:comments>";
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>").comments(part);
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "新")});
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  const std::string head =
      std::string(STANDARD_XML_DECLARATION) + "<w:comments xmlns:w=\"" + kMain +
      "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">";
  EXPECT_THAT(copy.comments,
              ::testing::StartsWith(head + c0 + c5 + c3 + c4 + R"(<w:comment w:id="6" )"));
  EXPECT_THAT(comment_ids(copy.comments), ElementsAre("0", "5", "3", "+4", "6"));
  EXPECT_THAT(copy.document, HasSubstr(S(6)));
}

TEST_F(AnnotateTest, MainNamespaceAsDefaultWithWBoundElsewhere) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>")
      .comments("<comments xmlns=\"" + kMain +
                "\" xmlns:w=\"urn:other\"><comment id=\"7\"/></comments>");
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "m")});
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  // The unprefixed id is in no namespace, so that comment is not carried over; ids start at 0.
  EXPECT_THAT(
      copy.comments,
      ::testing::StartsWith(std::string(STANDARD_XML_DECLARATION) + "<velqorw:comments xmlns=\"" +
                            kMain + "\" xmlns:w=\"urn:other\" xmlns:velqorw=\"" + kMain +
                            "\"><velqorw:comment velqorw:id=\"0\" "));
  EXPECT_THAT(comment_ids(copy.comments), ElementsAre("0"));
}

// A comments root that binds w and every fallback prefix up to velqorw100000 elsewhere: its
// declarations are carried over in order and the first free fallback prefix is taken, with the
// bindings read and the prefixes tried in time proportional to their number.
TEST_F(AnnotateTest, ManyPrefixesBoundElsewhereAreSteppedOverInOnePass) {
  constexpr int kLast = 100000;
  std::string declarations =
      " xmlns=\"" + kMain + "\" xmlns:w=\"urn:other\" xmlns:velqorw=\"urn:v\"";
  for (int n = 2; n <= kLast; ++n) {
    declarations += " xmlns:velqorw" + std::to_string(n) + "=\"urn:v" + std::to_string(n) + "\"";
  }
  const std::string existing = "<comment xmlns:m=\"" + kMain + "\" m:id=\"4\"/>";
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>")
      .comments("<comments" + declarations + ">" + existing + "</comments>");
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "m")});
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  const std::string prefix = "velqorw" + std::to_string(kLast + 1);
  const std::string head = std::string(STANDARD_XML_DECLARATION) + "<" + prefix + ":comments" +
                           declarations + " xmlns:" + prefix + "=\"" + kMain + "\">";
  EXPECT_TRUE(copy.comments.starts_with(head + existing + "<" + prefix + ":comment " + prefix +
                                        ":id=\"5\" "))
      << copy.comments.substr(copy.comments.size() - 400);
  EXPECT_THAT(comment_ids(copy.comments), ElementsAre("4", "5"));
  EXPECT_THAT(copy.document, HasSubstr(S(5)));

  const std::chrono::milliseconds goal(1000);
  testdocx::report_time("a commented copy whose comments root binds 100,000 prefixes", copy.took,
                        goal);
  EXPECT_LT(copy.took.count(), testdocx::goal_limit(goal).count());
}

// Fifty thousand header parts with findings, each finding anchored: every finding reaches its
// part's group in one step, and the groups keep the order their parts first come in. The findings
// come sorted by severity first, so the headers with a blocking finding come before the rest.
TEST_F(AnnotateTest, FindingsOfManyPartsReachTheirGroupsInOneStep) {
  constexpr int kParts = 50000;
  const std::string stem = "header" + std::string(190, '0');
  const auto label = [&](int i) {
    const std::string digits = std::to_string(i);
    return stem + std::string(5 - digits.size(), '0') + digits;
  };
  std::vector<Finding> findings;
  for (int i = 0; i < kParts; ++i) {
    const SharedText part(label(i));
    findings.push_back(make_finding("", 1, "r", "a" + std::to_string(i)));
    findings.back().location.part = part;
    if (i % 2 != 0) continue;
    findings.push_back(make_finding("", 0, "r", "b" + std::to_string(i), Severity::Blocking));
    findings.back().location.part = part;
  }
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  Copy copy = annotate(builder, findings);
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  EXPECT_EQ((*copy.outcome)->redirected, findings.size());
  EXPECT_EQ((*copy.outcome)->comments_written, 1u);

  // The overview lists the first thirty: headers 0, 2, 4 … each with its blocking finding on
  // paragraph 0 and its other one on paragraph 1.
  std::string listed;
  for (int i = 0; i < 30; i += 2) {
    listed += "[页眉] [废标风险] b" + std::to_string(i) + "</w:t>";
    listed += "</w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">";
    listed += "[页眉] [严重] a" + std::to_string(i) + "</w:t>";
    listed += "</w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">";
  }
  listed += "另有 " + std::to_string(findings.size() - 30) + " 处，请查看 Excel 问题清单。";
  EXPECT_THAT(copy.comments, HasSubstr(listed));

  const std::chrono::milliseconds goal(500);
  testdocx::report_time("a commented copy with findings in 50,000 header parts", copy.took, goal);
  EXPECT_LT(copy.took.count(), testdocx::goal_limit(goal).count());
}

TEST_F(AnnotateTest, ThreeFindingsOnOneParagraphMakeOneComment) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  std::vector<Finding> findings = {make_finding("document", 0, "r.c", "三", Severity::Minor),
                                   make_finding("document", 0, "r.a", "一", Severity::Blocking),
                                   make_finding("document", 0, "r.b", "二", Severity::Major)};
  Copy copy = annotate(builder, findings);
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ((*copy.outcome)->comments_written, 1u);
  EXPECT_EQ((*copy.outcome)->issues_anchored, 3u);
  EXPECT_EQ(count_of(copy.comments, "<w:annotationRef/>"), 1u);
  const std::size_t a = copy.comments.find("[废标风险] 一");
  const std::size_t b = copy.comments.find("[严重] 二");
  const std::size_t c = copy.comments.find("[轻微] 三");
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << copy.comments;
}

TEST_F(AnnotateTest, OwnCommentAndOverviewShareParagraphZero) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>");
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "m"),
                                 make_finding("footer2", 4, "f", "页脚问题")});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_THAT(copy.document,
              HasSubstr("<w:p>" + S(0) + S(1) + "<w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>" +
                        E(0) + E(1) + "</w:p>"));
  EXPECT_THAT(copy.comments, HasSubstr("[页脚] [严重] 页脚问题"));
  EXPECT_THAT(copy.comments,
              HasSubstr("检查总览：本文共查出 2 处问题，其中 1 处已在所在段落逐条批注。"));
  EXPECT_EQ((*copy.outcome)->redirected, 1u);
}

TEST_F(AnnotateTest, EmptyElementParagraphWithTwoCommentsAndDefaultNamespaceParagraph) {
  DocxBuilder builder;
  builder.body(R"(<w:p w:rsidR="1" w:rsidRDefault="2" />)");
  Copy copy = annotate(
      builder, {make_finding("document", 0, "r", "m"), make_finding("docProps", 0, "p", "属性")});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_THAT(copy.document, HasSubstr(R"(<w:p w:rsidR="1" w:rsidRDefault="2" >)" + S(1) + E(1) +
                                       S(0) + E(0) + "</w:p></w:body>"));

  DocxBuilder plain;
  plain.document("<document xmlns=\"" + kMain + "\"><body><p/></body></document>");
  copy = annotate(plain, {make_finding("document", 0, "r", "m")});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ(copy.document, std::string(STANDARD_XML_DECLARATION) + "<document xmlns=\"" + kMain +
                               "\"><body><p>" + S(0) + E(0) + "</p></body></document>");
}

TEST_F(AnnotateTest, MissingParagraphGivesOneNote) {
  DocxBuilder builder;
  builder.body("<w:p/><w:p/><w:p/>");
  Copy copy = annotate(
      builder, {make_finding("document", 5, "a", "m"), make_finding("document", 5, "b", "n")});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_THAT((*copy.outcome)->notes, ElementsAre("正文第 5 段不存在，已跳过"));
  EXPECT_EQ((*copy.outcome)->comments_written, 0u);
  EXPECT_EQ((*copy.outcome)->issues_anchored, 0u);
  EXPECT_EQ(copy.document, normalize_xml_declaration(copy.source_document));
}

TEST_F(AnnotateTest, NoBodyParagraphNoOverviewButCounted) {
  DocxBuilder builder;
  builder.body("<w:sectPr/>");
  Copy copy = annotate(builder, {make_finding("header1", 0, "h", "m")});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ((*copy.outcome)->redirected, 1u);
  EXPECT_EQ((*copy.outcome)->comments_written, 0u);
  EXPECT_TRUE(comment_ids(copy.comments).empty());
}

TEST_F(AnnotateTest, OverviewOnlyWhenSomethingIsOutsideOrCapped) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p><w:p/>");
  std::vector<Finding> findings = {make_finding("document", 0, "x", "m"),
                                   make_finding("document", 1, "x", "m"),
                                   make_finding("document", 2, "x", "m")};
  Copy copy = annotate(builder, findings);
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ((*copy.outcome)->comments_written, 3u);
  EXPECT_EQ(count_of(copy.comments, "检查总览"), 0u);

  copy = annotate(builder, findings, 1);
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ((*copy.outcome)->comments_written, 2u);  // paragraph 0's own and the overview
  EXPECT_EQ((*copy.outcome)->redirected, 0u);
  EXPECT_THAT(copy.comments, HasSubstr("[x] m（共 3 处，已批注 1 处）"));
  EXPECT_EQ(count_of(copy.comments, "不在正文"), 0u);
  EXPECT_THAT(copy.document, HasSubstr(S(0) + S(1)));
}

TEST_F(AnnotateTest, NoFindingsStillWritesTheCopy) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  Copy copy = annotate(builder, {});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_EQ(copy.document, normalize_xml_declaration(copy.source_document));
  EXPECT_EQ(copy.comments, std::string(STANDARD_XML_DECLARATION) + "<w:comments xmlns:w=\"" +
                               kMain + "\"></w:comments>");
  EXPECT_EQ((*copy.outcome)->comments_written, 0u);
}

TEST_F(AnnotateTest, LargestIdLeavesNoRoomForNewComments) {
  DocxBuilder builder;
  builder.body("<w:p/>").comments(
      testdocx::wrap_w("w:comments", R"(<w:comment w:id="9223372036854775807"/>)"));
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "m")});
  ASSERT_FALSE(copy.outcome->ok());
  EXPECT_EQ(copy.outcome->error(),
            "已有批注的编号已达上限（9223372036854775807），无法再添加批注。");
  EXPECT_FALSE(std::filesystem::exists(output_));

  // Nothing new to number: the copy is written.
  copy = annotate(builder, {});
  ASSERT_TRUE(copy.outcome->ok());
  EXPECT_THAT(comment_ids(copy.comments), ElementsAre("9223372036854775807"));
}

TEST_F(AnnotateTest, OutputFolderIsCreatedOrReported) {
  DocxBuilder builder;
  output_ = dir_.path() + "/a/b/c/out.docx";
  ASSERT_TRUE(annotate(builder, {}).outcome->ok());
  EXPECT_TRUE(std::filesystem::exists(output_));

  dir_.write("file", "x");
  output_ = dir_.path() + "/file/out.docx";
  Copy copy = annotate(builder, {});
  ASSERT_FALSE(copy.outcome->ok());
  EXPECT_THAT(copy.outcome->error(), ::testing::StartsWith("创建输出目录失败："));
}

TEST_F(AnnotateTest, SourceIsReadOnlyThroughTheOpenedPackage) {
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>a</w:t></w:r></w:p>").styles(testdocx::wrap_w("w:styles", ""));
  const std::string path = dir_.write("gone.docx", builder.bytes());
  Result<DocxPackage> package = open_docx_package(path);
  ASSERT_TRUE(package.ok());
  Result<DocumentParts> parts = collect_standard_parts(*package);
  ASSERT_TRUE(parts.ok());
  // Replaced on disk after the run opened it: the copy still comes from the opened version.
  std::filesystem::remove(path);
  dir_.write("gone.docx", "not a zip");
  const std::vector<Finding> findings = {make_finding("document", 0, "r", "m")};
  FindingSummary summary = summarize_findings(findings, 0);
  Result<AnnotateOutcome> outcome =
      annotate_document(source_, *parts, findings, output_, overview_context(summary, findings, 0));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const auto entries = read_archive(output_);
  EXPECT_EQ(find_entry(entries, "word/styles.xml")->data, testdocx::wrap_w("w:styles", ""));
  EXPECT_THAT(find_entry(entries, "word/document.xml")->data, HasSubstr(S(0)));
}

TEST_F(AnnotateTest, MainPartWithTwoByteOrderMarksGivesAWellFormedCopy) {
  DocxBuilder builder;
  builder.document("\xEF\xBB\xBF\xEF\xBB\xBF" +
                   testdocx::document_xml("<w:p><w:r><w:t>正文</w:t></w:r></w:p>"));
  Copy copy = annotate(builder, {make_finding("document", 0, "r", "m")});
  ASSERT_TRUE(copy.outcome->ok()) << copy.outcome->error();
  // One declaration, at the very start, and no mark anywhere before the root.
  EXPECT_TRUE(copy.document.starts_with(
      "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<w:document"))
      << copy.document.substr(0, 120);
  EXPECT_EQ(copy.document.find("\xEF\xBB\xBF"), std::string::npos);
  EXPECT_EQ(count_of(copy.document, "<?xml"), 1u);
}

TEST_F(AnnotateTest, BrokenCommentsPartFailsTheCopy) {
  DocxBuilder builder;
  builder.comments("<w:comments xmlns:w=\"" + kMain + "\"><w:comment>");
  Copy copy = annotate(builder, {});
  ASSERT_FALSE(copy.outcome->ok());
  EXPECT_THAT(copy.outcome->error(),
              ::testing::StartsWith("部件 word/comments.xml 不是合法 XML："));
}

// ---- The run's own walk in place of walking the body again ----

constexpr const char* kHeaderType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

TEST(MainStoryParagraphs, TakesTheBodyRecordsAtTheHeadOfTheWalk) {
  const std::string header = testdocx::wrap_w("w:hdr", "<w:p/><w:p/>");
  struct Case {
    const char* what;
    std::string body;
    std::string header_part;  // "" for none
    std::size_t expected;
  } cases[] = {
      {"body, tables and text boxes, then a header",
       R"(<w:p/><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p><w:r><w:pict><v:textbox><w:txbxContent><w:p/></w:txbxContent></v:textbox></w:pict></w:r></w:p>)",
       "header1.xml", 4},
      {"an empty body before a header", "", "header1.xml", 0},
      // A header part in another folder is labelled "document" too; its records still start
      // again at 0 and name another part.
      {"an empty body before a header labelled document", "", "hdr/document.xml", 0},
      {"a body before a header labelled document", "<w:p/><w:p/><w:p/>", "hdr/document.xml", 3},
      {"a body alone", "<w:p/><w:p/>", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocxBuilder builder;
    builder.body(c.body);
    if (!c.header_part.empty()) {
      builder.part("word/" + c.header_part, header,
                   "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
      builder.relationship("word/document.xml", "rIdH", kHeaderType, c.header_part);
    }
    const testdocx::OpenedDocx opened = testdocx::open_built(builder);
    ASSERT_TRUE(opened.parts);
    Result<std::vector<Paragraph>> all = walk_all_stories(*opened.parts, heading_level_closure);
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all->size(), c.expected + (c.header_part.empty() ? 0 : 2));
    const std::span<const Paragraph> body = main_story_paragraphs(*opened.parts, *all);
    EXPECT_EQ(body.size(), c.expected);
    EXPECT_EQ(body.data(), all->data());
  }
}

TEST_F(AnnotateTest, RunWalkGivesTheCopyThatWalkingAgainGives) {
  DocxBuilder builder;
  builder.body(R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>一</w:t></w:r></w:p>)"
               R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
               R"(<w:p><w:r><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>)"
               R"(</w:txbxContent></v:textbox></w:pict></w:r></w:p><w:p/>)");
  builder.header(testdocx::wrap_w("w:hdr", "<w:p><w:r><w:t>页眉</w:t></w:r></w:p>"));
  const std::vector<Finding> findings = {
      make_finding("document", 0, "a", "一"), make_finding("document", 1, "a", "二"),
      make_finding("document", 3, "b", "三"), make_finding("document", 4, "b", "四"),
      make_finding("document", 9, "b", "五"), make_finding("header1", 0, "c", "六")};
  const std::string path = dir_.write("in.docx", builder.bytes());
  Result<DocxPackage> package = open_docx_package(path);
  ASSERT_TRUE(package.ok()) << package.error();
  Result<DocumentParts> parts = collect_standard_parts(*package);
  ASSERT_TRUE(parts.ok()) << parts.error();
  const FindingSummary summary = summarize_findings(findings, 0);
  std::vector<Finding> anchored;
  const SortedFindings sorted = summary.sorted(findings);
  for (std::size_t i : summary.anchored) anchored.push_back(sorted[i]);
  const OverviewContext overview = overview_context(summary, findings, 0);

  Result<AnnotateOutcome> walked = annotate_document(source_, *parts, anchored, output_, overview);
  ASSERT_TRUE(walked.ok()) << walked.error();
  Result<std::vector<Paragraph>> all = walk_all_stories(*parts, heading_level_closure);
  ASSERT_TRUE(all.ok()) << all.error();
  // The run frees its records once the anchors are made; nothing may read them after that.
  int released = 0;
  Result<AnnotateOutcome> reused = annotate_document(
      source_, *parts, main_story_paragraphs(*parts, *all), anchored, output_, overview, [&] {
        ++released;
        std::vector<Paragraph>().swap(*all);
      });
  ASSERT_TRUE(reused.ok()) << reused.error();
  EXPECT_EQ(released, 1);

  EXPECT_NE(reused->docx_path, walked->docx_path);
  EXPECT_EQ(reused->notes, walked->notes);
  EXPECT_THAT(reused->notes, ElementsAre("正文第 9 段不存在，已跳过"));
  EXPECT_EQ(reused->comments_written, walked->comments_written);
  EXPECT_EQ(reused->issues_anchored, 4u);
  EXPECT_EQ(reused->issues_anchored, walked->issues_anchored);
  EXPECT_EQ(reused->redirected, walked->redirected);
  const auto a = read_archive(walked->docx_path.string());
  const auto b = read_archive(reused->docx_path.string());
  ASSERT_EQ(reporttest::entry_names(a), reporttest::entry_names(b));
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
  EXPECT_EQ(count_of(find_entry(b, "word/document.xml")->data, "<w:commentRangeStart "), 5u);
}

// ---- The main story's records -----------------------------------------------------------------

// Records as a walk makes them: `count` records of the story `label`, numbered on from `first`,
// each viewing `part`, the one copy of its part name that the story's records share.
void add_records(std::vector<Paragraph>& records, std::size_t count, std::uint32_t first,
                 std::string_view label, std::string_view part) {
  for (std::size_t i = 0; i < count; ++i) {
    Paragraph record;
    record.label = label;
    record.part = part;
    record.index = first + static_cast<std::uint32_t>(i);
    records.push_back(record);
  }
}

// The main story ends where a record names another part or another story, or its numbering
// starts again, however long the names; a record viewing another copy of the main part's name
// is still the main story's.
TEST(MainStoryParagraphs, EndsWhereTheMainPartsRecordsEnd) {
  const std::string main_name = "word/" + std::string(100'000, 'd') + ".xml";
  const std::string main_copy = main_name;
  const std::string other_copy = main_name;
  std::string twin = main_name;  // the same length, one byte apart at the end
  twin[twin.size() - 5] = 'e';
  struct Story {
    std::size_t records;
    std::uint32_t first;
    std::string_view label;
    std::string_view part;
  };
  struct Case {
    const char* name;
    std::vector<Story> stories;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"a header stored under another name",
       {{3, 0, "document", main_copy}, {2, 0, "document", twin}},
       3},
      {"two copies of the main name",
       {{2, 0, "document", main_copy}, {3, 2, "document", other_copy}},
       5},
      {"a record of another part numbered on",
       {{2, 0, "document", main_copy}, {3, 2, "document", twin}, {1, 5, "document", main_copy}},
       2},
      {"another story of the same part",
       {{4, 0, "document", main_copy}, {2, 4, "header1", main_copy}},
       4},
      {"the main story first and alone", {{6, 0, "document", main_copy}}, 6},
      {"no main story", {{2, 0, "footer1", twin}}, 0},
  };
  DocumentParts parts;
  parts.main = PartName(main_name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Paragraph> records;
    for (const Story& story : c.stories) {
      add_records(records, story.records, story.first, story.label, story.part);
    }
    EXPECT_EQ(main_story_paragraphs(parts, records).size(), c.expected);
  }
}

// The shortest of three times of five searches for the main story among 300,000 body records that
// view one copy of a main part name of `chars` characters.
std::chrono::microseconds quickest_main_story(std::size_t chars) {
  const std::string name(chars, 'm');
  const std::string copy = name;
  std::vector<Paragraph> records;
  records.reserve(300'000);
  add_records(records, 300'000, 0, "document", copy);
  DocumentParts parts;
  parts.main = PartName(name);
  auto quickest = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    for (int search = 0; search < 5; ++search) {
      EXPECT_EQ(main_story_paragraphs(parts, records).size(), 300'000u);
    }
    quickest = std::min(quickest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started));
  }
  return quickest;
}

// The main part's name is compared once for the records that share it, not once per record: ten
// times the name costs about what it costs once (the bound leaves room for a busy machine).
TEST(MainStoryParagraphs, TenTimesTheMainPartsNameTakesLittleMoreTime) {
  const auto once = quickest_main_story(20'000);
  const auto ten_times = quickest_main_story(200'000);
  EXPECT_LT(ten_times, 3 * once + std::chrono::milliseconds(500))
      << "once " << once.count() << " us, ten times " << ten_times.count() << " us";
}

}  // namespace
}  // namespace velqor
