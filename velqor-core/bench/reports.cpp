// The finding summary and the findings workbook of a run with many findings: thousands of
// findings over a few hundred rules, as a long bid with a poor template produces.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "findings/summary.h"
#include "report/xlsx.h"

namespace {

std::vector<velqor::Finding> many_findings(std::size_t count) {
  std::vector<velqor::Finding> findings;
  findings.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    velqor::Finding f;
    f.location.part = i % 7 == 0 ? "header1" : "document";
    f.location.paragraph_index = static_cast<std::uint32_t>((i * 7919) % 5000);
    f.location.location = "正文第 " + std::to_string(f.location.paragraph_index + 1) + " 段";
    f.location.preview = "投标人应按照招标文件要求提交技术方案，内容包括…";
    f.rule_id = "font.size.scope" + std::to_string(i % 300);
    f.severity = static_cast<velqor::Severity>(i % 4);
    f.expected = "小四";
    f.actual = "五号";
    f.message = "字号应为小四（12 磅），实为五号（10.5 磅）";
    findings.push_back(std::move(f));
  }
  return findings;
}

void BM_SummarizeFindings(benchmark::State& state) {
  const auto findings = many_findings(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto summary = velqor::summarize_findings(findings, 15);
    benchmark::DoNotOptimize(summary.anchored.data());
  }
}
BENCHMARK(BM_SummarizeFindings)->Arg(20000)->Unit(benchmark::kMillisecond);

// Peak resident memory of the process so far, in MiB.
double peak_mib() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024.0 : 0;
}

// 41,000 findings: as many as the largest generated bid produces.
void BM_WriteFindingsWorkbook(benchmark::State& state) {
  const auto findings = many_findings(static_cast<std::size_t>(state.range(0)));
  const auto summary = velqor::summarize_findings(findings, 15);
  velqor::testdocx::TempDir dir;
  const std::filesystem::path path = std::filesystem::path(dir.path()) / "清单.xlsx";
  const double peak_before = peak_mib();
  for (auto _ : state) {
    auto r = velqor::write_findings_workbook(findings, summary, path, "投标文件.docx");
    if (!r.ok()) {
      state.SkipWithError(r.error().text.c_str());
      break;
    }
    // The workbook never replaces a file: the next round needs the name free again.
    std::filesystem::remove(*r);
  }
  // How far writing raised the peak above the findings' own: the workbook's working memory, when
  // this benchmark runs alone (--benchmark_filter) and once (no repetitions).
  state.counters["peak growth MiB"] = peak_mib() - peak_before;
}
BENCHMARK(BM_WriteFindingsWorkbook)->Arg(5000)->Arg(41000)->Unit(benchmark::kMillisecond);

}  // namespace
