#include "platform/gtk/drop.h"

#include <string>
#include <utility>

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUriListTarget = "text/uri-list";

struct DropContext {
  std::function<void(std::vector<fs::path>)> on_drop;
};

bool offers_uri_list(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
       target = target->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(target->data));
    const bool found = g_strcmp0(name, kUriListTarget) == 0;
    g_free(name);
    if (found) return true;
  }
  return false;
}

// A drag from inside this program (text or a picture of the page) has a source widget here.
bool is_external_file_drag(GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer) {
  if (!is_external_file_drag(context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
  // Handled: the web view never opens a dropped file itself.
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer user_data) {
  if (!is_external_file_drag(context)) return;
  // The web view's own handler would treat the data as its own pending request.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const auto* drop = static_cast<const DropContext*>(user_data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  std::vector<fs::path> paths;
  if (bytes != nullptr && length > 0) {
    paths = paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  gtk_drag_finish(context, TRUE, FALSE, time);
  // Even a drop of nothing usable gets its event: the page clears its highlight on it.
  drop->on_drop(std::move(paths));
}

}  // namespace

std::vector<fs::path> paths_from_uri_list(std::string_view text) {
  std::vector<fs::path> paths;
  const std::string owned(text);
  gchar** uris = g_uri_list_extract_uris(owned.c_str());
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* name = g_filename_from_uri(*uri, nullptr, nullptr);
    if (name == nullptr) continue;
    paths.emplace_back(name);
    g_free(name);
  }
  g_strfreev(uris);
  return paths;
}

void connect_file_drop(GtkWidget* web_view, std::function<void(std::vector<fs::path>)> on_drop) {
  auto* context = new DropContext{std::move(on_drop)};
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect_data(
      web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), context,
      [](gpointer data, GClosure*) { delete static_cast<DropContext*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace velqor::desktop
