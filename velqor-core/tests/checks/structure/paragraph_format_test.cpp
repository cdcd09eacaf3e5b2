// The frame a paragraph takes from its paragraph style's basedOn chain.
#include "checks/structure/paragraph_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "checks/common/terms.h"
#include "context_fixture.h"
#include "docx_builder.h"

namespace velqor {
namespace {

using testdocx::build_context;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;

// A chain of many styles asked by as many paragraphs for their frame: the root sets a centred
// frame, which every style of the chain passes on; every other paragraph sets a frame of its own.
// Two styles based on each other close a cycle, which is recorded when a paragraph of one of
// them is asked.
TEST(ParagraphFormat, LongStyleChainAskedByEveryParagraph) {
  constexpr int kStyles = 20000;
  constexpr int kParagraphs = 20000;
  constexpr std::chrono::milliseconds kGoal{300};
  std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="S0"><w:pPr><w:framePr w:xAlign="center"/>)"
      R"(</w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="CycA"><w:basedOn w:val="CycB"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="CycB"><w:basedOn w:val="CycA"/></w:style>)";
  for (int k = 1; k < kStyles; ++k) {
    const std::string id = std::to_string(k);
    styles += R"(<w:style w:type="paragraph" w:styleId="S)" + id + R"("><w:basedOn w:val="S)" +
              std::to_string(k - 1) + R"("/>)";
    if (k % 1000 == 0) styles += R"(<w:pPr><w:jc w:val="left"/></w:pPr>)";
    styles += "</w:style>";
  }
  const std::string leaf = "S" + std::to_string(kStyles - 1);
  std::string body;
  for (int k = 0; k < kParagraphs; ++k) {
    body += R"(<w:p><w:pPr><w:pStyle w:val=")" + leaf + R"("/>)";
    if (k % 2 == 1) body += R"(<w:framePr w:xAlign="left"/>)";
    body += "</w:pPr><w:r><w:t>目录</w:t></w:r></w:p>";
  }
  body += R"(<w:p><w:pPr><w:pStyle w:val="CycA"/></w:pPr></w:p><w:sectPr/>)";
  DocxBuilder doc;
  doc.body(body);
  doc.styles(testdocx::wrap_w("w:styles", styles));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  const CheckContext& context = *built.context;

  const auto started = std::chrono::steady_clock::now();
  int centred = 0;
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    centred += frame_centres_its_text(paragraph_frame(context.style_sheet, paragraph)) ? 1 : 0;
  }
  const auto took = testdocx::since(started);
  EXPECT_EQ(centred, 10000);
  EXPECT_EQ(recorded_based_on_cycles(context.style_sheet.styles).size(), 1u);
  testdocx::report_time("20,000 paragraphs of a 20,000-style chain", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

// Whether a leader tab stop is set for a paragraph: the document defaults, then its style's chain
// root first, then its own w:pPr; a stop replaces the one at its position, "clear" removes it.
// The paragraphs ask styles of one chain in an order that reaches a style before its base and
// again after, and their own stops must not change what the next paragraph of the style sees.
TEST(ParagraphFormat, LeaderTabStopsThroughTheChain) {
  const std::string tab_none_every_100 = [] {
    std::string tabs;
    for (int pos = 100; pos <= 2000; pos += 100) {
      tabs += R"(<w:tab w:val="left" w:pos=")" + std::to_string(pos) + R"("/>)";
    }
    return tabs;
  }();
  const std::string styles =
      R"(<w:docDefaults><w:pPrDefault><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="9000"/></w:tabs></w:pPr></w:pPrDefault>)"
      R"(</w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"/>)"
      R"(<w:style w:type="paragraph" w:styleId="Base"><w:pPr><w:tabs>)"
      R"(<w:tab w:val="clear" w:pos="9000"/>)" +
      tab_none_every_100 +
      R"(</w:tabs></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Mid"><w:basedOn w:val="Base"/><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="1000"/></w:tabs></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Leaf"><w:basedOn w:val="Mid"/><w:pPr><w:tabs>)"
      R"(<w:tab w:val="clear" w:pos="1000"/><w:tab w:val="right" w:leader="hyphen" w:pos="1500"/>)"
      R"(<w:tab w:val="right" w:leader="none" w:pos="1500"/></w:tabs></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="CycA"><w:basedOn w:val="CycB"/><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="300"/></w:tabs></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="CycB"><w:basedOn w:val="CycA"/><w:pPr><w:tabs>)"
      R"(<w:tab w:val="clear" w:pos="300"/><w:tab w:val="clear" w:pos="9000"/>)"
      R"(</w:tabs></w:pPr></w:style>)";
  struct Asked {
    const char* name;
    std::string ppr;
    bool leader;
  };
  const auto in_style = [](std::string_view id, std::string_view own_tabs = "") {
    std::string ppr = R"(<w:pStyle w:val=")" + std::string(id) + R"("/>)";
    if (!own_tabs.empty()) ppr += "<w:tabs>" + std::string(own_tabs) + "</w:tabs>";
    return ppr;
  };
  const std::vector<Asked> asked = {
      {"the leaf clears its base's leader", in_style("Leaf"), false},
      {"the middle sets one", in_style("Mid"), true},
      {"the root clears the defaults' leader", in_style("Base"), false},
      {"the default style keeps the defaults'", "", true},
      {"its own clear", in_style("Mid", R"(<w:tab w:val="clear" w:pos="1000"/>)"), false},
      {"its own leader", in_style("Leaf", R"(<w:tab w:val="right" w:leader="dot" w:pos="2000"/>)"),
       true},
      {"an unknown style: the defaults alone", in_style("Missing"), true},
      {"a cycle from its first member", in_style("CycA"), true},
      {"a cycle from its second member", in_style("CycB"), false},
      {"its own stop without a leader",
       in_style("Mid", R"(<w:tab w:val="left" w:leader="none" w:pos="1000"/>)"), false},
      {"its own leader cleared again",
       in_style("Leaf", R"(<w:tab w:val="right" w:leader="dot" w:pos="700"/>)"
                        R"(<w:tab w:val="clear" w:pos="700"/>)"),
       false},
      {"the middle again, after its paragraphs' own stops", in_style("Mid"), true},
  };
  std::string body;
  for (const Asked& a : asked) {
    body += "<w:p><w:pPr>" + a.ppr + "</w:pPr><w:r><w:t>目录</w:t></w:r></w:p>";
  }
  DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(testdocx::wrap_w("w:styles", styles));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  const std::span<const Paragraph> paragraphs = document_paragraphs(*built.context);
  ASSERT_EQ(paragraphs.size(), asked.size());
  for (std::size_t k = 0; k < asked.size(); ++k) {
    SCOPED_TRACE(asked[k].name);
    EXPECT_EQ(has_leader_tab_stop(built.context->style_sheet, paragraphs[k]), asked[k].leader);
  }
}

