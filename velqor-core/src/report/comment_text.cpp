/*
 * Builds the WordprocessingML of comments: display names for part labels, one line of text per
 * finding, comment paragraphs, the opening tag of a comment, and the whole overview comment. A
 * comment is assembled in order: comment_head opens the element, comment_paragraph_xml adds
 * paragraphs (the first with `first` set), and the caller closes it with "</prefix:comment>".
 * Every element name uses the passed prefix unescaped, so that prefix must already be bound to the
 * main WordprocessingML namespace in the comments root.
 */
#include "report/comment_text.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "xml/escape.h"

namespace velqor {
namespace {

// Texts of a document and of the rule set go into comments whatever they hold: what XML cannot
// carry is left out rather than failing the whole copy.
constexpr XmlEscape kCommentText{.unfit = XmlUnfit::drop};
// Author and initials go inside double-quoted attributes, so quotes are escaped as well.
constexpr XmlEscape kCommentAttribute{.quotes = true, .unfit = XmlUnfit::drop};

// `label` is `stem`, then (when `plural_s`) an optional "s", then ASCII digits only.
bool label_matches(std::string_view label, std::string_view stem, bool plural_s) {
  // A label shorter than `stem` yields the whole label here, which cannot equal `stem`, so it
  // fails. Example: "footnotes" with `plural_s` leaves "s", which is removed, and the empty rest
  // matches, while "headers2" without `plural_s` leaves "s2" and fails on 's'.
  if (label.substr(0, stem.size()) != stem) return false;
  std::string_view rest = label.substr(stem.size());
  if (plural_s && !rest.empty() && rest.front() == 's') rest.remove_prefix(1);
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Labels whose findings lie in parts a comment could not be placed in, but which are not file
// properties: headers, footers, notes and existing comments.
bool is_story_outside_body(std::string_view display) {
  // Any other display (the body, file properties, settings, or an unknown label passed through)
  // counts as not outside the body.
  return display == "页眉" || display == "页脚" || display == "脚注" || display == "尾注" ||
         display == "批注";
}

// story_display_label as a view of a literal or of `part_label`.
std::string_view story_display_view(std::string_view part_label) {
  if (part_label == "document") return "正文";
  if (part_label == "docProps") return "文档属性";
  if (part_label == "comments") return "批注";
  if (part_label == "settings") return "文档设置";
  if (label_matches(part_label, "header", false)) return "页眉";
  if (label_matches(part_label, "footer", false)) return "页脚";
  if (label_matches(part_label, "footnote", true)) return "脚注";
  if (label_matches(part_label, "endnote", true)) return "尾注";
  // An unknown label comes back as a view of the argument itself, so the result must not outlive
  // `part_label`; story_display_label copies it for that reason.
  return part_label;
}

}  // namespace

std::string story_display_label(std::string_view part_label) {
  return std::string(story_display_view(part_label));
}

std::string finding_comment_text(const Finding& finding) {
  const std::string prefix = fmt::format("[{}] ", severity_label(finding.severity));
  // Only when both sides are known does the text take the "应为 …，实为 …。" form; otherwise only the
  // message follows the severity tag.
  if (!finding.expected.empty() && !finding.actual.empty()) {
    return fmt::format("{}应为 {}，实为 {}。{}", prefix, finding.expected, finding.actual,
                       finding.message);
  }
  return prefix + finding.message.str();
}

std::string comment_paragraph_xml(std::string_view prefix, std::string_view text, bool first) {
  // Only the first paragraph of a comment carries the annotationRef run.
  const std::string reference =
      first ? fmt::format("<{0}:r><{0}:annotationRef/></{0}:r>", prefix) : std::string();
  // xml:space="preserve" keeps leading and trailing spaces of the text; characters XML cannot
  // carry are dropped, not reported.
  return fmt::format(R"(<{0}:p>{1}<{0}:r><{0}:t xml:space="preserve">{2}</{0}:t></{0}:r></{0}:p>)",
                     prefix, reference, xml_escaped(text, kCommentText));
}

std::string current_comment_date() {
  const auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  if (seconds < 0) seconds = 0;  // a clock set before the epoch gives the epoch
  std::tm utc{};
  // If the UTC conversion fails, the epoch is converted instead, so a date string is always
  // produced.
  if (gmtime_r(&seconds, &utc) == nullptr) {
    seconds = 0;
    gmtime_r(&seconds, &utc);
  }
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the trailing "Z" marks the time
  // as UTC.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string comment_head(std::string_view prefix, std::int64_t id, const AnnotateSource& source) {
  // A supplied date is inserted as given, without escaping, unlike author and initials.
  const std::string date = source.date ? *source.date : current_comment_date();
  return fmt::format(
      R"(<{0}:comment {0}:id="{1}" {0}:author="{2}" {0}:initials="{3}" {0}:date="{4}">)", prefix,
      id, xml_escaped(source.author, kCommentAttribute),
      xml_escaped(source.initials, kCommentAttribute), date);
}

std::string overview_comment(const AnnotateSource& source, std::string_view prefix, std::int64_t id,
                             const OverviewContext& overview,
                             const std::vector<const Finding*>& unanchorable,
                             std::size_t anchored_in_body) {
  std::string out = comment_head(prefix, id, source);
  out += comment_paragraph_xml(
      prefix,
      fmt::format("检查总览：本文共查出 {} 处问题，其中 {} 处已在所在段落逐条批注。",
                  overview.total, anchored_in_body),
      true);

  if (!overview.capped_groups.empty()) {
    out += comment_paragraph_xml(
        prefix,
        fmt::format(
            "以下几类问题较多，每类只批注了前 {} 处，其余请看 Excel 问题清单（按「规则」列筛选）：",
            overview.anchor_limit),
        false);
    for (const RuleGroup* group : overview.capped_groups) {
      std::string_view message;
      // The first example is an index into `overview.sorted`; an empty or out-of-range index
      // leaves the message empty rather than reading past the list.
      if (!group->examples.empty() && group->examples.front() < overview.sorted.size()) {
        message = overview.sorted[group->examples.front()].message;
      }
      out += comment_paragraph_xml(prefix,
                                   fmt::format("[{}] {}（共 {} 处，已批注 {} 处）", group->rule_id,
                                               message, group->total, group->examples.size()),
                                   false);
    }
  }

  if (!unanchorable.empty()) {
    // Only the listed findings' labels are written; the others are only asked where they are.
    bool outside_body = false;
    for (const Finding* finding : unanchorable) {
      // One finding outside the body is enough to pick the first heading; only when none is does
      // the heading say that all of them lie in the file properties.
      if (is_story_outside_body(story_display_view(finding->location.part))) {
        outside_body = true;
        break;
      }
    }
    const std::string heading =
        outside_body ? fmt::format(
                           "以下 {} 处问题不在正文，Word "
                           "不允许在页眉页脚等位置加批注，因此统一列在这里，请对照各自位置修改：",
                           unanchorable.size())
                     : fmt::format("以下 {} 处问题在文件属性里，没法直接加批注，统一列在这里：",
                                   unanchorable.size());
    out += comment_paragraph_xml(prefix, heading, false);
    // At most kOverviewListLimit findings are listed; a final paragraph gives the count of the
    // rest.
    const std::size_t listed = std::min(unanchorable.size(), kOverviewListLimit);
    for (std::size_t i = 0; i < listed; ++i) {
      out += comment_paragraph_xml(
          prefix,
          fmt::format("[{}] {}", story_display_view(unanchorable[i]->location.part),
                      finding_comment_text(*unanchorable[i])),
          false);
    }
    if (unanchorable.size() > kOverviewListLimit) {
      out += comment_paragraph_xml(prefix,
                                   fmt::format("另有 {} 处，请查看 Excel 问题清单。",
                                               unanchorable.size() - kOverviewListLimit),
                                   false);
    }
  }

  // The closing tag uses the same prefix as comment_head's opening tag.
  out += fmt::format("</{}:comment>", prefix);
  return out;
}

}  // namespace velqor
