#include "app/presets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "app/atomic_file.h"
#include "app/json_reader.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "platform/folders.h"
#include "system/file_kind.h"
#include "system/system_error.h"
#include "text/pystr.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Largest preset file read, and so written; a real one holds a few kilobytes of ticked items.
constexpr off_t kPresetMaxBytes = 16 << 20;
constexpr off_t kBytesPerMegabyte = 1 << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The size of a file refused for its size, as its message gives it.
std::string too_large_text(off_t size) {
  return fmt::format("文件有 {:.1f} MB，超过上限 {} MB",
                     static_cast<double>(size) / kBytesPerMegabyte,
                     kPresetMaxBytes / kBytesPerMegabyte);
}

// The whole file as UTF-8 text; the error is the system's text, or says why the file is
// refused. Only regular files are read: a pipe, socket or device of that name could block the
// reader or never end, and is refused before a byte is read.
Result<std::string> read_text_file(const fs::path& path) {
  Result<std::string, OpenRefusal> read =
      read_regular_file(path.c_str(), static_cast<std::size_t>(kPresetMaxBytes));
  if (!read) {
    const OpenRefusal& why = read.error();
    if (why.special_kind) return fail("这不是普通文件");
    if (struct stat info{}; why.error_number == EFBIG && ::stat(path.c_str(), &info) == 0) {
      return fail(too_large_text(info.st_size));
    }
    return fail(system_error_text(why.error_number));
  }
  if (!is_valid_utf8(*read)) return fail("stream did not contain valid UTF-8");
  return std::move(*read);
}

// Line and column (both from 1) of the byte at `offset`.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_break = before.rfind('\n');
  const std::size_t column =
      last_break == std::string_view::npos ? offset + 1 : offset - last_break;
  return {line, column};
}

// The parser's own description without its numbered prefix and position: what follows the
// first ": " after "parse error", or what follows the "[json.exception.…] " of another error (a
// number beyond a double).
std::string parse_error_detail(std::string_view what) {
  const std::size_t at = what.find("parse error");
  if (at != std::string_view::npos) {
    const std::size_t colon = what.find(": ", at);
    if (colon != std::string_view::npos) return std::string(what.substr(colon + 2));
  }
  if (what.starts_with("[json.exception.")) {
    const std::size_t end = what.find("] ");
    if (end != std::string_view::npos) return std::string(what.substr(end + 2));
  }
  return std::string(what);
}

}  // namespace

Result<ordered_json> parse_json_text(std::string_view text) {
  // The parser would skip the mark; a file that carries one was not written as JSON text.
  if (text.starts_with(kByteOrderMark)) return fail("expected value at line 1 column 1");
  JsonRead read = read_json(text);
  if (read.error) {
    const std::size_t offset = read.error->byte == 0 ? 0 : read.error->byte - 1;
    const auto [line, column] = line_and_column(text, offset);
    return fail(fmt::format("{} at line {} column {}", parse_error_detail(read.error->message),
                            line, column));
  }
  return std::move(read.value);
}

fs::path preset_path(const fs::path& folder, std::string_view name) {
  return folder / fmt::format("{}.json", safe_file_stem(name, "方案"));
}

Result<std::string> preset_file_text(std::string_view name, const ordered_json& payload) {
  ordered_json preset = ordered_json::object();
  preset["name"] = std::string(name);
  preset["payload"] = payload;
  try {
    return preset.dump(2);
  } catch (const ordered_json::exception& error) {
    return fail(error.what());
  }
}

Status save_preset(const fs::path& folder, std::string_view name, const ordered_json& payload) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("创建方案目录失败：{}", system_error_text(ec)));
  auto text = preset_file_text(name, payload);
  if (!text) return fail(text.error());
  // A file the list and the loader would pass over is not written at all.
  if (text->size() > static_cast<std::size_t>(kPresetMaxBytes)) {
    return fail(fmt::format("保存方案失败：方案有 {:.1f} MB，超过上限 {} MB",
                            static_cast<double>(text->size()) / kBytesPerMegabyte,
                            kPresetMaxBytes / kBytesPerMegabyte));
  }
  const fs::path path = preset_path(folder, name);
  // Two names can share one file; saving one must not silently destroy the other.
  if (auto existing = read_text_file(path)) {
    if (auto value = parse_json_text(*existing); value && value->is_object()) {
      const auto other = value->find("name");
      if (other != value->end() && other->is_string() && other->get<std::string>() != name) {
        return fail(fmt::format(
            "方案名「{0}」与已有方案「{1}」冲突：两个名字会存成同一个文件 {2}（文件名里不能用的字符"
            "换成了 _，过长的部分会截去）。请换一个名字，或先删除方案「{1}」再保存。",
            name, other->get<std::string>(), path.filename().string()));
      }
    }
  }
  // Through a file of its own renamed over the old one: a save that fails part of the way (a
  // full disk) leaves the earlier preset whole.
  if (auto replaced = replace_file_atomically(path, *text); !replaced) {
    return fail(fmt::format("保存方案失败：{}", replaced.error()));
  }
  return {};
}

Result<ordered_json> load_preset(const fs::path& folder, std::string_view name) {
  auto text = read_text_file(preset_path(folder, name));
  if (!text) return fail(fmt::format("读取方案失败：{}", text.error()));
  auto value = parse_json_text(*text);
  if (!value) return fail(fmt::format("方案文件不是合法 JSON：{}", value.error()));
  ordered_json candidate = std::move(*value);
  if (candidate.is_object()) {
    if (const auto payload = candidate.find("payload"); payload != candidate.end()) {
      ordered_json selection = std::move(*payload);
      candidate = std::move(selection);
    }
  }
  if (!candidate.is_object() || !candidate.contains("items")) {
    return fail("方案文件里没有检查项（items）");
  }
  return candidate;
}

Status delete_preset(const fs::path& folder, std::string_view name) {
  if (::unlink(preset_path(folder, name).c_str()) != 0) {
    return fail(fmt::format("删除方案失败：{}", system_error_text(errno)));
  }
  return {};
}

std::optional<std::string> preset_entry_name(const fs::path& file) {
  if (file_extension_text(file) != std::optional<std::string>("json")) return std::nullopt;
  auto text = read_text_file(file);
  if (!text) return std::nullopt;
  auto value = parse_json_text(*text);
  if (!value) return std::nullopt;
  if (value->is_object()) {
    const auto name = value->find("name");
    if (name != value->end() && name->is_string()) return name->get<std::string>();
  }
  return file_stem_text(file);
}

std::vector<std::string> list_presets(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return names;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
    if (ec) break;
    if (auto name = preset_entry_name(it->path())) names.push_back(std::move(*name));
  }
  std::stable_sort(names.begin(), names.end());
  return names;
}

}  // namespace velqor::desktop
