// The tree parser: one forward pass over the text, an explicit stack of open elements (hostile
// nesting never recurses), names and values kept as views into the text where nothing needs
// expanding.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/numbers.h"
#include "xml/escape.h"
#include "xml/xml_impl.h"

namespace velqor::xml_detail {

namespace {
// Below this size the ordinary heap serves: a tree is freed before the commented copy and the
// workbook are built, and pages freed to the heap serve them again without a fault, where an
// unmapped array's pages would be faulted afresh. The desktop program's heap is advised for
// huge pages already. Larger arrays, which the C library would map apart unadvised, get their
// own huge-page mapping. (32 MiB is the largest mapping threshold the C library accepts.)
constexpr std::size_t kLargeArrayBytes = 32u << 20;
// Transparent huge page size on x86-64 and common ARM64 kernels.
constexpr std::size_t kHugePageBytes = 2u << 20;
// Text parsed between two reports to the caller's stop poll: a fraction of a millisecond's work.
constexpr std::size_t kStopPollStride = std::size_t{64} << 10;

std::size_t mapping_size(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}
}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  std::size_t size = mapping_size(bytes);
  // Map one huge page more than needed, then trim to a huge-page-aligned region.
  void* raw = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto base = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > base) munmap(raw, aligned - base);
  std::uintptr_t tail = aligned + size;
  std::uintptr_t map_end = base + size + kHugePageBytes;
  if (map_end > tail) munmap(reinterpret_cast<void*>(tail), map_end - tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void deallocate_large(void* p, std::size_t bytes) {
  if (bytes < kLargeArrayBytes) {
    ::operator delete(p);
    return;
  }
  munmap(p, mapping_size(bytes));
}

CharArena::~CharArena() {
  for (const Block& b : blocks_) deallocate_large(b.data, b.size);
}

std::string_view CharArena::store(std::string_view s) {
  if (s.empty()) return {};
  if (s.size() > left_) {
    std::size_t size =
        blocks_.empty() ? first_block_ : std::min(blocks_.back().size * 2, kMaxBlockBytes);
    size = std::max(size, s.size());
    char* block = static_cast<char*>(allocate_large(size));
    blocks_.push_back({block, size});
    cur_ = block;
    left_ = size;
  }
  char* out = cur_;
  std::memcpy(out, s.data(), s.size());
  cur_ += s.size();
  left_ -= s.size();
  return {out, s.size()};
}

namespace {

// Character classes of ASCII bytes for the scanner.
constexpr std::uint8_t kWs = 1;         // XML white space
constexpr std::uint8_t kNameStart = 2;  // may start a name (colon handled by the QName rules)
constexpr std::uint8_t kNameChar = 4;   // may continue a name
constexpr std::uint8_t kTextStop = 8;   // ends a plain stretch of character data
constexpr std::uint8_t kAttrStop = 16;  // ends a plain stretch of an attribute value
constexpr std::uint8_t kNonAscii = 32;  // lead or continuation byte of a multi-byte character

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] |= kWs;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kNameStart | kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kNameChar;
  t['_'] |= kNameStart | kNameChar;
  t['-'] |= kNameChar;
  t['.'] |= kNameChar;
  t[':'] |= kNameChar;
  for (unsigned char c : {'<', '&', '\r', ']'}) t[c] |= kTextStop;
  for (unsigned char c : {'<', '&', '\r', '\n', '\t', '"', '\''}) t[c] |= kAttrStop;
  for (int c = 0x80; c < 0x100; ++c) t[c] |= kNonAscii;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

inline std::uint8_t cls(char c) { return kClass[static_cast<unsigned char>(c)]; }

// Byte equality of two short texts without a library call.
inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool is_name_start_cp(std::uint32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char_cp(std::uint32_t c) {
  return is_name_start_cp(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

// Decodes one UTF-8 sequence known to be valid (the text was checked before parsing).
std::uint32_t decode_at(const char* p, int* len) {
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  std::uint32_t c = b(0);
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  if (c < 0xE0) {
    *len = 2;
    return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (c < 0xF0) {
    *len = 3;
    return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  *len = 4;
  return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Checks that the whole text is UTF-8 made of XML characters; returns the offset of the first
// offending byte, or npos. `bad_utf8` tells which of the two faults was met.
std::size_t find_bad_char(std::string_view text, bool* bad_utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen plain ASCII bytes at a time. The compare is signed, so bytes from 0x80 up count as
    // "below 0x20" too and send the block to the careful path.
    while (i + 16 <= n) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20))) != 0) break;
      i += 16;
    }
#endif
    // Eight plain ASCII bytes at a time: no high bit set and no control character below 0x20.
    while (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, s + i, 8);
      constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
      constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
      if ((x & kHigh) != 0 || (((x - kSpaces) & ~x & kHigh) != 0)) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned c = s[i];
    // Most CJK characters: a lead byte with no range restriction and two continuation bytes.
    if (c >= 0xE1 && c <= 0xEC && i + 3 <= n && (s[i + 1] & 0xC0) == 0x80 &&
        (s[i + 2] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    if (c < 0x80) {
      if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) {
        *bad_utf8 = false;
        return i;
      }
      ++i;
      continue;
    }
    std::uint32_t cp;
    int len;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      *bad_utf8 = true;
      return i;
    }
    if (i + len > n) {
      *bad_utf8 = true;
      return i;
    }
    for (int k = 1; k < len; ++k) {
      unsigned t = s[i + k];
      if ((t & 0xC0) != 0x80) {
        *bad_utf8 = true;
        return i;
      }
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      *bad_utf8 = true;
      return i;
    }
    if (!is_xml_char(cp)) {
      *bad_utf8 = false;
      return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

// Number of bytes equal to `c` among eight packed bytes.
// The high bit of each byte of `x` that holds `c`, every other bit clear.
inline std::uint64_t byte_flags(std::uint64_t x, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t t = x ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
  // A byte of `t` is zero exactly where `x` held `c`.
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Sums byte_flags' flags with a multiply: no popcount instruction is assumed.
inline std::size_t count_flags(std::uint64_t flags) {
  return static_cast<std::size_t>(((flags >> 7) * 0x0101010101010101ULL) >> 56);
}

struct MarkupCounts {
  std::size_t lts = 0;     // "<"
  std::size_t ends = 0;    // "</": end tags, which add no node
  std::size_t joints = 0;  // "><": markup directly after markup, no text between
  std::size_t eqs = 0;     // "="
};

// One pass over the text. Every node but the root begins with a "<" that does not open an end
// tag, or is text ending at a "<" which, but for a text ending in ">", follows no ">".
MarkupCounts count_markup(std::string_view s) {
  MarkupCounts c;
  std::size_t i = 0;
  // Each step looks at the bytes at i and at i + 1, so pairs across words are seen.
  for (; i + 9 <= s.size(); i += 8) {
    std::uint64_t x, next;
    std::memcpy(&x, s.data() + i, 8);
    std::memcpy(&next, s.data() + i + 1, 8);
    const std::uint64_t lt = byte_flags(x, '<');
    c.lts += count_flags(lt);
    c.ends += count_flags(lt & byte_flags(next, '/'));
    c.joints += count_flags(byte_flags(x, '>') & byte_flags(next, '<'));
    c.eqs += count_flags(byte_flags(x, '='));
  }
  for (; i < s.size(); ++i) {
    const bool has_next = i + 1 < s.size();
    c.lts += s[i] == '<';
    c.ends += s[i] == '<' && has_next && s[i + 1] == '/';
    c.joints += s[i] == '>' && has_next && s[i + 1] == '<';
    c.eqs += s[i] == '=';
  }
  return c;
}

// Skips character data up to the next byte that needs a look: "<", "&", CR or "]".
inline const char* skip_plain_text(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i bracket = _mm_set1_epi8(']');
  while (end - p >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, amp)),
                               _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, bracket)));
    if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !(cls(*p) & kTextStop)) ++p;
  return p;
}

