// The scan of one place outside the paragraph text: what its texts hold of the keywords, the
// patterns and the local paths, each reported once a place, and not at a paragraph's place where
// the paragraph's own text shows what a pattern found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checks/common/context.h"
#include "checks/identity/needles.h"
#include "checks/identity/patterns.h"
#include "checks/identity/place_text.h"
#include "checks/identity/shown_addresses.h"
#include "loader/package.h"

namespace velqor::identity {

// What every place is searched for.
struct PlaceSearch {
  const std::vector<std::string>& keywords;
  std::vector<const PatternEntry*> patterns;  // none when the pattern switch is off
  bool local_paths = false;                   // the field-code switch
  bool pattern_failed = false;                // a pattern did not compile
};

// Reports each keyword, each pattern and a local path found in the texts of one place once.
class PlaceScan {
 public:
  PlaceScan(const CheckContext& context, PlaceSearch& search, std::vector<Finding>& out)
      : context_(context), search_(search), out_(out) {}

  // Starts a place of the package: the texts searched until the next place are searched as one.
  void begin(std::string_view where, Location location) {
    owned_where_.assign(where);
    start(owned_where_);
    location_ = std::move(location);
  }
  // Starts a place of a paragraph, whose location is made only when something is found. The
  // name must outlive the place (the names of paragraph places are constants): a bid has many
  // paragraphs and few places that hold anything. `shown` answers for the paragraph's text.
  void begin(std::string_view where, const Paragraph& paragraph, ShownAddresses& shown) {
    start(where);
    paragraph_ = &paragraph;
    shown_ = &shown;
  }

  void search(std::string_view stored, PlaceText kind = PlaceText::Text) {
    report(find(stored, kind, false));
  }

  // What a text holds: each keyword, each pattern's first reported match and a local path.
  struct Hits {
    std::vector<std::size_t> keywords;
    std::vector<std::pair<std::size_t, std::string>> patterns;  // the pattern, what it matched
    std::optional<std::string> path;
  };
  // What a run of texts holds (a part many elements show), found once. Only what the run's
  // earlier texts do not already hold is kept: a place reports each keyword, each match of a
  // pattern and its path once.
  struct RunHits {
    std::vector<Hits> texts;
    std::set<std::size_t> keywords;
    std::set<std::pair<std::size_t, std::string>, std::less<>> patterns;
    bool path = false;
    // Where in `texts` each keyword, each match of a pattern (by pattern, in the order of the
    // run) and the path stand, as (text, index in its hits): a place looks up what it has not
    // reported yet without walking every match.
    std::vector<std::pair<std::size_t, std::size_t>> keyword_at;
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> pattern_at;
    std::optional<std::size_t> path_at;
    // What each match of a pattern shows as a reader writes it (as_written): a paragraph is read
    // for all of them at once. The needle of each match in the order of `pattern_at`; none past
    // kNeedleBytes of them, where the paragraph is asked about each. Made when first asked.
    NeedleSet written;
    std::vector<std::size_t> written_needle;
    bool written_made = false;
  };

  // Searches the address of a relationship many elements may name once; what it holds is
  // reported at each of them, as a search of each would report it. Reported again at the same
  // place, it adds nothing (what it holds was reported there, or the paragraph shows it), so is
  // not looked at again.
  void search_once(const Relationship& rel, PlaceText kind);

  // Adds what a text holds to a run being found.
  void find_into(RunHits& run, std::string_view stored, PlaceText kind = PlaceText::Text);

  // Reports what a run holds that this place has not reported yet, as reporting its texts in
  // turn would: each pattern at its first match the paragraph does not show. The matches of a
  // pattern already reported are not looked at, and a run reported again at the same place adds
  // nothing (what it holds was reported there, or the paragraph shows it), so is not read again.
  // A pattern's first match is most often not shown and is settled alone; where the paragraph
  // shows it, which of the others it shows is found in one pass over its text.
  void report(RunHits& run);

 private:
  // What a text holds; `every` finds what this place has reported already too (for a text
  // found once and reported at many places).
  Hits find(std::string_view stored, PlaceText kind, bool every);

  // Reports what a text holds that this place has not reported yet.
  void report(const Hits& hits);

  // Whether the place's paragraph shows what a pattern found as its text: the paragraph's own
  // finding.
  bool shown_by_paragraph(std::string_view found) {
    return shown_ != nullptr && shown_->shows(found);
  }

  // The needles of a run's matches, for the matches as report(RunHits&) counts them. Their
  // automaton takes some tens of bytes a byte: past kNeedleBytes, the matches are asked about
  // one at a time.
  static NeedleSet& written_forms(RunHits& run);

  // Whether the paragraph shows the match numbered `number` of a run read for its needles.
  bool shown_in_run(const RunHits& run, std::size_t number,
                    const std::pair<std::size_t, std::size_t>& match);

  void start(std::string_view where) {
    where_ = where;
    location_.reset();
    paragraph_ = nullptr;
    shown_ = nullptr;
    ++place_;  // forgets what the last place reported
  }

  const Location& location();

  // What the entry matches in the text, if anything. Its literal texts or its candidate pattern,
  // which cost far less than its own search, pass over the texts where it cannot match.
  std::optional<std::string_view> pattern_found(const PatternEntry& entry, std::string_view text,
                                                PlaceText kind);

  // The findings of the place.
  void report_pattern(const PatternEntry& entry, std::string_view found);
  void report_keyword(std::string_view keyword);
  void report_path(std::string_view path);

  const CheckContext& context_;
  PlaceSearch& search_;
  std::vector<Finding>& out_;
  std::string owned_where_;
  std::string_view where_;
  std::optional<Location> location_;
  const Paragraph* paragraph_ = nullptr;
  ShownAddresses* shown_ = nullptr;  // for a place of a paragraph
  // The place in which each keyword, each pattern and a path were last reported; places are
  // numbered from 1.
  std::uint64_t place_ = 0;
  std::vector<std::uint64_t> reported_keyword_ =
      std::vector<std::uint64_t>(search_.keywords.size(), 0);
  std::vector<std::uint64_t> reported_pattern_ =
      std::vector<std::uint64_t>(search_.patterns.size(), 0);
  std::uint64_t reported_path_ = 0;
  // What each address searched once holds, and the place at which it was last reported.
  struct Address {
    Hits hits;
    std::uint64_t place = 0;
  };
  std::unordered_map<const Relationship*, Address> addresses_;
  // The place at which each run was last reported.
  std::unordered_map<const RunHits*, std::uint64_t> reported_runs_;
};

}  // namespace velqor::identity
