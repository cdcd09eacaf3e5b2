// The page model: break marks of a paragraph, section breaks, body blocks and page starts.
#include "checks/common/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context_fixture.h"
#include "wml_text.h"
#include "xml/xml.h"
#include "xml/xml_ns.h"

namespace velqor::common_test {
namespace {

using testdocx::build_context;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::para;

// One run holding an explicit page break in its exact lowercase form, reused as the break mark in
// the token, section and page-start cases.
constexpr const char* kPageBreak = R"(<w:r><w:br w:type="page"/></w:r>)";

// The run keeps its text as written through xml:space="preserve", so the white-space-only case
// reaches the tokenizer with its spaces, tabs and ideographic space intact.
std::string run(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

// The first w:p of a body snippet, with the tree that holds it.
struct ParsedParagraph {
  // Owns the parsed document; p is a node inside it, so the tree must outlive every use of p, and
  // the unique_ptr keeps that address when the struct is returned by value.
  std::unique_ptr<XmlDocument> tree;
  // Stays default-constructed, which tests false, when parsing fails or the snippet holds no w:p,
  // so callers can ASSERT on it before use.
  XmlNode p;
};

// Wraps the snippet in a full document element, parses it and keeps the first w:p met in the
// descendants walk; for a paragraph that holds a text box, that is the outer paragraph, not the
// one inside the box.
ParsedParagraph first_paragraph(const std::string& body) {
  ParsedParagraph out;
  Result<XmlDocument> doc = parse_xml_owned(testdocx::document_xml(body));
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  if (!doc.ok()) return out;
  out.tree = std::make_unique<XmlDocument>(std::move(doc).value());
  // The loop only takes the first match and stops, so nested paragraphs later in the walk are
  // never chosen.
  for (XmlNode node : out.tree->root_element().descendants(ns::w, "p")) {
    out.p = node;
    break;
  }
  return out;
}

// Renders the token list as letters so a case can state the whole expected sequence as one string,
// for example Content, PageBreak, Content as "CBC"; any token other than Content prints as B.
std::string token_text(const std::vector<BreakToken>& tokens) {
  std::string out;
  for (BreakToken token : tokens) out += token == BreakToken::Content ? 'C' : 'B';
  return out;
}

struct TokenCase {
  const char* name;
  std::string paragraph_content;
  const char* tokens;  // C = Content, B = PageBreak
  // Judging by the cases, the three flags read as a break before any content, a break after all
  // content, and a break anywhere in the paragraph's own marks; "text, break, text" sets only the
  // last.
  BreakProfile profile;
  bool section_or_page_break;
};

TEST(BreakTokens, MarksAndProfiles) {
  // An inline picture with no text still counts as one Content mark, so a picture paragraph is not
  // treated as empty.
  const std::string drawing =
      R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
  // The page break inside this VML text box is not one of the outer paragraph's marks: the box as
  // a whole is one Content, yet has_section_or_page_break still reports a break for the paragraph.
  const std::string textbox_in_pict =
      R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>)";
  // Text box content placed straight in a run, outside any w:pict, contributes no mark at all.
  const std::string bare_textbox =
      R"(<w:r><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></w:r>)";
  const std::string chart =
      R"(<w:r><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId3"/></a:graphicData></w:r>)";
  // SmartArt is looked into rather than counted as one mark; with no text inside it yields no
  // tokens, unlike the chart.
  const std::string smart_art =
      R"(<w:r><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram"><dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm="rId4"/></a:graphicData></w:r>)";
  // The contrasts that matter: a break inside w:del drops out of the tokens but still sets
  // has_section_or_page_break, a w:type of "Page" is not a page break, line, column and
  // carriage-return breaks and w:lastRenderedPageBreak add nothing, w:hyperlink and w:ins are
  // searched, and of mc:AlternateContent only the Choice branch is read, so the Fallback text
  // never appears.
  const std::vector<TokenCase> cases = {
      {"no marks", "", "", {false, false, false}, false},
      {"white space only", run(" \u3000\t "), "", {false, false, false}, false},
      {"text", run("ab"), "C", {false, false, false}, false},
      {"text, break, text", run("ab") + kPageBreak + run("cd"), "CBC", {false, false, true}, true},
      {"break, text", std::string(kPageBreak) + run("ab"), "BC", {true, false, true}, true},
      {"text, break", run("ab") + kPageBreak, "CB", {false, true, true}, true},
      {"two breaks only", std::string(kPageBreak) + kPageBreak, "BB", {false, false, true}, true},
      {"picture only", drawing, "C", {false, false, false}, false},
      {"text box in a VML picture is one Content",
       textbox_in_pict,
       "C",
       {false, false, false},
       true},
      {"bare text box content adds nothing", bare_textbox, "", {false, false, false}, false},
      {"chart", chart, "C", {false, false, false}, false},
      {"SmartArt is looked into", smart_art, "", {false, false, false}, false},
      {"break in a deletion",
       R"(<w:del w:id="1" w:author="x"><w:r><w:br w:type="page"/></w:r></w:del>)" + run("ab"),
       "C",
       {false, false, false},
       true},
      {"capitalised type is no page break",
       run("ab") + R"(<w:r><w:br w:type="Page"/></w:r>)",
       "C",
       {false, false, false},
       false},
      {"line and column breaks",
       run("ab") + R"(<w:r><w:br/><w:br w:type="column"/><w:cr/><w:lastRenderedPageBreak/></w:r>)",
       "C",
       {false, false, false},
       false},
      {"hyperlink and inserted runs are looked into",
       R"(<w:hyperlink r:id="rId1">)" + run("x") +
           R"(</w:hyperlink><w:ins w:id="2" w:author="y">)" + kPageBreak + "</w:ins>",
       "CB",
       {false, true, true},
       true},
      {"only the chosen branch of alternate content",
       R"(<mc:AlternateContent><mc:Choice Requires="wps">)" + std::string(kPageBreak) +
           R"(</mc:Choice><mc:Fallback>)" + run("fallback") +
           "</mc:Fallback></mc:AlternateContent>" + run("ab"),
       "BC",
       {true, false, true},
       true},
  };
  for (const TokenCase& c : cases) {
    // Tags every failure inside this iteration with the case name, since all cases share one test.
    SCOPED_TRACE(c.name);
    // Each case gives only the paragraph's inner content; the w:p wrapper is added here.
    ParsedParagraph parsed = first_paragraph("<w:p>" + c.paragraph_content + "</w:p>");
    // Stops this case, not just one check, when parsing failed, because the calls below need a
    // real node.
    ASSERT_TRUE(parsed.p);
    EXPECT_EQ(token_text(break_tokens(parsed.p)), c.tokens);
    EXPECT_EQ(break_profile(parsed.p), c.profile);
    // This flag does not follow the tokens: it also sees breaks that the tokenizer leaves out,
    // such as those in text boxes and deletions.
    EXPECT_EQ(has_section_or_page_break(parsed.p), c.section_or_page_break);
  }
}