// Collects one text value: a view into the text while it is a single plain stretch, a copy in
// the scratch buffer once anything had to be expanded or joined.
class ValueBuilder {
 public:
  explicit ValueBuilder(std::string& scratch) : scratch_(scratch) {}
  void add_view(const char* p, std::size_t n) {
    if (n == 0) return;
    if (!copying_ && !has_view_) {
      view_ = p;
      view_len_ = n;
      has_view_ = true;
      return;
    }
    to_scratch();
    scratch_.append(p, n);
  }
  void add_char(char c) {
    to_scratch();
    scratch_ += c;
  }
  void add_cp(std::uint32_t cp) {
    to_scratch();
    append_utf8(scratch_, cp);
  }
  std::size_t size() const { return copying_ ? scratch_.size() : view_len_; }
  bool copied() const { return copying_; }
  // The finished value; copies live in the arena.
  std::string_view finish(CharArena& arena) {
    if (copying_) return arena.store(scratch_);
    return {view_, view_len_};
  }

 private:
  void to_scratch() {
    if (copying_) return;
    copying_ = true;
    scratch_.clear();
    if (has_view_) scratch_.append(view_, view_len_);
  }
  std::string& scratch_;
  const char* view_ = nullptr;
  std::size_t view_len_ = 0;
  bool has_view_ = false;
  bool copying_ = false;
};

// The one description that names a DTD (callers tell the refusal apart by it).
constexpr const char* kDtdRefused = "DTD (document type declaration) is not allowed";

class Parser {
 public:
  Parser(Impl& d, StopPoll* stop)
      : d_(d),
        base_(d.text.data()),
        p_(d.text.data()),
        end_(d.text.data() + d.text.size()),
        stop_(stop) {}

