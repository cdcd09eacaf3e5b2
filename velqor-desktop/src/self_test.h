// The window-less check of one document from the command line, and the program's entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "result.h"

namespace velqor::desktop {

// Exit codes of the process.
inline constexpr int kExitOk = 0;       // self-test printed its result; window closed normally
inline constexpr int kExitFailure = 1;  // self-test failed; window program could not start
inline constexpr int kExitUsage = 2;    // wrong argument count after "--self-test"

inline constexpr std::string_view kSelfTestFlag = "--self-test";
inline constexpr std::string_view kSelfTestUsage =
    "用法：velqor-check --self-test <文档.docx> <输出目录>\n";

// Start of the failure text of an exception that escaped the check.
inline constexpr std::string_view kInternalErrorPrefix = "内部错误：";

// The program's entry with the arguments after its own name.
int desktop_main(std::span<const std::string> args);

// Runs the self-test of document `document` into `output_dir`; the process's exit code.
int run_self_test(const std::string& document, const std::string& output_dir);

// The payload of the self-test's `check`: the copy's path, no ticked item, one keyword.
nlohmann::ordered_json self_test_payload(const std::string& copy_path);

// The `check` of the self-test on the calling thread.
Result<nlohmann::ordered_json> run_self_test_check(AppState& state,
                                                   const nlohmann::ordered_json& payload);

// fraction × 100 truncated toward zero into 0 .. 4294967295 (NaN and negatives give 0).
std::uint32_t progress_percent(double fraction);

// One progress line: the percentage right-aligned in three columns, "% ", the text, "\n".
std::string self_test_progress_line(double fraction, std::string_view text);

// Writes self_test_progress_line to standard output at once.
void print_self_test_progress(double fraction, std::string_view text,
                              std::optional<std::uint32_t> file_index,
                              std::optional<std::uint32_t> file_total);

}  // namespace velqor::desktop
