// The reply to a check with every finding as an example: the result of a long bid (41,000
// findings over 25 rules, as the 150-chapter generated bid gives with 每类问题最多批注 = 全部)
// turned into the start and the pieces the page asks for.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bridge/scripts.h"

namespace {

using nlohmann::ordered_json;

ordered_json long_result(int findings, int rules) {
  ordered_json groups = ordered_json::array();
  for (int r = 0; r < rules; ++r) {
    // A few rules hold most findings, as in a real bid.
    const int count = r < 3 ? findings * 3 / 10 : findings / 10 / (rules - 3);
    ordered_json examples = ordered_json::array();
    for (int i = 0; i < count; ++i) {
      examples.push_back(
          {{"severity", "major"},
           {"expected", "小四"},
           {"actual", "五号"},
           {"message", "正文字号应为小四（12 磅），实为五号（10.5 磅）"},
           {"where", fmt::format("第{}章 施工方案 > 3.2 施工组织 > 第{}段", r + 1, i + 1)},
           {"preview", "项目部将严格执行质量管理体系要求，关键工序实行样板引路制度，…"},
           {"part", "document"},
           {"para_index", i}});
    }
    groups.push_back({{"rule_id", fmt::format("font.size.r{}", r)},
                      {"total", count},
                      {"advice", ""},
                      {"examples", std::move(examples)}});
  }
  return {{"counts", {{"blocking", 6}, {"major", findings}, {"minor", 0}, {"review", 0}}},
          {"groups", std::move(groups)},
          {"docx_name", "大标-带批注.docx"},
          {"xlsx_name", "大标-问题清单.xlsx"}};
}

void BM_ReplyScriptsOfALongResult(benchmark::State& state) {
  const ordered_json result = long_result(41000, 25);
  std::size_t bytes = 0;
  std::size_t pieces = 0;
  for (auto _ : state) {
    const velqor::desktop::ReplyScripts scripts = velqor::desktop::reply_scripts(1, 1, result);
    bytes = scripts.first.size();
    for (const std::string& piece : scripts.pieces) bytes += piece.size();
    pieces = scripts.pieces.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// The same result as one script, for comparison: the host's side of the reply costs about the
// same either way; the page's does not.
void BM_OneScriptOfALongResult(benchmark::State& state) {
  const ordered_json result = long_result(41000, 25);
  for (auto _ : state) {
    const std::string script = velqor::desktop::reply_script(1, result);
    benchmark::DoNotOptimize(script.data());
  }
}

}  // namespace

BENCHMARK(BM_ReplyScriptsOfALongResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneScriptOfALongResult)->Unit(benchmark::kMillisecond);
