// The structure sub-checks that walk the whole main story, over long generated bids: repeated
// paragraphs (hashed, so a bid twice as long costs twice as much), blank pages and page starts;
// and the numbering items over many headings that share one list level.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/common/terms.h"
#include "checks/structure/content.h"
#include "checks/structure/paragraph_format.h"
#include "checks/structure/structure.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
structure:
  heading_continuity: true
  required_phrases: [施工组织设计, 《危大工程清单及安全管理措施表》]
  chapter_new_page: true
  attachment_new_page: [附表, 附件]
  forbid_blank_pages: true
  forbid_tables: true
  forbid_figures: true
  manual_numbering: true
  duplicate_paragraphs: true
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  return velqor::bidgen::open_checked_bid(pages, velqor::rule_set_from_yaml(kRules), error);
}

template <class SubCheck>
void run_sub_check(benchmark::State& state, SubCheck sub_check) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    sub_check(*bid->context, findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetComplexityN(state.range(0));
}

void BM_DuplicateParagraphs(benchmark::State& state) {
  run_sub_check(state, velqor::check_duplicate_paragraphs);
}
BENCHMARK(BM_DuplicateParagraphs)
    ->Arg(75)
    ->Arg(150)
    ->Arg(300)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_BlankPages(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    (void)velqor::check_blank_pages(context, out);
  });
}
BENCHMARK(BM_BlankPages)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PageStartsAndPhrases(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    velqor::check_heading_continuity(context, out);
    velqor::check_required_phrases(context, out);
    velqor::check_chapter_new_page(context, out);
    velqor::check_attachment_new_page(context, out);
  });
}
BENCHMARK(BM_PageStartsAndPhrases)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_TablesFiguresNumbering(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    (void)velqor::check_forbidden_tables(context, out);
    velqor::check_forbidden_figures(context, out);
    velqor::check_manual_numbering(context, out);
  });
}
BENCHMARK(BM_TablesFiguresNumbering)->Arg(300)->Unit(benchmark::kMillisecond);

