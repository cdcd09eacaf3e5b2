#include "app/self_test.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/entry.h"
#include "app/settings.h"
#include "bridge/bridge.h"
#include "loader/package.h"
#include "loader/refusal.h"
#include "pipeline/engine_thread.h"
#include "pipeline/result_json.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "report/output_file.h"
#include "system/file_kind.h"
#include "system/system_error.h"
#include "text/path_text.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::uint32_t progress_percent(double fraction) {
  const double percent = fraction * 100.0;
  if (std::isnan(percent) || percent <= 0.0) return 0;
  if (percent >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(percent);
}

std::string self_test_progress_line(double fraction, std::string_view text) {
  return fmt::format("{:>3}% {}\n", progress_percent(fraction), text);
}

void print_self_test_progress(double fraction, std::string_view text, std::optional<std::uint32_t>,
                              std::optional<std::uint32_t>) {
  write_stdout(self_test_progress_line(fraction, text));
}

ordered_json self_test_payload(const std::string& document_path) {
  ordered_json payload = ordered_json::object();
  payload["path"] = document_path;
  ordered_json rules = ordered_json::object();
  rules["mode"] = "暗标";
  rules["items"] = ordered_json::object();
  payload["rules"] = std::move(rules);
  payload["blacklist"] = ordered_json::array({"自测关键词"});
  return payload;
}

Result<ordered_json> run_self_test_check(AppState& state, const ordered_json& payload) {
  return dispatch_command(state, "check", payload, &print_self_test_progress);
}

namespace {

// Why the document cannot be copied: it is no regular file. A named pipe, socket or device is
// refused before it is opened (reading one could wait for ever).
Status refuse_uncopyable(const fs::path& document) {
  if (const auto kind = special_file_kind_at(document.c_str())) {
    return fail(special_file_message("文件", file_name_message_text(document), *kind,
                                     "请指定保存在磁盘上的 .docx 文档。"));
  }
  // The system's words for a missing file would not say which file is missing.
  if (struct stat info{}; ::stat(document.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(missing_file_message(document.native()));
  }
  return {};
}

// Why the check would refuse the document before it reads a part: it is no package the loader
// opens (no ZIP archive, a directory it cannot read, past its limits). The loader's own opening
// tells, reading only the archive's directory and its list of content types, so such a file is
// refused before a byte of it is copied.
Status refuse_unopenable(const fs::path& document) {
  try {
    if (Result<DocxPackage> package = open_docx_package(document.native()); !package) {
      return fail(package.error());
    }
  } catch (const std::exception& error) {
    // Running out of memory in the opening ends as it ends in the check.
    return fail(fmt::format("{}{}", kInternalErrorPrefix, exception_text(error)));
  }
  return {};
}

}  // namespace

int run_self_test(const std::string& document_arg, const std::string& output_arg) {
  const fs::path document(document_arg);
  const fs::path output(output_arg);
  std::error_code ec;

  fs::create_directories(output, ec);
  if (ec) {
    write_stderr(fmt::format("创建输出目录失败：{}\n", system_error_text(ec)));
    return kExitFailure;
  }

  const fs::path copy = output / document.filename();
  // The document may already lie at the copy's place under another spelling ("." for its
  // folder, a link): copying a file onto itself would destroy it, so identity decides.
  const bool in_place =
      document.lexically_normal() == copy.lexically_normal() || same_existing_file(document, copy);
  if (!in_place) {
    if (Status copyable = refuse_uncopyable(document); !copyable) {
      write_stderr(fmt::format("复制待检文档失败：{}\n", copyable.error()));
      return kExitFailure;
    }
    // Refused in the words the check would use, and nothing left in the output folder.
    if (Status openable = refuse_unopenable(document); !openable) {
      write_stderr(fmt::format("自测失败：{}\n", openable.error()));
      return kExitFailure;
    }
    // What stands at the copy's name is never replaced: it is the copy already when it holds the
    // document's bytes; otherwise (an older version of the document, an earlier run's output, a
    // link) the copy takes the first free numbered name after it.
    if (auto copied = copy_file_unless_present(document, copy); !copied) {
      write_stderr(fmt::format("复制待检文档失败：{}\n", copied.error()));
      return kExitFailure;
    }
  }

  auto loaded = load_app_state();
  if (!loaded) {
    write_stderr(fmt::format("{}\n", loaded.error()));
    return kExitFailure;
  }
  std::shared_ptr<AppState> state = std::move(*loaded);
  state->settings.settings_file = output / ".velqor-settings.json";
  state->settings.cache_dir = output / ".velqor-cache";
  state->settings.default_output_dir = output;

  if (auto saved = save_output_dir(state->settings.settings_file, output); !saved) {
    write_stderr(fmt::format("设置输出目录失败：{}\n", saved.error()));
    return kExitFailure;
  }

  // The document itself is checked, not its copy, which may have taken a numbered name: the
  // outputs are named after the document's own file name.
  ordered_json payload = self_test_payload(page_path_text(document));
  Result<ordered_json> outcome = fail("");
  try {
    outcome =
        run_on_engine_thread([state = std::move(state), payload = std::move(payload)]() mutable {
          return run_self_test_check(*state, payload);
        });
  } catch (const std::exception& error) {
    // A defect below the check must still end in the self-test's own failure line.
    outcome = fail(fmt::format("{}{}", kInternalErrorPrefix, exception_text(error)));
  }
  if (!outcome) {
    write_stderr(fmt::format("自测失败：{}\n", outcome.error()));
    return kExitFailure;
  }
  write_stdout(compact_json(*outcome) + "\n");
  return kExitOk;
}

}  // namespace velqor::desktop
