// The bidder's own keywords and the identifying number patterns, paragraph by paragraph in every
// story: a company name in a footnote or a header gives the bidder away as well as one in the body.
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "checks/identity/patterns.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::identity {

namespace {

// The texts of a stretch of paragraphs joined into one, each followed by a line feed: every
// keyword and every pattern is searched once over the stretch rather than once per paragraph, and
// each hit is mapped back to its paragraph. No match crosses a line feed (a keyword's hit that
// would is dropped), so a bid is searched a stretch at a time: the join stays small however large
// the bid, and touches no fresh memory at the run's peak.
class JoinedText {
 public:
  struct ByteRange {
    std::size_t begin;
    std::size_t end;
  };

  // Joins the paragraphs from `next` on, and at least one, until the join holds `budget` bytes;
  // `next` is left at the first paragraph not taken.
  JoinedText(const std::vector<Paragraph>& paragraphs, std::size_t& next, std::size_t budget) {
    // Sized first, so the join is one block of its final size: grown by doubling, it would touch
    // about twice the memory it keeps.
    std::size_t bytes = 0;
    std::size_t kept = 0;
    std::size_t last = next;
    for (; last < paragraphs.size() && (bytes < budget || kept == 0); ++last) {
      const std::string_view text = paragraph_text(paragraphs[last]).text;
      if (py_is_blank(text)) continue;
      bytes += text.size() + 1;
      ++kept;
    }
    text_.reserve(bytes);
    segments_.reserve(kept);
    for (; next < last; ++next) {
      const Paragraph& paragraph = paragraphs[next];
      const std::string_view text = paragraph_text(paragraph).text;
      if (py_is_blank(text)) continue;
      segments_.push_back({text_.size(), text_.size() + text.size(), &paragraph});
      text_ += text;
      text_ += '\n';
    }
  }

