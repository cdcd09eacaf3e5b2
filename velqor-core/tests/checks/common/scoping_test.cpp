// The check context: scope order, the story gate, each condition, patterns and their failures,
// paragraph locations and the outermost table.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "build_speed.h"
#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "context_fixture.h"
#include "wml_text.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using testdocx::DocxBuilder;
using testdocx::open_built;
using testdocx::OpenedDocx;
using testdocx::para;
using testdocx::rules_from_yaml;
using testdocx::styled_para;
using testdocx::wrap_w;

// Normal is the default paragraph style; Heading1 has the display name "heading 1" and is based on
// Normal; NoName has no w:name.
const char* const kStyles =
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
    R"(<w:basedOn w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="NoName"></w:style>)";

// One story of each kind; nested tables and a text box in the body.
DocxBuilder fixture_builder() {
  // Body paragraphs cover a heading style, plain text, a table nested in a table, a text box, a
  // style id with no definition, a style without a name and an attachment line; header, footer,
  // footnote and comment each hold one paragraph.
  DocxBuilder builder;
  builder.styles(wrap_w("w:styles", kStyles));
  builder.body(styled_para("Heading1", "第一章 总则") + para("正文段落") + "<w:tbl><w:tr><w:tc>" +
               para("外层") + "<w:tbl><w:tr><w:tc>" + para("内层") + "</w:tc></w:tr></w:tbl>" +
               para("外层后") + "</w:tc></w:tr></w:tbl>" +
               R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>)" + para("框内") +
               R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)" +
               styled_para("Missing", "未知样式") + styled_para("NoName", "无名样式") +
               para("附件1 清单"));
  builder.header(wrap_w("w:hdr", para("页眉文字")));
  builder.footer(wrap_w("w:ftr", para("页脚文字")));
  builder.footnotes(
      wrap_w("w:footnotes", R"(<w:footnote w:id="1">)" + para("脚注") + "</w:footnote>"));
  builder.comments(wrap_w("w:comments", R"(<w:comment w:id="0">)" + para("批注") + "</w:comment>"));
  return builder;
}

// All tests share one opened package, built once per suite and freed at its end; each test builds
// its own context and rule set over it.
class ScopingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { doc_ = new OpenedDocx(open_built(fixture_builder())); }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }

  // Scope name of each paragraph with some text, keyed by "story:text"; "-" for none.
  static std::map<std::string, std::string> scopes_by_text(const CheckContext& context) {
    // Keys are story label and text joined by a colon; empty-text paragraphs are skipped, and two
    // paragraphs with equal label and text would share one key, the later one winning.
    std::map<std::string, std::string> out;
    const ParagraphScopes& scopes = paragraph_scopes(context);
    // There is exactly one scope slot per context paragraph, across all stories.
    EXPECT_EQ(scopes.size(), context.paragraphs.size());
    for (std::size_t i = 0; i < context.paragraphs.size(); ++i) {
      const std::string_view text = paragraph_text(context.paragraphs[i]).text;
      if (text.empty()) continue;
      out[std::string(context.paragraphs[i].label) + ":" + std::string(text)] =
          scopes[i] ? std::string(context.scopes[*scopes[i]].name) : "-";
    }
    return out;
  }

  static Result<CheckContext, RunError> context_for(const RuleSet& rules) {
    return build_check_context(*doc_->parts, rules);
  }

  static std::map<std::string, std::string> scopes_for(std::string_view yaml) {
    // Every rule set made here is kept alive until the program ends, one per call.
    static std::vector<std::unique_ptr<RuleSet>> kept;  // contexts borrow their rule set
    kept.push_back(std::make_unique<RuleSet>(rules_from_yaml(yaml)));
    Result<CheckContext, RunError> context = context_for(*kept.back());
    EXPECT_TRUE(context.ok()) << (context.ok() ? "" : fmt_run_error(context.error()));
    if (!context.ok()) return {};
    return scopes_by_text(*context);
  }

  static OpenedDocx* doc_;
};

