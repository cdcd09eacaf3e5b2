// The page count the word processor stored at its last save, against the rule's limits.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/terms.h"
#include "checks/structure/structure.h"
#include "loader/parts.h"
#include "text/decimal.h"
#include "text/numbers.h"
#include "text/pystr.h"

namespace velqor {

namespace {

// The digits of a Pages value as ASCII without leading zeros ("0" for zero), or none when the
// stripped text is empty or holds anything but decimal digits of any script.
std::optional<std::string> page_count_digits(std::string_view raw) {
  const std::string_view text = py_strip(raw);
  if (text.empty()) return std::nullopt;
  std::string digits;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = utf8_next(text, pos);
    // The same digits Python's float() reads one character at a time: any Unicode decimal digit.
    const std::optional<int> value = decimal_digit_value(cp);
    if (!value) return std::nullopt;
    if (digits.empty() && *value == 0) continue;
    digits += static_cast<char>('0' + *value);
  }
  if (digits.empty()) digits.push_back('0');
  return digits;
}

// Compares a count of any length with a limit: negative below zero, 0 when equal, positive above.
int compare_count(const std::string& digits, std::int64_t limit) {
  if (limit < 0) return 1;
  const std::string bound = decimal_text(limit);
  if (digits.size() != bound.size()) return digits.size() < bound.size() ? -1 : 1;
  return digits.compare(bound) < 0 ? -1 : (digits == bound ? 0 : 1);
}

// How the stripped text of an element reads as a count, built from its pieces in order: nothing
// yet, white space only, digits with white space on neither, one or both sides, or no count.
// Joining two shapes gives the shape of the joined texts, so the text below an element is judged
// from its pieces' shapes without reading it again for every element around it.
struct CountShape {
  enum class Kind : std::uint8_t { empty, space, digits, other };
  Kind kind = Kind::empty;
  bool space_before = false;  // digits: white space before them
  bool space_after = false;   // digits: white space after them
};

CountShape count_shape(std::string_view text) {
  CountShape shape;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = utf8_next(text, pos);
    if (is_py_space(cp)) {
      if (shape.kind == CountShape::Kind::digits) {
        shape.space_after = true;
      } else {
        shape.kind = CountShape::Kind::space;
      }
    } else if (decimal_digit_value(cp) && !shape.space_after) {
      shape.space_before = shape.space_before || shape.kind == CountShape::Kind::space;
      shape.kind = CountShape::Kind::digits;
    } else {
      return {CountShape::Kind::other};
    }
  }
  return shape;
}

CountShape joined(CountShape left, CountShape right) {
  using Kind = CountShape::Kind;
  if (left.kind == Kind::other || right.kind == Kind::other) return {Kind::other};
  if (left.kind == Kind::empty) return right;
  if (right.kind == Kind::empty) return left;
  if (left.kind == Kind::space) {
    return right.kind == Kind::space ? left : CountShape{Kind::digits, true, right.space_after};
  }
  if (right.kind == Kind::space) return CountShape{Kind::digits, left.space_before, true};
  // Two runs of digits make one count only with no white space between them.
  if (left.space_after || right.space_before) return {Kind::other};
  return CountShape{Kind::digits, left.space_before, right.space_after};
}

// The first Pages element of the tree, in document order, whose text is a count. The text of
// nested Pages elements is read once: each text piece joins the innermost open element's shape,
// and a closed element's shape joins the one around it.
XmlNode first_counting_pages(XmlNode root) {
  struct Open {
    XmlNode element;
    std::size_t order;  // its place among the Pages elements, in document order
    CountShape shape;
  };
  std::vector<Open> open;
  std::vector<XmlNode> counting;  // by place; empty where the text is no count
  const auto close = [&open, &counting] {
    const Open done = open.back();
    open.pop_back();
    if (done.shape.kind == CountShape::Kind::digits) counting[done.order] = done.element;
    if (!open.empty()) open.back().shape = joined(open.back().shape, done.shape);
  };
  for (XmlNode node : root.descendants()) {
    while (!open.empty() && !open.back().element.is_ancestor_of(node)) close();
    if (node.is_text()) {
      if (!open.empty()) open.back().shape = joined(open.back().shape, count_shape(node.text()));
    } else if (node.is_element() && node.local_name() == "Pages") {
      open.push_back({node, counting.size(), {}});
      counting.emplace_back();
    }
  }
  while (!open.empty()) close();
  for (XmlNode element : counting) {
    if (element) return element;
  }
  return {};
}

// The first usable Pages value of the extended properties, none when there is none.
Result<std::optional<std::string>> stored_page_count(const CheckContext& context) {
  if (!context.parts.app_props) return std::optional<std::string>();
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.app_props);
  if (!tree) return fail(std::move(tree).error());
  const XmlNode pages = first_counting_pages((*tree)->root_element());
  if (!pages) return std::optional<std::string>();
  return page_count_digits(pages.text_content());
}

}  // namespace

Result<void> check_page_count(const CheckContext& context, std::vector<Finding>& findings) {
  if (!context.rules.structure || !context.rules.structure->pages) return {};
  const PageCountRule& rule = *context.rules.structure->pages;
  if (rule.max == 0 && rule.min == 0) return {};

  std::string expected;
  if (rule.min != 0) expected = fmt::format("不少于 {} 页", decimal_text(rule.min));
  if (rule.max != 0) {
    if (!expected.empty()) expected += "、";
    expected += fmt::format("不超过 {} 页", decimal_text(rule.max));
  }

  Result<std::optional<std::string>> count = stored_page_count(context);
  if (!count) return fail(std::move(count).error());

  Finding finding;
  if (!*count) {
    finding = finding_new(context, "structure.pages.unknown", Severity::Review,
                          document_location("总页数"),
                          "docx 不存储分页信息，程序判不了实际页数。请在 Word "
                          "中打开文档，看状态栏的总页数是否满足要求。");
    finding = finding_with_values(std::move(finding), expected, "文档未记录页数");
  } else {
    const std::string& pages = **count;
    std::string_view verdict = "（符合）";
    if (rule.max != 0 && compare_count(pages, rule.max) > 0) {
      verdict = "（超出）";
    } else if (rule.min != 0 && compare_count(pages, rule.min) < 0) {
      verdict = "（不足）";
    }
    finding = finding_new(context, "structure.pages.review", Severity::Review,
                          document_location("总页数"),
                          "该页数取自文档属性，是上次保存时的值，改过内容就不准。请在 Word "
                          "中打开文档核对状态栏的实际页数。");
    finding = finding_with_values(std::move(finding), expected,
                                  fmt::format("文档自报 {} 页{}", pages, verdict));
  }
  finding.certain = false;
  findings.push_back(std::move(finding));
  return {};
}

}  // namespace velqor
