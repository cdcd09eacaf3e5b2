/*
 * Drives the GTK file dialogs of GtkPlatform as a user would. A command thread calls the dialog
 * method and waits for its answer. Meanwhile the test thread pumps the GTK main loop, finds the
 * visible file chooser among the toplevel windows by its title, and sends it a response. Each test
 * then checks the path the method returned: cancel gives nullopt, and accepting a selected file
 * gives that file's path with the Word filter active. A third test checks that the output-folder
 * dialog opens in the folder it was given. The fixture skips every test when open_display fails.
 */
#include "platform/gtk/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "docx_builder.h"
#include "platform/gtk/window.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;

// The file chooser the dialog opened, once it is on screen.
GtkFileChooser* open_chooser(const std::string& title) {
  // Only the list is freed below; the windows in it are not referenced by the call, so they are
  // not unreferenced.
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Only a visible chooser whose title matches exactly counts; if several match, the last one in
    // the list wins.
    if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        g_strcmp0(gtk_window_get_title(window), title.c_str()) == 0) {
      found = GTK_FILE_CHOOSER(window);
    }
  }
  g_list_free(windows);
  return found;
}

// Runs `ask` on a command thread while this (UI) thread runs the loop and, once the dialog
// titled `title` shows, lets `answer` act on it as the user would.
template <class T>
T with_dialog(const std::string& title, std::function<T()> ask,
              const std::function<void(GtkFileChooser*)>& answer) {
  // The packaged task carries ask's return value, or its exception, to the future read at the end.
  std::packaged_task<T()> task(std::move(ask));
  std::future<T> result = task.get_future();
  std::thread command(std::move(task));
  GtkFileChooser* chooser = nullptr;
  // The dialog gets 20 s from now to appear, and the second loop allows 20 s more before forcing a
  // cancel.
  const auto give_up = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (chooser == nullptr && g_get_monotonic_time() < give_up) {
    // One non-blocking pass of the default context lets the dialog be shown; the 10 ms sleep keeps
    // the poll from spinning.
    g_main_context_iteration(nullptr, FALSE);
    chooser = open_chooser(title);
    if (chooser == nullptr) g_usleep(10000);
  }
  EXPECT_NE(chooser, nullptr) << title;
  // When no chooser appeared, answer is skipped and the second loop's deadline closes any late
  // dialog.
  if (chooser != nullptr) answer(chooser);
  // The loop keeps running after the answer so the response can be handled and the command can
  // return.
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    // Past 40 s from the start, every pass adds a failure and cancels the dialog if it is still
    // open.
    if (g_get_monotonic_time() > give_up + 20 * G_USEC_PER_SEC) {
      // Never leave the command thread waiting: close whatever is still open.
      ADD_FAILURE() << "the dialog did not answer: " << title;
      if (GtkFileChooser* still = open_chooser(title)) {
        gtk_dialog_response(GTK_DIALOG(still), GTK_RESPONSE_CANCEL);
      }
    }
    g_main_context_iteration(nullptr, FALSE);
  }
  // Joined before get, so the thread never outlives the call; the future is already ready here.
  command.join();
  return result.get();
}

class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!open_display()) GTEST_SKIP() << "no display";
  }
};

TEST_F(GtkDialogs, CancelIsNone) {
  GtkPlatform platform(nullptr);
  const auto chosen = with_dialog<std::optional<fs::path>>(
      "选择要检查的技术标", [&] { return platform.pick_docx_dialog(); },
      [](GtkFileChooser* chooser) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      });
  EXPECT_EQ(chosen, std::nullopt);
}

TEST_F(GtkDialogs, ChosenFileWithTheWordFilter) {
  TempDir dir;
  const fs::path file = dir.write("报告.DOCX", "x");
  GtkPlatform platform(nullptr);
  std::string filter_name;
  const auto chosen = with_dialog<std::optional<fs::path>>(
      "选择要检查的技术标", [&] { return platform.pick_docx_dialog(); },
      [&](GtkFileChooser* chooser) {
        GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
        if (filter != nullptr) filter_name = gtk_file_filter_get_name(filter);
        // The selection only takes effect once the chooser has read the folder, so the loop below
        // polls for it.
        gtk_file_chooser_set_filename(chooser, file.c_str());
        // The chooser reads the folder before the name counts as selected.
        const auto give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < give_up) {
          gchar* selected = gtk_file_chooser_get_filename(chooser);
          const bool ready = selected != nullptr && file == selected;
          g_free(selected);
          if (ready) break;
          // If 10 s pass without the name being selected, the dialog is accepted anyway and the
          // check on chosen reports it.
          g_main_context_iteration(nullptr, FALSE);
        }
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      });
  EXPECT_EQ(filter_name, "Word 文档");
  EXPECT_EQ(chosen, std::optional<fs::path>(file));
}

TEST_F(GtkDialogs, OutputFolderOpensInTheStartFolder) {
  TempDir dir;
  const fs::path start = fs::path(dir.path()) / "结果";
  // The start folder must exist before the dialog is asked to open there.
  fs::create_directories(start);
  GtkPlatform platform(nullptr);
  std::string opened_in;
  const auto chosen = with_dialog<std::optional<fs::path>>(
      "选择检查结果的存放位置", [&] { return platform.choose_output_dir_dialog(start); },
      [&](GtkFileChooser* chooser) {
        const auto give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        // The current folder may read as null until the chooser has settled, so this polls for up
        // to 10 s.
        while (opened_in.empty() && g_get_monotonic_time() < give_up) {
          gchar* folder = gtk_file_chooser_get_current_folder(chooser);
          if (folder != nullptr) opened_in = folder;
          g_free(folder);
          g_main_context_iteration(nullptr, FALSE);
        }
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      });
  // The folder the chooser reports is compared with the start path as a string.
  EXPECT_EQ(opened_in, start.string());
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace velqor::desktop