OpenedDocx* ScopingTest::doc_ = nullptr;

TEST_F(ScopingTest, EveryParagraphGetsItsScopeInPriorityOrder) {
  // table and textbox share priority 20; the expected order below puts table first.
  const RuleSet rules = rules_from_yaml(R"(
scopes:
  body: {priority: 0, match: {}}
  header: {priority: 5, match: {in_header: true}}
  attach: {priority: 10, match: {regex: "^附件\\d"}}
  textbox: {priority: 20, match: {in_textbox: true}}
  table: {priority: 20, match: {in_table: true}}
  heading: {priority: 30, match: {style_in: [heading 1]}}
)");
  Result<CheckContext, RunError> context = context_for(rules);
  ASSERT_TRUE(context.ok()) << fmt_run_error(context.error());

  std::vector<std::string_view> order;
  for (const ScopeEntry& entry : context->scopes) order.push_back(entry.name);
  // Higher priority comes first, and the tie at 20 falls to name order, table before textbox.
  EXPECT_EQ(order, (std::vector<std::string_view>{"heading", "table", "textbox", "attach", "header",
                                                  "body"}));

  // The first matching scope wins: the heading paragraph takes "heading" over "body", all nested
  // table paragraphs take "table", an undefined or nameless style falls to "body", header and
  // footer both take "header", and notes and comments get none.
  EXPECT_EQ(scopes_by_text(*context), (std::map<std::string, std::string>{
                                          {"document:第一章 总则", "heading"},
                                          {"document:正文段落", "body"},
                                          {"document:外层", "table"},
                                          {"document:内层", "table"},
                                          {"document:外层后", "table"},
                                          {"document:框内", "textbox"},
                                          {"document:未知样式", "body"},
                                          {"document:无名样式", "body"},
                                          {"document:附件1 清单", "attach"},
                                          {"header1:页眉文字", "header"},
                                          {"footer1:页脚文字", "header"},
                                          {"footnotes:脚注", "-"},
                                          {"comments:批注", "-"},
                                      }));
  // Filled once and kept.
  EXPECT_EQ(&paragraph_scopes(*context), &paragraph_scopes(*context));
  const auto& scopes = paragraph_scopes(*context);
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    // scope_of_paragraph gives null exactly where the slot is empty.
    const ScopeEntry* entry = scope_of_paragraph(*context, i);
    EXPECT_EQ(entry != nullptr, scopes[i].has_value());
  }
  // An index one past the end gives null rather than failing.
  EXPECT_EQ(scope_of_paragraph(*context, scopes.size()), nullptr);
}

// Header and footer paragraphs need in_header true, even for a scope with no conditions; footnotes
// and comments never get a scope, whatever the conditions say.
TEST_F(ScopingTest, StoryGate) {
  // Header and footer paragraphs only under in_header true, even for a scope with no condition.
  EXPECT_EQ(scopes_for("scopes: {body: {match: {}}}")["header1:页眉文字"], "-");
  EXPECT_EQ(scopes_for("scopes: {body: {match: {}}}")["document:正文段落"], "body");
  auto only_header = scopes_for("scopes: {h: {match: {in_header: true}}}");
  EXPECT_EQ(only_header["header1:页眉文字"], "h");
  EXPECT_EQ(only_header["footer1:页脚文字"], "h");
  EXPECT_EQ(only_header["document:正文段落"], "-");
  // in_header false passes in the main story.
  EXPECT_EQ(scopes_for("scopes: {b: {match: {in_header: false}}}")["document:正文段落"], "b");
  // Notes and comments never, whatever the conditions.
  auto all = scopes_for(
      "scopes: {a: {match: {}}, h: {match: {in_header: true}}, n: {match: {in_header: false}}}");
  EXPECT_EQ(all["footnotes:脚注"], "-");
  EXPECT_EQ(all["comments:批注"], "-");
  // Without scopes nothing has a scope.
  for (const auto& [text, scope] : scopes_for("{}")) EXPECT_EQ(scope, "-") << text;
}

