#include "platform/gtk/window.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/bridge_init_script.h"
#include "platform/gtk/assets.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/drop.h"

namespace velqor::desktop {

namespace {

constexpr WindowSize kDefaultSize{1240, 820};
constexpr WindowSize kMinimumSize{880, 600};
// What a window manager's frame usually adds to the inner size (a title bar), assumed until the
// mapped window shows its real frame.
constexpr WindowSize kAssumedFrame{0, 40};

using PageMessageHandler = std::function<void(std::string_view)>;

enum class DisplayState { kUntried, kOpen, kMissing };
DisplayState g_display = DisplayState::kUntried;

// Answers every app: request from the embedded files; nothing on disk is ever served.
void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  const AssetResponse answer = serve_ui_asset(webkit_uri_scheme_request_get_uri(request));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (answer.content_type) {
    const std::string value(*answer.content_type);
    soup_message_headers_append(headers, "Content-Type", value.c_str());
    // WebKit takes the resource's type from here, not from the header.
    const std::string mime = value.substr(0, value.find(';'));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The shim posts texts only; anything else is not a request.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  (*static_cast<const PageMessageHandler*>(data))(text);
  g_free(text);
}

// Navigation outside the page's origin and every new window are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* target = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(target);
  if (uri != nullptr && guard_navigation(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// deny_new_window: no window or tab is ever opened.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A WebDriver session drives the window's own view; it never gets a view of its own.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velqor-check");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), view);
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "网页进程超出内存上限";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "网页进程被终止";
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return "网页进程启动后意外退出";
  }
}

// Closing the window hides it at once; the program may still take a moment to give up a check
// that runs.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  gtk_main_quit();
  return TRUE;
}

// The page (or a WebDriver session) asked to close its window: as the window's own close.
void on_view_close(WebKitWebView*, gpointer window) {
  on_delete(GTK_WIDGET(window), nullptr, nullptr);
}

// The editing actions the page's menu keeps, with their labels: the page is the program's own, so
// its menu has no browser navigation, and it speaks Chinese whatever the locale.
struct EditingAction {
  WebKitContextMenuAction action;
  const char* label;
};
constexpr EditingAction kEditingActions[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "剪切"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "复制"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "粘贴"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "全选"},
};

// The menu as shown: none when nothing is left of it.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  keep_editing_items(menu);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

PageEnd page_end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return PageEnd::kMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return PageEnd::kEnded;
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return PageEnd::kCrashed;
  }
}

// The work area (the monitor less panels and docks) of the monitor the window opens on: the
// primary one, else the first.
std::optional<GdkRectangle> work_area(GdkDisplay* display) {
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return area;
}

std::optional<WindowSize> size_of(const std::optional<GdkRectangle>& area) {
  if (!area) return std::nullopt;
  return WindowSize{area->width, area->height};
}

// Sets the least size the window may be resized to.
void set_minimum_size(GtkWindow* window, WindowSize size) {
  GdkGeometry minimum{};
  minimum.min_width = size.width;
  minimum.min_height = size.height;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
}

// Where a span of `length` that starts at `start` begins once moved inside [from, from + room):
// where it is, or as near as it fits.
int clamp_start(int start, int length, int from, int room) {
  return std::max(from, std::min(start, from + room - length));
}

// Once mapped the window shows its real frame: where frame and window together overflow the work
// area, the window (and its minimum) is made smaller and moved into it.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  bool& fitted = *static_cast<bool*>(data);
  if (fitted) return FALSE;
  fitted = true;
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const std::optional<GdkRectangle> area = work_area(gtk_widget_get_display(widget));
  if (gdk_window == nullptr || !area) return FALSE;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  if (frame.x >= area->x && frame.y >= area->y && frame.x + frame.width <= area->x + area->width &&
      frame.y + frame.height <= area->y + area->height) {
    return FALSE;
  }
  WindowSize inner{};
  gtk_window_get_size(GTK_WINDOW(widget), &inner.width, &inner.height);
  const WindowSize decorations{std::max(0, frame.width - inner.width),
                               std::max(0, frame.height - inner.height)};
  const std::optional<WindowSize> room = window_room(size_of(area), decorations);
  const WindowSize fitted_size = fit_window_size(inner, room);
  // The minimum first: a resize below it would be held at it.
  set_minimum_size(GTK_WINDOW(widget), fit_window_size(kMinimumSize, room));
  gtk_window_resize(GTK_WINDOW(widget), fitted_size.width, fitted_size.height);
  gtk_window_move(
      GTK_WINDOW(widget),
      clamp_start(frame.x, fitted_size.width + decorations.width, area->x, area->width),
      clamp_start(frame.y, fitted_size.height + decorations.height, area->y, area->height));
  return FALSE;
}

}  // namespace

void keep_editing_items(WebKitContextMenu* menu) {
  std::vector<const EditingAction*> kept;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_is_separator(entry)) continue;
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
    for (const EditingAction& editing : kEditingActions) {
      if (editing.action == action) kept.push_back(&editing);
    }
  }
  webkit_context_menu_remove_all(menu);
  for (const EditingAction* editing : kept) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(
                                         editing->action, editing->label));
  }
}

std::optional<WindowSize> window_room(std::optional<WindowSize> work_area, WindowSize frame) {
  if (!work_area) return std::nullopt;
  return WindowSize{work_area->width - frame.width, work_area->height - frame.height};
}

WindowSize fit_window_size(WindowSize size, std::optional<WindowSize> room) {
  if (!room) return size;
  return {std::max(1, std::min(size.width, room->width)),
          std::max(1, std::min(size.height, room->height))};
}

