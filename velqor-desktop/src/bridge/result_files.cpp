#include "bridge/result_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge/payload.h"
#include "pipeline/pipeline.h"
#include "platform/folders.h"
#include "report/output_file.h"
#include "system/system_error.h"
#include "text/path_text.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kNoResult = "还没有生成结果";

// Whether the file at `path` is gone: nothing under its name, or its folder gone.
bool file_is_gone(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

ResultKind which_param(const ordered_json& payload) {
  const ordered_json* which = payload_member(payload, "which");
  return which != nullptr && which->is_string() && which->get<std::string>() == "xlsx"
             ? ResultKind::Xlsx
             : ResultKind::Docx;
}

// Moves `source` to `wanted` as move_to_free_name does (to this process's claimed name there,
// else to the first free numbered name); across file systems it is copied and the source removed.
Result<fs::path> move_to_name(const fs::path& source, const fs::path& wanted) {
  auto moved = move_to_free_name(source, wanted);
  if (moved) return moved;
  if (moved.error() != system_error_text(EXDEV)) return fail(moved.error());
  auto copied = copy_file_to_free_name(source, wanted);
  if (!copied) return fail(copied.error());
  // The copy is whole; a source that cannot be removed only stays behind in the cache.
  ::unlink(source.c_str());
  return copied;
}

// The number " (n)" (n >= 2) at the end of an output stem that ends in `suffix` before it; 0 when
// the stem carries none.
unsigned long run_number(std::string_view stem, std::string_view suffix) {
  if (!stem.ends_with(')')) return 0;
  const std::size_t open = stem.rfind(" (");
  if (open == std::string_view::npos || !stem.substr(0, open).ends_with(suffix)) return 0;
  const std::string_view digits = stem.substr(open + 2, stem.size() - open - 3);
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.starts_with('0')) {
    return 0;
  }
  return number >= 2 ? number : 0;
}

// The file name without the number a run gave both its files, when both carry the same one.
std::string unnumbered_name(const fs::path& file, unsigned long number) {
  std::string name = file.filename().native();
  if (number == 0) return name;
  const std::string_view stem = name_stem(name);
  return std::string(stem.substr(0, stem.rfind(" ("))) + name.substr(stem.size());
}

// Moves a run's two files into the folder under one number: the names they were written under,
// less the run's own number, numbered together there. A file moved before a failure stays moved.
Status move_pair_into_folder(ResultFiles& entry, const fs::path& folder) {
  const std::string docx_name = entry.docx->filename().native();
  const std::string xlsx_name = entry.xlsx->filename().native();
  const unsigned long docx_number = run_number(name_stem(docx_name), kCommentedCopySuffix);
  const unsigned long number =
      docx_number == run_number(name_stem(xlsx_name), kFindingsWorkbookSuffix) ? docx_number : 0;
  auto reserved = reserve_output_names(folder / unnumbered_name(*entry.docx, number),
                                       folder / unnumbered_name(*entry.xlsx, number));
  if (!reserved) return fail(reserved.error());
  auto docx = move_to_name(*entry.docx, reserved->first());
  if (!docx) return fail(docx.error());
  entry.docx = *docx;
  auto xlsx = move_to_name(*entry.xlsx, reserved->second());
  if (!xlsx) return fail(xlsx.error());
  entry.xlsx = *xlsx;
  return {};
}

}  // namespace

std::string gone_result_message(const fs::path& path) {
  return fmt::format(
      "找不到检查结果「{}」，它可能已被移动、改名或删除。请重新检查这份文档，生成新的结果文件。",
      file_name_display_text(path));
}

bool path_inside(const fs::path& path, const fs::path& folder) {
  auto it = path.begin();
  for (const fs::path& part : folder) {
    if (part.empty()) continue;  // the trailing separator of "dir/"
    if (it == path.end() || *it != part) return false;
    ++it;
  }
  return it != path.end();
}

Result<fs::path> move_into_folder(const fs::path& source, const fs::path& folder) {
  return move_to_name(source, folder / source.filename());
}

Result<fs::path> resolve_result_file(AppState& state, std::uint64_t index, ResultKind which) {
  Result<fs::path> outcome = fail(std::string(kNoResult));
  auto locked = state.results.update([&](std::vector<ResultFiles>& files) {
    if (index >= files.size()) return;
    ResultFiles& entry = files[index];
    // Said before anything is moved: the shell would only say that it failed, with a code.
    if (const std::optional<fs::path>& asked = which == ResultKind::Xlsx ? entry.xlsx : entry.docx;
        asked && file_is_gone(*asked)) {
      outcome = fail(gone_result_message(*asked));
      return;
    }
    const fs::path& cache = state.settings.cache_dir;
    const auto in_cache = [&](const std::optional<fs::path>& path) {
      return path && path_inside(*path, cache);
    };
    if (in_cache(entry.docx) || in_cache(entry.xlsx)) {
      const auto out = read_output_dir(state.settings.settings_file);
      if (!out) {
        outcome = fail(std::string(kNeedOutputDirError));
        return;
      }
      std::error_code ec;
      fs::create_directories(*out, ec);
      if (ec) {
        outcome = fail(fmt::format("创建存放目录失败：{}", system_error_text(ec)));
        return;
      }
      const auto movable = [&](const std::optional<fs::path>& path) {
        return in_cache(path) && path->parent_path() != *out;
      };
      if (movable(entry.docx) && movable(entry.xlsx)) {
        if (Status moved = move_pair_into_folder(entry, *out); !moved) {
          outcome = fail(fmt::format("移动检查结果失败：{}", moved.error()));
          return;
        }
      }
      for (std::optional<fs::path>* path : {&entry.docx, &entry.xlsx}) {
        if (!movable(*path)) continue;
        auto moved = move_into_folder(**path, *out);
        if (!moved) {
          outcome = fail(fmt::format("移动检查结果失败：{}", moved.error()));
          return;
        }
        *path = *moved;
      }
    }
    const std::optional<fs::path>& chosen = which == ResultKind::Xlsx ? entry.xlsx : entry.docx;
    if (chosen) outcome = *chosen;
  });
  if (!locked) return fail(locked.error());
  return outcome;
}

CommandOutcome command_open_path(AppState& state, const ordered_json& payload,
                                 const ProgressCallback&) {
  auto path = resolve_result_file(state, index_param(payload, "index"), which_param(payload));
  if (!path) return fail(path.error());
  if (auto opened = state.platform->open_with_default_app(*path); !opened) {
    return fail(opened.error());
  }
  return ordered_json(nullptr);
}

CommandOutcome command_reveal(AppState& state, const ordered_json& payload,
                              const ProgressCallback&) {
  auto path = resolve_result_file(state, index_param(payload, "index"), which_param(payload));
  if (!path) return fail(path.error());
  if (auto shown = state.platform->reveal_in_explorer(*path); !shown) return fail(shown.error());
  return ordered_json(nullptr);
}

}  // namespace velqor::desktop