  Status run() {
    if (d_.text.size() >= kNoXmlNode) return fail_at(0, "Document too large");
    bool bad_utf8 = false;
    const std::size_t bad = find_bad_char(d_.text, &bad_utf8);
    // Only what stands before a bad character is parsed: a document type declaration there is
    // met first, as a parser reading in order meets it, and refused as such.
    if (bad != std::string_view::npos) end_ = base_ + bad;
    told_ = base_;
    next_report_ = stop_ != nullptr ? report_point() : end_;

    // Bounds, so the arrays are allocated once and never move while they fill (only texts
    // ending in ">" can take a node more, and the array then grows): every attribute holds a
    // "=", and count_markup says what nodes can begin. The nodes are then the largest block of
    // a run, so the bound is kept close rather than generous: the array comes from the heap,
    // where the unwritten tail of a generous bound would stand between later allocations.
    const MarkupCounts counts = count_markup(d_.text);
    const std::size_t node_bound = (counts.lts - counts.ends) + (counts.lts - counts.joints) + 2;
    try {
      d_.nodes.reserve(node_bound);
      d_.attrs.reserve(counts.eqs);
    } catch (const std::bad_alloc&) {
      // The bound may be far above what a hostile text really needs; grow on demand instead.
      d_.nodes.reserve(std::min<std::size_t>(node_bound, d_.text.size() / 64 + 16));
      d_.attrs.reserve(std::min<std::size_t>(counts.eqs, d_.text.size() / 64 + 16));
    }
    d_.arena.set_first_block_size(d_.text.size() / 8);
    d_.uris = {std::string_view(), ns::xml};
    uri_index_.emplace(ns::xml, kXmlNamespace);
    d_.nodes.emplace_back();
    d_.nodes[0].kind = XmlNodeKind::root;
    d_.nodes[0].end = static_cast<std::uint32_t>(d_.text.size());
    stack_.push_back({0, 0});

    const bool parsed = parse_document();
    if (bad != std::string_view::npos) {
      if (!parsed && err_ == kDtdRefused) return fail_at(err_pos_, err_);
      return fail_at(bad, bad_utf8 ? "Input is not proper UTF-8" : "Character not allowed in XML");
    }
    if (!parsed) return fail_at(err_pos_, err_);
    d_.nodes[0].subtree_end = static_cast<XmlNodeId>(d_.nodes.size());
    return {};
  }

 private:
  struct Frame {
    XmlNodeId node;
    std::uint32_t binding_mark;
  };
  struct Binding {
    std::string_view prefix;  // empty for the default namespace
    std::uint32_t uri;
  };
  struct RawAttr {
    std::uint32_t name_off, name_len, prefix_len;
    std::string_view value;
    bool copied;  // `value` is in the arena
    bool is_decl;
  };
  struct CacheEntry {
    std::string_view prefix;
    std::uint32_t uri = 0;
    std::uint64_t gen = ~0ULL;
  };

  Status fail_at(std::size_t pos, std::string_view what) {
    std::size_t line = 1, line_start = 0;
    std::string_view t = d_.text.substr(0, std::min(pos, d_.text.size()));
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    std::string msg(what);
    msg += xml_detail::kLineMark;
    msg += std::to_string(line);
    msg += xml_detail::kColumnMark;
    msg += std::to_string(pos - line_start + 1);
    return fail(std::move(msg));
  }

  bool error(const char* at, const char* what) {
    err_ = what;
    err_pos_ = static_cast<std::size_t>(at - base_);
    return false;
  }

  // Where the text parsed next is told to the stop poll: a stride on, never at the end (the loop
  // ends there).
  const char* report_point() const {
    return static_cast<std::size_t>(end_ - p_) > kStopPollStride ? p_ + kStopPollStride : end_;
  }
  // Tells the stop poll the text parsed since it was last told; false when it says stop.
  bool report_to_stop_poll() {
    const bool stop = stop_->tick(static_cast<std::size_t>(p_ - told_));
    told_ = p_;
    next_report_ = report_point();
    return !stop || error(p_, kStoppedMessage.data());
  }

  std::uint32_t off(const char* p) const { return static_cast<std::uint32_t>(p - base_); }
  bool starts(const char* p, std::string_view s) const {
    return static_cast<std::size_t>(end_ - p) >= s.size() &&
           std::memcmp(p, s.data(), s.size()) == 0;
  }
  bool skip_ws() {
    const char* s = p_;
    while (p_ < end_ && (cls(*p_) & kWs)) ++p_;
    return p_ != s;
  }

  // Scans an NCName at p_; returns false (without an error) when none starts there.
  bool scan_ncname() {
    if (p_ >= end_) return false;
    if (cls(*p_) & kNameStart) {
      ++p_;
    } else if (cls(*p_) & kNonAscii) {
      int len;
      if (!is_name_start_cp(decode_at(p_, &len))) return false;
      p_ += len;
    } else {
      return false;
    }
    while (p_ < end_) {
      std::uint8_t k = cls(*p_);
      if ((k & kNameChar) && *p_ != ':') {
        ++p_;
      } else if (k & kNonAscii) {
        int len;
        if (!is_name_char_cp(decode_at(p_, &len))) break;
        p_ += len;
      } else {
        break;
      }
    }
    return true;
  }