// A paragraph whose properties carry a w:sectPr counts as a break paragraph even with no runs.
TEST(BreakTokens, SectionEndCountsAsBreakParagraph) {
  ParsedParagraph parsed = first_paragraph(R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p>)");
  EXPECT_TRUE(has_section_or_page_break(parsed.p));
  EXPECT_TRUE(has_section_properties(parsed.p));
  // A plain one-run paragraph is the negative case for has_section_properties.
  ParsedParagraph plain = first_paragraph(para("x"));
  EXPECT_FALSE(has_section_properties(plain.p));
}

// ---- Sections ----

struct SectionBody {
  // Owns the parsed document so that body and the paragraph nodes stay valid while the struct
  // lives.
  std::unique_ptr<XmlDocument> tree;
  XmlNode body;
  // Only direct w:p children of w:body, so paragraphs inside tables or content controls are not in
  // this list.
  std::vector<XmlNode> paragraphs;  // the body's w:p children
};

// Same parse as first_paragraph, but keeps w:body and its top-level paragraphs for the section
// tests, which look up paragraphs by index.
SectionBody parse_body(const std::string& body_xml) {
  SectionBody out;
  Result<XmlDocument> doc = parse_xml_owned(testdocx::document_xml(body_xml));
  EXPECT_TRUE(doc.ok());
  if (!doc.ok()) return out;
  out.tree = std::make_unique<XmlDocument>(std::move(doc).value());
  // Takes the w:body child of the document element; later calls on a null body give empty results,
  // so a failed parse shows up as failed size checks.
  out.body = out.tree->root_element().child(ns::w, "body");
  for (XmlNode p : out.body.children(ns::w, "p")) out.paragraphs.push_back(p);
  return out;
}

