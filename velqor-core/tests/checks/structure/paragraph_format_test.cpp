// The frame a paragraph takes from its paragraph style's basedOn chain.
#include "checks/structure/paragraph_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

}  // namespace
}  // namespace velqor
