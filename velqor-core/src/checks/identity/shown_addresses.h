// What a paragraph's own text shows of what the patterns find in its places: an address a place
// holds that the paragraph writes out is the paragraph's own finding, not the place's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "checks/identity/needles.h"
#include "model/walker.h"

namespace velqor::identity {

// What a paragraph's own text shows of what the patterns find in its places (a link's address
// written out, most often without its scheme or closing slash): that is the paragraph's own
// finding. Each address is looked for once a paragraph, whichever of its places asks, and the
// many addresses of a chart's text in one pass over the text; past the first few addresses that
// come one at a time, the text is indexed and each is looked up in the index instead of read
// again (a paragraph may write out thousands, each named by an element). The text is also read in
// the form a link's target is searched in, its %-escapes decoded: a paragraph that writes out its
// link's address with "%20" for each space shows the same address as the target. That form is
// made once a paragraph.
class ShownAddresses {
 public:
  void begin(const Paragraph& paragraph) {
    paragraph_ = &paragraph;
    decoded_.reset();
    if (!answers_.empty()) answers_ = {};
    index_.reset();
    indexed_ = std::string();
  }

  // Whether the paragraph shows what a pattern found.
  bool shows(std::string_view found);

  // Reads the paragraph's text in both forms for the needles (what the patterns found, as
  // as_written gives them): their found() then tells which the paragraph shows.
  void read_into(NeedleSet& needles);

 private:
  // How many addresses are looked for by reading the paragraph's text before it is indexed: the
  // index takes some reads' time for each doubling of the text's length (its longest repeat's at
  // most), so a paragraph asked about few addresses is not indexed, and one asked about many
  // spends at most about as much reading as indexing.
  static constexpr std::size_t kReadsBeforeIndex = 8;
  static constexpr std::size_t kReadsPerDoubling = 2;

  std::string_view text() const { return paragraph_text(*paragraph_).text; }
  bool look_up(std::string_view written);
  std::string_view decoded();

  const Paragraph* paragraph_ = nullptr;
  std::optional<std::string> decoded_;             // empty where the text holds no "%"
  std::unordered_map<std::string, bool> answers_;  // by the address as written
  std::string indexed_;                            // both forms, where the decoded one is not empty
  std::optional<TextIndex> index_;
};

}  // namespace velqor::identity
