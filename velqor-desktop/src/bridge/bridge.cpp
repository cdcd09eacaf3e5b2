/*
 * Answers the page's commands: dispatch_command looks the command name up in a fixed table and
 * calls its handler with the shared AppState, the JSON payload and a progress callback. The small
 * commands read or save settings (anchor limit, output folder), report the catalog or program
 * info, or set the shared cancel flag. The check command validates the document path, builds a
 * rule set from the payload or the baseline, adds the typed blacklist keywords, picks output names
 * no existing path holds, and runs the check pipeline. Its progress sink reads the same cancel
 * flag, and the files the run wrote are recorded in state.results.
 */
#include "bridge/bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/folders.h"
#include "platform/os_info.h"
#include "rulegen/rulegen.h"
#include "ruleset/baseline.h"
#include "app/settings.h"
#include "app/text_util.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Fractions of the check's own progress reports around the nine groups.
constexpr double kReadingFraction = 0.08;
// The groups' own reports run from 0.1 to 0.8 (check_progress_fraction), so reading is shown just
// below them and writing well after them.
constexpr double kWritingFraction = 0.98;
constexpr std::string_view kReadingText = "正在读取文档…";
constexpr std::string_view kWritingText = "正在写出批注与清单…";

// Null both for a payload that is not an object and for an absent member; callers treat either as
// missing. The pointer lives only as long as the payload.
const ordered_json* payload_member(const ordered_json& payload, std::string_view name) {
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(name);
  return found == payload.end() ? nullptr : &*found;
}

// Only JSON integers pass: a float such as 3.0, a string, a boolean or a negative number gives
// nullopt.
std::optional<std::uint64_t> non_negative_integer(const ordered_json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

// The extension of a file name by the rule of the document check: the text after the last ".",
// none for a name whose only "." is its first character and for "..".
std::optional<std::string> file_extension(const std::string& name) {
  // Examples: "a.tar.docx" gives "docx", ".bashrc" gives none, and "report." gives an empty
  // extension, since the dot is its last character.
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The file name without its last extension by the same rule.
std::string file_stem(const std::string& name) {
  // Examples: "a.b.docx" gives "a.b", and ".bashrc" and ".." stay whole.
  if (name == "..") return name;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Only the bytes A–Z change; the bytes of UTF-8 Chinese text lie outside that range and pass
// through untouched.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether anything is at the path; a dangling link counts, so no output is written through it.
bool path_taken(const fs::path& path) {
  // lstat does not follow a link, so a link whose target is missing still counts as taken.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// ---- Simple commands ---------------------------------------------------------------------------

CommandOutcome command_cancel(AppState& state, const ordered_json&, const ProgressCallback&) {
  // Only sets the flag; the running check learns of it when its sink's is_cancelled is polled. The
  // reply is JSON null.
  state.cancel_requested->store(true);
  return ordered_json(nullptr);
}

CommandOutcome command_catalog(AppState& state, const ordered_json&, const ProgressCallback&) {
  return catalog_to_json(state.catalog);
}

CommandOutcome command_app_info(AppState&, const ordered_json&, const ProgressCallback&) {
  ordered_json info = ordered_json::object();
  info["version"] = std::string(kAppVersion);
  info["os"] = os_description();
  return info;
}

// The reply shape {"value": n} shared by the anchor-limit get and set commands.
ordered_json value_object(std::uint64_t value) {
  ordered_json object = ordered_json::object();
  object["value"] = value;
  return object;
}

CommandOutcome command_anchor_limit_get(AppState& state, const ordered_json&,
                                        const ProgressCallback&) {
  return value_object(read_anchor_limit(state.settings.settings_file));
}

CommandOutcome command_anchor_limit_set(AppState& state, const ordered_json& payload,
                                        const ProgressCallback&) {
  // A missing, negative or non-integer value is refused. The reply carries the value
  // save_anchor_limit reports stored, not the payload's.
  const auto value = non_negative_integer(payload_member(payload, "value"));
  if (!value) return fail(missing_value_error());
  auto stored = save_anchor_limit(state.settings.settings_file, *value);
  if (!stored) return fail(stored.error());
  return value_object(*stored);
}

CommandOutcome command_output_dir_status(AppState& state, const ordered_json&,
                                         const ProgressCallback&) {
  return output_dir_state(state.settings);
}

CommandOutcome command_output_dir_use_default(AppState& state, const ordered_json&,
                                              const ProgressCallback&) {
  // Saves the default folder as the chosen one, then answers with the same status reply as
  // output_dir_status.
  if (auto saved = save_output_dir(state.settings.settings_file, state.settings.default_output_dir);
      !saved) {
    return fail(saved.error());
  }
  return output_dir_state(state.settings);
}

CommandOutcome command_check(AppState& state, const ordered_json& payload,
                             const ProgressCallback& progress) {
  return run_check_command(state, payload, progress);
}

using CommandHandler = CommandOutcome (*)(AppState&, const ordered_json&, const ProgressCallback&);

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

// The commands the program answers today; the window's commands join when the window does.
constexpr std::array<CommandEntry, 8> kCommands{{
    {"check", &command_check},
    {"cancel", &command_cancel},
    {"catalog", &command_catalog},
    {"app_info", &command_app_info},
    {"anchor_limit_get", &command_anchor_limit_get},
    {"anchor_limit_set", &command_anchor_limit_set},
    {"output_dir_status", &command_output_dir_status},
    {"output_dir_use_default", &command_output_dir_use_default},
}};

}  // namespace

// A linear scan with exact, case-sensitive names; the first match wins. The size of kCommands must
// equal its number of entries. An unknown name calls nothing and fails with "未知命令：" and the name.
CommandOutcome dispatch_command(AppState& state, std::string_view command,
                                const ordered_json& payload, const ProgressCallback& progress) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == command) return entry.handler(state, payload, progress);
  }
  return fail(fmt::format("未知命令：{}", command));
}

