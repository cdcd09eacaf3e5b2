// What the texts of a place hold, found once, and what of it the place reports: each keyword,
// each pattern's first match the paragraph does not show and a local path, once a place.
#include "checks/identity/place_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "checks/identity/identity.h"

namespace velqor::identity {

namespace {

// The first characters of a local path shown in a finding.
constexpr std::size_t kPathShownChars = 80;
// The first characters of an address or number shown in a finding: far more than any real one
// has, but a bound, as each of many links that name one long target is reported.
constexpr std::size_t kPatternShownChars = 1000;

// The bytes of the matches of a run of texts looked for in a paragraph in one pass: far more
// than a chart's or a diagram's addresses take, but a bound on what their automaton holds.
constexpr std::size_t kNeedleBytes = std::size_t{256} << 10;
// Marks a match whose written form falls past the kNeedleBytes budget; shown_in_run asks the
// paragraph about such a match on its own instead of reading its needle.
constexpr std::size_t kNotANeedle = SIZE_MAX;

}  // namespace

void PlaceScan::search_once(const Relationship& rel, PlaceText kind) {
  // Keyed by the relationship's address, not its target, so two relationships naming equal targets
  // are each found once.
  auto [known, added] = addresses_.try_emplace(&rel);
  // Found with `every` set: the hits are kept and reported again at later places, where what this
  // place already reported no longer counts.
  if (added) known->second.hits = find(rel.target, kind, true);
  // The exchange stores the current place and yields the last one; if they are equal, this address
  // has already been reported here and adds nothing.
  if (std::exchange(known->second.place, place_) == place_) return;
  report(known->second.hits);
}

void PlaceScan::find_into(RunHits& run, std::string_view stored, PlaceText kind) {
  Hits hits = find(stored, kind, true);
  // A set insert fails on a duplicate, so each keyword and each (pattern, match) pair stays only
  // in the first text of the run that holds it.
  std::erase_if(hits.keywords, [&](std::size_t k) { return !run.keywords.insert(k).second; });
  std::erase_if(hits.patterns, [&](const std::pair<std::size_t, std::string>& pattern) {
    return !run.patterns.insert(pattern).second;
  });
  // Only the run's first local path is kept; the exchange marks the path as taken.
  if (hits.path && std::exchange(run.path, true)) hits.path.reset();
  // A text that adds nothing new gets no entry in `texts`, so the indexes below point only at
  // texts that hold something.
  if (hits.keywords.empty() && hits.patterns.empty() && !hits.path) return;
  const std::size_t at = run.texts.size();
  for (std::size_t i = 0; i < hits.keywords.size(); ++i) run.keyword_at.emplace_back(at, i);
  for (std::size_t i = 0; i < hits.patterns.size(); ++i) {
    run.pattern_at[hits.patterns[i].first].emplace_back(at, i);
  }
  if (hits.path) run.path_at = at;
  run.texts.push_back(std::move(hits));
}

void PlaceScan::report(RunHits& run) {
  // Keyed by the run's address; a run already reported at this place returns at once.
  auto [last, first] = reported_runs_.try_emplace(&run, place_);
  if (!first && last->second == place_) return;
  last->second = place_;
  // What is due, by where it stands: (text, kind, index), with the kinds in the order a text's
  // hits are reported.
  enum Kind : std::uint8_t { Keyword, Pattern, Path };
  // Sorted as tuples, by text, then by kind in enum order (keyword, pattern, path), then by index.
  // This matches the order that reporting each text in turn would give.
  std::vector<std::tuple<std::size_t, Kind, std::size_t>> due;
  for (const auto& [text, i] : run.keyword_at) {
    if (reported_keyword_[run.texts[text].keywords[i]] != place_)
      due.emplace_back(text, Keyword, i);
  }
  bool read = false;
  std::size_t needle = 0;  // the number of the pattern's first match among the run's
  for (const auto& [p, matches] : run.pattern_at) {
    // Advanced before the `continue` below so that `first` always numbers this pattern's first
    // match in written_needle, whose order follows pattern_at.
    const std::size_t first = std::exchange(needle, needle + matches.size());
    if (reported_pattern_[p] == place_) continue;
    std::size_t unshown = 0;
    const auto& [text, i] = matches.front();
    // Only a first match the paragraph shows calls for the run's needles. `read` makes the
    // paragraph be read once per call. For matches A, B, C where the paragraph shows A and B,
    // `unshown` ends at 2 and C is due.
    if (shown_by_paragraph(run.texts[text].patterns[i].second)) {
      if (!std::exchange(read, true)) shown_->read_into(written_forms(run));
      unshown = 1;
      while (unshown < matches.size() && shown_in_run(run, first + unshown, matches[unshown])) {
        ++unshown;
      }
    }
    // If the paragraph shows every match, the pattern stays unreported here.
    if (unshown < matches.size()) {
      due.emplace_back(matches[unshown].first, Pattern, matches[unshown].second);
    }
  }
  if (run.path_at && reported_path_ != place_) due.emplace_back(*run.path_at, Path, 0);
  std::sort(due.begin(), due.end());
  for (const auto& [text, kind, i] : due) {
    const Hits& hits = run.texts[text];
    if (kind == Keyword) {
      reported_keyword_[hits.keywords[i]] = place_;
      report_keyword(search_.keywords[hits.keywords[i]]);
    } else if (kind == Pattern) {
      const auto& [p, found] = hits.patterns[i];
      reported_pattern_[p] = place_;
      report_pattern(*search_.patterns[p], found);
    } else {
      reported_path_ = place_;
      report_path(*hits.path);
    }
  }
}

PlaceScan::Hits PlaceScan::find(std::string_view stored, PlaceText kind, bool every) {
  Hits hits;
  // An empty text holds nothing.
  if (stored.empty()) return hits;
  std::string decoded;
  if ((kind == PlaceText::Address || kind == PlaceText::Field) &&
      stored.find('%') != std::string_view::npos) {
    // `decoded` owns the decoded text while `stored` views it; each pattern match is copied into a
    // string, so no hit points into it.
    decoded = decode_percent_escapes(stored);
    stored = decoded;
  }
  const std::string_view text = stored;
  const std::vector<std::string>& keywords = search_.keywords;
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    // Without `every`, keywords this place has already reported are skipped.
    if ((every || reported_keyword_[k] != place_) &&
        text.find(keywords[k]) != std::string_view::npos) {
      hits.keywords.push_back(k);
    }
  }
  // Name texts are searched only for keywords.
  if (kind == PlaceText::Name) return hits;
  for (std::size_t p = 0; p < search_.patterns.size(); ++p) {
    if (!every && reported_pattern_[p] == place_) continue;
    if (const std::optional<std::string_view> found =
            pattern_found(*search_.patterns[p], text, kind)) {
      hits.patterns.emplace_back(p, *found);
    }
  }
  // Field texts are never searched for local paths, and none are searched while the switch is off.
  if (search_.local_paths && kind != PlaceText::Field && (every || reported_path_ != place_)) {
    hits.path = local_path_in(text, kind);
  }
  return hits;
}

