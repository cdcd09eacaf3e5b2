// The check context of a large generated bid: building it, the scope of every paragraph with
// the usual scopes (a pattern among them), finding locations and sorting thousands of findings.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/services.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;
using velqor::testdocx::wrap_w;

// About 300 pages: chapters of headed sections, body paragraphs and a small table each.
constexpr int kChapters = 60;
// 60 chapters of 1 heading plus 5 sections, each of 1 heading, 8 body paragraphs and a 2-cell
// table, make 60 × (1 + 5 × 11) + 1 = 3,361 w:p elements, the last being the attachment line.
constexpr int kSectionsPerChapter = 5;
constexpr int kBodyParagraphsPerSection = 8;

// Writes one w:p, adding a pStyle only when `style` is non-empty; `text` goes in as is, so it must
// hold no XML markup characters.
std::string para(std::string_view style, std::string_view text) {
  std::string p = "<w:p>";
  if (!style.empty()) p += "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
  p += "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
  return p;
}

std::string bid_body() {
  std::string body;
  for (int c = 0; c < kChapters; ++c) {
    body += para("Heading1", "第" + std::to_string(c + 1) + "章 施工组织设计");
    for (int s = 0; s < kSectionsPerChapter; ++s) {
      body += para("Heading2", std::to_string(c + 1) + "." + std::to_string(s + 1) + " 施工方案");
      for (int p = 0; p < kBodyParagraphsPerSection; ++p) {
        body += para("", "本工程采用分段流水施工，确保质量与进度满足招标文件要求。");
      }
      // Each cell holds one paragraph, so every section gives two paragraphs for the in_table
      // scope.
      body += "<w:tbl><w:tr><w:tc>" + para("", "序号") + "</w:tc><w:tc>" + para("", "内容") +
              "</w:tc></w:tr></w:tbl>";
    }
  }
  // The only paragraph starting with "附件" and a digit, so the attachment scope matches exactly
  // once.
  body += para("", "附件1 主要施工机械表");
  return body;
}

const char* const kStyles =
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style>)";

// heading2 matches by the style's name "heading 2", which kStyles gives the Heading2 style id, not
// by the id itself.
const char* const kRules = R"(
scopes:
  heading1: {priority: 30, match: {outline_level: 1}}
  heading2: {priority: 29, match: {style_in: [heading 2]}}
  table: {priority: 20, match: {in_table: true}}
  textbox: {priority: 20, match: {in_textbox: true}}
  attachment: {priority: 10, match: {regex: "^附件\\s*\\d+"}}
  body: {priority: 0, match: {}}
)";

// Keeps the temporary directory alive as long as the package opened from the file written into it.
struct Bid {
  TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  velqor::RuleSet rules;
};

Bid& bid() {
  // Built on the first call and never deleted, so every benchmark shares one opened bid and its
  // setup is never timed.
  static Bid* opened = [] {
    auto* b = new Bid;
    DocxBuilder builder;
    builder.styles(wrap_w("w:styles", kStyles)).body(bid_body());
    b->package = std::make_unique<velqor::DocxPackage>(
        std::move(velqor::open_docx_package(builder.write(b->dir, "bid.docx"))).value());
    b->parts = std::make_unique<velqor::DocumentParts>(
        std::move(velqor::collect_standard_parts(*b->package)).value());
    b->rules = std::move(velqor::rule_set_from_yaml(kRules)).value();
    return b;
  }();
  return *opened;
}

// Each iteration builds a fresh context, so the scopes are worked out anew each time rather than
// reused from an earlier run.
void BM_BuildContextAndScopes(benchmark::State& state) {
  Bid& b = bid();
  for (auto _ : state) {
    auto context = velqor::build_check_context(*b.parts, b.rules);
    benchmark::DoNotOptimize(velqor::paragraph_scopes(*context).size());
  }
}
BENCHMARK(BM_BuildContextAndScopes)->Unit(benchmark::kMillisecond);

void BM_LocationsAndSort(benchmark::State& state) {
  Bid& b = bid();
  // Built once outside the loop: only making locations and findings and sorting them is timed.
  auto context = velqor::build_check_context(*b.parts, b.rules);
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    // One finding per paragraph, so reserving avoids regrowth inside the timed loop.
    findings.reserve(context->paragraphs.size());
    for (const velqor::Paragraph& p : context->paragraphs) {
      findings.push_back(velqor::finding_new(*context, "font.size.body", velqor::Severity::Minor,
                                             velqor::finding_location(p, p.index % 3), "字号不符"));
    }
    benchmark::DoNotOptimize(velqor::sorted_findings(findings).size());
  }
}
BENCHMARK(BM_LocationsAndSort)->Unit(benchmark::kMillisecond);

// Findings as the paragraph and font groups make them: a paragraph off its rules breaks several,
// each with its values, all sharing its location. "heap B/finding" is what the list holds live,
// records and texts.
void BM_ParagraphFindings(benchmark::State& state) {
  Bid& b = bid();
  auto context = velqor::build_check_context(*b.parts, b.rules);
  constexpr std::array<std::string_view, 3> kRules = {
      "paragraph.line_spacing.body", "paragraph.first_line_indent.body", "font.eastasia.body"};
  double heap_per_finding = 0;
  for (auto _ : state) {
    // mallinfo2 is glibc's; uordblks is the bytes currently allocated, read before the list is
    // built.
    const std::size_t heap_before = mallinfo2().uordblks;
    std::vector<velqor::Finding> findings;
    for (const velqor::Paragraph& p : context->paragraphs) {
      // One location per paragraph, shared by its three findings through at().
      velqor::ParagraphLocation location(p);
      for (std::string_view rule : kRules) {
        findings.push_back(velqor::finding_with_values(
            velqor::finding_new(*context, std::string(rule), velqor::Severity::Minor, location.at(),
                                "与规则要求不符"),
            "固定值 28 磅", "单倍行距"));
      }
    }
    // Drops spare capacity so the measure counts only the records held, not growth slack.
    findings.shrink_to_fit();
    // With 3 findings per paragraph, 3,361 paragraphs give 10,083 findings as the divisor. The
    // counter keeps the last iteration's value; each iteration's list is freed at the end of its
    // body, so the next starts from the same heap.
    heap_per_finding = static_cast<double>(mallinfo2().uordblks - heap_before) /
                       static_cast<double>(findings.size());
    benchmark::DoNotOptimize(findings.data());
  }
  state.counters["heap B/finding"] = heap_per_finding;
}
BENCHMARK(BM_ParagraphFindings)->Unit(benchmark::kMillisecond);

}  // namespace
