// Keywords in every story, with the locations and character ranges the reports show.
#include "identity_fixture.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kMessage = "此处出现身份关键词“自测关键词”，必须删除或替换为中性表述。";

std::string hit(std::string_view part, std::string_view where, std::string_view run,
                std::string_view range) {
  return fmt::format(
      "identity.blacklist | blocking | certain | {} | {} | {} | {} | {} | 不出现投标人身份信息 | "
      "出现“自测关键词”",
      part, where, run, range, kMessage);
}

constexpr std::string_view kFootnotes =
    R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:id="1"><w:p><w:r><w:t>脚注里的自测关键词</w:t></w:r></w:p></w:footnote>)";

TEST(IdentityKeywords, FoundInEveryStoryWithItsLocation) {
  DocxBuilder doc;
  doc.body(
      R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>1 总则</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>正文一</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>正文二</w:t></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表内自测关键词</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
      // Deleted text and field instructions are not what the reader sees.
      R"(<w:p><w:del w:id="1" w:author="x"><w:r><w:delText>自测关键词</w:delText></w:r></w:del>)"
      R"(<w:r><w:instrText> REF 自测关键词 </w:instrText></w:r><w:r><w:t>留下的字</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>框外</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>)"
      R"(<w:p><w:r><w:t>自测关键词在框内</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
  doc.styles(testdocx::wrap_w(
      "w:styles", R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
                  R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"));
  doc.header(testdocx::wrap_w("w:hdr", text_p("自测关键词")));
  doc.footnotes(testdocx::wrap_w("w:footnotes", kFootnotes));

  EXPECT_THAT(run_identity(doc, only("  blacklist: [自测关键词]\n")),
              ElementsAre(hit("document", "1 总则 > 表格内 第4段", "0", "2-7"),
                          hit("document", "1 总则 > 文本框内 第7段", "0", "0-5"),
                          hit("header1", "header1 第1段", "0", "0-5"),
                          hit("footnotes", "footnotes 第3段", "0", "4-9")));
}

TEST(IdentityKeywords, ListIsStrippedAndSearchedExactly) {
  DocxBuilder doc;
  doc.body(text_p("甲方：某某公司，乙方：某某公司") + text_p("abc 张三") + text_p("　 \t") +
           // The keyword spans two runs: the finding names the first.
           R"(<w:p><w:r><w:t>甲方：某某</w:t></w:r><w:r><w:t>公司</w:t></w:r></w:p>)");
  // Top-level entries join the group's own list.
  const std::string yaml = only("  blacklist: [' 某某公司 ', '', 张三]\n") + "blacklist: [ABC]\n";
  EXPECT_THAT(actual_texts(doc, yaml),
              ElementsAre("出现“某某公司”", "出现“张三”", "出现“某某公司”"));
  BuiltContext built = build_context(doc, yaml);
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 3u);
  EXPECT_EQ((*findings)[0].char_range, (CharRange{3, 7}));  // the first of two occurrences
  EXPECT_EQ((*findings)[1].char_range, (CharRange{4, 6}));
  EXPECT_EQ((*findings)[2].char_range, (CharRange{3, 7}));
  EXPECT_EQ((*findings)[2].location.run_index, 0u);
  EXPECT_EQ((*findings)[2].location.paragraph_index, 3u);
  EXPECT_EQ((*findings)[2].location.preview, "甲方：某某公司");
}

TEST(IdentityKeywords, SeverityFollowsOverrides) {
  DocxBuilder doc;
  doc.body(text_p("某某公司"));
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [某某公司]\n")), ElementsAre("出现“某某公司”"));
  BuiltContext built = build_context(
      doc, only("  blacklist: [某某公司]\n") + "severity_overrides: {identity: minor}\n");
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].severity, Severity::Minor);
}

TEST(IdentityKeywords, EveryGateOffReadsNothing) {
  DocxBuilder doc;
  doc.body(text_p("某某公司 13812345678"));
  // A broken core-properties part would fail the group if it were read.
  doc.core_props("<broken");
  EXPECT_THAT(run_identity(doc, kAllOff), IsEmpty());
}

}  // namespace
}  // namespace velqor::identity_test
