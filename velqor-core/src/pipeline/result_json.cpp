#include "pipeline/result_json.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "report/comment_text.h"
#include "report/xlsx.h"
#include "ruleset/records/severity.h"
#include "text/path_text.h"

namespace velqor {

using nlohmann::ordered_json;

std::string compact_json(const ordered_json& value) {
  std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  // Characters that are plain to JSON but not to what reads the text are written as escapes,
  // which read back as the same text: U+2028 and U+2029 end lines for readers that split lines
  // and for older script engines, and DEL and the C1 controls act on a terminal (the self-test
  // and check_harness print a result). All of them can only stand inside strings, and the text
  // is valid UTF-8.
  std::string escaped;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = [&](std::size_t k) {
      return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    unsigned code = 0;
    std::size_t length = 0;
    if (byte == 0x7F) {
      code = 0x7F;
      length = 1;
    } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      code = next(1);
      length = 2;
    } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      code = 0x2000 + (next(2) - 0x80);
      length = 3;
    } else {
      continue;
    }
    escaped.append(text, copied, at - copied);
    escaped += fmt::format("\\u{:04x}", code);
    copied = at + length;
    at += length - 1;
  }
  if (copied == 0) return text;
  escaped.append(text, copied);
  return escaped;
}

std::string file_name_text(const std::filesystem::path& path) { return path_text(path.filename()); }

std::string finding_where(const Finding& finding) {
  if (!finding.location.location.empty()) return finding.location.location.str();
  // The story as a person names it: a part's label means nothing to one.
  return fmt::format("{} 第 {} 段", story_display_label(finding.location.part),
                     static_cast<std::uint64_t>(finding.location.paragraph_index) + 1);
}

namespace {

// Members of one example object and of the result object. An ordered object's member list is a
// vector of pairs whose keys are const: growing it copies every member, values and all, so each
// list gets its room before it is filled.
constexpr std::size_t kExampleKeys = 8;
constexpr std::size_t kResultKeys = 8;

// The example objects of one group, counted on `watch`; none once the watch says stop.
std::optional<ordered_json> watched_examples(std::span<const std::size_t> indexes,
                                             const SortedFindings& sorted, WriteWatch& watch) {
  ordered_json examples = ordered_json::array();
  examples.get_ref<ordered_json::array_t&>().reserve(indexes.size());
  for (std::size_t index : indexes) {
    if (!watch.advance(1)) return std::nullopt;
    if (index >= sorted.size()) continue;
    const Finding& finding = sorted[index];
    ordered_json example = ordered_json::object();
    example.get_ref<ordered_json::object_t&>().reserve(kExampleKeys);
    example["severity"] = std::string(severity_name(finding.severity));
    example["expected"] = finding.expected.str();
    example["actual"] = finding.actual.str();
    example["message"] = finding.message.str();
    example["where"] = finding_where(finding);
    example["preview"] = finding.location.preview.str();
    example["part"] = finding.location.part.str();
    example["para_index"] = finding.location.paragraph_index;
    examples.push_back(std::move(example));
  }
  return examples;
}

}  // namespace

ordered_json example_json(std::span<const std::size_t> indexes, const SortedFindings& sorted) {
  WriteWatch unwatched;
  return *watched_examples(indexes, sorted, unwatched);
}

std::size_t shown_example_count(const RunSummary& run, std::size_t examples_per_group) {
  std::size_t examples = 0;
  for (const RuleGroup& group : run.summary.groups) {
    examples += std::min(group.examples.size(), examples_per_group);
  }
  return examples;
}

std::optional<ordered_json> check_result_json(const RunSummary& run, const OutputNames& names,
                                              WriteWatch& watch, std::size_t examples_per_group) {
  // The first examples of each group, as many as are shown.
  const auto shown_of = [examples_per_group](const RuleGroup& group) {
    return std::span(group.examples).first(std::min(group.examples.size(), examples_per_group));
  };
  std::array<std::uint64_t, SEVERITY_COUNT> counts{};
  for (const Finding& finding : run.findings) {
    counts[static_cast<std::size_t>(finding.severity)] += 1;
  }
  ordered_json count_object = ordered_json::object();
  for (std::size_t i = 0; i < SEVERITY_COUNT; ++i) {
    count_object[std::string(severity_name(static_cast<Severity>(i)))] = counts[i];
  }

  watch.begin_part(1.0);
  if (!watch.begin_stage(1.0, shown_example_count(run, examples_per_group))) return std::nullopt;

  ordered_json groups = ordered_json::array();
  std::uint64_t truncated = 0;
  for (const RuleGroup& group : run.summary.groups) {
    ordered_json object = ordered_json::object();
    object["rule_id"] = group.rule_id;
    object["total"] = static_cast<std::uint64_t>(group.total);
    object["advice"] = anchor_limit_note(group);
    auto shown = watched_examples(shown_of(group), run.summary.sorted(run.findings), watch);
    if (!shown) return std::nullopt;
    object["examples"] = std::move(*shown);
    groups.push_back(std::move(object));
    truncated += group.omitted;
  }

  ordered_json result = ordered_json::object();
  result.get_ref<ordered_json::object_t&>().reserve(kResultKeys);
  result["counts"] = std::move(count_object);
  result["groups"] = std::move(groups);
  result["docx_name"] = names.first;
  result["xlsx_name"] = names.second;
  result["comments_written"] = static_cast<std::uint64_t>(run.comments_written);
  result["issues_anchored"] = static_cast<std::uint64_t>(run.issues_anchored);
  result["redirected"] = static_cast<std::uint64_t>(run.redirected);
  result["truncated"] = truncated;
  return result;
}

ordered_json check_result_json(const RunSummary& run, const OutputNames& names) {
  WriteWatch unwatched;
  return *check_result_json(run, names, unwatched);
}

OutputNames summary_output_names(const RunSummary& run) {
  OutputNames names;
  if (run.docx_path) names.first = file_name_text(*run.docx_path);
  if (run.xlsx_path) names.second = file_name_text(*run.xlsx_path);
  return names;
}

ordered_json check_result_json(const RunSummary& run, std::size_t examples_per_group) {
  WriteWatch unwatched;
  return *check_result_json(run, summary_output_names(run), unwatched, examples_per_group);
}

}  // namespace velqor