bool open_display() {
  if (g_display == DisplayState::kUntried) {
    g_display = gtk_init_check(nullptr, nullptr) ? DisplayState::kOpen : DisplayState::kMissing;
  }
  return g_display == DisplayState::kOpen;
}

bool display_is_open() { return g_display == DisplayState::kOpen; }

void show_message_box(MessageKind kind, std::string_view text) {
  const std::string message(text);
  GtkWidget* box = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, kind == MessageKind::kInfo ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR,
      GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), std::string(kWindowTitle).c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

std::string page_init_script() {
  std::string script =
      "(function () {\n"
      "  'use strict';\n"
      "  var channel = window.webkit.messageHandlers.";
  script += kMessageChannel;
  script +=
      ";\n"
      "  Object.defineProperty(window, 'ipc', {value: Object.freeze({\n"
      "    postMessage: function (text) { channel.postMessage(String(text)); }\n"
      "  })});\n"
      "})();\n";
  script += BRIDGE_INIT_SCRIPT;
  return script;
}

Result<std::unique_ptr<AppWindow>> AppWindow::create() {
  if (!display_is_open()) return fail("无法连接到图形显示（DISPLAY 或 WAYLAND_DISPLAY）");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return fail("gtk_window_new 失败");
  gtk_window_set_title(GTK_WINDOW(window), std::string(kWindowTitle).c_str());
  // A laptop's work area can be lower than the default size, or even than the minimum: the
  // window must fit it whole, with the run button in view.
  const std::optional<WindowSize> room =
      window_room(size_of(work_area(gtk_widget_get_display(window))), kAssumedFrame);
  const WindowSize first = fit_window_size(kDefaultSize, room);
  gtk_window_set_default_size(GTK_WINDOW(window), first.width, first.height);
  set_minimum_size(GTK_WINDOW(window), fit_window_size(kMinimumSize, room));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
  auto app_window = std::unique_ptr<AppWindow>(new AppWindow(window));
  g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), &app_window->fitted_);
  return app_window;
}

Status AppWindow::build_web_view(PageHooks hooks, bool automation) {
  // Nothing of the page is kept on disk: it comes from memory and stores nothing.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (context == nullptr) return fail("webkit_web_context_new_ephemeral 失败");
  webkit_web_context_register_uri_scheme(context, std::string(kUiScheme).c_str(), on_app_request,
                                         nullptr, nullptr);
  // A secure origin, so the page may use the clipboard.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), std::string(kUiScheme).c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string signal = "script-message-received::" + std::string(kMessageChannel);
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_script_message),
      new PageMessageHandler(std::move(hooks.on_message)),
      [](gpointer data, GClosure*) { delete static_cast<PageMessageHandler*>(data); },
      static_cast<GConnectFlags>(0));
  if (!webkit_user_content_manager_register_script_message_handler(
          content, std::string(kMessageChannel).c_str())) {
    return fail("无法注册页面消息通道");
  }
  const std::string init = page_init_script();
  WebKitUserScript* script =
      webkit_user_script_new(init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // A view driven by WebDriver must say so when it is made.
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", static_cast<gboolean>(automation), nullptr));
  if (automation && view != nullptr) {
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  g_object_unref(content);
  g_object_unref(context);
  if (view == nullptr) return fail("webkit_web_view_new 失败");
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window_);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  page_hooks_ = std::move(hooks);
  connect_page_life(view);
  connect_file_drop(view, std::move(page_hooks_.on_drop));
  gtk_container_add(GTK_CONTAINER(window_), view);
  web_view_ = view;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), std::string(kStartUrl).c_str());
  return {};
}

void AppWindow::connect_page_life(GtkWidget* view) {
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     auto* window = static_cast<AppWindow*>(self);
                     if (event == WEBKIT_LOAD_COMMITTED && window->page_hooks_.on_page_load) {
                       window->page_hooks_.on_page_load();
                     }
                     if (event == WEBKIT_LOAD_FINISHED) {
                       window->page_loaded_ = true;
                       if (window->page_hooks_.on_page_ready) window->page_hooks_.on_page_ready();
                     }
                   }),
                   this);
  // A page process that cannot run (missing or broken WebKitGTK parts, a sandbox the system
  // refuses) ends before the page loads: the web view never came up. One that ends later (a
  // crash, the memory limit) leaves a picture that answers nothing: the program decides whether
  // the page is loaded again.
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
        auto* window = static_cast<AppWindow*>(self);
        if (!window->running_) return;
        if (!window->page_loaded_) {
          window->start_failure_ = termination_text(reason);
        } else if (window->page_hooks_.on_page_gone &&
                   window->page_hooks_.on_page_gone(page_end_of(reason))) {
          webkit_web_view_load_uri(view, std::string(kStartUrl).c_str());
          return;
        } else {
          // The program says why in a box of its own; the dead page is no longer shown.
          window->page_given_up_ = true;
          gtk_widget_hide(window->window_);
        }
        window->running_ = false;
        gtk_main_quit();
      }),
      this);
}

int AppWindow::run() {
  gtk_widget_show_all(window_);
  running_ = true;
  gtk_main();
  running_ = false;
  return start_failure_.empty() && !page_given_up_ ? 0 : 1;
}

void AppWindow::evaluate_script(const std::string& script) {
  if (!running_) return;
  // Main world, result and errors ignored: the page's own scripts see what a reply changes.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(web_view_), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void AppWindow::close() {
  if (!running_) return;
  running_ = false;
  gtk_main_quit();
}

std::shared_ptr<Platform> AppWindow::platform() {
  return std::make_shared<GtkPlatform>(gtk_window());
}

}  // namespace velqor::desktop
