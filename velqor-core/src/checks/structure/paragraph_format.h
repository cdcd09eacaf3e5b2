// Paragraph formatting the structure checks read beyond the folded properties: the frame a
// paragraph stands in and its tab stops, from its own w:pPr and its paragraph style's chain.
#pragma once

#include "model/walker.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor {

// The w:framePr the paragraph stands in: its own w:pPr's, else that of the nearest style of its
// paragraph style's basedOn chain that sets one (a frame is taken whole, never merged); no node
// when none does.
XmlNode paragraph_frame(const StyleSheet& sheet, const Paragraph& paragraph);

// Whether the frame places its paragraph in the middle: w:xAlign "center" on a frame as wide as
// its text (no w:w), so the text sits in the middle whatever its alignment. A drop cap is no
// such frame.
bool frame_centres_its_text(XmlNode frame);

// Whether a tab stop with a leader (dots, dashes, a line) is set for the paragraph by the
// document defaults, its paragraph style's chain or its own w:pPr, and not cleared again at its
// position by a later one.
bool has_leader_tab_stop(const StyleSheet& sheet, const Paragraph& paragraph);

}  // namespace velqor
