// Place names a bidder's address gives away: names in a chain after an address cue (位于, 地址,
// 注册地 ...) and province-plus-city names anywhere in the body. The project's own location may
// be named, so an allow-list excuses names; whatever is left goes to a person to judge.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "checks/identity/identity.h"
#include "checks/identity/patterns.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor::identity {

namespace {

// Names listed in the finding; more are summed up with 等.
constexpr std::size_t kNamesShown = 5;
// A district name this short (区 plus one character) is too vague to point anywhere.
constexpr std::size_t kShortDistrictChars = 3;

const BacktrackingPattern ADDRESS_CUE_RE{
    "(?:位于|坐落于|坐落在|地址[:：]?|注册地[:：]?|住所[:：]?|总部[:：]?|"
    "办公地点[:：]?|所在地[:：]?)+"};
// A chain only takes a name that begins exactly where the search starts; \G keeps the engine
// from scanning the rest of the paragraph for a later one, which a long paragraph full of cues
// would otherwise pay for once per cue.
const BacktrackingPattern PLACE_NAME_RE{
    "\\G(?:(?!位于|地址|所在|的|和|与|及)[一-鿿]){1,8}?"
    "(?:自治区|自治州|自治县|省|市|地区|盟|县|区|旗|镇|乡|街道)(?![域场])"};
const BacktrackingPattern PROVINCE_CITY_RE{
    "((?:河北|山西|辽宁|吉林|黑龙江|江苏|浙江|安徽|福建|江西|山东|河南|湖北|湖南|"
    "广东|海南|四川|贵州|云南|陕西|甘肃|青海|台湾|内蒙古|广西壮族|西藏|宁夏回族|"
    "新疆维吾尔)(?:省|自治区))(?![和与及或区]|省会)"
    "((?:(?!的|和|与|及)[一-鿿]){2,4}?(?:市|自治州|地区|盟))(?![域场])"};

// Literal texts without which the cue and the province-and-city patterns cannot match: most body
// paragraphs hold none and skip the backtracking search.
constexpr std::string_view kCueNeeds[] = {"位于", "坐落", "地址",     "注册地",
                                          "住所", "总部", "办公地点", "所在地"};
constexpr std::string_view kProvinceNeeds[] = {"省", "自治区"};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_exempt(std::string_view name) {
  return ends_with(name, "自治区") || ends_with(name, "地区");
}

bool has_stopping_suffix(std::string_view name) {
  return ends_with(name, "区") || ends_with(name, "镇") || ends_with(name, "乡") ||
         ends_with(name, "街道");
}

bool is_short_district(std::string_view name) {
  return ends_with(name, "区") && !is_exempt(name) && py_char_count(name) < kShortDistrictChars;
}

bool is_city_word(std::string_view name) { return ends_with(name, "城市"); }

// Candidates of one paragraph in the order found, no two equal. A long paragraph may chain
// names by the thousand after one cue.
class Candidates {
 public:
  // `name` views the paragraph's text, which outlives the candidates.
  void add(std::string_view name) {
    if (seen_.insert(name).second) names_.emplace_back(name);
  }
  // Drops every name that holds an allowed entry or is held by one.
  void allow(const std::vector<std::string>& allow_list) {
    std::erase_if(names_, [&allow_list](const std::string& name) {
      return std::any_of(allow_list.begin(), allow_list.end(), [&name](const std::string& entry) {
        return name.find(entry) != std::string::npos || entry.find(name) != std::string::npos;
      });
    });
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string_view> seen_;
};

// The names chained directly after one address cue, each starting where the last one ended.
void chain_after_cue(const CheckedText& checked, std::size_t position, Candidates& candidates) {
  const std::string_view text = checked.text();
  bool started = false;
  while (true) {
    Result<std::optional<MatchSpan>> match = PLACE_NAME_RE.get().try_search(checked, position);
    if (!match || !*match || (*match)->begin != position) return;
    const std::string_view name = (*match)->in(text);
    if (has_stopping_suffix(name) && !is_exempt(name) && !started) return;
    if (is_short_district(name)) return;
    if (!is_city_word(name)) candidates.add(name);
    position = (*match)->end;
    started = true;
  }
}

// Step 1: the chains after each address cue, cues taken left to right without overlap.
void collect_after_cues(const CheckedText& text, Candidates& candidates) {
  if (!holds_one_of(text.text(), kCueNeeds)) return;
  std::size_t cue_from = 0;
  while (true) {
    Result<std::optional<MatchSpan>> cue = ADDRESS_CUE_RE.get().try_search(text, cue_from);
    if (!cue || !*cue) return;
    chain_after_cue(text, (*cue)->end, candidates);
    // The next cue is searched after this one, wherever its chain ended; a cue is never empty.
    cue_from = (*cue)->end;
  }
}

// Step 2: province-plus-city names anywhere in the paragraph.
void collect_province_city(const CheckedText& checked, Candidates& candidates) {
  const std::string_view text = checked.text();
  if (!holds_one_of(text, kProvinceNeeds)) return;
  std::size_t from = 0;
  while (true) {
    std::optional<MatchGroups> groups = PROVINCE_CITY_RE.get().search_groups(checked, from);
    if (!groups) return;
    for (std::size_t group = 1; group <= 2; ++group) {
      const std::optional<MatchSpan>& span = (*groups)[group];
      if (span && !is_city_word(span->in(text))) candidates.add(span->in(text));
    }
    from = (*groups)[0]->end;
  }
}

void scan_paragraph(const CheckContext& context, const Paragraph& paragraph,
                    const std::vector<std::string>& allow_list, std::vector<Finding>& out) {
  const std::string_view text = paragraph_text(paragraph).text;
  if (py_is_blank(text)) return;
  Candidates candidates;
  // The searches below go on through the text from match to match.
  const CheckedText checked(text);
  collect_after_cues(checked, candidates);
  collect_province_city(checked, candidates);
  candidates.allow(allow_list);
  const std::vector<std::string>& names = candidates.names();
  if (names.empty()) return;
  std::string shown;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i != 0) shown += "、";
    shown += names[i];
  }
  if (names.size() > kNamesShown) shown += "等";
  Finding finding =
      finding_new(context, "identity.place_name", Severity::Review, finding_location(paragraph),
                  "文中出现地名，请确认它不是投标人的所在地或注册地（项目所在地可以出"
                  "现，可加进允许清单）。");
  finding.certain = false;
  out.push_back(finding_with_values(std::move(finding), "不出现投标人所在地",
                                    fmt::format("地名：{}", shown)));
}

}  // namespace

StepResult check_place_names(const CheckContext& context,
                             const std::vector<std::string>& allow_list,
                             std::vector<Finding>& out) {
  if (auto ready = patterns_ready({&ADDRESS_CUE_RE, &PLACE_NAME_RE, &PROVINCE_CITY_RE}); !ready) {
    return unexpected(ready.error());
  }
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    scan_paragraph(context, paragraph, allow_list, out);
  }
  return {};
}

}  // namespace velqor::identity
