// Files dropped on the window from outside: taken from the drop's text/uri-list and handed to
// the program, which raises the page event. The page still sees the drag enter and move over it
// (for its highlight) and clears that on the event.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace velqor::desktop {

// The local paths of a text/uri-list: one URI a line, "#" lines are comments, and URIs that name
// no local file (http:, mailto: …) are left out.
std::vector<std::filesystem::path> paths_from_uri_list(std::string_view text);

// Takes over drops of files from other programs on `web_view`, handing their local paths to
// `on_drop`; drags inside the page are left to the web view.
void connect_file_drop(GtkWidget* web_view,
                       std::function<void(std::vector<std::filesystem::path>)> on_drop);

}  // namespace velqor::desktop
