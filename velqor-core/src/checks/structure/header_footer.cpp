// Header and footer policies, and page-number presence.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checks/common/blocks.h"
#include "checks/common/patterns.h"
#include "checks/common/sections.h"
#include "checks/common/terms.h"
#include "checks/structure/page_numbers.h"
#include "checks/structure/paragraph_format.h"
#include "checks/structure/structure.h"
#include "loader/parts.h"
#include "resolver/cascade.h"
#include "text/join.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Typed page numbers in a header or footer: 第 3 页, 共 9 页 anywhere, or a whole text such as
// "- 3 -".
const LinearPattern kPageNumberText{
    R"(第[{0}]*\d+[{0}]*页|共[{0}]*\d+[{0}]*页|^[{0}]*[-—][{0}]*\d+[{0}]*[-—][{0}]*$)"};
// A typed page number in the body stands alone, as a page number is printed: a paragraph that
// is only 第 3 页, 共 9 页 (or both), or - 3 -. "根据招标文件第 25 页的要求" quotes another
// document's page.
const LinearPattern kBodyPageNumberText{
    R"(^[{0}]*(?:(?:第|共)[{0}]*\d+[{0}]*页(?:[{0},，、/／]*(?:第|共)[{0}]*\d+[{0}]*页)?)"
    R"(|[-—][{0}]*\d+[{0}]*[-—])[{0}]*$)"};
// A field format switch naming a non-Arabic number format.
const LinearPattern kPageFormatSwitch{
    R"((?i)\\\*[{0}]*(roman|alphabet[iı\x{130}]c|ch[iı\x{130}]nesenum|dbnum|cardtext|ordtext))"};

// Characters of a header or footer kept as the excerpt of its content, and of a footer's extra
// text.
constexpr std::size_t kContentExcerptChars = 40;
constexpr std::size_t kExtraTextChars = 30;

struct Side {
  HeaderFooterSide side;
  std::string_view key;
  std::string_view display;
  std::string HeaderFooterRules::*policy;
};

constexpr std::array<Side, 2> kSides = {{
    {HeaderFooterSide::header, "header", "页眉", &HeaderFooterRules::header},
    {HeaderFooterSide::footer, "footer", "页脚", &HeaderFooterRules::footer},
}};

struct ContentSummary {
  std::string label;
  std::string part;
  std::string excerpt;  // empty for a story that holds pictures only
};

// The items in order, each once; a package may name thousands of headers and footers.
std::vector<std::string> each_once(std::vector<std::string> items) {
  std::vector<std::string> out;
  // Reserved, so that the views of the items kept stay valid.
  out.reserve(items.size());
  std::unordered_set<std::string_view> kept;
  for (std::string& item : items) {
    if (kept.contains(item)) continue;
    out.push_back(std::move(item));
    kept.insert(out.back());
  }
  return out;
}

Result<void> content_procedure(const CheckContext& context, const HeaderFooterNames& names,
                               const Side& side, std::string_view policy,
                               std::vector<Finding>& findings) {
  Result<std::vector<HeaderFooterStory>> stories = header_footer_stories(context, side.side);
  if (!stories) return fail(std::move(stories).error());

  std::vector<ContentSummary> summaries;
  for (const HeaderFooterStory& story : *stories) {
    std::string joined;
    for (const Paragraph& paragraph : story.paragraphs) joined += paragraph_text(paragraph).text;
    // A VML picture prints like a DrawingML one; a logo or a picture watermark is often one.
    const std::vector<std::size_t> pictures = shown_picture_counts(story.paragraphs);
    const bool picture =
        std::any_of(pictures.begin(), pictures.end(), [](std::size_t count) { return count > 0; });
    std::string_view stripped = py_strip(joined);
    // WordArt and text watermarks print text that is no paragraph's text; the excerpt is all a
    // summary keeps of it.
    std::string drawn;
    if (stripped.empty()) {
      drawn = vml_text_excerpt(story.paragraphs, kContentExcerptChars);
      stripped = drawn;
    }
    if (!stripped.empty() || picture) {
      summaries.push_back(
          {story.label, story.part, std::string(py_prefix_chars(stripped, kContentExcerptChars))});
    }
  }

  if (policy == "forbid") {
    const std::string rule_id = fmt::format("structure.{}.forbidden", side.key);
    for (const ContentSummary& summary : summaries) {
      const bool pictures_only = summary.excerpt.empty();
      const std::string name = names.name_of(summary.part, side.side);
      Location location = location_in_part(
          summary.label, name,
          pictures_only ? std::string_view("（含图片）") : std::string_view(summary.excerpt));
      Finding finding = finding_new(
          context, rule_id, Severity::Blocking, std::move(location),
          fmt::format(
              "招标文件要求技术标不得出现{0}。请在「插入 → {0}」中删除内容，并确认所有节都已清空。",
              side.display));
      findings.push_back(
          finding_with_values(std::move(finding), fmt::format("不得出现{}", side.display),
                              fmt::format("{}有内容：{}", name,
                                          pictures_only ? std::string_view("含图片")
                                                        : std::string_view(summary.excerpt))));
    }
  } else if (policy == "require" && summaries.empty()) {
    const std::string where = fmt::format("{}缺失", side.display);
    Finding finding =
        finding_new(context, fmt::format("structure.{}.missing", side.key), Severity::Major,
                    document_location(where),
                    fmt::format("招标文件要求设置{0}，当前文档各节{0}均为空。", side.display));
    findings.push_back(finding_with_values(std::move(finding),
                                           fmt::format("必须设置{}", side.display),
                                           fmt::format("全文没有{}内容", side.display)));
  }
  return {};
}