// An empty type writes no w:type element at all, which is how the tests model a section break
// without a start type.
std::string section_p(std::string_view type) {
  std::string sect = "<w:sectPr>";
  // Only added for a non-empty type, so section_p("") yields a bare <w:sectPr/> inside the
  // paragraph properties.
  if (!type.empty()) sect += "<w:type w:val=\"" + std::string(type) + "\"/>";
  sect += "</w:sectPr>";
  return "<w:p><w:pPr>" + sect + "</w:pPr></w:p>";
}

TEST(Sections, ListAndNewPageByNextSectionType) {
  // Paragraph breaks 0..3; the type of the section after each break decides.
  SectionBody parsed = parse_body(section_p("") + section_p("continuous") + section_p("oddPage") +
                                  section_p("evenPage") + para("tail") +
                                  R"(<w:sectPr><w:type w:val="nextColumn"/></w:sectPr>)");
  // One entry per section break in body order: four from paragraph properties plus the body's own
  // final w:sectPr.
  const std::vector<SectionEntry> sections = list_sections(parsed.body);
  // 4 paragraph breaks + 1 final body w:sectPr = 5 entries.
  ASSERT_EQ(sections.size(), 5u);
  // The first break has no w:type element, so its start type is an empty optional rather than an
  // empty string.
  EXPECT_FALSE(sections[0].start_type.has_value());
  EXPECT_EQ(sections[1].start_type, "continuous");
  EXPECT_EQ(sections[4].start_type, "nextColumn");
  // Paragraph 0's break is entry 0; whether it starts a new page is decided by entry 1, whose type
  // is "continuous", so the answer is false.
  EXPECT_FALSE(section_starts_new_page(parsed.paragraphs[0], sections));  // next: continuous
  EXPECT_TRUE(section_starts_new_page(parsed.paragraphs[1], sections));   // next: oddPage
  EXPECT_TRUE(section_starts_new_page(parsed.paragraphs[2], sections));   // next: evenPage
  // nextColumn is treated like a page-starting type here, not like continuous.
  EXPECT_TRUE(section_starts_new_page(parsed.paragraphs[3], sections));   // next: nextColumn
  // The "tail" paragraph carries no w:sectPr, so it ends no section and starts nothing.
  EXPECT_FALSE(section_starts_new_page(parsed.paragraphs[4], sections));  // no section break
}

// A following section with no w:type starts a new page, so the default acts like nextPage.
TEST(Sections, NextSectionWithoutTypeStartsNewPage) {
  SectionBody parsed = parse_body(section_p("continuous") + "<w:sectPr/>");
  const std::vector<SectionEntry> sections = list_sections(parsed.body);
  ASSERT_EQ(sections.size(), 2u);
  // Entry 0 is "continuous", but only entry 1's missing type matters for paragraph 0.
  EXPECT_TRUE(section_starts_new_page(parsed.paragraphs[0], sections));
}

