#include "bridge/result_files.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge/check.h"
#include "bridge/payload.h"
#include "pipeline/pipeline.h"
#include "platform/folders.h"
#include "report/output_file.h"
#include "system/system_error.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kNoResult = "还没有生成结果";

ResultKind which_param(const ordered_json& payload) {
  const ordered_json* which = payload_member(payload, "which");
  return which != nullptr && which->is_string() && which->get<std::string>() == "xlsx"
             ? ResultKind::Xlsx
             : ResultKind::Docx;
}

// Copies `source` into a new file beside `wanted`, then gives it the first free name from
// `wanted` on: for a move that rename cannot make.
Result<fs::path> copy_to_free_name(const fs::path& source, const fs::path& wanted) {
  auto temp = create_temp_sibling(wanted, "move");
  if (!temp) return fail(temp.error());
  if (auto copied = copy_file_replacing(source, *temp); !copied) {
    ::unlink(temp->c_str());
    return fail(copied.error());
  }
  auto moved = move_to_free_name(*temp, wanted);
  if (!moved) {
    ::unlink(temp->c_str());
    return fail(moved.error());
  }
  return moved;
}

}  // namespace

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
  const std::string extension = file_extension_text(source).value_or("");
  const fs::path wanted = unique_path(folder, file_stem_text(source), extension);
  auto moved = move_to_free_name(source, wanted);
  if (moved) return moved;
  if (moved.error() != system_error_text(EXDEV)) {
    return fail(moved.error());
  }
  auto copied = copy_to_free_name(source, wanted);
  if (!copied) return fail(copied.error());
  // The copy is whole; a source that cannot be removed only stays behind in the cache.
  ::unlink(source.c_str());
  return copied;
}

Result<fs::path> resolve_result_file(AppState& state, std::uint64_t index, ResultKind which) {
  Result<fs::path> outcome = fail(std::string(kNoResult));
  auto locked = state.results.update([&](std::vector<ResultFiles>& files) {
    if (index >= files.size()) return;
    ResultFiles& entry = files[index];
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
      for (std::optional<fs::path>* path : {&entry.docx, &entry.xlsx}) {
        if (!in_cache(*path) || (*path)->parent_path() == *out) continue;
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