// ---- Payload members ---------------------------------------------------------------------------

Result<std::string> required_string_param(const ordered_json& payload, std::string_view name) {
  // The member must be a string that is not white-space blank; the text returned is the original,
  // untrimmed.
  const ordered_json* member = payload_member(payload, name);
  if (member == nullptr || !member->is_string() ||
      is_white_space_blank(member->get_ref<const std::string&>())) {
    return fail(fmt::format("缺少参数 {}", name));
  }
  return member->get<std::string>();
}

// A missing, negative or non-integer member gives 0, the same as an explicit 0.
std::uint64_t index_param(const ordered_json& payload, std::string_view name) {
  return non_negative_integer(payload_member(payload, name)).value_or(0);
}

std::string missing_value_error() { return std::string(kMissingValueError); }

// ---- The check command -------------------------------------------------------------------------

Status validate_document_path(const fs::path& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file passes. A missing path or a folder fails here
  // before the extension is looked at, so a missing .doc is reported as not found.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return fail("找不到这个文件");
  const auto extension = file_extension(path_text(path.filename()));
  const std::string lowered = extension ? ascii_lower(*extension) : std::string();
  // The extension is compared in lower case, so "A.DOCX" passes. A file named ".docx" has no
  // extension by file_extension and gets the only-.docx message.
  if (extension && lowered == "docx") return {};
  if (extension && lowered == "doc") {
    return fail("这是旧版 .doc 文件，请先用 Word「另存为」.docx。");
  }
  return fail("只支持 .docx 文件。");
}

Result<RuleSet> rules_from_payload(const Catalog& catalog, const ordered_json& payload) {
  const ordered_json* rules = payload_member(payload, "rules");
  // Rules are generated only from a non-empty "items" object; {"items": {}} or no "rules" at all
  // falls back to the baseline.
  if (rules != nullptr && rules->is_object()) {
    const auto items = rules->find("items");
    if (items != rules->end() && items->is_object() && !items->empty()) {
      auto generated = generate_rules(catalog, *rules);
      if (!generated) {
        return fail(fmt::format("设定的检查项无法生成规则：{}", fmt_rulegen_error(generated.error())));
      }
      return std::move(*generated);
    }
  }
  auto baseline = load_baseline_rule_set();
  if (!baseline) {
    return fail(fmt::format("读取基线规则失败：{}", fmt_rule_file_error(baseline.error())));
  }
  return std::move(*baseline);
}

std::vector<std::string> read_blacklist(const ordered_json& payload) {
  std::vector<std::string> keywords;
  const ordered_json* list = payload_member(payload, "blacklist");
  // A non-array blacklist gives no keywords. Non-string elements are skipped, and blanks after
  // trimming are dropped; duplicates remain until add_blacklist_keywords.
  if (list == nullptr || !list->is_array()) return keywords;
  for (const ordered_json& element : *list) {
    if (!element.is_string()) continue;
    const std::string_view trimmed = trim_white_space(element.get_ref<const std::string&>());
    if (!trimmed.empty()) keywords.emplace_back(trimmed);
  }
  return keywords;
}

void add_blacklist_keywords(RuleSet& rules, const std::vector<std::string>& keywords) {
  // Appends each keyword not already on the list, keeping the order; an exact byte comparison
  // after trimming.
  auto& list = rules.identity.blacklist;
  for (const std::string& keyword : keywords) {
    if (std::find(list.begin(), list.end(), keyword) == list.end()) list.push_back(keyword);
  }
}

