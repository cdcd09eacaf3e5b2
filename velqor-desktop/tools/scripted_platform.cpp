/*
 * Implements a Linux platform whose file dialogs take their results from a JSON array instead of a
 * person. Every dialog method goes through next_answer, which, under a mutex, reads the answer at
 * the cursor, turns it into a path list or a cancel, advances the cursor and logs the outcome.
 * Single-path dialogs keep only the first path. Opening, revealing and the email link log a line,
 * then run the Linux versions.
 */
#include "scripted_platform.h"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "platform/console.h"
#include "platform/folders.h"
#include "text/decimal.h"
#include "text/path_text.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

void log_line(std::string_view line) { write_stderr(fmt::format("{}\n", line)); }

// An empty list also counts as a cancel here, so an answer of [] cancels a single-path dialog;
// otherwise ["/b", "/c"] gives "/b".
std::optional<fs::path> first_path(std::optional<std::vector<fs::path>> paths) {
  if (!paths || paths->empty()) return std::nullopt;
  return paths->front();
}

}  // namespace

ScriptedPlatform::ScriptedPlatform(nlohmann::json answers) : answers_(std::move(answers)) {
  // Anything but an array, including the discarded value a failed parse yields, becomes an empty
  // script, so every dialog cancels.
  if (!answers_.is_array()) answers_ = nlohmann::json::array();
}

std::shared_ptr<ScriptedPlatform> ScriptedPlatform::from_environment() {
  const char* text = std::getenv(kHarnessDialogsVariable);
  if (text == nullptr) return std::make_shared<ScriptedPlatform>(nlohmann::json::array());
  return std::make_shared<ScriptedPlatform>(
      nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false));
}

std::optional<std::vector<fs::path>> ScriptedPlatform::next_answer(std::string_view dialog) {
  std::lock_guard lock(mutex_);
  std::optional<std::vector<fs::path>> paths;
  if (next_ < answers_.size()) {
    const nlohmann::json& answer = answers_[next_];
    if (answer.is_string()) {
      paths.emplace().push_back(text_path(answer.get<std::string>()));
    } else if (answer.is_array()) {
      paths.emplace();
      for (const auto& element : answer) {
        if (element.is_string()) paths->push_back(text_path(element.get<std::string>()));
      }
    }
  }
  // Advancing on every call, cancels included, keeps each later answer lined up with its own
  // dialog.
  ++next_;
  log_line(fmt::format("dialog {}: {}", dialog, paths ? decimal_text(paths->size()) : "cancel"));
  return paths;
}

std::optional<fs::path> ScriptedPlatform::choose_output_dir_dialog(const fs::path&) {
  return first_path(next_answer("choose_output_dir"));
}

std::optional<fs::path> ScriptedPlatform::pick_docx_dialog() {
  return first_path(next_answer("pick_docx"));
}

std::optional<std::vector<fs::path>> ScriptedPlatform::pick_docx_many_dialog() {
  return next_answer("pick_docx_many");
}

std::optional<fs::path> ScriptedPlatform::pick_folder_dialog() {
  return first_path(next_answer("pick_folder"));
}

Status ScriptedPlatform::open_with_default_app(const fs::path& path) {
  log_line("open " + path_text(path));
  return LinuxPlatform::open_with_default_app(path);
}

Status ScriptedPlatform::reveal_in_explorer(const fs::path& path) {
  log_line("reveal " + path_text(path));
  return LinuxPlatform::reveal_in_explorer(path);
}

Status ScriptedPlatform::open_email_link() {
  log_line("email");
  return LinuxPlatform::open_email_link();
}

}  // namespace velqor::desktop
