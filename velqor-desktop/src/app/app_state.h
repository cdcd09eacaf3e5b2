// The desktop program's one shared state: the catalog, the per-user folders, the cancel flag
// and the output files of the latest check.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "catalog/catalog.h"
#include "pipeline/result_json.h"
#include "platform/linux_platform.h"
#include "result.h"

namespace velqor::desktop {

// The two output files of one checked document (either may be missing).
struct ResultFiles {
  std::optional<std::filesystem::path> docx;
  std::optional<std::filesystem::path> xlsx;
  friend bool operator==(const ResultFiles&, const ResultFiles&) = default;
};

// Message of every operation that finds the results list broken.
inline constexpr std::string_view kStateLockBroken = "状态锁损坏";

// The output files of the latest check or batch, behind a mutex. An operation that throws
// while holding the lock marks the list broken; later operations then fail with
// kStateLockBroken and leave it as it is.
class ResultsList {
 public:
  // Replaces the whole list; the list it replaced is kept for withdraw_latest.
  Status replace(std::vector<ResultFiles> files);
  // Takes the latest replace back: `remove` is given the files it put in, and the list is again
  // the one it replaced (a check given up after it recorded its files leaves the results of the
  // check before it, as any cancelled check does).
  Status withdraw_latest(const std::function<void(const std::vector<ResultFiles>&)>& remove);
  // Runs `body` on the list under the lock.
  Status update(const std::function<void(std::vector<ResultFiles>&)>& body);
  // A copy of the list.
  Result<std::vector<ResultFiles>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ResultFiles> files_;
  std::vector<ResultFiles> replaced_;  // the list before the latest replace
  bool broken_ = false;
};

// The documents the page took out of the running batch (`cancel` with a path), by the path the
// page sent for them in `paths`. Cleared when a check is admitted; the batch asks it before each
// document, and the progress sink of the document being checked asks it as it asks the cancel
// flag.
class BatchRemovals {
 public:
  // Forgets every removal.
  void clear();
  // The document at `path` is no longer in the batch; a path added before changes nothing.
  void add(std::string path);
  // Whether the document at `path` was removed.
  bool contains(std::string_view path) const;
  // A number that grows with every change: the batch looks its documents up again only when it
  // differs from the one of its last look, so the sink's frequent questions cost one atomic load.
  std::uint64_t version() const { return version_.load(); }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
  std::atomic<std::uint64_t> version_{0};
};

// Shared by reference count; only `cancel_requested`, `batch_removals` and `results` ever change.
struct AppState {
  // Examples a group of a check's result holds at most (check_result_json): the window program
  // sets its bound, the self-test prints every one.
  std::size_t examples_per_group = kAllExamples;
  Catalog catalog;
  std::filesystem::path presets_dir;
  SettingsPaths settings;
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);
  BatchRemovals batch_removals;
  ResultsList results;
  // The dialogs and the shell actions; the window program and the test harness put their own.
  std::shared_ptr<Platform> platform = std::make_shared<LinuxPlatform>();
};

// Why there is no folder for the settings or for the cache (config_home and cache_home).
inline constexpr std::string_view kNoConfigFolder =
    "读不到配置文件夹：XDG_CONFIG_HOME 和 HOME 都不是绝对路径";
inline constexpr std::string_view kNoCacheFolder =
    "读不到缓存文件夹：XDG_CACHE_HOME 和 HOME 都不是绝对路径";

// Parses the embedded catalog and finds the per-user folders. Creates and reads no file.
// Fails with "读取检查项目录失败：{0}", kNoConfigFolder or kNoCacheFolder.
Result<std::shared_ptr<AppState>> load_app_state();

// <config>/velqor-check/presets, or the same under the temporary folder. Never created here.
std::filesystem::path presets_dir();

}  // namespace velqor::desktop
