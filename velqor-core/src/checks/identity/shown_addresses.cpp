// Whether a paragraph's own text shows an address: looked for in the text and in its decoded
// form, one at a time by a search linear in both, or in an index of the text once many are asked.
#include "checks/identity/shown_addresses.h"

#include <bit>
#include <optional>
#include <string>
#include <string_view>

#include "checks/identity/identity.h"
#include "checks/identity/place_text.h"

namespace velqor::identity {

bool ShownAddresses::shows(std::string_view found) {
  const std::string_view written = as_written(found);
  const std::string_view text = this->text();
  if (written.size() > text.size()) return false;  // nor does the decoded form, never longer
  auto [known, added] = answers_.try_emplace(std::string(written), false);
  if (added) known->second = look_up(written);
  return known->second;
}

void ShownAddresses::read_into(NeedleSet& needles) {
  needles.forget();
  needles.read(text());
  needles.read(decoded());
}

bool ShownAddresses::look_up(std::string_view written) {
  if (!index_ &&
      answers_.size() > kReadsBeforeIndex + kReadsPerDoubling * std::bit_width(text().size())) {
    // Both forms in one index, apart: no address holds a NUL, which no XML text holds and
    // decoding keeps escaped.
    if (!decoded().empty()) indexed_ = std::string(text()) + '\0' + std::string(decoded());
    index_.emplace(indexed_.empty() ? text() : std::string_view(indexed_));
  }
  if (index_ && written.find('\0') == std::string_view::npos) return index_->holds(written);
  // The C library's search (two-way for an address of more than a few hundred bytes): an
  // address that nearly stands at every position of the text (a paragraph of one letter, an
  // address of many of them) costs the two lengths, not their product.
  return find_bytes(text(), written, 0) != std::string_view::npos ||
         find_bytes(decoded(), written, 0) != std::string_view::npos;
}

std::string_view ShownAddresses::decoded() {
  if (!decoded_) {
    const std::string_view text = this->text();
    decoded_ =
        text.find('%') == std::string_view::npos ? std::string() : decode_percent_escapes(text);
  }
  return *decoded_;
}

}  // namespace velqor::identity
