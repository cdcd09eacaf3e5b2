#include "text/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace velqor {
namespace {

// Full Unicode case mapping in the root locale (final sigma and one-to-many included); ASCII
// texts, the common case, stay on a fast path without ICU.
std::string map_case(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.clear();
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(
          icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
      if (upper) {
        u.toUpper(icu::Locale::getRoot());
      } else {
        u.toLower(icu::Locale::getRoot());
      }
      u.toUTF8String(out);
      return out;
    }
    out.push_back(upper ? ascii_upper(c) : ascii_lower(c));
  }
  return out;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string py_lower(std::string_view text) { return map_case(text, false); }

std::string py_upper(std::string_view text) { return map_case(text, true); }

}  // namespace velqor