void PlaceScan::report(const Hits& hits) {
  for (const std::size_t k : hits.keywords) {
    // Checked again because hits found with `every` may hold what this place has already reported.
    if (reported_keyword_[k] == place_) continue;
    reported_keyword_[k] = place_;
    report_keyword(search_.keywords[k]);
  }
  for (const auto& [p, found] : hits.patterns) {
    if (reported_pattern_[p] == place_) continue;
    // A match the paragraph shows is not marked as reported, so a later match of the same pattern
    // at this place can still be reported.
    if (shown_by_paragraph(found)) continue;
    reported_pattern_[p] = place_;
    report_pattern(*search_.patterns[p], found);
  }
  if (hits.path && reported_path_ != place_) {
    reported_path_ = place_;
    report_path(*hits.path);
  }
}

NeedleSet& PlaceScan::written_forms(RunHits& run) {
  // Built once per run, at the first call; later calls return the same set.
  if (std::exchange(run.written_made, true)) return run.written;
  std::size_t bytes = 0;
  for (const auto& [p, matches] : run.pattern_at) {
    for (const auto& [text, i] : matches) {
      const std::string_view written = as_written(run.texts[text].patterns[i].second);
      bytes += written.size();
      // `bytes` only grows, so once the running total passes kNeedleBytes every later match is
      // left out. For example, matches of 200 KiB and then 100 KiB reach 300 KiB, so the second
      // gets kNotANeedle.
      run.written_needle.push_back(bytes <= kNeedleBytes ? run.written.add(written) : kNotANeedle);
    }
  }
  return run.written;
}