// A hostile body: every paragraph ends a section of its own, so each one asks where its section
// break leads.
void BM_BlankPagesEverySection(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < state.range(0); ++k) {
    body += "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>节</w:t></w:r></w:p>";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "s.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml("structure: {forbid_blank_pages: true}\n");
  if (!rules) return state.SkipWithError("rules");
  auto context = velqor::build_check_context(*parts, *rules);
  if (!context) return state.SkipWithError("context");
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    (void)velqor::check_blank_pages(*context, findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BlankPagesEverySection)
    ->Arg(2000)
    ->Arg(8000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// A hostile numbering part: every heading uses one list level whose text is a long run of "%1",
// with many elements before its w:numFmt. Each iteration reads the document's formatting
// (numbering part included) and runs the structure group with its two numbering items. Args:
// headings, characters of the level text, elements before w:numFmt, and the level's format
// (0: none, which shows nothing; 1: decimal, whose long label is read by the form patterns; 2:
// decimal with no suffix, a label of digits whose end each heading's text decides). A level read
// once costs the same whatever its text or element count; read at each heading it costs
// headings × characters × elements.
void BM_HeadingsSharingOneListLevel(benchmark::State& state) {
  const auto headings = static_cast<int>(state.range(0));
  const std::int64_t placeholders = state.range(1) / 2;
  const std::int64_t before_format = state.range(2);
  const bool decimal = state.range(3) != 0;
  std::string level = R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0">)";
  for (std::int64_t k = 0; k < before_format; ++k) level += R"(<w:start w:val="1"/>)";
  level += decimal ? R"(<w:numFmt w:val="decimal"/>)" : R"(<w:numFmt w:val="none"/>)";
  if (state.range(3) == 2) level += R"(<w:suff w:val="nothing"/>)";
  level += R"(<w:lvlText w:val=")";
  for (std::int64_t k = 0; k < placeholders; ++k) level += "%1";
  level += R"("/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)";
  std::string body;
  for (int k = 0; k < headings; ++k) {
    body +=
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>1. 总体要求</w:t></w:r></w:p>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(velqor::testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)"));
  doc.numbering(velqor::testdocx::wrap_w("w:numbering", level));
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "levels.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml(
      "structure:\n  manual_numbering: true\n"
      "  numbering_levels: [{format: \"一\", separators: [dunhao]}]\n");
  if (!rules) return state.SkipWithError("rules");
  // Each heading's form differs from the rule's; under a label, its typed number repeats it.
  const auto want = static_cast<std::size_t>(decimal ? 2 * headings : headings);
  for (auto _ : state) {
    auto context = velqor::build_check_context(*parts, *rules);
    if (!context) return state.SkipWithError("context");
    velqor::FindingsResult findings = velqor::check_structure(*context);
    if (!findings || findings->size() != want) return state.SkipWithError("findings");
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_HeadingsSharingOneListLevel)
    ->Args({10000, 10000, 0, 0})
    ->Args({10000, 100000, 0, 0})
    ->Args({1000, 10000, 10, 0})
    ->Args({1000, 10000, 1000, 0})
    ->Args({10000, 10000, 0, 1})
    ->Args({10000, 100000, 0, 1})
    ->Args({1000, 200000, 0, 2})
    ->Args({10000, 200000, 0, 2})
    ->Unit(benchmark::kMillisecond);

// A hostile numbering part: level 8 of one list has a text of many placeholders naming levels 0
// to 7, and each of many w:num elements overrides the formats of levels 0 to 7 (decimal, Chinese
// or circled, a set of its own) and numbers one heading at level 8. Each iteration reads the
// document's formatting and runs the structure group with its numbering-style item. Args:
// w:num elements (at most 6,561), placeholders, and their order (0: levels 0 to 7 in turn, so
// that each label mixes its samples; 1: level 0 over and over, then levels 1 to 7 once, so that
// a label whose level 0 is decimal or Chinese opens with one long run). A label read only as far
// as the check needs it costs the same however long its level's text; each label built whole
// costs w:num elements × placeholders, and kept, as much memory.
void BM_ListLevelOverrides(benchmark::State& state) {
  const auto nums = static_cast<int>(state.range(0));
  const std::int64_t placeholders = state.range(1);
  const bool one_run = state.range(2) != 0;
  std::string numbering = R"(<w:abstractNum w:abstractNumId="1">)";
  for (int k = 0; k < 8; ++k) {
    numbering += "<w:lvl w:ilvl=\"" + std::to_string(k) + "\"><w:lvlText w:val=\"%" +
                 std::to_string(k + 1) + "\"/></w:lvl>";
  }
  numbering += R"(<w:lvl w:ilvl="8"><w:lvlText w:val=")";
  for (std::int64_t k = 0; k < placeholders; ++k) {
    numbering += '%';
    numbering += one_run
                     ? (k + 7 < placeholders ? '1' : static_cast<char>('2' + k + 7 - placeholders))
                     : static_cast<char>('1' + k % 8);
  }
  numbering += R"("/></w:lvl></w:abstractNum>)";
  constexpr std::array<const char*, 3> kFormats = {"decimal", "chineseCounting",
                                                   "decimalEnclosedCircle"};
  std::string body;
  for (int n = 0; n < nums; ++n) {
    const std::string id = std::to_string(n + 1);
    numbering += "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"1\"/>";
    for (int k = 0, rest = n; k < 8; ++k, rest /= 3) {
      numbering += "<w:lvlOverride w:ilvl=\"" + std::to_string(k) + "\"><w:lvl w:ilvl=\"" +
                   std::to_string(k) + "\"><w:numFmt w:val=\"" + kFormats[rest % 3] +
                   "\"/></w:lvl></w:lvlOverride>";
    }
    numbering += "</w:num>";
    body +=
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:numPr><w:ilvl w:val="8"/><w:numId w:val=")" +
        id + R"("/></w:numPr></w:pPr><w:r><w:t>总体要求</w:t></w:r></w:p>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(velqor::testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)"));
  doc.numbering(velqor::testdocx::wrap_w("w:numbering", numbering));
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "overrides.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml(
      "structure:\n  numbering_levels: [{format: \"一\", separators: [dunhao]}]\n");
  if (!rules) return state.SkipWithError("rules");
  for (auto _ : state) {
    auto context = velqor::build_check_context(*parts, *rules);
    if (!context) return state.SkipWithError("context");
    velqor::FindingsResult findings = velqor::check_structure(*context);
    // Each heading's label differs from the rule's form or separator.
    if (!findings || findings->size() != static_cast<std::size_t>(nums)) {
      return state.SkipWithError("findings");
    }
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_ListLevelOverrides)
    ->Args({300, 100000, 0})
    ->Args({3000, 100000, 0})
    ->Args({300, 100000, 1})
    ->Args({3000, 100000, 1})
    ->Unit(benchmark::kMillisecond);