// style_in and style_not_in match a style id or its display name, case-sensitively; a style id
// with no definition never matches, and a paragraph without w:pStyle does not count as having the
// default style.
TEST_F(ScopingTest, StyleConditionsUseIdAndDisplayName) {
  struct Case {
    std::string yaml;
    std::map<std::string, std::string> expected;  // only these paragraphs are checked
  } cases[] = {
      {"scopes: {s: {match: {style_in: [Heading1]}}}",
       {{"document:第一章 总则", "s"}, {"document:正文段落", "-"}}},
      {"scopes: {s: {match: {style_in: [heading 1]}}}", {{"document:第一章 总则", "s"}}},
      {"scopes: {s: {match: {style_in: [Heading 1]}}}", {{"document:第一章 总则", "-"}}},
      {"scopes: {s: {match: {style_in: [Missing]}}}", {{"document:未知样式", "-"}}},
      {"scopes: {s: {match: {style_in: [NoName]}}}", {{"document:无名样式", "s"}}},
      // The default paragraph style is not a paragraph's style name here.
      {"scopes: {s: {match: {style_in: [Normal]}}}", {{"document:正文段落", "-"}}},
      {"scopes: {s: {match: {style_not_in: [Missing, Heading1]}}}",
       {{"document:未知样式", "s"}, {"document:正文段落", "s"}, {"document:第一章 总则", "-"}}},
      {"scopes: {s: {match: {style_not_in: [heading 1]}}}", {{"document:第一章 总则", "-"}}},
  };
  for (const Case& c : cases) {
    // Each YAML builds a fresh context; only the paragraphs listed in the case are compared.
    auto got = scopes_for(c.yaml);
    for (const auto& [text, scope] : c.expected)
      EXPECT_EQ(got[text], scope) << c.yaml << " " << text;
  }
}

TEST_F(ScopingTest, OutlineTableAndTextBoxConditions) {
  // outline_level 1 matches the Heading1 paragraph, whose style in kStyles has no w:outlineLvl,
  // and not plain text.
  auto level1 = scopes_for("scopes: {s: {match: {outline_level: 1}}}");
  EXPECT_EQ(level1["document:第一章 总则"], "s");
  EXPECT_EQ(level1["document:正文段落"], "-");
  EXPECT_EQ(scopes_for("scopes: {s: {match: {outline_level: 2}}}")["document:第一章 总则"], "-");

  // Both conditions false: the nested-table and text box paragraphs fail, plain body text passes.
  auto not_table = scopes_for("scopes: {s: {match: {in_table: false, in_textbox: false}}}");
  EXPECT_EQ(not_table["document:正文段落"], "s");
  EXPECT_EQ(not_table["document:内层"], "-");
  EXPECT_EQ(not_table["document:框内"], "-");
  // Every condition set must hold.
  auto both = scopes_for("scopes: {s: {match: {in_table: true, style_in: [Heading1]}}}");
  EXPECT_EQ(both["document:第一章 总则"], "-");
  EXPECT_EQ(both["document:外层"], "-");
}

TEST_F(ScopingTest, PatternsSearchTheRawText) {
  // The regex runs against the paragraph's raw text, not its excerpt.
  auto found = scopes_for("scopes: {s: {match: {regex: \"清单$\"}}}");
  EXPECT_EQ(found["document:附件1 清单"], "s");
  EXPECT_EQ(found["document:正文段落"], "-");
  // Searched, not anchored; \s is Unicode white space.
  EXPECT_EQ(scopes_for("scopes: {s: {match: {regex: \"1\\\\s清\"}}}")["document:附件1 清单"], "s");
  // An empty pattern is no condition.
  EXPECT_EQ(scopes_for("scopes: {s: {match: {regex: \"\"}}}")["document:正文段落"], "s");
  // Case-sensitive by default.
  EXPECT_EQ(scopes_for("scopes: {s: {match: {regex: \"ABC\"}}}")["document:正文段落"], "-");
}