// Without a final body w:sectPr the paragraph's own break is the last entry, and with no entry
// after it there is no next type to read.
TEST(Sections, LastEntryNeverStartsNewPage) {
  // A body without its own final w:sectPr: the paragraph's break is the last entry.
  SectionBody parsed = parse_body(para("a") + section_p("nextPage"));
  const std::vector<SectionEntry> sections = list_sections(parsed.body);
  ASSERT_EQ(sections.size(), 1u);
  // paragraphs[1] is the section_p paragraph; paragraphs[0] is "a".
  EXPECT_FALSE(section_starts_new_page(parsed.paragraphs[1], sections));
}

// Three w:sectPr elements are not sections: the former properties held in w:sectPrChange, and the
// one in a table cell paragraph; a paragraph inside w:sdt content does count, as does the body's
// final w:sectPr.
TEST(Sections, TrackedFormerPropertiesTablesAndOtherListsAreNoSections) {
  SectionBody parsed = parse_body(
      R"(<w:p><w:pPr><w:sectPr><w:type w:val="continuous"/><w:sectPrChange w:id="1" w:author="x"><w:sectPr><w:type w:val="nextPage"/></w:sectPr></w:sectPrChange></w:sectPr></w:pPr></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:pPr><w:sectPr/></w:pPr></w:p></w:tc></w:tr></w:tbl>)"
      R"(<w:sdt><w:sdtContent>)" +
      section_p("continuous") + R"(</w:sdtContent></w:sdt><w:sectPr/>)");
  const std::vector<SectionEntry> sections = list_sections(parsed.body);
  // Top-level paragraph, content-control paragraph and final body w:sectPr make three; the tracked
  // and table ones are skipped.
  ASSERT_EQ(sections.size(), 3u);
  // The current type "continuous" is read, not the nextPage held in the tracked change.
  EXPECT_EQ(sections[0].start_type, "continuous");
  EXPECT_EQ(sections[1].start_type, "continuous");  // the paragraph inside the content control
  EXPECT_FALSE(sections[2].start_type.has_value());
  // A w:sectPr that is not in the list (a different element with equal content) starts nothing.
  SectionBody other = parse_body(section_p("continuous") + "<w:sectPr/>");
  EXPECT_FALSE(section_starts_new_page(other.paragraphs[0], sections));
  // A null body node gives an empty list rather than failing.
  EXPECT_TRUE(list_sections(XmlNode()).empty());
}

// ---- Blocks and page starts ----

std::vector<bool> page_starts(const std::string& body, std::string_view styles = "") {
  // Builds a real package and check context so that starts_new_page can use styles; gives one flag
  // per body block, or an empty vector when the context could not be built, which then fails the
  // case's comparison instead of crashing.
  DocxBuilder doc;
  doc.body(body);
  // Styles are replaced only when a case passes them; otherwise the builder's own styles part is
  // used.
  if (!styles.empty()) doc.styles(std::string(styles));
  BuiltContext built = build_context(doc);
  if (!built.context) return {};
  const BodyBlocks blocks = body_blocks(*built.context);
  std::vector<bool> starts;
  for (std::size_t i = 0; i < blocks.blocks.size(); ++i) {
    // The whole block list and an index are passed, so the answer for block i can depend on the
    // blocks before it.
    starts.push_back(starts_new_page(*built.context, blocks, i));
  }
  return starts;
}

// One-cell table whose only paragraph ends with a page break, used to show that a break inside a
// cell does not carry over to the block after the table.
constexpr const char* kTable =
    R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p></w:tc></w:tr></w:tbl>)";

// A paragraph with no runs at all.
std::string empty_p() { return "<w:p/>"; }
// A paragraph holding nothing but a page break run, so it has no text.
std::string break_p() { return std::string("<w:p>") + kPageBreak + "</w:p>"; }

