/*
 * Carries out Linux desktop actions by starting outside programs and by calling the file manager's
 * D-Bus ShowItems method through GIO functions looked up at run time. run_program spawns a program
 * with posix_spawnp and waits for it. xdg_open_path, open_with_default_app, open_email_link and
 * the fallback of reveal_in_explorer all go through run_program. gio() loads the library once and
 * keeps its answer, and show_item_over_dbus builds and sends the call with those function
 * pointers. The dialog methods answer nothing at all, as if cancelled.
 */
#include "platform/linux_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>
#include <gio/gio.h>

#include "system/system_error.h"

extern char** environ;

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// How long the file manager may take to answer, starting it included.
constexpr gint kShowItemsTimeoutMs = 10'000;

// GIO is loaded when a file is first shown, never at start: the window-less runs of the program
// do not use it, and with GLib, GObject and the libraries below them it would take longer to
// load than everything else they need. Loaded by its name like any library the program needs.
constexpr const char* kGioLibrary = "libgio-2.0.so.0";

// Each field takes its type from GIO's own declaration through decltype. Calls through the
// pointers that dlsym fills are therefore checked against the headers.
struct Gio {
  decltype(&::g_filename_to_uri) filename_to_uri = nullptr;
  decltype(&::g_bus_get_sync) bus_get_sync = nullptr;
  decltype(&::g_variant_new) variant_new = nullptr;
  decltype(&::g_dbus_connection_call_sync) connection_call_sync = nullptr;
  decltype(&::g_variant_unref) variant_unref = nullptr;
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_free) free = nullptr;
  decltype(&::g_error_free) error_free = nullptr;
};

// The functions GIO and the libraries it loads provide, or why they cannot be had.
const Result<Gio>& gio() {
  // The static is set up once, and a failure is kept as well. A missing library is not looked up
  // again on later calls; each call returns the same error.
  static const Result<Gio> loaded = []() -> Result<Gio> {
    void* library = ::dlopen(kGioLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      return fail(why != nullptr ? why : kGioLibrary);
    }
    Gio gio;
    bool complete = true;
    // Casts each dlsym result to the field's own pointer type. Every name is still looked up after
    // one is missing, and complete stays false from then on.
    const auto bind = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      complete = complete && function != nullptr;
    };
    bind(gio.filename_to_uri, "g_filename_to_uri");
    bind(gio.bus_get_sync, "g_bus_get_sync");
    bind(gio.variant_new, "g_variant_new");
    bind(gio.connection_call_sync, "g_dbus_connection_call_sync");
    bind(gio.variant_unref, "g_variant_unref");
    bind(gio.object_unref, "g_object_unref");
    bind(gio.free, "g_free");
    bind(gio.error_free, "g_error_free");
    if (!complete) return fail(fmt::format("{} 缺少 D-Bus 函数", kGioLibrary));
    return gio;
  }();
  return loaded;
}

// Frees what GLib hands out, at the end of the scope.
struct GErrorOwner {
  const Gio& gio;
  GError* error = nullptr;
  ~GErrorOwner() {
    if (error != nullptr) gio.error_free(error);
  }
  // Gives "D-Bus" when a call failed without setting an error.
  std::string text() const { return error != nullptr ? error->message : "D-Bus"; }
};

}  // namespace

Status run_program(std::string_view program, const std::vector<std::string>& args) {
  const std::string name(program);
  std::vector<char*> argv;
  // argv[0] is the program name itself. The const_casts only meet posix_spawnp's char* const[]
  // parameter, and name and args outlive the spawn.
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return fail(system_error_text(error));
  }
  // The child reads /dev/null, and the dup2 makes its standard output our standard error.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return fail(system_error_text(spawned));

  int status = 0;
  // A signal that interrupts the wait restarts it, so EINTR is not reported as a failure.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  // Only a normal exit with 0 succeeds; an exit code of 4, for example, gives "xdg-open 退出码 4". A
  // status that is neither a clean exit nor a signal falls to the last line.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status)) return fail(fmt::format("{} 被信号 {} 终止", name, WTERMSIG(status)));
  return fail(fmt::format("{} 退出码 {}", name, WEXITSTATUS(status)));
}

Status xdg_open_path(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // When the path cannot be made absolute, it is passed on as given.
  if (ec) absolute = path;
  return run_program("xdg-open", {absolute.native()});
}

Status show_item_over_dbus(const fs::path& path) {
  const Result<Gio>& loaded = gio();
  if (!loaded) return fail(loaded.error());
  const Gio& g = *loaded;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // Here a path that cannot be made absolute is an error, because g_filename_to_uri accepts only
  // absolute paths.
  if (ec) return fail(system_error_text(ec));
  GErrorOwner uri_error{g};
  gchar* uri = g.filename_to_uri(absolute.c_str(), nullptr, &uri_error.error);
  if (uri == nullptr) return fail(uri_error.text());
  GErrorOwner bus_error{g};
  GDBusConnection* bus = g.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error.error);
  if (bus == nullptr) {
    g.free(uri);
    return fail(bus_error.text());
  }
  // ShowItems(as uris, s startup_id).
  const gchar* const uris[] = {uri, nullptr};
  // The ^as format copies the URI into the variant, so the URI can be freed right after. The
  // floating arguments reference is consumed by the call and is not released here.
  GVariant* arguments = g.variant_new("(^ass)", uris, "");
  g.free(uri);
  GErrorOwner call_error{g};
  // Blocks the calling thread until the file manager answers, for at most kShowItemsTimeoutMs.
  GVariant* reply = g.connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kShowItemsTimeoutMs, nullptr, &call_error.error);
  g.object_unref(bus);
  if (reply == nullptr) return fail(call_error.text());
  g.variant_unref(reply);
  return {};
}

// With no window there is no dialog, so the answer reads as cancelled.
std::optional<fs::path> LinuxPlatform::choose_output_dir_dialog(const fs::path&) {
  return std::nullopt;
}

std::optional<fs::path> LinuxPlatform::pick_docx_dialog() { return std::nullopt; }

std::optional<std::vector<fs::path>> LinuxPlatform::pick_docx_many_dialog() { return std::nullopt; }

std::optional<fs::path> LinuxPlatform::pick_folder_dialog() { return std::nullopt; }

Status LinuxPlatform::open_with_default_app(const fs::path& path) {
  if (auto opened = xdg_open_path(path); !opened) {
    return fail(fmt::format("打开失败：{}", opened.error()));
  }
  return {};
}

Status LinuxPlatform::reveal_in_explorer(const fs::path& path) {
  // Any D-Bus error is dropped. Only the xdg-open error can reach the caller.
  if (show_item_over_dbus(path)) return {};
  // Without a file manager that takes requests, the folder is opened without the selection.
  std::error_code ec;
  // Takes the parent of the absolute path. The path's own parent is used when that step fails or
  // gives an empty result.
  fs::path folder = fs::absolute(path, ec).parent_path();
  if (ec || folder.empty()) folder = path.parent_path();
  if (auto opened = xdg_open_path(folder); !opened) {
    return fail(fmt::format("打开资源管理器失败：{}", opened.error()));
  }
  return {};
}

Status LinuxPlatform::open_email_link() {
  // A mailto URI is not a file path, so it goes to run_program directly and not through
  // xdg_open_path.
  if (auto opened = run_program("xdg-open", {std::string(kContactMailto)}); !opened) {
    return fail(fmt::format("打开失败：{}", opened.error()));
  }
  return {};
}

}  // namespace velqor::desktop