// A hostile style part: a basedOn chain as long as the body, every paragraph in its last style,
// whose root sets a frame. Each iteration reads the document's formatting and asks every
// paragraph for its frame. Worked out per style, the cost grows with styles + paragraphs; walked
// per paragraph, with their product.
void BM_LongStyleChainFrames(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="S0"><w:pPr><w:framePr w:xAlign="center"/>)"
      R"(</w:pPr></w:style>)";
  for (int k = 1; k < count; ++k) {
    styles += R"(<w:style w:type="paragraph" w:styleId="S)" + std::to_string(k) +
              R"("><w:basedOn w:val="S)" + std::to_string(k - 1) + R"("/></w:style>)";
  }
  std::string body;
  for (int k = 0; k < count; ++k) {
    body += R"(<w:p><w:pPr><w:pStyle w:val="S)" + std::to_string(count - 1) +
            R"("/></w:pPr><w:r><w:t>目录</w:t></w:r></w:p>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(velqor::testdocx::wrap_w("w:styles", styles));
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "chain.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml("{}");
  if (!rules) return state.SkipWithError("rules");
  for (auto _ : state) {
    auto context = velqor::build_check_context(*parts, *rules);
    if (!context) return state.SkipWithError("context");
    int found = 0;
    for (const velqor::Paragraph& paragraph : velqor::document_paragraphs(*context)) {
      found += velqor::paragraph_frame(context->style_sheet, paragraph) ? 1 : 0;
    }
    if (found != count) return state.SkipWithError("answers");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongStyleChainFrames)
    ->Arg(2000)
    ->Arg(8000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// A hostile style part: a basedOn chain of range(0) styles, each adding a tab stop of its own
// (the root's draws a leader), asked by range(1) paragraphs in the last style whether a leader
// tab stop is set for them. Each iteration reads the document's formatting and asks every
// paragraph. Shared along the chain, the stops cost what the styles write plus a look per
// paragraph; folded per paragraph, styles × paragraphs.
void BM_LongStyleChainTabStops(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const auto asked = static_cast<int>(state.range(1));
  std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="S0"><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="0"/></w:tabs></w:pPr></w:style>)";
  for (int k = 1; k < count; ++k) {
    styles += R"(<w:style w:type="paragraph" w:styleId="S)" + std::to_string(k) +
              R"("><w:basedOn w:val="S)" + std::to_string(k - 1) +
              R"("/><w:pPr><w:tabs><w:tab w:val="left" w:pos=")" + std::to_string(k * 10) +
              R"("/></w:tabs></w:pPr></w:style>)";
  }
  std::string body;
  for (int k = 0; k < asked; ++k) {
    body += R"(<w:p><w:pPr><w:pStyle w:val="S)" + std::to_string(count - 1) +
            R"("/></w:pPr><w:r><w:t>第一章</w:t></w:r><w:r><w:tab/><w:t>1</w:t></w:r></w:p>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(velqor::testdocx::wrap_w("w:styles", styles));
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "tabs.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml("{}");
  if (!rules) return state.SkipWithError("rules");
  for (auto _ : state) {
    auto context = velqor::build_check_context(*parts, *rules);
    if (!context) return state.SkipWithError("context");
    int found = 0;
    for (const velqor::Paragraph& paragraph : velqor::document_paragraphs(*context)) {
      found += velqor::has_leader_tab_stop(context->style_sheet, paragraph) ? 1 : 0;
    }
    if (found != asked) return state.SkipWithError("answers");
  }
}
BENCHMARK(BM_LongStyleChainTabStops)
    ->Args({1000, 1000})
    ->Args({10000, 1000})
    ->Args({20000, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