  std::string_view text() const { return text_; }
  std::size_t size() const { return segments_.size(); }
  // The segment whose text, or whose closing line feed, holds the byte.
  std::size_t segment_at(std::size_t byte) const {
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), byte,
                         [](std::size_t at, const Segment& segment) { return at < segment.begin; });
    return static_cast<std::size_t>(after - segments_.begin()) - 1;
  }
  std::size_t begin(std::size_t segment) const { return segments_[segment].begin; }
  std::size_t end(std::size_t segment) const { return segments_[segment].end; }
  // Where the search for the next paragraph starts.
  std::size_t next_begin(std::size_t segment) const { return segments_[segment].end + 1; }
  const Paragraph& paragraph(std::size_t segment) const { return *segments_[segment].paragraph; }

  // The first occurrence of the needle at or after byte `from`, npos when none. A needle of
  // ASCII bytes without a line feed stands inside one run of such bytes, and a Chinese bid holds
  // few of them: only those runs are searched.
  std::size_t find(std::string_view needle, std::size_t from) const {
    if (needle.empty() || !is_ascii_word(needle)) return find_bytes(text_, needle, from);
    const std::vector<ByteRange>& runs = ascii_runs();
    auto run = std::upper_bound(runs.begin(), runs.end(), from,
                                [](std::size_t at, const ByteRange& r) { return at < r.end; });
    for (; run != runs.end(); ++run) {
      const std::size_t begin = std::max<std::size_t>(run->begin, from);
      if (run->end - begin < needle.size()) continue;
      const std::size_t at = find_bytes(std::string_view(text_).substr(0, run->end), needle, begin);
      if (at != std::string_view::npos) return at;
    }
    return std::string_view::npos;
  }

  // The stretches of the text outside which no match of a candidate pattern stands. Every match
  // holds an ASCII letter or digit and is at most `reach` bytes long; it holds no line feed and no
  // character of U+3000..U+9FFF (CJK punctuation and ideographs: none is a decimal digit), so it
  // lies within `reach` bytes of an ASCII letter or digit with none of those between. A stretch
  // shorter than the shortest match is left out. Ascending, apart.
  std::vector<ByteRange> around_ascii_alnums(std::size_t reach, std::size_t shortest) const {
    // A lead byte of U+3000..U+9FFF; continuation bytes never stop a stretch.
    const auto stops = [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return c == '\n' || (byte >= 0xE3 && byte <= 0xE9);
    };
    std::vector<ByteRange> stretches;
    for (const ByteRange& run : ascii_runs()) {
      const std::string_view bytes = std::string_view(text_).substr(run.begin, run.end - run.begin);
      if (std::none_of(bytes.begin(), bytes.end(), is_ascii_alnum)) continue;
      std::size_t begin = run.begin;
      const std::size_t first = run.begin > reach ? run.begin - reach : 0;
      while (begin > first && !stops(text_[begin - 1])) --begin;
      std::size_t end = run.end;
      const std::size_t last = std::min(text_.size(), run.end + reach);
      while (end < last && !stops(text_[end])) ++end;
      if (!stretches.empty() && begin <= stretches.back().end) {
        stretches.back().end = end;
      } else {
        if (!stretches.empty() && stretches.back().end - stretches.back().begin < shortest) {
          stretches.pop_back();
        }
        stretches.push_back({begin, end});
      }
    }
    if (!stretches.empty() && stretches.back().end - stretches.back().begin < shortest) {
      stretches.pop_back();
    }
    return stretches;
  }

 private:
  struct Segment {
    std::size_t begin;
    std::size_t end;  // the line feed after the paragraph's text
    const Paragraph* paragraph;
  };
  static bool is_ascii_word(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\n'; });
  }

  // The maximal runs of ASCII bytes other than the line feed, found once: eight bytes at a time
  // pass over Chinese text, whose bytes all have the high bit set.
  const std::vector<ByteRange>& ascii_runs() const {
    if (runs_) return *runs_;
    runs_.emplace();
    const std::size_t size = text_.size();
    const char* data = text_.data();
    std::size_t at = 0;
    std::size_t run_begin = std::string_view::npos;
    const auto close = [&](std::size_t end) {
      if (run_begin != std::string_view::npos) {
        runs_->push_back({run_begin, end});
        run_begin = std::string_view::npos;
      }
    };
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (at < size) {
      if (run_begin == std::string_view::npos && size - at >= 32) {
        std::uint64_t words[4];
        std::memcpy(words, data + at, 32);
        if ((~(words[0] & words[1] & words[2] & words[3]) & kHighBits) == 0) {
          at += 32;
          continue;
        }
      }
      const char c = data[at];
      if (static_cast<unsigned char>(c) < 0x80 && c != '\n') {
        if (run_begin == std::string_view::npos) run_begin = at;
      } else {
        close(at);
      }
      ++at;
    }
    close(size);
    return *runs_;
  }

  std::string text_;
  std::vector<Segment> segments_;
  mutable std::optional<std::vector<ByteRange>> runs_;
};

// The paragraphs searched at once, at most about this many bytes of text.
constexpr std::size_t kJoinedBytes = std::size_t{256} << 10;

// One hit in one paragraph: its order among the searches (the keywords in list order, then the
// pattern entries in table order) and its bytes in the paragraph's text.
struct Hit {
  std::size_t segment;
  std::size_t order;
  MatchSpan span;
};

// A hit and its paragraph, with the paragraph's place among all those searched.
struct PlacedHit {
  std::size_t paragraph_order;
  const Paragraph* paragraph;
  std::size_t order;
  MatchSpan span;
};

// The first occurrence of the keyword in each paragraph.
void find_keyword(const JoinedText& joined, std::string_view keyword, std::size_t order,
                  std::vector<Hit>& hits) {
  const std::string_view text = joined.text();
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = joined.find(keyword, from);
    if (at == std::string_view::npos) return;
    const std::size_t segment = joined.segment_at(at);
    if (at + keyword.size() > joined.end(segment)) {  // runs past its paragraph
      from = at + 1;
      continue;
    }
    const std::size_t begin = joined.begin(segment);
    hits.push_back({segment, order, {at - begin, at + keyword.size() - begin}});
    from = joined.next_begin(segment);
  }
}

