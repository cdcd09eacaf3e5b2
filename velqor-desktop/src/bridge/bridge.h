// The page's commands: one dispatcher from a command name and JSON payload to a JSON reply or a
// finished message, and the check command with the result object the page draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "checks/common/context.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"  // check_result_json, example_json
#include "result.h"
#include "ruleset/records/types.h"

namespace velqor::desktop {

// The program's version as `app_info` reports it.
inline constexpr std::string_view kAppVersion = "0.3.0";

// How a command reports progress: fraction (0..1), text, file index and total of a batch.
using ProgressCallback = std::function<void(double fraction, std::string_view text,
                                            std::optional<std::uint32_t> file_index,
                                            std::optional<std::uint32_t> file_total)>;

// A command's reply: a JSON value (null for commands that report nothing) or a message.
using CommandOutcome = Result<nlohmann::ordered_json>;

// Runs one command synchronously on the calling thread. Unknown names fail with "未知命令：{0}".
CommandOutcome dispatch_command(AppState& state, std::string_view command,
                                const nlohmann::ordered_json& payload,
                                const ProgressCallback& progress);

// ---- Payload members -------------------------------------------------------------------------

// A member that must be a string whose text is not blank (Unicode White_Space); returned as
// sent, untrimmed. Otherwise "缺少参数 {name}".
Result<std::string> required_string_param(const nlohmann::ordered_json& payload,
                                          std::string_view name);

// A member that is a non-negative integer number, else 0 (`index` of the result commands).
std::uint64_t index_param(const nlohmann::ordered_json& payload, std::string_view name);

// The message of a missing or malformed `value`.
inline constexpr std::string_view kMissingValueError = "缺少参数 value";
std::string missing_value_error();

// ---- The check command -----------------------------------------------------------------------

// Nothing, or why the path is no document to check ("找不到这个文件", the .doc hint, or
// "只支持 .docx 文件。").
Status validate_document_path(const std::filesystem::path& path);

// The rule set of the payload's ticked items, or the embedded baseline when none is ticked.
Result<RuleSet> rules_from_payload(const Catalog& catalog, const nlohmann::ordered_json& payload);

// The payload's keywords: strings of `blacklist`, trimmed, blanks dropped, in order.
std::vector<std::string> read_blacklist(const nlohmann::ordered_json& payload);

// Appends each keyword to the rule set's identity keywords unless the same text is there.
void add_blacklist_keywords(RuleSet& rules, const std::vector<std::string>& keywords);

// Free paths for the commented copy and the workbook of a document in the run folder.
std::pair<std::filesystem::path, std::filesystem::path> unique_output_paths(
    const std::filesystem::path& run_folder, const std::filesystem::path& document);

// "{stem}.{ext}" in the folder, or "{stem} (n).{ext}" with the smallest n >= 2 that is free.
std::filesystem::path unique_path(const std::filesystem::path& folder, std::string_view stem,
                                  std::string_view extension);

// The progress sink of one check: reports to the command's callback, answers the cancel flag.
class SingleCheckProgress final : public ProgressSink {
 public:
  SingleCheckProgress(const std::atomic<bool>& cancel_requested, const ProgressCallback& callback)
      : cancel_requested_(cancel_requested), callback_(callback) {}
  void progress(std::string_view display, std::size_t done, std::size_t total) override;
  bool is_cancelled() override;

 private:
  const std::atomic<bool>& cancel_requested_;
  const ProgressCallback& callback_;
};

// The fraction reported after `done` of `total` check groups: 0.1 + 0.7 × done ÷ total.
double check_progress_fraction(std::size_t done, std::size_t total);

// The `check` command.
CommandOutcome run_check_command(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);

}  // namespace velqor::desktop
