#include "pipeline/pipeline.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "checks/common/scoping.h"
#include "loader/entry_name.h"
#include "loader/package.h"
#include "loader/refusal.h"
#include "report/annotate.h"
#include "report/comment_text.h"
#include "report/output_file.h"
#include "report/package_write.h"
#include "report/write_watch.h"
#include "text/path_text.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor {

namespace fs = std::filesystem;

namespace {

// The reserved device names of Windows, compared with the upper-cased stem.
constexpr std::array<std::string_view, 22> kReservedDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool is_forbidden_file_char(char32_t cp) {
  switch (cp) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return cp < 0x20;
  }
}

std::string_view strip_trailing_dots_and_spaces(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// Bytes of the document read, parsed or walked between two questions to the sink while the
// document is read: a few milliseconds' work. A document of a few pages is read without one.
constexpr std::size_t kReadingStopGrain = std::size_t{1} << 20;

// Share of the writing taken by the commented copy; the workbook takes the rest.
constexpr double kCommentedCopyShare = 0.6;
// Findings copied for the comments between two questions to the sink: a few milliseconds' work.
constexpr std::size_t kAnchoredBetweenQuestions = std::size_t{1} << 15;

// Copies of the findings chosen for comments, in sorted order; the watch is asked as they are
// copied (a million of them take a while).
Result<std::vector<Finding>, RunError> anchored_findings(const RunSummary& run, WriteWatch& watch) {
  std::vector<Finding> anchored;
  anchored.reserve(run.summary.anchored.size());
  const SortedFindings sorted = run.summary.sorted(run.findings);
  for (std::size_t index : run.summary.anchored) {
    anchored.push_back(sorted[index]);
    if (anchored.size() % kAnchoredBetweenQuestions == 0 && !watch.ask()) {
      return unexpected(RunError::cancelled());
    }
  }
  if (!watch.ask()) return unexpected(RunError::cancelled());
  return anchored;
}

// What the commented copy says of its source and reviewer.
AnnotateSource annotate_source_of(const fs::path& source, const RuleSet& rules) {
  AnnotateSource annotate_source;
  annotate_source.source_path = source;
  annotate_source.author = rules.meta.reviewer_name;
  annotate_source.initials = rules.meta.reviewer_initials;
  return annotate_source;
}

// The watch of the run's writing: it asks the sink, and tells it the steps of writing `findings`
// into the copy and the workbook.
WriteWatch writing_watch(ProgressSink& sink, std::size_t findings) {
  return WriteWatch([&sink] { return sink.is_cancelled(); },
                    [&sink](std::size_t done, std::size_t total) { sink.writing(done, total); },
                    std::min(kWritingSteps, findings / kFindingsPerStep));
}

// A failure to read the opened document, naming it: the reader's messages speak of its parts,
// and only the run knows which file the user chose. Opening names the file itself.
RunError naming_document(const fs::path& source, RunError error) {
  if (error.kind == RunError::Kind::Message) {
    error.text = document_refusal(source.native(), error.text);
  }
  return error;
}

// The check context of the parts, an unreadable package refused. While the parts are read and
// parsed and the stories walked, the sink is asked through the package's stop poll, and a stop
// there is the run's cancel; afterwards the poll is empty again (the groups ask the sink
// themselves, and the commented copy reads the package through its own watch).
Result<CheckContext, RunError> read_check_context(const DocumentParts& parts, const RuleSet& rules,
                                                  ProgressSink& sink) {
  StopPoll& poll = parts.package->stop_poll;
  poll = StopPoll([&sink] { return sink.is_cancelled(); }, kReadingStopGrain);
  struct Clear {
    StopPoll& poll;
    ~Clear() { poll = StopPoll(); }
  } clear{poll};
  Result<CheckContext, RunError> context = build_check_context(parts, rules);
  // A part whose reading was stopped may have failed, or been passed over as missing.
  if (poll.stopped()) return unexpected(RunError::cancelled());
  if (!context) return unexpected(context.error());
  Result<void, RunError> readable = refuse_unreadable(parts);
  if (poll.stopped()) return unexpected(RunError::cancelled());
  if (!readable) return unexpected(readable.error());
  return context;
}

// Both output names of the run under one number, in a folder created when missing (as the
// writers would create it).
Result<OutputNamesReservation> reserve_output_files(const fs::path& docx, const fs::path& xlsx) {
  std::error_code error;
  if (docx.has_parent_path()) fs::create_directories(docx.parent_path(), error);
  if (error) return fail("创建输出目录失败：" + system_error_text(error));
  return reserve_output_names(docx, xlsx);
}

// Writes the workbook at `workbook_path` and puts it in place together with the commented copy:
// the run completed with the paths written, or why neither file is in place.
Result<RunSummary, RunError> finish_outputs(RunSummary run, PendingAnnotation& annotated,
                                            const fs::path& workbook_path,
                                            std::string_view source_name, WriteWatch& watch) {
  watch.begin_part(1 - kCommentedCopyShare);
  Result<PendingOutput, XlsxError> workbook = write_pending_findings_workbook(
      run.findings, run.summary, workbook_path, source_name, &watch);
  if (watch.stopped()) return unexpected(RunError::cancelled());
  if (!workbook) return unexpected(xlsx_error_to_run_error(workbook.error()));
  // The last question before the files are put in place: a cancel asked while the workbook was
  // finished leaves neither behind.
  if (!watch.ask()) return unexpected(RunError::cancelled());

  Result<std::pair<fs::path, fs::path>, PlacementFailure> placed =
      place_output_pair(std::move(annotated.copy), std::move(*workbook));
  if (!placed) {
    const PlacementFailure& failure = placed.error();
    // Told as the writer of that file tells a failure to put it in place.
    if (failure.file == 0) return unexpected(RunError::message(packaging_failed(failure.text)));
    return unexpected(xlsx_error_to_run_error(workbook_write_failed(workbook_path, failure.text)));
  }
  run.docx_path = std::move(placed->first);
  run.xlsx_path = std::move(placed->second);
  run.notes = std::move(annotated.outcome.notes);
  run.comments_written = annotated.outcome.comments_written;
  run.issues_anchored = annotated.outcome.issues_anchored;
  run.redirected = annotated.outcome.redirected;
  return run;
}

}  // namespace

