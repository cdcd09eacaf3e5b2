// The window-less check of one document from the command line (--self-test).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "result.h"
#include "system/system_error.h"

namespace velqor::desktop {

// Runs the self-test of document `document` into `output_dir`; the process's exit code.
int run_self_test(const std::string& document, const std::string& output_dir);

// The payload of the self-test's `check`: the document's path, no ticked item, one keyword.
nlohmann::ordered_json self_test_payload(const std::string& document_path);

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