// The paragraphs, in order, that hold one of the entry's texts or a match of its candidate
// pattern: those where the entry's own pattern may match. A paragraph without either holds no
// match. Each search goes on from the next paragraph, so that a candidate running over a
// paragraph's end hides nothing after it. Candidate patterns are searched only in the stretches
// that may hold their matches.
std::vector<std::size_t> candidate_segments(const JoinedText& joined, const PatternEntry& entry,
                                            const std::vector<JoinedText::ByteRange>& stretches) {
  const std::string_view text = joined.text();
  std::vector<std::size_t> segments;
  if (entry.candidates) {
    if (stretches.empty()) return segments;  // and the pattern need not be compiled
    const Re2Pattern& candidates = entry.candidates->get();
    for (const JoinedText::ByteRange& stretch : stretches) {
      const std::string_view searched = text.substr(0, stretch.end);
      std::size_t from = stretch.begin;
      while (from < searched.size()) {
        const std::optional<MatchSpan> candidate = candidates.search(searched, from);
        if (!candidate) break;
        const std::size_t segment = joined.segment_at(candidate->begin);
        if (segments.empty() || segments.back() != segment) segments.push_back(segment);
        from = joined.next_begin(segment);
      }
    }
    return segments;
  }
  for (std::string_view needle : entry.needs_one_of) {
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t at = joined.find(needle, from);
      if (at == std::string_view::npos) break;
      const std::size_t segment = joined.segment_at(at);
      segments.push_back(segment);
      from = joined.next_begin(segment);
    }
  }
  std::sort(segments.begin(), segments.end());
  segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
  return segments;
}

// The reported match of the entry in each candidate paragraph.
void find_pattern(const JoinedText& joined, const PatternEntry& entry,
                  const std::vector<std::size_t>& segments, std::size_t order,
                  std::vector<Hit>& hits) {
  const std::string_view text = joined.text();
  for (const std::size_t segment : segments) {
    const std::string_view paragraph_text =
        text.substr(joined.begin(segment), joined.end(segment) - joined.begin(segment));
    if (const std::optional<MatchSpan> match = first_reported_match(entry, paragraph_text)) {
      hits.push_back({segment, order, *match});
    }
  }
}

// Every keyword and pattern entry over one join, each hit with the index of its paragraph there.
StepResult search_joined(const JoinedText& joined, const std::vector<std::string>& keywords,
                         const std::vector<const PatternEntry*>& patterns, std::vector<Hit>& hits) {
  std::vector<JoinedText::ByteRange> stretches;
  if (!patterns.empty()) {
    stretches = joined.around_ascii_alnums(kCandidateReach, kCandidateShortest);
  }
  // A pattern is compiled only once the text may hold its match: the e-mail pattern's letter
  // classes alone cost more to compile than searching a large bid without an "@", and a bid
  // without a stretch of ASCII letters and digits as long as a telephone number needs none of
  // the candidate patterns.
  if (!stretches.empty()) {
    for (const PatternEntry* entry : patterns) {
      if (!entry->candidates) continue;
      if (auto ready = entry->candidates->ready(); !ready) return unexpected(ready.error());
    }
  }
  for (std::size_t k = 0; k < keywords.size(); ++k) find_keyword(joined, keywords[k], k, hits);
  // Entries that share a candidate pattern share its one search.
  std::vector<std::pair<const LinearPattern*, std::vector<std::size_t>>> searched;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const PatternEntry& entry = *patterns[p];
    auto shared = std::find_if(searched.begin(), searched.end(), [&](const auto& done) {
      return entry.candidates && done.first == entry.candidates;
    });
    if (shared == searched.end()) {
      searched.emplace_back(entry.candidates, candidate_segments(joined, entry, stretches));
      shared = std::prev(searched.end());
    }
    if (shared->second.empty()) continue;
    if (auto ready = entry.regex.pattern().ready(); !ready) return unexpected(ready.error());
    find_pattern(joined, entry, shared->second, keywords.size() + p, hits);
  }
  return {};
}