// A footer and its name, for the findings of the page-number-only policy. The name is looked up
// on the story's first finding and shared by the others: a footer may hold thousands of
// paragraphs, and its part a long name.
struct NamedFooter {
  const HeaderFooterStory& story;
  const HeaderFooterNames& names;
  mutable std::optional<std::string> name;

  const std::string& shown_name() const {
    if (!name) name = names.name_of(story.part, HeaderFooterSide::footer);
    return *name;
  }
};

Finding footer_finding(const CheckContext& context, std::string_view rule_id,
                       Severity default_severity, const NamedFooter& footer,
                       std::string_view message, std::string_view expected, std::string actual) {
  const std::string& name = footer.shown_name();
  Finding finding =
      finding_new(context, std::string(rule_id), default_severity,
                  location_in_part(footer.story.label, name, name), std::string(message));
  return finding_with_values(std::move(finding), std::string(expected), std::move(actual));
}

constexpr std::string_view kArabicFormatMessage = "请在「页码格式」中改为阿拉伯数字（1, 2, 3…）。";

// The findings of one footer paragraph, in the order picture, other text, format, alignment.
// True when the paragraph holds a page field.
bool check_footer_paragraph(const CheckContext& context, const NamedFooter& story,
                            const Paragraph& paragraph, bool shows_picture,
                            std::vector<Finding>& findings) {
  std::vector<std::string> page_codes = field_instructions(paragraph);
  std::erase_if(page_codes, [](const std::string& code) { return field_type(code) != "PAGE"; });

  if (shows_picture) {
    findings.push_back(footer_finding(context, "structure.footer.extra_content", Severity::Major,
                                      story, "招标文件规定页脚只准出现页码，请删除页脚里的图片。",
                                      "页脚只准出现页码", "页脚含图片"));
  }

  const std::string_view text = paragraph_text(paragraph).text;
  const std::string rest = text_besides_page_number(paragraph);
  if (!rest.empty()) {
    findings.push_back(
        footer_finding(context, "structure.footer.extra_content", Severity::Major, story,
                       "招标文件规定页脚只准出现页码，请删除页码以外的文字。", "页脚只准出现页码",
                       fmt::format("页脚含其他内容：{}", py_prefix_chars(rest, kExtraTextChars))));
  }

  if (page_codes.empty()) return false;

  const bool non_arabic =
      std::any_of(page_codes.begin(), page_codes.end(),
                  [](const std::string& code) { return kPageFormatSwitch.get().found_in(code); });
  if (non_arabic) {
    findings.push_back(footer_finding(context, "structure.footer.page_number_format",
                                      Severity::Minor, story, kArabicFormatMessage,
                                      "阿拉伯数字页码", "页码域设为罗马数字/字母/中文数字"));
  }

  const ParagraphProps props = folded_paragraph_props(context.style_sheet, paragraph);
  // A frame centred on the page centres the number it holds, as Word's own page numbers do.
  const bool centred = props.jc == "center" ||
                       frame_centres_its_text(paragraph_frame(context.style_sheet, paragraph));
  if (!centred) {
    // A page number pushed to the middle by a centre tab stop cannot be judged without layout.
    const bool tab = !text.empty() && text.front() == '\t';
    Finding finding = footer_finding(
        context, "structure.footer.page_number_alignment", tab ? Severity::Review : Severity::Minor,
        story,
        fmt::format("招标文件要求页码设在页脚对中位置。{}",
                    tab ? "该段靠制表位定位，程序判不了是否对中，请人工看一眼。"
                        : "请把页码所在段落设为居中。"),
        "页码居中",
        tab ? "段落非居中，页码前有制表符（可能靠中间制表位对中）" : "页码所在段落未居中");
    if (tab) finding.certain = false;
    findings.push_back(std::move(finding));
  }
  return true;
}