struct PageCase {
  const char* name;
  std::string body;
  // Expected starts_new_page result for each block, in body order.
  std::vector<bool> starts;  // one per block
};

TEST(StartsNewPage, Cases) {
  // Page break before set directly in the paragraph properties, with text so the paragraph is not
  // empty.
  const std::string pbb = R"(<w:p><w:pPr><w:pageBreakBefore/></w:pPr>)" + run("章") + "</w:p>";
  // In brief: a break at the end of the previous text, or alone in an empty paragraph between,
  // starts a new page for the next text, but a break inside the text does not. A table block is
  // marked true in each position shown. Section breaks start a page unless the next section is
  // continuous, and the paragraph carrying the last entry starts nothing. Case 5 shows that when
  // only empty paragraphs come before, even one holding a break, no block starts a page.
  const std::vector<PageCase> cases = {
      {"plain text never breaks", para("a") + para("b"), {false, false}},
      {"first block: table", std::string(kTable) + para("a"), {true, false}},
      {"first block: page break before its text",
       "<w:p>" + std::string(kPageBreak) + run("a") + "</w:p>",
       {true}},
      {"page break before on the block", para("a") + pbb, {false, true}},
      {"case 7: empty paragraph holding a page break between",
       para("0") + para("1") + para("2") + para("3") + break_p() + para("heading"),
       {false, false, false, false, false, true}},
      {"case 6: previous text ends with a page break",
       para("0") + para("1") + para("2") + para("3") + "<w:p>" + run("4") + kPageBreak + "</w:p>" +
           para("heading"),
       {false, false, false, false, false, true}},
      {"case 5: only empty paragraphs before, one with a break",
       empty_p() + break_p() + empty_p() + para("heading"),
       {false, false, false, false}},
      {"a break inside the previous text does not end it",
       "<w:p>" + run("a") + kPageBreak + run("b") + "</w:p>" + para("c"),
       {false, false}},
      {"table directly before: no new page", para("a") + kTable + para("b"), {false, true, false}},
      {"a page break inside a table cell does not carry over",
       std::string(kTable) + para("b"),
       {true, false}},
      {"a page break inside a text box is not the paragraph's",
       R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)" +
           para("b"),
       {false, false}},
      {"next-page section break on the previous text",
       para("a") + R"(<w:p><w:pPr><w:sectPr/></w:pPr>)" + run("a2") + "</w:p>" + para("b") +
           "<w:sectPr/>",
       {false, false, true}},
      {"continuous section break",
       R"(<w:p><w:pPr><w:sectPr/></w:pPr>)" + run("a") + "</w:p>" + para("b") +
           R"(<w:sectPr><w:type w:val="continuous"/></w:sectPr>)",
       {false, false}},
      {"section break in an empty paragraph between",
       para("a") + section_p("") + para("b") + R"(<w:sectPr><w:type w:val="nextPage"/></w:sectPr>)",
       {false, false, true}},
      {"section break after a table",
       std::string(kTable) + section_p("") + para("b") + "<w:sectPr/>",
       {true, false, true}},
      {"the last section: a paragraph carrying the last entry",
       para("a") + R"(<w:p><w:pPr><w:sectPr/></w:pPr>)" + run("b") + "</w:p>" + para("c"),
       {false, false, false}},
  };
  for (const PageCase& c : cases) {
    // Names the failing case, since all cases share the one test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_starts(c.body), c.starts);
  }
}

