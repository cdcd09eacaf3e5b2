// Runs the check run on one .docx with a YAML rule file (or the embedded baseline), writes the
// commented copy and the workbook into an output folder, and prints the compact check result on
// standard output, as the self-test does. Built with the tests, not installed.
//
//   check_harness <document.docx> <rules.yaml | --baseline | --all-items | --payload F>
//                 <output folder> [--mode M] [--limit N] [--keyword K]... [--progress]
//
// --all-items ticks every implemented catalog item of the mode (default 暗标) at its defaults,
// scoped items for the body, as the window would send them; --payload F reads the rule payload
// the page sends (`mode`, `items`, `meta`, `blacklist`) from the JSON file F.
//
// Exit codes: 0 result printed, 1 the rule file or the check failed (running out of memory
// included), 2 wrong arguments.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "pipeline/engine_thread.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "rulegen/rulegen.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"
#include "system/system_error.h"
#include "text/path_text.h"
#include "text/pystr.h"

namespace {

constexpr int kExitOk = 0;                       // result printed
constexpr int kExitFailed = 1;                   // rule file or check failed
constexpr int kExitUsage = 2;                    // wrong arguments
constexpr std::size_t kDefaultAnchorLimit = 15;  // the desktop program's default

constexpr std::string_view kUsage =
    "usage: check_harness <document.docx> <rules.yaml | --baseline | --all-items | --payload F> "
    "<output folder> [--mode M] [--limit N] [--keyword K]... [--progress]\n";

// Progress lines on standard error, so standard output holds only the result.
class StderrProgress final : public velqor::ProgressSink {
 public:
  explicit StderrProgress(bool shown) : shown_(shown) {}
  void progress(std::string_view display, std::size_t done, std::size_t total) override {
    if (shown_) fmt::print(stderr, "{}/{} {}\n", done, total, display);
  }
  bool is_cancelled() override { return false; }
  void writing(std::size_t done, std::size_t total) override {
    if (shown_) fmt::print(stderr, "写出 {}/{}\n", done, total);
  }

 private:
  bool shown_;
};

int usage() {
  std::fputs(kUsage.data(), stderr);
  return kExitUsage;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The payload of a window in which every implemented item of `mode` is ticked at its defaults.
nlohmann::ordered_json all_items_payload(const velqor::Catalog& catalog, const std::string& mode) {
  nlohmann::ordered_json items = nlohmann::ordered_json::object();
  for (const velqor::CatalogCategory& category : catalog.categories) {
    for (const velqor::CatalogItem& item : category.items) {
      if (!item.implemented) continue;
      if (std::find(item.modes.begin(), item.modes.end(), mode) == item.modes.end()) continue;
      items[item.id] = nlohmann::ordered_json::object();
    }
  }
  return {{"mode", mode}, {"items", std::move(items)}};
}

// The rule set of a payload, generated from the embedded catalog as the window does; the
// failure's text otherwise.
velqor::Result<velqor::RuleSet, std::string> rules_from_payload(
    const velqor::Catalog& catalog, const nlohmann::ordered_json& payload) {
  auto generated = velqor::generate_rules(payload, catalog);
  if (!generated) return velqor::unexpected(velqor::fmt_rulegen_error(generated.error()));
  return std::move(*generated);
}

// Everything but the last word on an exception: see main.
int run_harness(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> positional;
  std::vector<std::string> keywords;
  std::size_t anchor_limit = kDefaultAnchorLimit;
  bool show_progress = false;
  std::string mode = "暗标";
  std::optional<std::string> payload_file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--limit" || arg == "--keyword" || arg == "--mode" || arg == "--payload") {
      if (i + 1 >= args.size()) return usage();
      const std::string& value = args[++i];
      if (arg == "--keyword") {
        keywords.push_back(value);
        continue;
      }
      if (arg == "--mode") {
        mode = value;
        continue;
      }
      if (arg == "--payload") {
        payload_file = value;
        positional.push_back("--payload");
        continue;
      }
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), anchor_limit);
      if (error != std::errc() || end != value.data() + value.size()) return usage();
    } else if (arg == "--progress") {
      show_progress = true;
    } else if (arg != "--baseline" && arg != "--all-items" && arg.starts_with("--")) {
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
  if (rule_file == "--all-items" || rule_file == "--payload") {
    auto catalog = velqor::load_embedded_catalog();
    if (!catalog) {
      fmt::print(stderr, "{}\n", velqor::fmt_catalog_error(catalog.error()));
      return kExitFailed;
    }
    nlohmann::ordered_json payload = all_items_payload(*catalog, mode);
    if (rule_file == "--payload") {
      const std::optional<std::string> text = read_file(*payload_file);
      if (!text) {
        fmt::print(stderr, "读不到规则文件：{}\n", velqor::path_message_text(*payload_file));
        return kExitFailed;
      }
      payload = nlohmann::ordered_json::parse(*text, nullptr, false);
      if (payload.is_discarded()) {
        fmt::print(stderr, "规则文件不是 JSON：{}\n", velqor::path_message_text(*payload_file));
        return kExitFailed;
      }
    }
    auto generated = rules_from_payload(*catalog, payload);
    if (!generated) {
      fmt::print(stderr, "生成规则失败：{}\n", generated.error());
      return kExitFailed;
    }
    rules = std::move(*generated);
  } else if (rule_file != "--baseline") {
    const std::optional<std::string> text = read_file(rule_file);
    if (!text) {
      fmt::print(stderr, "读不到规则文件：{}\n", velqor::path_message_text(rule_file));
      return kExitFailed;
    }
    rules = velqor::rule_set_from_yaml(*text);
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
  // As the self-test prints it: invalid UTF-8 replaced, and the controls a document may hold that
  // act on a terminal (DEL, C1) written as escapes.
  fmt::print("{}\n", velqor::compact_json(velqor::check_result_json(*run)));
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run_harness(argc, argv);
  } catch (const std::exception& error) {
    // An exception that escaped the check, running out of memory above all, ends in a failure
    // line worded as the self-test words it, never in an abort.
    fmt::print(stderr, "检查失败：{}{}\n", velqor::kInternalErrorPrefix,
               velqor::exception_text(error));
    return kExitFailed;
  }
}
