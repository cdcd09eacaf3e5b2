// The check result as JSON: counts per severity, the rule groups with their examples and advice,
// the output file names and the comment counts of a run; and the compact text JSON is printed
// and sent as.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pipeline/pipeline.h"
#include "report/write_watch.h"

namespace velqor {

// Examples per group without a bound: every example of the group.
inline constexpr std::size_t kAllExamples = std::numeric_limits<std::size_t>::max();

// The check result object: counts, groups, docx_name, xlsx_name, comments_written,
// issues_anchored, redirected, truncated (in that order).
nlohmann::ordered_json check_result_json(const RunSummary& summary, const OutputNames& names);

// The same, with every example counted on `watch` (one part, one stage of all the examples), so
// that the building of a large result can be stopped and told in steps as the writing is: none
// once the watch says stop. A group holds its first `examples_per_group` examples at most; its
// `total` still counts every finding of its rule.
std::optional<nlohmann::ordered_json> check_result_json(
    const RunSummary& summary, const OutputNames& names, WriteWatch& watch,
    std::size_t examples_per_group = kAllExamples);

// The examples a result of the summary holds with at most `examples_per_group` a group.
std::size_t shown_example_count(const RunSummary& summary, std::size_t examples_per_group);

// The file names of the summary's own output paths (empty without outputs).
OutputNames summary_output_names(const RunSummary& summary);

// The same with the file names of the summary's own output paths (empty without outputs), and at
// most `examples_per_group` examples a group.
nlohmann::ordered_json check_result_json(const RunSummary& summary,
                                         std::size_t examples_per_group = kAllExamples);

// The example objects of one group: one per index that names a finding of `sorted`, in order.
nlohmann::ordered_json example_json(std::span<const std::size_t> indexes,
                                    const SortedFindings& sorted);

// "{story} 第 {n} 段" (正文, 页眉 …) for a finding whose location text is empty; else the
// location text.
std::string finding_where(const Finding& finding);

// Compact JSON text for files, the page and the terminal: keys in stored order, invalid UTF-8
// replaced, U+2028, U+2029, DEL and the C1 controls escaped (\u0085); all other text, Chinese
// too, as it is.
std::string compact_json(const nlohmann::ordered_json& value);

// The last component of a path as text (U+FFFD for invalid sequences); empty when it has none.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace velqor
