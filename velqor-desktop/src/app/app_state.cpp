/*
 * Guards the shared results list and the batch removal set with mutexes, and builds the shared
 * state at start. Every ResultsList change runs through locked, which refuses all work once an
 * earlier body threw, so nothing builds on a half-done change. replace and withdraw_latest form a
 * one-step undo through replaced_. load_app_state parses the catalog first, then derives the
 * settings, cache and default output paths from the per-user folders.
 */
#include "app/app_state.h"

#include <utility>

#include <fmt/format.h>

#include "platform/folders.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// Marks the list broken when `body` leaves by an exception while the lock is held.
template <class Body>
Status locked(std::mutex& mutex, bool& broken, Body&& body) {
  std::lock_guard lock(mutex);
  if (broken) return fail(std::string(kStateLockBroken));
  try {
    body();
  } catch (...) {
    broken = true;
    return fail(std::string(kStateLockBroken));
  }
  return {};
}

}  // namespace

Status ResultsList::replace(std::vector<ResultFiles> files) {
  return locked(mutex_, broken_, [&] { replaced_ = std::exchange(files_, std::move(files)); });
}

Status ResultsList::withdraw_latest(
    const std::function<void(const std::vector<ResultFiles>&)>& remove) {
  return locked(mutex_, broken_, [&] {
    remove(files_);
    // Once the list is restored, replaced_ is empty, so a second withdraw with no replace between
    // hands `remove` the current files and leaves the list empty.
    files_ = std::move(replaced_);
    replaced_.clear();
  });
}

Status ResultsList::update(const std::function<void(std::vector<ResultFiles>&)>& body) {
  return locked(mutex_, broken_, [&] { body(files_); });
}

Result<std::vector<ResultFiles>> ResultsList::snapshot() const {
  std::lock_guard lock(mutex_);
  if (broken_) return fail(std::string(kStateLockBroken));
  return files_;
}

void BatchRemovals::clear() {
  std::lock_guard lock(mutex_);
  paths_.clear();
  ++version_;
}

void BatchRemovals::add(std::string path) {
  std::lock_guard lock(mutex_);
  // Only a path not yet in the set bumps the version, while clear bumps it even when the set is
  // already empty.
  if (paths_.insert(std::move(path)).second) ++version_;
}

bool BatchRemovals::contains(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return paths_.find(path) != paths_.end();
}

fs::path presets_dir() {
  const fs::path base = config_home().value_or(temp_dir());
  return base / kAppFolderName / "presets";
}

Result<std::shared_ptr<AppState>> load_app_state() {
  auto catalog = load_embedded_catalog();
  if (!catalog)
    return fail(fmt::format("读取检查项目录失败：{}", fmt_catalog_error(catalog.error())));
  auto state = std::make_shared<AppState>();
  state->catalog = std::move(*catalog);
  state->presets_dir = presets_dir();
  const auto config = config_home();
  // The presets folder falls back to the temporary folder, but the settings and cache paths have
  // no fallback, so either folder missing fails the whole load.
  if (!config) return fail(std::string(kNoConfigFolder));
  const auto cache = cache_home();
  if (!cache) return fail(std::string(kNoCacheFolder));
  state->settings.settings_file = *config / kAppFolderName / "settings.json";
  state->settings.cache_dir = *cache / kAppFolderName / "cache";
  state->settings.default_output_dir = documents_dir() / "技术标检查结果";
  return state;
}

}  // namespace velqor::desktop
