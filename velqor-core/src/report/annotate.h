// The commented copy of a checked document: anchored findings become Word comments on their body
// paragraphs, the rest are summed up in an overview comment, and the copy is written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "findings/finding.h"
#include "findings/summary.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "report/comment_text.h"
#include "report/output_file.h"
#include "report/write_watch.h"
#include "result.h"

namespace velqor {

// What annotate_document did.
struct AnnotateOutcome {
  std::filesystem::path
      docx_path;                   // where the copy was written (`output`, or the next free number)
  std::vector<std::string> notes;  // "正文第 {0} 段不存在，已跳过" per missing body paragraph
  std::size_t comments_written = 0;  // new comments, the overview comment included
  std::size_t issues_anchored = 0;   // findings placed in comments on body paragraphs
  std::size_t redirected = 0;        // unanchorable findings (listed in the overview or dropped)
};

// Writes the commented copy of the run's document to `output` (its folder is created when
// missing), or to the next free numbered name when `output` is taken by then. `parts` are the run's
// own opened parts: the source file is read through them only, never reopened. `anchored` are the
// findings chosen for comments, in sorted order. The error is a finished message.
// The body paragraphs are walked here; a run that has walked them already passes them instead.
Result<AnnotateOutcome> annotate_document(const AnnotateSource& source, const DocumentParts& parts,
                                          const std::vector<Finding>& anchored,
                                          const std::filesystem::path& output,
                                          const OverviewContext& overview);

// The same with the body paragraphs of the run's own walk of `parts` (see main_story_paragraphs):
// the records anchor the comments, so they must come from these very parts. `body_done`, when
// set, is called once the anchors are made and before the copy is written; `body` is not read
// after it, so the caller may free the records then and the copy is built in their memory.
// `watch`, when given, watches the writing in three stages: the comments made (counted by
// finding), their anchors (by paragraph) and the package written (by byte). When it says stop,
// the error is kWritingStopped and no copy is left behind.
Result<AnnotateOutcome> annotate_document(const AnnotateSource& source, const DocumentParts& parts,
                                          std::span<const Paragraph> body,
                                          const std::vector<Finding>& anchored,
                                          const std::filesystem::path& output,
                                          const OverviewContext& overview,
                                          const std::function<void()>& body_done = {},
                                          WriteWatch* watch = nullptr);

// The commented copy written but not yet put in place, and what annotate_document tells of it
// (its docx_path still empty).
struct PendingAnnotation {
  AnnotateOutcome outcome;
  PendingOutput copy;
};

// annotate_document over the run's own walk, except that the finished copy is handed over, not
// yet in place: for a run that puts it in place together with its workbook (place_output_pair).
Result<PendingAnnotation> annotate_pending_document(
    const AnnotateSource& source, const DocumentParts& parts, std::span<const Paragraph> body,
    const std::vector<Finding>& anchored, const std::filesystem::path& output,
    const OverviewContext& overview, const std::function<void()>& body_done = {},
    WriteWatch* watch = nullptr);

// Shares of the commented copy's writing: the comments made from the findings and their anchors
// take these, the package written the rest.
inline constexpr double kCommentsMadeShare = 0.25;
inline constexpr double kAnchorsMadeShare = 0.15;

// The records of the main story at the head of a walk of all stories (walk_all_stories): the
// body paragraphs, indexed as findings in the part labelled "document" count them.
std::span<const Paragraph> main_story_paragraphs(const DocumentParts& parts,
                                                 std::span<const Paragraph> all);

}  // namespace velqor
