// One check run, from a .docx to its commented copy and findings workbook: the nine check groups
// in run order, progress and cancellation, the output file names.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/common/context.h"
#include "checks/groups.h"
#include "findings/summary.h"
#include "loader/parts.h"
#include "report/xlsx.h"
#include "result.h"
#include "ruleset/records/types.h"

namespace velqor {

// What the caller of a run supplies. The operations are called on the run's own thread: per
// group is_cancelled, the group, progress; nothing before the first is_cancelled. While a large
// document is read (its parts read and parsed, its stories walked into the check context),
// is_cancelled is asked once per megabyte or so of that work, so a cancel need not wait for the
// reading's end; a document of a few pages is read without a question. While a group runs, its
// slow steps (each picture, and the picture decoders between bands of rows) ask is_cancelled too,
// so a cancel need not wait for the group's end. After the ninth progress, a run with an output
// folder writes the commented copy and the workbook, asking is_cancelled between pieces of that
// work too and telling how far it has got through writing.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // After a group has finished and its findings are kept: done counts 1 to 9, total is 9.
  virtual void progress(std::string_view display, std::size_t done, std::size_t total) = 0;
  // While a large document is read, before each group, from inside the slow ones and while the
  // outputs are written; true stops the run with RunError::cancelled(), and nothing it was
  // writing is left behind. Cheap: it may be asked a few thousand times a second.
  virtual bool is_cancelled() = 0;
  // While the outputs are written: `done` of `total` steps of the writing, rising, each told
  // once. A short writing tells none (kWritingSteps).
  virtual void writing(std::size_t /*done*/, std::size_t /*total*/) {}
};

// Steps the writing of the outputs is told in (ProgressSink::writing): one per kFindingsPerStep
// findings written into the copy or the workbook, at most kWritingSteps; the writing of a few
// hundred findings takes a blink and tells nothing.
inline constexpr std::size_t kWritingSteps = 20;
inline constexpr std::size_t kFindingsPerStep = 1000;

// A sink that reports nowhere and never cancels.
class SilentProgress final : public ProgressSink {
 public:
  void progress(std::string_view, std::size_t, std::size_t) override {}
  bool is_cancelled() override { return false; }
};

// The outcome of a run that did not fail.
struct RunSummary {
  std::vector<Finding> findings;  // check order: the groups' lists in CHECK_GROUPS order
  FindingSummary summary;
  std::vector<std::string> notes;  // the commented copy's notes; empty without output folder
  std::optional<std::filesystem::path> docx_path;  // none without output folder
  std::optional<std::filesystem::path> xlsx_path;
  std::size_t comments_written = 0;  // from the commented copy; 0 without output folder
  std::size_t issues_anchored = 0;
  std::size_t redirected = 0;
};

// The file names (not paths) of the commented copy and of the workbook.
using OutputNames = std::pair<std::string, std::string>;

// Checks the document at `source` with `rules`. Without an output folder nothing is written;
// with one, the commented copy is written first, then the workbook, both under `output_names`
// joined to the folder, or else under default_output_paths; past files already there both carry
// the first number free for both (" (2)", " (3)" ...). Nothing is ever replaced, neither the
// source nor an earlier output nor the output of a run writing into the same folder at the same
// time: the two names are taken together (reserve_output_names) before either file is written,
// and the summary holds the paths written. Both files are finished before either is put in place,
// and then both are put there at once (place_output_pair): a run that fails, is cancelled or is
// killed leaves both or neither, and nothing else. `anchor_limit` is the comments per rule id,
// 0 = no limit.
Result<RunSummary, RunError> run_check_pipeline(
    const std::filesystem::path& source, const RuleSet& rules,
    const std::optional<std::filesystem::path>& output_dir, std::size_t anchor_limit,
    const std::optional<OutputNames>& output_names, ProgressSink& sink);

// Refuses a package that the checks cannot read correctly, whatever the rule set asks of them:
// a main part without a WordprocessingML body (a Strict Open XML document, a broken package),
// or a settings or properties part that does not parse. The story parts, styles and numbering
// are read by the check context already.
Result<void, RunError> refuse_unreadable(const DocumentParts& parts);

// Builds the check context (asking the sink while the parts are read and walked, as a run does),
// refuses an unreadable package and runs the nine groups in turn, with the sink's cancellation
// test before and progress report after each. The findings in check order, or the first error
// unchanged.
Result<std::vector<Finding>, RunError> run_check_groups(const DocumentParts& parts,
                                                        const RuleSet& rules, ProgressSink& sink);

// Runs `groups` over a built context one after the other on the calling thread: per group the
// sink's cancellation test, the group, its progress report (with the total groups.size()). While
// they run, the context's stop_requested asks the sink. The findings are the groups' lists in
// table order; the first failing group's error ends the run.
Result<std::vector<Finding>, RunError> run_group_table(std::span<const CheckGroup> groups,
                                                       const CheckContext& context,
                                                       ProgressSink& sink);

// What the stems of the two output files end with, before the extension and any number.
inline constexpr std::string_view kCommentedCopySuffix = "-带批注";
inline constexpr std::string_view kFindingsWorkbookSuffix = "-问题清单";

// "{stem}-带批注.docx" and "{stem}-问题清单.xlsx" in the output folder: the stem of the source's
// file name as its owner wrote it (name_output_text: a name in GB18030 gives the same stem in
// UTF-8), made safe with the fallback "文档".
std::pair<std::filesystem::path, std::filesystem::path> default_output_paths(
    const std::filesystem::path& source, const std::filesystem::path& output_dir);

// True when the file name is one the program gives its outputs, numbered or not: a .docx whose
// stem ends with "-带批注" or holds "-带批注 (", or a .xlsx likewise with "-问题清单" (the
// extension in any case, the name read by name_display_text).
bool is_output_file_name(const std::filesystem::path& path);

// The file stem of a path (name_stem of its file name) as text, U+FFFD for invalid sequences;
// empty when the path has no file name.
std::string file_stem_text(const std::filesystem::path& path);

// The name with characters Windows forbids in file names replaced by "_", blanks and trailing
// dots and spaces removed, cut to 120 characters and kSafeStemMaxBytes bytes (at a character
// boundary); the fallback when nothing usable is left or
// the name is a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9).
std::string safe_file_stem(std::string_view name, std::string_view fallback);

// Longest file stem safe_file_stem keeps, in code points.
inline constexpr std::size_t kSafeStemMaxChars = 120;
// Longest file stem safe_file_stem keeps, in bytes: a file name holds 255 bytes on Linux, and an
// output name adds up to 13 bytes of suffix ("-问题清单"), 5 of extension and a number " (n)".
inline constexpr std::size_t kSafeStemMaxBytes = 200;

// The workbook writer's error as the run's error.
RunError xlsx_error_to_run_error(const XlsxError& error);

}  // namespace velqor