Result<void> footer_procedure(const CheckContext& context, const HeaderFooterNames& names,
                              std::vector<Finding>& findings) {
  Result<std::vector<HeaderFooterStory>> stories =
      header_footer_stories(context, HeaderFooterSide::footer);
  if (!stories) return fail(std::move(stories).error());

  bool page_found = false;
  for (const HeaderFooterStory& story : *stories) {
    const NamedFooter footer{story, names, std::nullopt};
    // A VML picture prints like a DrawingML one; a logo or a picture watermark is often one.
    const std::vector<std::size_t> pictures = shown_picture_counts(story.paragraphs);
    for (std::size_t k = 0; k < story.paragraphs.size(); ++k) {
      page_found |=
          check_footer_paragraph(context, footer, story.paragraphs[k], pictures[k] > 0, findings);
    }
  }

  Result<XmlNode> body = document_body(context.parts);
  if (!body) return fail(std::move(body).error());
  for (XmlNode section : document_sections(*body)) {
    const std::string_view format =
        section.child(ns::w, "pgNumType").attribute(ns::w, "fmt").value_or("");
    if (format.empty() || format == "decimal" || format == "numberInDash") continue;
    Finding finding = finding_new(context, "structure.footer.page_number_format", Severity::Minor,
                                  document_location("页码格式"), std::string(kArabicFormatMessage));
    findings.push_back(
        finding_with_values(std::move(finding), "阿拉伯数字页码",
                            fmt::format("节的页码格式为 {}", page_number_format_name(format))));
    break;
  }

  if (!page_found) {
    Finding finding = finding_new(context, "structure.footer.page_number_missing", Severity::Major,
                                  document_location("页脚页码缺失"),
                                  "招标文件要求页脚出现页码，请「插入 → 页码 → 页面底端居中」。");
    findings.push_back(
        finding_with_values(std::move(finding), "页脚设阿拉伯数字页码并居中", "页脚没有页码域"));
  }
  return {};
}

bool typed_page_number(const Paragraph& paragraph) {
  return kPageNumberText.get().found_in(stripped_text(paragraph));
}

bool typed_body_page_number(const Paragraph& paragraph) {
  return kBodyPageNumberText.get().found_in(paragraph_text(paragraph).text);
}

bool page_field(const Paragraph& paragraph) { return has_field_of_type(paragraph, "PAGE"); }

}  // namespace

Result<void, RunError> header_footer_patterns_ready() {
  if (Result<void, RunError> ready = page_number_patterns_ready(); !ready) return ready;
  return patterns_ready({&kPageNumberText, &kBodyPageNumberText, &kPageFormatSwitch});
}

Result<std::vector<HeaderFooterStory>> header_footer_stories(const CheckContext& context,
                                                             HeaderFooterSide side) {
  const std::vector<PartName>& parts =
      side == HeaderFooterSide::header ? context.parts.headers : context.parts.footers;
  // Each part is listed once (collect_standard_parts).
  std::vector<StoryRef> refs;
  refs.reserve(parts.size());
  for (const PartName& part : parts) refs.push_back({story_label(part), part});
  Result<std::vector<std::vector<Paragraph>>> walked =
      walk_each_story(context.parts, refs, heading_level_closure);
  if (!walked) return fail(std::move(walked).error());
  std::vector<HeaderFooterStory> stories;
  stories.reserve(refs.size());
  for (std::size_t k = 0; k < refs.size(); ++k) {
    stories.push_back({std::move(refs[k].label), refs[k].part.str(), std::move((*walked)[k])});
  }
  return stories;
}