Result<void, RunError> refuse_unreadable(const DocumentParts& parts) {
  Result<XmlNode> body = document_body(parts);
  if (!body) return unexpected(RunError::message(body.error()));
  for (const std::optional<PartName>* part :
       {&parts.settings, &parts.core_props, &parts.app_props, &parts.custom_props}) {
    if (!*part) continue;
    Result<const XmlDocument*> tree = part_xml(parts, **part);
    if (!tree) return unexpected(RunError::message(tree.error()));
  }
  return {};
}

Result<std::vector<Finding>, RunError> run_check_groups(const DocumentParts& parts,
                                                        const RuleSet& rules, ProgressSink& sink) {
  Result<CheckContext, RunError> context = read_check_context(parts, rules, sink);
  if (!context) return unexpected(context.error());
  return run_group_table(CHECK_GROUPS, *context, sink);
}

Result<RunSummary, RunError> run_check_pipeline(const fs::path& source, const RuleSet& rules,
                                                const std::optional<fs::path>& output_dir,
                                                std::size_t anchor_limit,
                                                const std::optional<OutputNames>& output_names,
                                                ProgressSink& sink) {
  RunSummary run;
  // Held to the end of the run: a name whose file was not put in place is given back then.
  OutputNamesReservation reserved;
  // Finished and kept out of the folder until both are: the pair goes in place at once or not at
  // all. Declared after the names, so that an unplaced file goes before its name's claim.
  std::optional<PendingAnnotation> annotated;
  WriteWatch watch;
  // The document's package, parts and paragraphs live in this block only: the workbook, written
  // after it, needs the findings alone, and gets the memory they held.
  {
    // The one package of the run: the checks, the commented copy and its anchoring all read it.
    Result<DocxPackage> package = open_docx_package(source.native());
    if (!package) return unexpected(RunError::message(package.error()));
    Result<DocumentParts> parts = collect_standard_parts(*package);
    if (!parts) return unexpected(naming_document(source, RunError::message(parts.error())));

    // Kept past the groups: the commented copy anchors on the body paragraphs of its walk.
    Result<CheckContext, RunError> context = read_check_context(*parts, rules, sink);
    if (!context) return unexpected(naming_document(source, context.error()));
    Result<std::vector<Finding>, RunError> findings = run_group_table(CHECK_GROUPS, *context, sink);
    if (!findings) return unexpected(naming_document(source, findings.error()));

    run.summary = summarize_findings(*findings, anchor_limit);
    run.findings = std::move(*findings);
    if (!output_dir) return run;
    // From here on the sink is asked through the watch, between pieces of the writing.
    watch = writing_watch(sink, run.findings.size() + run.summary.anchored.size());
    if (!watch.ask()) return unexpected(RunError::cancelled());

    auto [docx_wanted, xlsx_wanted] = output_names ? std::pair(*output_dir / output_names->first,
                                                               *output_dir / output_names->second)
                                                   : default_output_paths(source, *output_dir);
    if (docx_wanted.lexically_normal() == xlsx_wanted.lexically_normal()) {
      return unexpected(
          RunError::message("批注副本与问题清单不能同名：" + path_message_text(docx_wanted)));
    }
    Result<OutputNamesReservation> names = reserve_output_files(docx_wanted, xlsx_wanted);
    if (!names) return unexpected(RunError::message(names.error()));
    reserved = std::move(*names);

    Result<std::vector<Finding>, RunError> anchored = anchored_findings(run, watch);
    if (!anchored) return unexpected(anchored.error());

    const OverviewContext overview = overview_context(run.summary, run.findings, anchor_limit);
    watch.begin_part(kCommentedCopyShare);

    // Once the anchors are made the context and the main part's tree are let go (the copy is
    // made from the part's text): the copy's buffers then reuse the memory of the paragraph
    // records and the tree's nodes instead of touching fresh pages.
    Result<PendingAnnotation> outcome = annotate_pending_document(
        annotate_source_of(source, rules), *parts,
        main_story_paragraphs(*parts, context->paragraphs), *anchored, reserved.first(), overview,
        [&context, &parts] {
          { const CheckContext released = std::move(*context); }
          release_part_xml(*parts, parts->main);
        },
        &watch);
    if (watch.stopped()) return unexpected(RunError::cancelled());
    if (!outcome) return unexpected(RunError::message(outcome.error()));
    annotated = std::move(*outcome);
  }

  return finish_outputs(std::move(run), *annotated, reserved.second(),
                        file_name_display_text(source), watch);
}