bool PlaceScan::shown_in_run(const RunHits& run, std::size_t number,
                             const std::pair<std::size_t, std::size_t>& match) {
  const std::size_t needle = run.written_needle[number];
  if (needle != kNotANeedle) return run.written.found(needle);
  return shown_by_paragraph(run.texts[match.first].patterns[match.second].second);
}

const Location& PlaceScan::location() {
  // Package places set the location in begin; paragraph places make it here at the first finding.
  if (!location_) location_ = finding_location(*paragraph_);
  return *location_;
}

std::optional<std::string_view> PlaceScan::pattern_found(const PatternEntry& entry,
                                                         std::string_view text, PlaceText kind) {
  // The literal prefilter is cheap, and it runs before the pattern's readiness is checked.
  if (!holds_one_of(text, entry.needs_one_of)) return std::nullopt;
  if (!entry.regex.pattern().ready() || (entry.candidates && !entry.candidates->ready())) {
    // A pattern that is not ready is recorded once for the whole search, and it finds nothing.
    search_.pattern_failed = true;
    return std::nullopt;
  }
  if (entry.candidates && !entry.candidates->get().search(text)) return std::nullopt;
  const std::optional<MatchSpan> match = first_reported_match(entry, text);
  if (!match) return std::nullopt;
  // A url match is widened by link_target_at to the link's whole target; other matches are
  // returned as matched.
  return entry.key == "url" ? link_target_at(text, kind, *match) : match->in(text);
}

void PlaceScan::report_pattern(const PatternEntry& entry, std::string_view found) {
  Finding finding = finding_new(context_, pattern_rule_id(entry), Severity::Review, location(),
                                fmt::format("{}中出现{}，{}", where_, entry.label, entry.advice));
  // Pattern findings are left to a person to judge, so they are marked uncertain.
  finding.certain = false;
  out_.push_back(finding_with_values(
      std::move(finding), "不出现可溯源信息",
      fmt::format("{}中出现{}：{}", where_, entry.label, shown_prefix(found, kPatternShownChars))));
}

void PlaceScan::report_keyword(std::string_view keyword) {
  // Keyword findings are Blocking and stay certain, unlike pattern findings.
  Finding finding = finding_new(
      context_, "identity.blacklist", Severity::Blocking, location(),
      fmt::format("{}中出现身份关键词“{}”，必须删除或替换为中性表述。", where_, keyword));
  out_.push_back(finding_with_values(std::move(finding), "不出现投标人身份信息",
                                     fmt::format("{}中出现“{}”", where_, keyword)));
}

void PlaceScan::report_path(std::string_view path) {
  // A local path is Blocking, and its shown text is cut to kPathShownChars.
  Finding finding = finding_new(
      context_, "identity.field_path", Severity::Blocking, location(),
      fmt::format("{}中带着编制人电脑的文件路径，路径中常含用户名或公司名，请删除或改为不含"
                  "本机路径的内容。",
                  where_));
  out_.push_back(finding_with_values(
      std::move(finding), "不含本机路径",
      fmt::format("{}中出现本机路径：{}", where_, shown_prefix(path, kPathShownChars))));
}

}  // namespace velqor::identity