Result<void> check_header_footer(const CheckContext& context, const HeaderFooterNames& names,
                                 std::vector<Finding>& findings) {
  for (const Side& side : kSides) {
    const std::string& policy = context.rules.headerfooter.*side.policy;
    if (policy == "ignore") continue;
    if (policy == "page_number_only") {
      // Only the footer offers this policy; validation keeps it off the header.
      if (side.side != HeaderFooterSide::footer) continue;
      if (Result<void> done = footer_procedure(context, names, findings); !done) return done;
      continue;
    }
    if (Result<void> done = content_procedure(context, names, side, policy, findings); !done) {
      return done;
    }
  }
  return {};
}

Result<void> check_page_number_presence(const CheckContext& context, const HeaderFooterNames& names,
                                        std::vector<Finding>& findings) {
  const std::string& policy = context.rules.headerfooter.page_number;
  // The stories holding page numbers, as (part, side); named only for a finding.
  std::vector<std::pair<std::string, HeaderFooterSide>> field_labels;
  std::vector<std::pair<std::string, HeaderFooterSide>> typed_labels;
  for (HeaderFooterSide side : {HeaderFooterSide::header, HeaderFooterSide::footer}) {
    Result<std::vector<HeaderFooterStory>> stories = header_footer_stories(context, side);
    if (!stories) return fail(std::move(stories).error());
    for (const HeaderFooterStory& story : *stories) {
      const auto& paragraphs = story.paragraphs;
      if (std::any_of(paragraphs.begin(), paragraphs.end(), page_field)) {
        field_labels.emplace_back(story.part, side);
      }
      if (std::any_of(paragraphs.begin(), paragraphs.end(), typed_page_number)) {
        typed_labels.emplace_back(story.part, side);
      }
    }
  }
  // The body is read only when the headers and footers leave the verdict open: a page field
  // there settles every policy, a typed number settles "forbid".
  const bool body_matters = (policy == "forbid" && field_labels.empty() && typed_labels.empty()) ||
                            (policy == "require" && field_labels.empty());
  bool body_field = false;
  bool body_typed = false;
  if (body_matters) {
    for (const Paragraph& paragraph : document_paragraphs(context)) {
      body_field = body_field || page_field(paragraph);
      body_typed = body_typed || typed_body_page_number(paragraph);
      if (body_field && body_typed) break;
    }
  }
  const bool present = !field_labels.empty() || !typed_labels.empty() || body_field || body_typed;

  if (policy == "forbid" && present) {
    std::vector<std::string> labels;
    for (const auto* list : {&field_labels, &typed_labels}) {
      for (const auto& [part, side] : *list) labels.push_back(names.name_of(part, side));
    }
    // A story holding a page field and a typed number is named once.
    const std::string where =
        labels.empty() ? std::string("正文") : join_texts(each_once(labels), "、");
    Finding finding = finding_new(context, "structure.page_number.forbidden", Severity::Blocking,
                                  document_location(fmt::format("页码（{}）", where)),
                                  "招标文件要求技术标不得出现页码标示。请删除页眉页脚中的页码域，并"
                                  "检查正文有无手打的「第X页」。");
    findings.push_back(finding_with_values(std::move(finding), "不得出现页码标示",
                                           fmt::format("{}存在页码", where)));
  } else if (policy == "require" && !present) {
    Finding finding = finding_new(context, "structure.page_number.missing", Severity::Major,
                                  document_location("页码缺失"),
                                  "招标文件要求逐页连续标记页码，请在页脚插入页码域。");
    findings.push_back(
        finding_with_values(std::move(finding), "必须连续编制页码", "全文未发现页码"));
  } else if (policy == "require" && context.rules.headerfooter.page_number_must_be_field &&
             field_labels.empty() && !body_field) {
    Finding finding = finding_new(
        context, "structure.page_number.not_field", Severity::Minor,
        document_location("页码为手打"),
        "页码是手打的，增删内容后不会自动更新，容易出现不连续。请改用「插入 → 页码」生成的域。");
    findings.push_back(
        finding_with_values(std::move(finding), "页码应为自动域", "页码是手工输入的文字"));
  }
  return {};
}

}  // namespace velqor