std::string file_stem_text(const fs::path& path) {
  return utf8_with_replacement(name_stem(path.filename().native()));
}

std::pair<fs::path, fs::path> default_output_paths(const fs::path& source,
                                                   const fs::path& output_dir) {
  // Read as a whole before the stem is cut: a name reads as GB18030 from end to end or not at all.
  const std::string name = name_output_text(source.filename().native());
  const std::string stem = safe_file_stem(name_stem(name), "文档");
  return {output_dir / (stem + std::string(kCommentedCopySuffix) + ".docx"),
          output_dir / (stem + std::string(kFindingsWorkbookSuffix) + ".xlsx")};
}

bool is_output_file_name(const fs::path& path) {
  const std::string name = name_display_text(path.filename().native());
  const std::string_view stem = name_stem(name);
  const std::string extension = ascii_lower(name.substr(stem.size()));
  const auto made_with = [stem](std::string_view suffix) {
    return stem.ends_with(suffix) || stem.find(std::string(suffix) + " (") != std::string::npos;
  };
  return (extension == ".docx" && made_with(kCommentedCopySuffix)) ||
         (extension == ".xlsx" && made_with(kFindingsWorkbookSuffix));
}

std::string safe_file_stem(std::string_view name, std::string_view fallback) {
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t cp = utf8_next(name, pos);
    if (is_forbidden_file_char(cp)) {
      replaced += '_';
    } else {
      utf8_append(replaced, cp);
    }
  }
  std::string_view kept = strip_trailing_dots_and_spaces(py_strip(replaced));
  if (kept.empty()) return std::string(fallback);
  if (py_char_count(kept) > kSafeStemMaxChars) {
    kept = strip_trailing_dots_and_spaces(py_prefix_chars(kept, kSafeStemMaxChars));
    if (kept.empty()) return std::string(fallback);
  }
  if (kept.size() > kSafeStemMaxBytes) {
    // Whole characters only: back up to the start of the character the cap falls into.
    std::size_t cut = kSafeStemMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept = strip_trailing_dots_and_spaces(kept.substr(0, cut));
    if (kept.empty()) return std::string(fallback);
  }
  const std::string upper = ascii_upper(kept);
  if (std::find(kReservedDeviceNames.begin(), kReservedDeviceNames.end(), upper) !=
      kReservedDeviceNames.end()) {
    return std::string(fallback);
  }
  return std::string(kept);
}

RunError xlsx_error_to_run_error(const XlsxError& error) { return RunError::excel(error.text); }

}  // namespace velqor
