/*
 * Reads and writes the per-user settings JSON object and picks the folder each check run writes
 * into. Every save loads the whole object, changes one key and writes it back through
 * store_unlocked while holding one process-wide mutex, so keys written by other saves in this
 * process survive. Readers take no lock and parse the file again on each call. A missing, special,
 * unreadable, byte-order-marked or non-object file reads as empty, so a reader falls back to its
 * default and a save starts from an empty object. prepare_run_output prefers the stored output
 * folder and otherwise makes a fresh cache folder named from the clock and a process-wide counter.
 */
#include "app/settings.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/atomic_file.h"
#include "app/json_reader.h"
#include "platform/folders.h"
#include "system/file_kind.h"
#include "system/system_error.h"
#include "text/path_text.h"
#include "text/pystr.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Every load-modify-store of a settings file runs under this lock, so two saves in one process
// never interleave and lose each other's key.
std::mutex& settings_mutex() {
  // A function-local static is built on first use, with its initialisation made thread-safe by the
  // language, so the lock exists before any caller takes it.
  static std::mutex mutex;
  return mutex;
}

// Numbers the run folders of the cache; two runs in one millisecond differ here.
std::atomic<std::uint64_t> run_counter{0};

std::optional<ordered_json> read_json_file(const fs::path& path) {
  // A named pipe or a device in the file's place is never opened, so a read never waits on one.
  const Result<std::string, OpenRefusal> file = read_regular_file(path.c_str());
  // A missing file, a special file and a failed read all end as none, so every reader of a setting
  // falls back to its default.
  if (!file) return std::nullopt;
  const std::string& text = *file;
  // The JSON reader would skip a byte-order mark; a settings file never carries one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  JsonRead read = read_json(text);
  if (read.error) return std::nullopt;
  return std::move(read.value);
}

// The only comment limits accepted on read or save; any other stored number reads back as
// DEFAULT_ANCHOR_LIMIT.
bool is_allowed_anchor_limit(std::uint64_t value) {
  return value == 0 || value == 15 || value == 50;
}

// A JSON number that is a non-negative integer.
std::optional<std::uint64_t> non_negative_integer(const ordered_json& value) {
  // The JSON parser stores non-negative integers as unsigned and negative ones as signed; a number
  // written with a fraction, such as 15.0, is neither, so it reads as the default.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

Status store_unlocked(const fs::path& settings_file, const ordered_json& object) {
  // The rename below would silently put a file in the place of a named pipe, socket or device
  // that someone keeps there: told instead.
  if (const auto kind = special_file_kind_at(settings_file.c_str())) {
    return fail(fmt::format("写设置失败：{}",
                            special_file_message("设置文件", file_name_message_text(settings_file),
                                                 *kind, "请删除或改名这个文件后重试。")));
  }
  std::string text;
  try {
    // Compact text with no indent; a string holding invalid UTF-8 makes dump throw, which ends as
    // a refused save with nothing written.
    text = object.dump();
  } catch (const std::exception& error) {
    return fail(fmt::format("写设置失败：{}", error.what()));
  }
  std::error_code ec;
  // A bare file name has no parent path, so no folder is created for it.
  if (settings_file.has_parent_path()) {
    fs::create_directories(settings_file.parent_path(), ec);
    if (ec) return fail(fmt::format("创建设置目录失败：{}", system_error_text(ec)));
  }
  if (auto replaced = replace_file_atomically(settings_file, text); !replaced) {
    return fail(fmt::format("写设置失败：{}", replaced.error()));
  }
  return {};
}

}  // namespace

ordered_json load_settings_object(const fs::path& settings_file) {
  auto value = read_json_file(settings_file);
  if (value && value->is_object()) return std::move(*value);
  return ordered_json::object();
}

Status store_settings_object(const fs::path& settings_file, const ordered_json& object) {
  std::lock_guard lock(settings_mutex());
  return store_unlocked(settings_file, object);
}

std::uint64_t read_anchor_limit(const fs::path& settings_file) {
  const auto value = read_json_file(settings_file);
  if (!value || !value->is_object()) return DEFAULT_ANCHOR_LIMIT;
  const auto member = value->find("anchor_limit");
  if (member == value->end()) return DEFAULT_ANCHOR_LIMIT;
  const auto limit = non_negative_integer(*member);
  if (limit && is_allowed_anchor_limit(*limit)) return *limit;
  return DEFAULT_ANCHOR_LIMIT;
}

Result<std::uint64_t> save_anchor_limit(const fs::path& settings_file, std::uint64_t value) {
  // Refused before the lock is taken, so nothing is read or written.
  if (!is_allowed_anchor_limit(value)) return fail(fmt::format("不支持的批注上限：{}", value));
  std::lock_guard lock(settings_mutex());
  // Loaded under the same lock as the store, so no other save can slip in between; when the file
  // is unreadable the stored object holds only this key.
  ordered_json object = load_settings_object(settings_file);
  object["anchor_limit"] = value;
  if (auto stored = store_unlocked(settings_file, object); !stored) return fail(stored.error());
  return value;
}

Status save_output_dir(const fs::path& settings_file, const fs::path& folder) {
  std::error_code ec;
  // Created before the lock is taken; when creation fails, nothing is stored.
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("创建存放目录失败：{}", system_error_text(ec)));
  std::lock_guard lock(settings_mutex());
  ordered_json object = load_settings_object(settings_file);
  // Stored as page_path_text, which read_output_dir turns back into a path with text_path.
  object["output_dir"] = page_path_text(folder);
  return store_unlocked(settings_file, object);
}

std::optional<fs::path> read_output_dir(const fs::path& settings_file) {
  const auto value = read_json_file(settings_file);
  if (!value || !value->is_object()) return std::nullopt;
  const auto member = value->find("output_dir");
  if (member == value->end() || !member->is_string()) return std::nullopt;
  const auto& text = member->get_ref<const std::string&>();
  // A value of only white space counts as unset, so runs go to the cache.
  if (is_white_space_blank(text)) return std::nullopt;
  return text_path(text);
}

ordered_json output_dir_state(const SettingsPaths& paths) {
  ordered_json state = ordered_json::object();
  if (auto dir = read_output_dir(paths.settings_file)) {
    state["dir"] = path_display_text(*dir);
  } else {
    state["dir"] = nullptr;
  }
  state["default"] = path_display_text(paths.default_output_dir);
  return state;
}

Result<fs::path> prepare_run_output(const SettingsPaths& paths) {
  std::error_code ec;
  // Every run reuses the configured folder, so all runs write into one place.
  if (auto configured = read_output_dir(paths.settings_file)) {
    fs::create_directories(*configured, ec);
    if (ec) return fail(fmt::format("创建存放目录失败：{}", system_error_text(ec)));
    return *configured;
  }
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count means the clock stands before 1970; refused so a folder name never starts
  // with a minus sign.
  if (since_epoch.count() < 0) return fail("系统时间不可用：时钟早于 1970-01-01");
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // fetch_add returns the value before the increment, so with millis 1234 two runs get "1234-0"
  // and "1234-1".
  const std::uint64_t counter = run_counter.fetch_add(1);
  fs::path folder = paths.cache_dir / fmt::format("{}-{}", millis, counter);
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("创建缓存目录失败：{}", system_error_text(ec)));
  return folder;
}

}  // namespace velqor::desktop
