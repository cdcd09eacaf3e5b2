// Figures of the main story: whether a paragraph with an inline figure is centred, where the
// figures and tables stand against the last paragraph of body text, and the caption pattern
// that tells a caption from body text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/patterns.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "result.h"

namespace velqor {

// Figures of the main story at one paragraph: a top-level table at its first paragraph, or the
// pictures a paragraph holds. A picture in a text box is a figure of the box's paragraph and of
// each paragraph around it, so a count stands for them rather than one entry each.
struct FigurePosition {
  const Paragraph* paragraph = nullptr;
  std::string_view kind;  // "表格" or "图片"
  std::size_t count = 1;  // how many figures of the kind, at least one
};

struct FigurePositions {
  std::vector<FigurePosition> figures;  // in paragraph order
  // Index within the main story of the last paragraph of body text: 20 or more characters
  // and no caption. None when no paragraph qualifies.
  std::optional<std::uint32_t> last_text_index;
};

// "图1 …", "表 二 …", "附 表 二 …": a caption's start (white space allowed before and between).
extern const LinearPattern caption_regex;

// The figures and the last body-text paragraph of the main story; fails only when the main part
// has no w:body (its message).
Result<FigurePositions> figure_positions(const CheckContext& context);

// layout.figure_alignment: each main-story paragraph outside text boxes that holds an inline
// figure (picture, chart, object, inline VML picture) and is not centred.
void check_figure_alignment(const CheckContext& context, std::vector<Finding>& findings);

// layout.figure_in_text ("at_end") or layout.figures_pooled_at_end ("in_chapter"); nothing for
// any other placement. Fails only as figure_positions does, before adding anything.
Result<void, RunError> check_figure_placement(const CheckContext& context,
                                              std::vector<Finding>& findings);

}  // namespace velqor
