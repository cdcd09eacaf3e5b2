#include "platform/window_layer.h"

#include <dlfcn.h>

#include <system_error>

#include <fmt/format.h>

#include "system/system_error.h"
#include "text/path_text.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

Result<WindowLayer*> load_window_layer() {
  // The module is found beside the program that runs, by the kernel's own record of it: no
  // search path or setting from outside can choose the code that is loaded.
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(fmt::format("找不到本程序所在的文件夹：{}", system_error_text(ec)));
  const fs::path module = program.parent_path() / kWindowLayerFile;
  // The program's folder is any folder a user put it in: its name is quoted with its control
  // characters as escapes, here and in the loader's own words, which quote the path too.
  if (!fs::exists(module, ec)) {
    return fail(fmt::format("找不到窗口模块 {}", path_message_text(module)));
  }
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(fmt::format("无法载入窗口模块：{}",
                            why != nullptr ? escape_controls(why) : path_message_text(module)));
  }
  // The module stays loaded even when refused: libraries that registered types with GLib may
  // not be unloaded.
  auto entry = reinterpret_cast<WindowLayerEntry>(::dlsym(handle, kWindowLayerEntry));
  WindowLayer* layer = entry != nullptr ? entry(kWindowLayerVersion) : nullptr;
  if (layer == nullptr) {
    return fail(fmt::format("窗口模块 {} 与本程序的版本不符", path_message_text(module)));
  }
  return layer;
}

}  // namespace velqor::desktop