// The pattern's text keeps w:tab as a tab, w:br as a line feed and the trailing space, so the
// anchored pattern matches in full.
TEST_F(ScopingTest, PatternSeesTabsAndBreaksUnstripped) {
  DocxBuilder builder;
  builder.body(
      R"(<w:p><w:r><w:tab/><w:t>缩进</w:t><w:br/><w:t xml:space="preserve">续 </w:t></w:r></w:p>)");
  OpenedDocx doc = open_built(builder);
  const RuleSet rules = rules_from_yaml(R"(scopes: {s: {match: {regex: "^\\t缩进\\n续 $"}}})");
  Result<CheckContext, RunError> context = build_check_context(*doc.parts, rules);
  ASSERT_TRUE(context.ok()) << fmt_run_error(context.error());
  ASSERT_EQ(paragraph_scopes(*context).size(), 1u);
  // The only paragraph takes scope index 0, the single scope s.
  EXPECT_EQ(paragraph_scopes(*context)[0], std::optional<std::size_t>(0));
  // The preview of the same paragraph is stripped, with tab and break as spaces.
  EXPECT_EQ(paragraph_excerpt(context->paragraphs[0]), "缩进 续");
}

TEST_F(ScopingTest, CatastrophicPatternEndsAsNoMatchAndMatchingGoesOn) {
  DocxBuilder builder;
  // Forty a's then "!" drive (a+)+$ into heavy backtracking; "aaaa" matches it at once.
  builder.body(para(std::string(40, 'a') + "!") + para("aaaa"));
  OpenedDocx doc = open_built(builder);
  const RuleSet rules = rules_from_yaml(
      "scopes: {evil: {priority: 1, match: {regex: \"(a+)+$\"}}, body: {match: {}}}");
  Result<CheckContext, RunError> context = build_check_context(*doc.parts, rules);
  ASSERT_TRUE(context.ok()) << fmt_run_error(context.error());
  const auto start = std::chrono::steady_clock::now();
  // Only this call, which runs the patterns, is timed.
  const ParagraphScopes& scopes = paragraph_scopes(*context);
  const auto took = testdocx::since(start);
  ASSERT_EQ(scopes.size(), 2u);
  // The first paragraph's search hits the match limit and counts as no match, so matching goes on
  // to the next scope and it lands in "body".
  EXPECT_EQ(context->scopes[*scopes[0]].name, "body");
  EXPECT_EQ(context->scopes[*scopes[1]].name, "evil");
  // Each paragraph's search gives up within the goal of a tenth of a second.
  const std::chrono::milliseconds goal(2 * 100);
  testdocx::report_time("the scopes of two paragraphs under a pattern that reaches the match limit",
                        took, goal);
  EXPECT_LT(took.count(), testdocx::goal_limit(goal).count());
}

// In matching order, "bad" at priority 5 comes before "low" at priority 1, so its error is
// reported even though "low" is invalid too.
TEST_F(ScopingTest, InvalidPatternFailsWithTheFirstScopeInMatchingOrder) {
  const RuleSet rules = rules_from_yaml(R"(
scopes:
  low: {priority: 1, match: {regex: "(unclosed"}}
  bad: {priority: 5, match: {regex: "["}}
  fine: {priority: 9, match: {regex: "ok"}}
)");
  Result<CheckContext, RunError> context = context_for(rules);
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().kind, RunError::Kind::InvalidScopeRegex);
  EXPECT_EQ(context.error().scope, "bad");
  const std::string text = fmt_run_error(context.error());
  // The message names the scope, then carries the parser's own text with the position.
  EXPECT_TRUE(text.starts_with("作用域「bad」的 regex 无效：Parsing error at position ")) << text;

  // build_scope_list reports the same error that the context build does.
  Result<std::vector<ScopeEntry>, RunError> list = build_scope_list(rules);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), context.error());
}