// A chain of many styles each adding a tab stop, asked by twice as many paragraphs in styles near
// its end: the root sets a leader, which a style 500 from the end clears; every other paragraph
// sets a leader of its own. Folded per paragraph, this is styles × paragraphs.
TEST(ParagraphFormat, LongStyleChainOfTabStops) {
  constexpr int kStyles = 20000;
  constexpr int kParagraphs = 40000;
  constexpr std::chrono::milliseconds kGoal{300};
  std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="S0"><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="0"/></w:tabs></w:pPr></w:style>)";
  for (int k = 1; k < kStyles; ++k) {
    styles += R"(<w:style w:type="paragraph" w:styleId="S)" + std::to_string(k) +
              R"("><w:basedOn w:val="S)" + std::to_string(k - 1) + R"("/><w:pPr><w:tabs>)";
    if (k == kStyles - 500) styles += R"(<w:tab w:val="clear" w:pos="0"/>)";
    styles += R"(<w:tab w:val="left" w:pos=")" + std::to_string(k * 10) +
              R"("/></w:tabs></w:pPr></w:style>)";
  }
  std::string body;
  for (int k = 0; k < kParagraphs; ++k) {
    body += R"(<w:p><w:pPr><w:pStyle w:val="S)" + std::to_string(kStyles - 1 - k % 1000) + R"("/>)";
    if (k % 2 == 1) body += R"(<w:tabs><w:tab w:val="right" w:leader="dot" w:pos="5"/></w:tabs>)";
    body += "</w:pPr><w:r><w:t>目录</w:t></w:r></w:p>";
  }
  DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(testdocx::wrap_w("w:styles", styles));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  const CheckContext& context = *built.context;
  // The body is read before the clock starts: only the answers are timed.
  const std::span<const Paragraph> paragraphs = document_paragraphs(context);

  const auto started = std::chrono::steady_clock::now();
  int leaders = 0;
  for (const Paragraph& paragraph : paragraphs) {
    leaders += has_leader_tab_stop(context.style_sheet, paragraph) ? 1 : 0;
  }
  const auto took = testdocx::since(started);
  EXPECT_EQ(leaders, 30000);
  testdocx::report_time("40,000 paragraphs of a 20,000-style chain of tab stops", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

}  // namespace
}  // namespace velqor
