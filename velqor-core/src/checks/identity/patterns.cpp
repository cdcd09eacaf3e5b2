#include "checks/identity/patterns.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "text/pystr.h"

namespace velqor::identity {

namespace {

// "{0}" is the white-space class of the checks.
const BacktrackingPattern kCreditCode{
    R"((?<![0-9A-Z])[0-9A-HJ-NPQRTUWXY]{2}\d{6}[0-9A-HJ-NPQRTUWXY]{10}(?![0-9A-Z]))"};
// Telephone numbers as people write them: the plain eleven digits of a mobile number, or in
// groups of 3-4-4 joined by hyphens or spaces, with an optional +86 before; a landline with its
// area code before a hyphen or in parentheses, its number whole or in two groups, or all three
// in spaced groups, and an optional extension after a hyphen. No digit stands before a number, nor
// a digit or Latin letter joined to it by a hyphen, point, slash or underscore (a part, standard or
// version number); a spaced number does not follow a lone digit. No digit follows, nor a hyphen,
// point or slash and a digit (a date, a longer code or a decimal).
const BacktrackingPattern kMobile{
    R"((?<!\d)(?<![\dA-Za-z][-－./_])(?<!\d )(?:[+＋]?86[-－ ]?)?)"
    R"(1[3-9]\d(?:\d{8}|([-－])\d{4}\1\d{4}| \d{4} \d{4}(?! \d))(?!\d|[-－./]\d))"};
// A landline written in spaced groups (0571 8888 6666) has an area code of the lengths in use
// (010, 02x, 0xxx) and no digit joined to it by a space on either side: a row of spaced numbers
// in a table is none.
const BacktrackingPattern kLandline{
    R"((?<!\d)(?<![\dA-Za-z][-－./_]))"
    R"((?:(?:0\d{2,3}[-－]|[(（]0\d{2,3}[)）] ?)(?:\d{7,8}|\d{3,4}[-－ ]\d{4}))"
    R"(|(?<!\d )0(?:10|2\d|[3-9]\d{2}) \d{3,4} \d{4}(?! \d)))"
    R"((?:[-－]\d{1,4})?(?!\d|[-－./]\d))"};
// An address is ASCII (a domain always is, and so is the part before the "@" wherever people
// write one), so it ends at the first other character: in "邮箱abc@xinghe.cn联系人" the
// address is abc@xinghe.cn. The domain never ends in a point: a sentence's full stop after the
// address is not part of it.
const LinearPattern kEmail{R"([A-Za-z0-9_.+\-]+@[A-Za-z0-9_\-]+\.[A-Za-z0-9_.\-]*[A-Za-z0-9_\-])"};
// With a scheme, or from "www." when no address character stands before it. The host is ASCII;
// a path, query or fragment after it ends before white space, the marks ，。；）】, a ")" that
// closes no "(" of the address (PIIS1470-2045(13)70160-X keeps its parentheses; the one after
// "(见 http://…" is the sentence's), and anything CJK (ideographs, kana, Hangul, bopomofo, the
// CJK, full-width and vertical punctuation and the general punctuation block of quotes, dashes
// and ellipses that Chinese text uses). The address never ends in a punctuation mark (the
// sentence's full stop, a comma, a closing quote, in any script) other than those an address
// may end in, or a ")" closing a "(" of its own.
const BacktrackingPattern kUrl{
    R"((?:https?://|(?<![A-Za-z0-9_.@/\-])www\.)[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)*(?::[0-9]+)?)"
    R"((?:(?=[/?#]))"
    // Any run of address characters, a parenthesised one taken whole where it closes.
    R"((?:\([^{0}(，。；）)】\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Bopomofo})"
    R"(\x{2010}-\x{206F}\x{3000}-\x{303F}\x{FE30}-\x{FE4F}\x{FF00}-\x{FFEF}]*\))"
    // A "(" that no ")" of the address closes stands as an address character of its own.
    R"(|\((?![^{0}(，。；）)】\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Bopomofo})"
    R"(\x{2010}-\x{206F}\x{3000}-\x{303F}\x{FE30}-\x{FE4F}\x{FF00}-\x{FFEF}]*\)))"
    R"(|[^{0}(，。；）)】\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Bopomofo})"
    R"(\x{2010}-\x{206F}\x{3000}-\x{303F}\x{FE30}-\x{FE4F}\x{FF00}-\x{FFEF}])*)"
    // Then the last character, or the parenthesised run that ends the address.
    R"((?:\([^{0}(，。；）)】\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Bopomofo})"
    R"(\x{2010}-\x{206F}\x{3000}-\x{303F}\x{FE30}-\x{FE4F}\x{FF00}-\x{FFEF}]*\))"
    R"(|[^{0}，。；）)】\p{P}\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Bopomofo})"
    R"(\x{2010}-\x{206F}\x{3000}-\x{303F}\x{FE30}-\x{FE4F}\x{FF00}-\x{FFEF}]|[/_#%\-]))?)"};
const BacktrackingPattern kIdCard{
    R"((?<!\d)\d{6}(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx](?!\d))"};
const BacktrackingPattern kPostcode{R"((?:邮编|邮政编码)[{0}]*[:：]?[{0}]*[1-9]\d{5}(?!\d))"};

const BacktrackingPattern kEnterpriseStandard{R"((?<![A-Za-z])Q/[A-Z]{2,}[{0}\-]?[\dA-Z.\-]{2,})"};
const LinearPattern kPatent{R"((?:专利号|ZL)[{0}]*[:：]?[{0}]*\d{8,}[\d.X]*)"};
const LinearPattern kConstructionMethod{
    R"(工法(?:编号|批准文号|号)?[{0}]*[:：]?[{0}]*[A-Z]{2,}[A-Z\d\-]*\d{2,}|[A-Z]{2,}GF[\-\d]{3,})"};

// Linear-time patterns that match within every match of the backtracking ones, for the search
// over the whole text. Credit codes and identity-card numbers share theirs: six digits and ten
// code characters, or six digits and the rest of an identity-card number. Each holds an ASCII
// letter or digit and spans 11 to 18 characters (kCandidateShortest, kCandidateReach).
const LinearPattern kDigitRunCandidates{
    R"(\d{6}(?:[0-9A-HJ-NPQRTUWXY]{10}|(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx]))"};
const LinearPattern kMobileCandidates{R"(1[3-9]\d(?:\d{8}|[-－ ]\d{4}[-－ ]\d{4}))"};
const LinearPattern kLandlineCandidates{
    R"(0\d{2,3}(?:[-－)）] ?| )(?:\d{7,8}|\d{3,4}[-－ ]\d{4}))"};

// Literal texts every match holds one of.
constexpr std::string_view kEmailNeeds[] = {"@"};
constexpr std::string_view kUrlNeeds[] = {"http://", "https://", "www."};
constexpr std::string_view kPostcodeNeeds[] = {"邮编", "邮政编码"};
constexpr std::string_view kEnterpriseStandardNeeds[] = {"Q/"};
constexpr std::string_view kPatentNeeds[] = {"专利号", "ZL"};
constexpr std::string_view kConstructionMethodNeeds[] = {"工法", "GF"};

// An identity-card number is reported as one; its eighteen characters would also read as a
// credit code.
bool is_id_card_number(std::string_view match) {
  const std::optional<MatchSpan> id = kIdCard.get().search(match);
  return id && id->begin == 0 && id->end == match.size() && is_valid_id_card_number(match);
}

// Whether the byte may stand in an e-mail address before its "@".
bool is_email_local_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

// The e-mail pattern's leftmost match from `start`. Every match holds exactly one "@" (no class
// of the pattern takes it) and begins at or after where the unbroken run of address characters
// before that "@" begins; whether the pattern matches from a place in that run depends only on
// the text from the "@" on. So the leftmost match begins where the run before the first "@" that
// can begin one begins, and the pattern, run forwards from there, finds it: an unanchored search
// would build the pattern's reversed program to learn where its match begins. The runs before
// the "@"s do not overlap, so the text is read back at most once.
std::optional<MatchSpan> search_email(std::string_view text, std::size_t start) {
  const Re2Pattern& email = kEmail.get();
  for (std::size_t at = text.find('@', start); at != std::string_view::npos;
       at = text.find('@', at + 1)) {
    std::size_t begin = at;
    while (begin > start && is_email_local_char(text[begin - 1])) --begin;
    if (begin == at) continue;
    if (std::optional<MatchSpan> match = email.match_at(text, begin)) return match;
  }
  return std::nullopt;
}

constexpr std::string_view kPhoneAdvice = "确认是否为本单位联系电话，是则删除。";

const std::array<PatternEntry, 7> GENERIC_PATTERNS = {{
    {PatternRegex(&kCreditCode),
     "credit_code",
     "统一社会信用代码",
     "统一社会信用代码直接指向投标人，必须删除。",
     {},
     &kDigitRunCandidates,
     is_id_card_number},
    {PatternRegex(&kMobile), "mobile", "手机号", kPhoneAdvice, {}, &kMobileCandidates},
    {PatternRegex(&kLandline), "landline", "座机号", kPhoneAdvice, {}, &kLandlineCandidates},
    {PatternRegex(&kEmail), "email", "邮箱", "邮箱域名通常就是公司域名，必须删除。", kEmailNeeds,
     nullptr, nullptr, search_email},
    {PatternRegex(&kUrl), "url", "网址", "确认是否为本单位网站，是则删除。", kUrlNeeds},
    {PatternRegex(&kIdCard),
     "id_card",
     "疑似身份证号",
     "身份证号属个人信息，且指向具体人员，必须删除。",
     {},
     &kDigitRunCandidates},
    {PatternRegex(&kPostcode), "postcode", "邮政编码",
     "邮政编码能指向投标人所在地，确认不是本单位地址后再保留。", kPostcodeNeeds},
}};

const std::array<PatternEntry, 3> PROPRIETARY_CODE_PATTERNS = {{
    {PatternRegex(&kEnterpriseStandard), "enterprise_standard", "企业标准号",
     "企业标准号直接指向编制企业，招标文件要求不得出现，请改为描述性表述。",
     kEnterpriseStandardNeeds},
    {PatternRegex(&kPatent), "patent", "专利号",
     "专利号可追溯到专利权人，请删除编号，仅描述技术内容。", kPatentNeeds},
    {PatternRegex(&kConstructionMethod), "construction_method", "工法编号",
     "工法编号可追溯到获批企业，请删除编号，仅描述工艺做法。", kConstructionMethodNeeds},
}};

// The value of an ASCII or full-width decimal digit; none for any other character.
std::optional<int> digit_value(char32_t cp) {
  if (cp >= U'0' && cp <= U'9') return static_cast<int>(cp - U'0');
  if (cp >= U'０' && cp <= U'９') return static_cast<int>(cp - U'０');
  return std::nullopt;
}

}  // namespace

std::optional<MatchSpan> PatternRegex::search(std::string_view text, std::size_t start) const {
  return std::visit([=](const auto* pattern) { return pattern->get().search(text, start); },
                    engine_);
}

std::optional<MatchSpan> PatternRegex::search(const CheckedText& text, std::size_t start) const {
  if (const auto* const* backtracking = std::get_if<const BacktrackingPattern*>(&engine_)) {
    return (*backtracking)->get().search(text, start);
  }
  return std::get<const LinearPattern*>(engine_)->get().search(text.text(), start);
}

const BuiltinPatternBase& PatternRegex::pattern() const {
  return *std::visit([](const auto* pattern) -> const BuiltinPatternBase* { return pattern; },
                     engine_);
}

bool holds_one_of(std::string_view text, std::span<const std::string_view> needles) {
  if (needles.empty()) return true;
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

std::span<const PatternEntry> generic_patterns() { return GENERIC_PATTERNS; }
std::span<const PatternEntry> proprietary_code_patterns() { return PROPRIETARY_CODE_PATTERNS; }

std::vector<const PatternEntry*> place_patterns() {
  static constexpr std::string_view kKeys[] = {"mobile", "landline", "email", "url"};
  std::vector<const PatternEntry*> entries;
  for (const PatternEntry& entry : GENERIC_PATTERNS) {
    if (std::find(std::begin(kKeys), std::end(kKeys), entry.key) != std::end(kKeys)) {
      entries.push_back(&entry);
    }
  }
  return entries;
}

bool is_valid_id_card_number(std::string_view text) {
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr std::string_view kCheckCharacters = "10X98765432";
  const std::u32string chars = utf8_decode(text);
  if (chars.size() != 18) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    const std::optional<int> digit = digit_value(chars[i]);
    if (!digit) return false;
    sum += *digit * kWeights[i];
  }
  const char expected = kCheckCharacters[static_cast<std::size_t>(sum % 11)];
  const char32_t last = chars[17];
  if (expected == 'X') return last == U'X' || last == U'x';
  const std::optional<int> digit = digit_value(last);
  return digit && *digit == expected - '0';
}

std::optional<MatchSpan> first_reported_match(const PatternEntry& entry, std::string_view text) {
  // A text may hold thousands of matches passed over, each searched after the one before.
  const CheckedText checked(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::optional<MatchSpan> match =
        entry.search ? entry.search(text, start) : entry.regex.search(checked, start);
    if (!match) return std::nullopt;
    if (!entry.passes_over || !entry.passes_over(match->in(text))) return match;
    if (match->end == match->begin) return std::nullopt;  // no pattern of the tables does this
    start = match->end;
  }
  return std::nullopt;
}

std::string pattern_rule_id(const PatternEntry& entry) {
  return fmt::format("identity.pattern.{}", entry.key);
}

void report_pattern(const CheckContext& context, const Paragraph& paragraph,
                    ParagraphLocation& location, const PatternEntry& entry, MatchSpan match,
                    std::vector<Finding>& out) {
  const std::string_view text = paragraph_text(paragraph).text;
  const CharSpan chars = to_char_span(text, match);
  Finding finding = finding_new(context, pattern_rule_id(entry), Severity::Review,
                                location.at(hit_run(paragraph, chars.begin, chars.end)),
                                std::string(entry.advice));
  finding.char_range = CharRange{chars.begin, chars.end};
  finding.certain = false;
  out.push_back(finding_with_values(std::move(finding), "不出现可溯源信息",
                                    fmt::format("{}：{}", entry.label, match.in(text))));
}

}  // namespace velqor::identity