TEST_F(ScopingTest, ScopeListOrderAndPatterns) {
  const RuleSet rules = rules_from_yaml(R"(
scopes:
  b: {priority: 3, match: {regex: ""}}
  a: {priority: 3, match: {regex: "x"}}
  c: {priority: -1, match: {}}
  z: {priority: 7, match: {}}
)");
  // Expected order: z at 7, then a and b tied at 3 in name order, then c at -1.
  Result<std::vector<ScopeEntry>, RunError> list = build_scope_list(rules);
  ASSERT_TRUE(list.ok()) << fmt_run_error(list.error());
  ASSERT_EQ(list->size(), 4u);
  const char* names[] = {"z", "a", "b", "c"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*list)[i].name, names[i]);
  EXPECT_TRUE((*list)[1].regex.has_value());
  // An empty regex is stored as no pattern at all, so it adds no condition.
  EXPECT_FALSE((*list)[2].regex.has_value());  // empty pattern: none
  // rule points into rules.scopes, which keeps YAML order; z is fourth there, so index 3.
  EXPECT_EQ((*list)[0].rule, &rules.scopes[3].second);
}

TEST_F(ScopingTest, BrokenStylesPartFailsTheContext) {
  DocxBuilder builder = fixture_builder();
  // A styles part that is not well-formed XML fails the whole context with a message naming the
  // part.
  builder.styles("<w:styles xmlns:w=\"x\"><w:style>");
  OpenedDocx doc = open_built(builder);
  // A default RuleSet has no scopes, so no patterns are needed.
  const RuleSet rules;
  Result<CheckContext, RunError> context = build_check_context(*doc.parts, rules);
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().kind, RunError::Kind::Message);
  EXPECT_NE(fmt_run_error(context.error()).find("word/styles.xml"), std::string::npos)
      << fmt_run_error(context.error());
}

TEST_F(ScopingTest, LocationsAndOutermostTable) {
  const RuleSet rules;
  Result<CheckContext, RunError> context = context_for(rules);
  ASSERT_TRUE(context.ok());
  std::map<std::string, const Paragraph*> by_text;
  // Keyed by text alone; paragraphs with empty text share one key.
  for (const Paragraph& p : context->paragraphs) by_text[std::string(paragraph_text(p).text)] = &p;

  const Paragraph& inner = *by_text.at("内层");
  const Paragraph& outer = *by_text.at("外层");
  // The search climbs from the inner table's paragraph to the table directly under w:body.
  const XmlNode table = outermost_enclosing_table(inner);
  ASSERT_TRUE(table.is(ns::w, "tbl"));
  EXPECT_EQ(table, outermost_enclosing_table(outer));
  EXPECT_EQ(table.parent().local_name(), "body");
  EXPECT_FALSE(outermost_enclosing_table(*by_text.at("正文段落")));
  // Neither a body paragraph nor a default Paragraph has a table, and both give a null node.
  EXPECT_FALSE(outermost_enclosing_table(Paragraph{}));

  const Paragraph& header = *by_text.at("页眉文字");
  // A run index given here is copied into the location; the other fields come from the paragraph.
  const Location at = finding_location(header, 0);
  EXPECT_EQ(at.part, "header1");
  EXPECT_EQ(at.location, paragraph_location(header));
  EXPECT_EQ(at.preview, "页眉文字");
  EXPECT_EQ(at.paragraph_index, header.index);
  EXPECT_EQ(at.run_index, std::optional<std::uint32_t>(0));
  // Without a run argument the location carries no run index.
  EXPECT_FALSE(finding_location(inner).run_index.has_value());
  EXPECT_EQ(finding_location(inner).paragraph_index, inner.index);

  // The constructors read the context's rule set.
  const Finding f =
      finding_new(*context, "font.size.body", Severity::Review, finding_location(inner), "m");
  // finding_new takes the severity as given, together with the preview from the location.
  EXPECT_EQ(f.severity, Severity::Review);
  EXPECT_EQ(f.location.preview, "内层");
}

}  // namespace
}  // namespace velqor