// pageBreakBefore is also read through the paragraph style: Chapter turns it on, and Flowing,
// though based on Chapter, turns it off again with w:val="0".
TEST(StartsNewPage, PageBreakBeforeFromTheStyle) {
  const std::string styles =
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:style w:type="paragraph" w:styleId="Chapter"><w:pPr><w:pageBreakBefore/></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Flowing"><w:basedOn w:val="Chapter"/><w:pPr><w:pageBreakBefore w:val="0"/></w:pPr></w:style>)"
      R"(</w:styles>)";
  const std::string body =
      para("a") + R"(<w:p><w:pPr><w:pStyle w:val="Chapter"/></w:pPr>)" + run("b") + "</w:p>" +
      R"(<w:p><w:pPr><w:pStyle w:val="Flowing"/></w:pPr>)" + run("c") + "</w:p>";
  // a has no style, b uses Chapter and c uses Flowing, whose explicit "0" beats the inherited
  // setting.
  EXPECT_EQ(page_starts(body, styles), (std::vector<bool>{false, true, false}));
}

// Blocks are the body's top-level paragraphs and tables, reached through w:sdt and w:customXml
// wrappers; w:bookmarkStart and the final w:sectPr are not blocks, and an empty paragraph still is
// one, giving 5 blocks.
TEST(BodyBlocks, TopLevelParagraphsAndTablesThroughWrappers) {
  DocxBuilder doc;
  doc.body(para("a") + R"(<w:sdt><w:sdtContent>)" + para("in control") +
           R"(</w:sdtContent></w:sdt><w:bookmarkStart w:id="0" w:name="x"/>)" + kTable +
           R"(<w:customXml w:element="c">)" + para("custom") + "</w:customXml>" + empty_p() +
           "<w:sectPr/>");
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  const BodyBlocks body = body_blocks(*built.context);
  ASSERT_EQ(body.blocks.size(), 5u);
  std::vector<std::string> shown;
  for (const Block& block : body.blocks) {
    if (block.is_table) {
      // Table blocks carry no Paragraph pointer; only their node is set.
      EXPECT_EQ(block.paragraph, nullptr);
      shown.push_back("table");
    } else {
      ASSERT_NE(block.paragraph, nullptr);
      // A paragraph block points at the context's Paragraph for the same node, and wrapper depth
      // does not count as table depth.
      EXPECT_EQ(block.paragraph->node, block.node);
      EXPECT_EQ(block.paragraph->table_depth, 0u);
      shown.emplace_back(paragraph_text(*block.paragraph).text);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "in control", "table", "custom", ""}));
  // Only the final body w:sectPr is a section here; there are no paragraph breaks.
  EXPECT_EQ(body.sections.size(), 1u);

  std::vector<std::size_t> content;
  // The cursor gives only content blocks: the table at index 2 counts, the empty last paragraph at
  // index 4 is skipped, and next() returns nullopt at the end.
  ContentBlockCursor cursor(body.blocks);
  while (std::optional<std::size_t> next = cursor.next()) content.push_back(*next);
  EXPECT_EQ(content, (std::vector<std::size_t>{0, 1, 2, 3}));

  // position and end are public and can be set to walk a half-open window: [1, 3) yields 1 and 2,
  // then nullopt.
  ContentBlockCursor window(body.blocks);
  window.position = 1;
  window.end = 3;
  EXPECT_EQ(window.next(), 1u);
  EXPECT_EQ(window.next(), 2u);
  EXPECT_EQ(window.next(), std::nullopt);
}

TEST(BodyBlocks, MainPartWithoutBodyGivesNothing) {
  DocxBuilder doc;
  // A main part with a w:document element and no w:body.
  doc.document(std::string("<w:document ") + testdocx::kDocumentNamespaces + "/>");
  const testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  RuleFileResult rules = rule_set_from_yaml("{}");
  ASSERT_TRUE(rules.ok());
  // The context is built by hand from the opened parts and an empty rule set, so only these two
  // pieces carry real data for body_blocks.
  CheckContext context{StyleSheet{}, {}, {}, *opened.parts, *rules, std::nullopt};
  const BodyBlocks body = body_blocks(context);
  // With no w:body there is nothing to list, and the call gives empty results instead of an error.
  EXPECT_TRUE(body.blocks.empty());
  EXPECT_TRUE(body.sections.empty());
}

}  // namespace
}  // namespace velqor::common_test
