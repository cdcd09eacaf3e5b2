#include "checks/identity/patterns.h"

#include <array>

#include <fmt/format.h>

#include "text/pystr.h"

namespace velqor::identity {

namespace {

// "{0}" is the white-space class of the checks.
const BacktrackingPattern kCreditCode{
    R"((?<![0-9A-Z])[0-9A-HJ-NPQRTUWXY]{2}\d{6}[0-9A-HJ-NPQRTUWXY]{10}(?![0-9A-Z]))"};
const BacktrackingPattern kMobile{R"((?<!\d)1[3-9]\d{9}(?!\d))"};
const BacktrackingPattern kLandline{R"((?<!\d)0\d{2,3}-\d{7,8}(?!\d))"};
const LinearPattern kEmail{R"([\p{L}\p{N}_.+-]+@[\p{L}\p{N}_-]+\.[\p{L}\p{N}_.-]+)"};
const LinearPattern kUrl{R"(https?://[^{0}，。；）)】]+)"};
const BacktrackingPattern kIdCard{
    R"((?<!\d)\d{6}(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx](?!\d))"};
const BacktrackingPattern kPostcode{R"((?:邮编|邮政编码)[{0}]*[:：]?[{0}]*[1-9]\d{5}(?!\d))"};

const BacktrackingPattern kEnterpriseStandard{R"((?<![A-Za-z])Q/[A-Z]{2,}[{0}\-]?[\dA-Z.\-]{2,})"};
const LinearPattern kPatent{R"((?:专利号|ZL)[{0}]*[:：]?[{0}]*\d{8,}[\d.X]*)"};
const LinearPattern kConstructionMethod{
    R"(工法(?:编号|批准文号|号)?[{0}]*[:：]?[{0}]*[A-Z]{2,}[A-Z\d\-]*\d{2,}|[A-Z]{2,}GF[\-\d]{3,})"};

// Literal texts the patterns cannot match without. Searching for them first skips most
// paragraphs at the cost of a substring search; the backtracking engine has no such shortcut for
// patterns that begin with a Unicode class or look-behind.
constexpr std::string_view kMobileNeeds[] = {"1"};
constexpr std::string_view kLandlineNeeds[] = {"-"};
constexpr std::string_view kEmailNeeds[] = {"@"};
constexpr std::string_view kUrlNeeds[] = {"http"};
constexpr std::string_view kIdCardNeeds[] = {"19", "20"};
constexpr std::string_view kPostcodeNeeds[] = {"邮编", "邮政编码"};
constexpr std::string_view kEnterpriseStandardNeeds[] = {"Q/"};
constexpr std::string_view kPatentNeeds[] = {"专利号", "ZL"};
constexpr std::string_view kConstructionMethodNeeds[] = {"工法", "GF"};

constexpr std::string_view kPhoneAdvice = "确认是否为本单位联系电话，是则删除。";

const std::array<PatternEntry, 7> GENERIC_PATTERNS = {{
    {PatternRegex(&kCreditCode), "credit_code", "统一社会信用代码",
     "统一社会信用代码直接指向投标人，必须删除。"},
    {PatternRegex(&kMobile), "mobile", "手机号", kPhoneAdvice, kMobileNeeds},
    {PatternRegex(&kLandline), "landline", "座机号", kPhoneAdvice, kLandlineNeeds},
    {PatternRegex(&kEmail), "email", "邮箱", "邮箱域名通常就是公司域名，必须删除。", kEmailNeeds},
    {PatternRegex(&kUrl), "url", "网址", "确认是否为本单位网站，是则删除。", kUrlNeeds},
    {PatternRegex(&kIdCard), "id_card", "疑似身份证号",
     "身份证号属个人信息，且指向具体人员，必须删除。", kIdCardNeeds},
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

}  // namespace

std::optional<MatchSpan> PatternRegex::search(std::string_view text) const {
  return std::visit([text](const auto* pattern) { return pattern->get().search(text); }, engine_);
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

void scan_pattern(const CheckContext& context, const Paragraph& paragraph,
                  ParagraphLocation& location, const PatternEntry& entry,
                  std::vector<Finding>& out) {
  const std::string_view text = paragraph_text(paragraph).text;
  if (!holds_one_of(text, entry.needs_one_of)) return;
  const std::optional<MatchSpan> match = entry.regex.search(text);
  if (!match) return;
  const CharSpan chars = to_char_span(text, *match);
  Finding finding = finding_new_id_string(
      context, fmt::format("identity.pattern.{}", entry.key), Severity::Review,
      location.at(hit_run(paragraph, chars.begin, chars.end)), entry.advice);
  finding.char_range = CharRange{chars.begin, chars.end};
  finding.certain = false;
  out.push_back(finding_with_values_actual_string(
      std::move(finding), "不出现可溯源信息", fmt::format("{}：{}", entry.label, match->in(text))));
}

}  // namespace velqor::identity
