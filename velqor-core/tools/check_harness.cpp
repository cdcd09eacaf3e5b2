// Runs the check run on one .docx with a YAML rule file (or the embedded baseline), writes the
// commented copy and the workbook into an output folder, and prints the compact check result on
// standard output, as the self-test does. Built with the tests, not installed.
//
//   check_harness <document.docx> <rules.yaml | --baseline> <output folder>
//                 [--limit N] [--keyword K]... [--progress]
//
// Exit codes: 0 result printed, 1 the rule file or the check failed, 2 wrong arguments.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/engine_thread.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"
#include "text/pystr.h"

namespace {

constexpr int kExitOk = 0;                       // result printed
constexpr int kExitFailed = 1;                   // rule file or check failed
constexpr int kExitUsage = 2;                    // wrong arguments
constexpr std::size_t kDefaultAnchorLimit = 15;  // the desktop program's default

constexpr std::string_view kUsage =
    "usage: check_harness <document.docx> <rules.yaml | --baseline> <output folder> "
    "[--limit N] [--keyword K]... [--progress]\n";

// Progress lines on standard error, so standard output holds only the result.
class StderrProgress final : public velqor::ProgressSink {
 public:
  explicit StderrProgress(bool shown) : shown_(shown) {}
  void progress(std::string_view display, std::size_t done, std::size_t total) override {
    if (shown_) fmt::print(stderr, "{}/{} {}\n", done, total, display);
  }
  bool is_cancelled() override { return false; }

 private:
  bool shown_;
};

int usage() {
  std::fputs(kUsage.data(), stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> positional;
  std::vector<std::string> keywords;
  std::size_t anchor_limit = kDefaultAnchorLimit;
  bool show_progress = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--limit" || arg == "--keyword") {
      if (i + 1 >= args.size()) return usage();
      const std::string& value = args[++i];
      if (arg == "--keyword") {
        keywords.push_back(value);
        continue;
      }
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), anchor_limit);
      if (error != std::errc() || end != value.data() + value.size()) return usage();
    } else if (arg == "--progress") {
      show_progress = true;
    } else if (arg != "--baseline" && arg.starts_with("--")) {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3) return usage();
  const std::string& document = positional[0];
  const std::string& rule_file = positional[1];
  const std::string& output_dir = positional[2];

  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (rule_file != "--baseline") {
    std::ifstream in(rule_file, std::ios::binary);
    if (!in) {
      fmt::print(stderr, "读不到规则文件：{}\n", rule_file);
      return kExitFailed;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    rules = velqor::rule_set_from_yaml(text);
  }
  if (!rules) {
    fmt::print(stderr, "读取规则失败：{}\n", velqor::fmt_rule_file_error(rules.error()));
    return kExitFailed;
  }
  // Typed keywords join the blacklist as the desktop program adds them: trimmed, no duplicates.
  std::vector<std::string>& blacklist = rules->identity.blacklist;
  for (const std::string& keyword : keywords) {
    const std::string trimmed(velqor::py_strip(keyword));
    if (trimmed.empty()) continue;
    if (std::find(blacklist.begin(), blacklist.end(), trimmed) == blacklist.end()) {
      blacklist.push_back(trimmed);
    }
  }

  StderrProgress sink(show_progress);
  auto run = velqor::run_on_engine_thread([&] {
    return velqor::run_check_pipeline(document, *rules, std::filesystem::path(output_dir),
                                      anchor_limit, std::nullopt, sink);
  });
  if (!run) {
    fmt::print(stderr, "检查失败：{}\n", velqor::fmt_run_error(run.error()));
    return kExitFailed;
  }
  // Texts from a hostile document are not trusted to be valid UTF-8 for the printer.
  fmt::print("{}\n", velqor::check_result_json(*run).dump(
                         -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return kExitOk;
}
