/*
 * Runs GTK native file choosers for the platform's four dialog methods: each method fills a
 * DialogRequest, run_dialog posts the building of the dialog to the UI thread and blocks on a
 * future, and on_response fulfils the promise and frees what was allocated. A heap PendingDialog
 * carries the dialog and the promise between the threads. The answer is the list of chosen paths,
 * or none on cancel, and single narrows it to the first path. run_dialog must be called from a
 * thread other than the UI thread, because it waits for work that only the UI thread runs.
 */
#include "platform/gtk/dialogs.h"

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/gtk/loop.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// The defaults describe a single-file open dialog with no filter and no start folder; make_request
// sets only the action and the title.
struct DialogRequest {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  bool multiple = false;
  bool word_filter = false;
  std::optional<fs::path> start;
};

DialogRequest make_request(GtkFileChooserAction action, std::string_view title) {
  DialogRequest request;
  request.action = action;
  request.title = std::string(title);
  return request;
}

using Chosen = std::optional<std::vector<fs::path>>;

struct PendingDialog {
  GtkFileChooserNative* dialog = nullptr;
  std::promise<Chosen> answer;
};

// The caller owns the list of names, so the list and each name are freed after being copied into
// paths.
Chosen chosen_files(GtkFileChooser* chooser) {
  std::vector<fs::path> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  // Only local files have names; a pick of nothing usable is a cancel.
  if (paths.empty()) return std::nullopt;
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  Chosen chosen;
  // Any response other than accept, such as cancel or closing the dialog, leaves chosen empty.
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosen_files(GTK_FILE_CHOOSER(dialog));
  // The promise is set first so the waiting thread wakes with its answer; pending is deleted last
  // because it holds the dialog pointer.
  pending->answer.set_value(std::move(chosen));
  g_object_unref(pending->dialog);
  delete pending;
}

// Shows the dialog on the UI thread and waits on the calling (command) thread for its answer.
// The UI thread keeps running its loop meanwhile: replies, progress and other dialogs go on.
Chosen run_dialog(GtkWindow* parent, DialogRequest request) {
  // Heap-allocated because it must live until the response signal fires; on_response deletes it.
  auto* pending = new PendingDialog;
  std::future<Chosen> answer = pending->answer.get_future();
  // The request is moved into the lambda, so its title string stays valid while the dialog is
  // built on the UI thread.
  invoke_on_ui_thread([parent, request = std::move(request), pending] {
    const char* accept = request.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "选择" : "打开";
    pending->dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent, request.action, accept, "取消");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
    // Local-only, so that every pick has a file name for chosen_files.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.word_filter) word_file_filter(chooser);
    if (request.start) gtk_file_chooser_set_current_folder(chooser, request.start->c_str());
    g_signal_connect(pending->dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
  });
  // Blocks until on_response sets the value.
  return answer.get();
}

// chosen is never an empty vector, because chosen_files turns that into none, so front() always
// has an element.
std::optional<fs::path> single(Chosen chosen) {
  if (!chosen) return std::nullopt;
  return chosen->front();
}

}  // namespace

void word_file_filter(GtkFileChooser* chooser) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, std::string(kWordFilterName).c_str());
  // Glob patterns match case-sensitively; the bracket form takes "报告.DOCX" too.
  gtk_file_filter_add_pattern(filter, "*.[dD][oO][cC][xX]");
  gtk_file_chooser_add_filter(chooser, filter);
}

std::optional<fs::path> GtkPlatform::choose_output_dir_dialog(const fs::path& start) {
  DialogRequest request =
      make_request(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, kChooseOutputDirTitle);
  std::error_code error;
  // A start that is not an existing folder, or that cannot be checked, is dropped without
  // throwing, and the dialog opens where GTK chooses.
  if (fs::is_directory(start, error)) request.start = start;
  return single(run_dialog(parent_, std::move(request)));
}

std::optional<fs::path> GtkPlatform::pick_docx_dialog() {
  DialogRequest request = make_request(GTK_FILE_CHOOSER_ACTION_OPEN, kPickDocxTitle);
  request.word_filter = true;
  return single(run_dialog(parent_, std::move(request)));
}

std::optional<std::vector<fs::path>> GtkPlatform::pick_docx_many_dialog() {
  DialogRequest request = make_request(GTK_FILE_CHOOSER_ACTION_OPEN, kPickDocxManyTitle);
  request.multiple = true;
  request.word_filter = true;
  // Returned whole: every chosen path, or none on cancel.
  return run_dialog(parent_, std::move(request));
}

std::optional<fs::path> GtkPlatform::pick_folder_dialog() {
  return single(
      run_dialog(parent_, make_request(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, kPickFolderTitle)));
}

}  // namespace velqor::desktop