  // Scans a qualified name (prefix:local or local) at p_.
  bool scan_qname(std::uint32_t* name_off, std::uint32_t* name_len, std::uint32_t* prefix_len) {
    const char* start = p_;
    if (!scan_ncname()) return error(p_, "Name expected");
    *prefix_len = 0;
    if (p_ < end_ && *p_ == ':') {
      *prefix_len = off(p_) - off(start);
      ++p_;
      if (!scan_ncname()) return error(p_, "Malformed qualified name");
      if (p_ < end_ && *p_ == ':') return error(p_, "Malformed qualified name");
    }
    *name_off = off(start);
    *name_len = off(p_) - off(start);
    return true;
  }

  // Expands the reference at p_ (which points at '&') into `out`.
  bool parse_reference(ValueBuilder& out) {
    const char* amp = p_;
    ++p_;
    if (p_ < end_ && *p_ == '#') {
      ++p_;
      std::uint32_t cp = 0;
      bool any = false;
      if (p_ < end_ && *p_ == 'x') {
        ++p_;
        while (p_ < end_ && is_hex_digit(*p_)) {
          char c = *p_;
          int v = hex_digit_value(c);
          cp = cp > 0x10FFFF ? cp : cp * 16 + static_cast<std::uint32_t>(v);
          any = true;
          ++p_;
        }
      } else {
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
          cp = cp > 0x10FFFF ? cp : cp * 10 + static_cast<std::uint32_t>(*p_ - '0');
          any = true;
          ++p_;
        }
      }
      if (!any || p_ >= end_ || *p_ != ';') return error(amp, "Malformed character reference");
      if (!is_xml_char(cp))
        return error(amp, "Character reference to a character not allowed in XML");
      ++p_;
      out.add_cp(cp);
      return true;
    }
    const char* name = p_;
    if (!scan_ncname()) return error(amp, "Malformed entity reference");
    std::string_view n(name, static_cast<std::size_t>(p_ - name));
    if (p_ >= end_ || *p_ != ';') return error(amp, "Entity reference is missing its ';'");
    ++p_;
    if (n == "lt")
      out.add_char('<');
    else if (n == "gt")
      out.add_char('>');
    else if (n == "amp")
      out.add_char('&');
    else if (n == "quot")
      out.add_char('"');
    else if (n == "apos")
      out.add_char('\'');
    else
      return error(amp, "Entity reference to an undefined entity");
    return true;
  }

  // Attribute value at p_ (the opening quote), normalised as XML 1.0 says for undeclared
  // attributes: each white-space character becomes a space, CR LF counts as one.
  bool parse_attr_value(std::string_view* value, bool* copied) {
    char q = *p_;
    ++p_;
    ValueBuilder vb(scratch_);
    const char* seg = p_;
    for (;;) {
      while (p_ < end_ && !(cls(*p_) & kAttrStop)) ++p_;
      if (p_ >= end_) return error(seg, "Attribute value is not terminated");
      char c = *p_;
      if (c == q) break;
      if (c == '"' || c == '\'') {
        ++p_;
        continue;
      }
      vb.add_view(seg, static_cast<std::size_t>(p_ - seg));
      if (c == '<') return error(p_, "'<' is not allowed in an attribute value");
      if (c == '&') {
        if (!parse_reference(vb)) return false;
      } else {
        vb.add_char(' ');
        ++p_;
        if (c == '\r' && p_ < end_ && *p_ == '\n') ++p_;
      }
      seg = p_;
    }
    vb.add_view(seg, static_cast<std::size_t>(p_ - seg));
    ++p_;
    *value = vb.finish(d_.arena);
    *copied = vb.copied();
    return true;
  }

  // Character data and CDATA sections up to the next markup that is not CDATA, as one text node.
  bool parse_text() {
    const char* begin = p_;
    ValueBuilder vb(scratch_);
    const char* seg = p_;
    for (;;) {
      p_ = skip_plain_text(p_, end_);
      if (p_ >= end_) break;
      char c = *p_;
      if (c == ']') {
        if (starts(p_, "]]>")) return error(p_, "Sequence ']]>' is not allowed in content");
        ++p_;
        continue;
      }
      if (c == '<') {
        if (p_ + 1 >= end_ || p_[1] != '!' || !starts(p_, "<![CDATA[")) break;
        vb.add_view(seg, static_cast<std::size_t>(p_ - seg));
        const char* body = p_ + 9;
        std::string_view rest(body, static_cast<std::size_t>(end_ - body));
        std::size_t close = rest.find("]]>");
        if (close == std::string_view::npos) return error(p_, "CDATA section is not terminated");
        add_normalised(vb, body, close);
        p_ = body + close + 3;
        seg = p_;
        continue;
      }
      vb.add_view(seg, static_cast<std::size_t>(p_ - seg));
      if (c == '&') {
        if (!parse_reference(vb)) return false;
      } else {  // CR: line ends become LF
        vb.add_char('\n');
        ++p_;
        if (p_ < end_ && *p_ == '\n') ++p_;
      }
      seg = p_;
    }
    vb.add_view(seg, static_cast<std::size_t>(p_ - seg));
    if (stack_.size() == 1) {
      // Outside the root element only white space may stand between markup.
      for (const char* q = begin; q < p_; ++q)
        if (!(cls(*q) & kWs))
          return error(q, stack_done_ ? "Extra content at the end of the document"
                                      : "Start tag expected, '<' not found");
      return true;
    }
    std::size_t size = vb.size();
    XmlNodeId id;
    if (!add_node(XmlNodeKind::text, begin, &id)) return false;
    NodeRec& n = d_.nodes[id];
    store_value(vb, n);
    n.end = off(p_);
    n.subtree_end = id + 1;
    d_.max_text_len = std::max(d_.max_text_len, size);
    return true;
  }

  // Records where the node's finished value is: its offset in the text, or, for a copy, its
  // index in Impl::copies.
  void store_value(ValueBuilder& vb, NodeRec& n) {
    const bool copied = vb.copied();
    const std::string_view v = vb.finish(d_.arena);
    n.val.len = static_cast<std::uint32_t>(v.size());
    n.copied = 0;
    if (v.empty()) {
      n.val.pos = 0;
    } else if (!copied) {
      n.val.pos = off(v.data());
    } else {
      n.val.pos = static_cast<std::uint32_t>(d_.copies.size());
      d_.copies.push_back(v.data());
      n.copied = 1;
    }
  }

  // Adds a stretch of raw characters with its line ends normalised.
  void add_normalised(ValueBuilder& vb, const char* s, std::size_t n) {
    const char* e = s + n;
    while (s < e) {
      const char* cr =
          static_cast<const char*>(std::memchr(s, '\r', static_cast<std::size_t>(e - s)));
      if (!cr) {
        vb.add_view(s, static_cast<std::size_t>(e - s));
        return;
      }
      vb.add_view(s, static_cast<std::size_t>(cr - s));
      vb.add_char('\n');
      s = cr + 1;
      if (s < e && *s == '\n') ++s;
    }
  }

  bool add_node(XmlNodeKind kind, const char* begin, XmlNodeId* out) {
    if (d_.nodes.size() >= kXmlMaxNodes) return error(begin, "Too many nodes in document");
    XmlNodeId id = static_cast<XmlNodeId>(d_.nodes.size());
    XmlNodeId parent = stack_.back().node;
    d_.nodes.emplace_back();
    NodeRec& n = d_.nodes.back();
    n.kind = kind;
    n.parent = parent;
    n.begin = off(begin);
    n.first_attr = static_cast<std::uint32_t>(d_.attrs.size());
    *out = id;
    return true;
  }

  // "<!--" at p_.
  bool parse_comment() {
    const char* begin = p_;
    const char* body = p_ + 4;
    const char* q = body;
    for (;;) {
      q = static_cast<const char*>(std::memchr(q, '-', static_cast<std::size_t>(end_ - q)));
      if (!q || q + 1 >= end_) return error(begin, "Comment is not terminated");
      if (q[1] == '-') {
        if (q + 2 < end_ && q[2] == '>') break;
        return error(q, "'--' is not allowed inside a comment");
      }
      ++q;
    }
    p_ = q + 3;
    XmlNodeId id;
    if (!add_node(XmlNodeKind::comment, begin, &id)) return false;
    ValueBuilder vb(scratch_);
    add_normalised(vb, body, static_cast<std::size_t>(q - body));
    NodeRec& n = d_.nodes[id];
    store_value(vb, n);
    n.end = off(p_);
    n.subtree_end = id + 1;
    return true;
  }

  // "<?" at p_, not the XML declaration.
  bool parse_pi() {
    const char* begin = p_;
    p_ += 2;
    const char* target = p_;
    if (!scan_ncname()) return error(p_, "Processing instruction target expected");
    if (p_ < end_ && *p_ == ':') return error(p_, "Colon in a processing instruction target");
    std::string_view t(target, static_cast<std::size_t>(p_ - target));
    if (t.size() == 3 && (t[0] | 0x20) == 'x' && (t[1] | 0x20) == 'm' && (t[2] | 0x20) == 'l')
      return error(begin, "XML declaration allowed only at the start of the document");
    const char* data = p_;
    std::size_t data_len = 0;
    if (starts(p_, "?>")) {
      p_ += 2;
    } else {
      if (!skip_ws()) return error(p_, "Malformed processing instruction");
      data = p_;
      std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
      std::size_t close = rest.find("?>");
      if (close == std::string_view::npos)
        return error(begin, "Processing instruction is not terminated");
      data_len = close;
      p_ += close + 2;
    }
    XmlNodeId id;
    if (!add_node(XmlNodeKind::processing_instruction, begin, &id)) return false;
    ValueBuilder vb(scratch_);
    add_normalised(vb, data, data_len);
    NodeRec& n = d_.nodes[id];
    store_value(vb, n);
    n.end = off(p_);
    n.subtree_end = id + 1;
    return true;
  }

  // "<?xml" followed by white space, at the very start.
  bool parse_xml_declaration() {
    const char* begin = p_;
    p_ += 5;
    auto eq_quoted = [&](std::string_view* value) {
      skip_ws();
      if (p_ >= end_ || *p_ != '=') return false;
      ++p_;
      skip_ws();
      if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
      char q = *p_++;
      const char* s = p_;
      while (p_ < end_ && *p_ != q && *p_ != '<' && *p_ != '>' && *p_ != '?') ++p_;
      if (p_ >= end_ || *p_ != q) return false;
      *value = std::string_view(s, static_cast<std::size_t>(p_ - s));
      ++p_;
      return true;
    };
    std::string_view v;
    skip_ws();
    if (!starts(p_, "version")) return error(begin, "Malformed XML declaration");
    p_ += 7;
    if (!eq_quoted(&v) || v.size() < 3 || v.substr(0, 2) != "1." ||
        !std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return error(begin, "Malformed XML declaration");
    bool ws = skip_ws();
    if (ws && starts(p_, "encoding")) {
      p_ += 8;
      if (!eq_quoted(&v) || v.empty() || !is_ascii_alpha(v[0]) ||
          !std::all_of(v.begin(), v.end(), [](char c) {
            return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
          }))
        return error(begin, "Malformed XML declaration");
      ws = skip_ws();
    }
    if (ws && starts(p_, "standalone")) {
      p_ += 10;
      if (!eq_quoted(&v) || (v != "yes" && v != "no"))
        return error(begin, "Malformed XML declaration");
      skip_ws();
    }
    if (!starts(p_, "?>")) return error(begin, "Malformed XML declaration");
    p_ += 2;
    return true;
  }

  std::uint32_t intern_uri(std::string_view uri) {
    if (uri.empty()) return kNoNamespace;
    auto it = uri_index_.find(uri);
    if (it != uri_index_.end()) return it->second;
    std::uint32_t id = static_cast<std::uint32_t>(d_.uris.size());
    d_.uris.push_back(uri);
    uri_index_.emplace(uri, id);
    return id;
  }

  // The URI index bound to a prefix (empty: the default namespace); false when unbound.
  // Documents bind their prefixes once at the root, so a small cache answers nearly every call.
  bool lookup(std::string_view prefix, std::uint32_t* uri) {
    CacheEntry& e =
        cache_[(prefix.empty() ? 0u : static_cast<unsigned char>(prefix[0]) + prefix.size()) & 7u];
    if (e.gen == gen_ && same_text(e.prefix, prefix)) {
      *uri = e.uri;
      return true;
    }
    return lookup_slow(prefix, uri, e);
  }

  [[gnu::noinline]] bool lookup_slow(std::string_view prefix, std::uint32_t* uri, CacheEntry& e) {
    // Through the per-prefix stacks, not the binding list: a hostile part declaring many
    // prefixes and using each once would otherwise cost a scan of the whole list per name.
    if (auto it = in_scope_.find(prefix); it != in_scope_.end() && !it->second.empty()) {
      *uri = it->second.back();
      e = {prefix, *uri, gen_};
      return true;
    }
    if (prefix.empty()) {
      *uri = kNoNamespace;
      return true;
    }
    if (prefix == "xml") {
      *uri = kXmlNamespace;
      return true;
    }
    return false;
  }

  // "<" + name start at p_.
  bool parse_start_tag() {
    const char* begin = p_;
    ++p_;
    std::uint32_t name_off, name_len, prefix_len;
    if (!scan_qname(&name_off, &name_len, &prefix_len)) return false;
    raw_.clear();
    bool empty = false;
    std::size_t decls = 0;
    for (;;) {
      bool ws = skip_ws();
      if (p_ >= end_) return error(begin, "Start tag is not terminated");
      if (*p_ == '>') {
        ++p_;
        break;
      }
      if (*p_ == '/') {
        if (p_ + 1 >= end_ || p_[1] != '>') return error(p_, "Malformed empty-element tag");
        p_ += 2;
        empty = true;
        break;
      }
      if (!ws) return error(p_, "White space expected between attributes");
      RawAttr a;
      if (!scan_qname(&a.name_off, &a.name_len, &a.prefix_len)) return false;
      skip_ws();
      if (p_ >= end_ || *p_ != '=') return error(p_, "'=' expected after an attribute name");
      ++p_;
      skip_ws();
      if (p_ >= end_ || (*p_ != '"' && *p_ != '\''))
        return error(p_, "Quoted attribute value expected");
      if (!parse_attr_value(&a.value, &a.copied)) return false;
      std::string_view qn = d_.text.substr(a.name_off, a.name_len);
      a.is_decl = (a.prefix_len == 0 && same_text(qn, "xmlns")) ||
                  (a.prefix_len == 5 && same_text(qn.substr(0, 5), "xmlns"));
      decls += a.is_decl;
      raw_.push_back(a);
    }

    XmlNodeId id;
    if (!add_node(XmlNodeKind::element, begin, &id)) return false;
    std::uint32_t mark = static_cast<std::uint32_t>(bindings_.size());
    if (decls && !declare(begin)) return false;

    if (!store_attributes(begin, decls)) return false;

    std::string_view qname = d_.text.substr(name_off, name_len);
    std::uint32_t ns;
    if (prefix_len == 5 && same_text(qname.substr(0, 5), "xmlns"))
      return error(begin, "Element name uses the reserved prefix xmlns");
    if (!lookup(qname.substr(0, prefix_len), &ns))
      return error(begin, "Namespace prefix is not defined");

    NodeRec& n = d_.nodes[id];
    n.el = {ns, name_len};
    n.prefix_len = static_cast<std::uint8_t>(std::min<std::uint32_t>(prefix_len, kLongPrefix));
    n.decl_count = static_cast<std::uint16_t>(std::min<std::size_t>(decls, kManyDecls));
    if (empty) {
      n.end = off(p_);
      n.subtree_end = id + 1;
      if (bindings_.size() != mark) unbind_to(mark);
      d_.max_depth = std::max(d_.max_depth, stack_.size());
      if (stack_.size() == 1) {
        d_.root_element = id;
        stack_done_ = true;
      }
    } else {
      stack_.push_back({id, mark});
      d_.max_depth = std::max(d_.max_depth, stack_.size() - 1);
      if (stack_.size() == 2) d_.root_element = id;
    }
    return true;
  }

  // Drops the bindings declared since `mark`, as their element closes.
  void unbind_to(std::uint32_t mark) {
    for (std::size_t i = bindings_.size(); i-- > mark;) in_scope_[bindings_[i].prefix].pop_back();
    bindings_.resize(mark);
    ++gen_;
  }

  // Pushes the bindings of this start tag's namespace declarations.
  bool declare(const char* tag) {
    for (const RawAttr& a : raw_) {
      if (!a.is_decl) continue;
      std::string_view prefix;
      if (a.prefix_len) prefix = d_.text.substr(a.name_off + 6, a.name_len - 6);
      if (prefix == "xmlns") return error(tag, "The prefix xmlns must not be declared");
      if (a.value == ns::xmlns) return error(tag, "The xmlns namespace must not be bound");
      if (prefix == "xml") {
        if (a.value != ns::xml)
          return error(tag, "The prefix xml must be bound to its own namespace");
      } else if (a.value == ns::xml) {
        return error(tag, "The xml namespace must be bound to the prefix xml only");
      }
      if (a.prefix_len && a.value.empty())
        return error(tag, "A namespace prefix must not be bound to an empty URI");
      const std::uint32_t uri = intern_uri(a.value);
      bindings_.push_back({prefix, uri});
      in_scope_[prefix].push_back(uri);
    }
    ++gen_;
    return true;
  }

  // Copies the raw attributes into the tree, declarations first, resolving prefixes and
  // refusing duplicates.
  bool store_attributes(const char* tag, std::size_t decls) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const RawAttr& a : raw_) {
        if (a.is_decl != (pass == 0)) continue;
        std::uint32_t ns = kNoNamespace;
        if (a.is_decl) {
          ns = intern_uri(a.value);
        } else if (a.prefix_len) {
          if (!lookup(d_.text.substr(a.name_off, a.prefix_len), &ns))
            return error(tag, "Namespace prefix of an attribute is not defined");
        }
        if (!a.is_decl) d_.max_attr_len = std::max(d_.max_attr_len, a.value.size());
        AttrRec r;
        r.name_off = a.name_off;
        r.value_len = static_cast<std::uint32_t>(a.value.size());
        r.name_len = static_cast<std::uint16_t>(std::min<std::uint32_t>(a.name_len, kLongAttrName));
        const std::uint32_t prefix_len = a.is_decl ? (a.prefix_len ? 5u : 0u) : a.prefix_len;
        r.prefix_len = static_cast<std::uint8_t>(std::min<std::uint32_t>(prefix_len, kLongPrefix));
        AttrExtra extra{static_cast<std::uint32_t>(d_.attrs.size()), ns, nullptr};
        r.ns = static_cast<std::uint16_t>(std::min<std::uint32_t>(ns, kWideNs));
        // White space around "=" is rare, so a value read in place is nearly always close.
        const std::size_t name_end = std::size_t{a.name_off} + a.name_len;
        const std::size_t gap =
            a.value.empty() ? 0 : static_cast<std::size_t>(a.value.data() - base_) - name_end;
        if (a.copied || gap >= kFarValue) {
          r.value_gap = kFarValue;
          extra.value = a.value.data();
        } else {
          r.value_gap = static_cast<std::uint8_t>(gap);
        }
        if (r.ns == kWideNs || r.value_gap == kFarValue) d_.attr_extras.push_back(extra);
        d_.attrs.push_back(r);
      }
    }
    std::size_t n = raw_.size();
    if (n < 2) return true;
    const AttrRec* first = d_.attrs.data() + (d_.attrs.size() - n);
    auto qname = [&](const AttrRec& a) { return d_.attr_qname(a); };
    auto same = [&](std::size_t i, std::size_t j) {
      bool di = i < decls, dj = j < decls;
      if (di != dj) return false;
      if (di) return same_text(qname(first[i]), qname(first[j]));
      return d_.attr_ns(first[i]) == d_.attr_ns(first[j]) &&
             same_text(d_.attr_local(first[i]), d_.attr_local(first[j]));
    };
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
          if (same(i, j)) return error(tag, "Attribute appears twice on one element");
      return true;
    }
    // Many attributes on one element: compare through a set rather than pair by pair.
    std::unordered_set<std::string> seen;
    seen.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const AttrRec& a = first[i];
      std::string key =
          i < decls ? "d" + std::string(qname(a))
                    : "a" + std::to_string(d_.attr_ns(a)) + ':' + std::string(d_.attr_local(a));
      if (!seen.insert(std::move(key)).second)
        return error(tag, "Attribute appears twice on one element");
    }
    return true;
  }

  // "</" at p_.
  bool parse_end_tag() {
    const char* begin = p_;
    p_ += 2;
    NodeRec& n = d_.nodes[stack_.back().node];
    std::string_view qname = d_.name_of(n);
    if (static_cast<std::size_t>(end_ - p_) < qname.size() ||
        !same_text(std::string_view(p_, qname.size()), qname))
      return error(begin, "Opening and ending tag mismatch");
    p_ += qname.size();
    if (p_ < end_ && ((cls(*p_) & (kNameChar | kNonAscii)) != 0))
      return error(begin, "Opening and ending tag mismatch");
    skip_ws();
    if (p_ >= end_ || *p_ != '>') return error(begin, "End tag is not terminated");
    ++p_;
    n.end = off(p_);
    n.subtree_end = static_cast<XmlNodeId>(d_.nodes.size());
    if (bindings_.size() != stack_.back().binding_mark) unbind_to(stack_.back().binding_mark);
    stack_.pop_back();
    if (stack_.size() == 1) stack_done_ = true;
    return true;
  }

  bool parse_markup() {
    if (p_ + 1 >= end_) return error(p_, "Unexpected end of document after '<'");
    char c = p_[1];
    if (c == '/') {
      if (stack_.size() == 1) return error(p_, "End tag without a start tag");
      return parse_end_tag();
    }
    if (c == '?') return parse_pi();
    if (c == '!') {
      if (starts(p_, "<!--")) return parse_comment();
      if (starts(p_, "<!DOCTYPE") && stack_.size() == 1 && !stack_done_)
        return error(p_, kDtdRefused);
      if (starts(p_, "<![CDATA[") && stack_.size() > 1) return parse_text();
      return error(p_, "Malformed markup declaration");
    }
    if (stack_done_ && stack_.size() == 1)
      return error(p_, "Extra content at the end of the document");
    return parse_start_tag();
  }

  bool parse_document() {
    // A byte-order mark left in the text is not content.
    if (starts(p_, "\xEF\xBB\xBF")) p_ += 3;
    if (starts(p_, "<?xml") && p_ + 5 < end_ && ((cls(p_[5]) & kWs) || p_[5] == '?')) {
      if (!parse_xml_declaration()) return false;
    }
    while (p_ < end_) {
      if (p_ >= next_report_ && !report_to_stop_poll()) return false;
      if (*p_ == '<') {
        if (!parse_markup()) return false;
      } else {
        if (!parse_text()) return false;
      }
    }
    if (stack_.size() > 1) return error(end_, "Premature end of data: an element is not closed");
    if (d_.root_element == kNoXmlNode) return error(end_, "Document is empty: no root element");
    return true;
  }

  Impl& d_;
  const char* base_;
  const char* p_;
  const char* end_;
  const char* err_ = "";
  std::size_t err_pos_ = 0;
  bool stack_done_ = false;            // the root element has been closed
  StopPoll* stop_;                     // none: the parse is never stopped
  const char* told_ = nullptr;         // how far the stop poll has been told
  const char* next_report_ = nullptr;  // where it is told next; end_ without a poll
  std::vector<Frame> stack_;
  std::vector<Binding> bindings_;
  // Each declared prefix ("" for the default namespace) → its bindings in scope, innermost last.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> in_scope_;
  std::vector<RawAttr> raw_;
  std::array<CacheEntry, 8> cache_{};
  std::uint64_t gen_ = 0;
  std::string scratch_;
  std::unordered_map<std::string_view, std::uint32_t> uri_index_;
};

}  // namespace

// Running out of memory says nothing about the text: std::bad_alloc goes on to the caller, as from
// any other allocation of the check, so that the user is told the machine ran short of memory,
// never that the part is malformed.
Status parse_into(Impl& doc, StopPoll* stop) {
  Parser parser(doc, stop);
  return parser.run();
}

}  // namespace velqor::xml_detail