fs::path unique_path(const fs::path& folder, std::string_view stem, std::string_view extension) {
  fs::path candidate = folder / fmt::format("{}.{}", stem, extension);
  // Tries "stem.ext", then "stem (2).ext", "stem (3).ext" and so on. With "a-带批注.docx" and "a-带批注
  // (2).docx" taken, the result is "a-带批注 (3).docx".
  if (!path_taken(candidate)) return candidate;
  // Counting on past any number of taken names: a name handed out untested could belong to an
  // earlier output that the run would then overwrite.
  for (std::uint64_t n = 2; n < std::numeric_limits<std::uint64_t>::max(); ++n) {
    candidate = folder / fmt::format("{} ({}).{}", stem, n, extension);
    if (!path_taken(candidate)) break;
  }
  return candidate;
}

std::pair<fs::path, fs::path> unique_output_paths(const fs::path& run_folder,
                                                  const fs::path& document) {
  // A path without a file name gives an empty stem, which safe_file_stem gets together with "文档".
  // The .docx and .xlsx names are numbered independently and can end up with different numbers.
  const std::string stem =
      document.has_filename() ? file_stem(path_text(document.filename())) : std::string();
  const std::string safe = safe_file_stem(stem, "文档");
  return {unique_path(run_folder, fmt::format("{}-带批注", safe), "docx"),
          unique_path(run_folder, fmt::format("{}-问题清单", safe), "xlsx")};
}

double check_progress_fraction(std::size_t done, std::size_t total) {
  // The groups span 0.1 to 0.8. With 3 of 9 done the result is 0.1 + 0.7 × 3 / 9 ≈ 0.333. A total
  // of 0 divides by 1, so 0 done gives 0.1.
  const double whole = total == 0 ? 1.0 : static_cast<double>(total);
  return 0.1 + 0.7 * static_cast<double>(done) / whole;
}

void SingleCheckProgress::progress(std::string_view display, std::size_t done, std::size_t total) {
  // Without a callback nothing is reported and no text is formatted.
  if (callback_) {
    callback_(check_progress_fraction(done, total), fmt::format("正在检查{}…", display),
              std::nullopt, std::nullopt);
  }
}

// Polled by the pipeline. It reads the flag the check command clears at its start and the cancel
// command sets.
bool SingleCheckProgress::is_cancelled() { return cancel_requested_.load(); }

CommandOutcome run_check_command(AppState& state, const ordered_json& payload,
                                 const ProgressCallback& progress) {
  // The path is checked before the rules are built and before any progress report, so a bad path
  // fails without a run folder being prepared.
  auto path_value = required_string_param(payload, "path");
  if (!path_value) return fail(path_value.error());
  const fs::path document = text_path(*path_value);
  if (auto valid = validate_document_path(document); !valid) return fail(valid.error());

  auto rules = rules_from_payload(state.catalog, payload);
  if (!rules) return fail(rules.error());
  add_blacklist_keywords(*rules, read_blacklist(payload));

  // Cleared here so that a cancel left over from an earlier check does not stop this one.
  state.cancel_requested->store(false);
  const auto report = [&](double fraction, std::string_view text) {
    if (progress) progress(fraction, text, std::nullopt, std::nullopt);
  };
  report(kReadingFraction, kReadingText);

  auto run_folder = prepare_run_output(state.settings);
  if (!run_folder) return fail(run_folder.error());
  const auto [docx_path, xlsx_path] = unique_output_paths(*run_folder, document);
  const OutputNames names{path_text(docx_path.filename()), path_text(xlsx_path.filename())};
  // Read from the settings file on every check, so a change saved by anchor_limit_set applies to
  // the next run.
  const std::uint64_t anchor_limit = read_anchor_limit(state.settings.settings_file);

  SingleCheckProgress sink(*state.cancel_requested, progress);
  auto run = run_check_pipeline(document, *rules, *run_folder,
                                static_cast<std::size_t>(anchor_limit), names, sink);
  if (!run) {
    // A cancelled run answers {"cancelled": true} as an ordinary reply, not as a failure.
    if (run.error().kind == RunError::Kind::Cancelled) {
      ordered_json cancelled = ordered_json::object();
      cancelled["cancelled"] = true;
      return cancelled;
    }
    return fail(fmt_run_error(run.error()));
  }
  report(kWritingFraction, kWritingText);

  // The single result of this check replaces whatever state.results held before. A failure to
  // record it fails the command even though the files were written.
  if (auto recorded = state.results.replace({ResultFiles{run->docx_path, run->xlsx_path}});
      !recorded) {
    return fail(recorded.error());
  }
  // The run never replaces an existing file; should a name have been taken meanwhile, the page
  // is told the name actually written.
  OutputNames written = names;
  if (run->docx_path) written.first = path_text(run->docx_path->filename());
  if (run->xlsx_path) written.second = path_text(run->xlsx_path->filename());
  return check_result_json(*run, written);
}

}  // namespace velqor::desktop