void report_keyword(const CheckContext& context, const Paragraph& paragraph,
                    ParagraphLocation& location, std::string_view keyword, MatchSpan span,
                    std::vector<Finding>& out) {
  const std::string_view text = paragraph_text(paragraph).text;
  const std::size_t start = char_index_of_byte(text, span.begin);
  const std::size_t end = start + py_char_count(keyword);
  Finding finding =
      finding_new(context, "identity.blacklist", Severity::Blocking,
                  location.at(hit_run(paragraph, start, end)),
                  fmt::format("此处出现身份关键词“{}”，必须删除或替换为中性表述。", keyword));
  finding.char_range = CharRange{start, end};
  out.push_back(finding_with_values(std::move(finding), "不出现投标人身份信息",
                                    fmt::format("出现“{}”", keyword)));
}

}  // namespace

std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  if (found == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

std::vector<std::string> keyword_list(const std::vector<std::string>& blacklist) {
  std::vector<std::string> keywords;
  for (const std::string& entry : blacklist) {
    const std::string_view keyword = py_strip(entry);
    if (!keyword.empty()) keywords.emplace_back(keyword);
  }
  return keywords;
}

std::optional<std::uint32_t> hit_run(const Paragraph& paragraph, std::size_t start,
                                     std::size_t end) {
  const std::vector<std::uint32_t> runs = runs_overlapping_chars(paragraph, start, end);
  if (runs.empty()) return std::nullopt;
  return runs.front();
}

StepResult scan_paragraphs(const CheckContext& context, const std::vector<std::string>& keywords,
                           std::vector<Finding>& out) {
  const IdentityRules& rules = context.rules.identity;
  std::vector<const PatternEntry*> patterns;
  if (rules.check_generic_patterns) {
    for (const PatternEntry& entry : generic_patterns()) patterns.push_back(&entry);
  }
  if (rules.check_proprietary_codes) {
    for (const PatternEntry& entry : proprietary_code_patterns()) patterns.push_back(&entry);
  }
  if (keywords.empty() && patterns.empty()) return {};

  std::vector<PlacedHit> placed;
  std::size_t searched_before = 0;  // paragraphs of the stretches already searched
  for (std::size_t next = 0; next < context.paragraphs.size();) {
    const JoinedText joined(context.paragraphs, next, kJoinedBytes);
    std::vector<Hit> hits;
    if (StepResult searched = search_joined(joined, keywords, patterns, hits); !searched) {
      return searched;
    }
    for (const Hit& hit : hits) {
      placed.push_back(
          {searched_before + hit.segment, &joined.paragraph(hit.segment), hit.order, hit.span});
    }
    searched_before += joined.size();
  }
  // A paragraph's findings: its keywords in list order, then its patterns in table order.
  std::sort(placed.begin(), placed.end(), [](const PlacedHit& a, const PlacedHit& b) {
    return a.paragraph_order != b.paragraph_order ? a.paragraph_order < b.paragraph_order
                                                  : a.order < b.order;
  });
  std::optional<ParagraphLocation> location;
  const Paragraph* located = nullptr;
  for (const PlacedHit& hit : placed) {
    const Paragraph& paragraph = *hit.paragraph;
    if (hit.paragraph != located) {
      location.emplace(paragraph);
      located = hit.paragraph;
    }
    if (hit.order < keywords.size()) {
      report_keyword(context, paragraph, *location, keywords[hit.order], hit.span, out);
    } else {
      report_pattern(context, paragraph, *location, *patterns[hit.order - keywords.size()],
                     hit.span, out);
    }
  }
  return {};
}

}  // namespace velqor::identity
