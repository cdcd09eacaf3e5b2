// Document properties: title, author, company and the like, which Word shows to anyone who
// right-clicks the file.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "loader/parts.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::identity {

namespace {

struct PropertyElement {
  std::string_view local_name;  // compared exactly, in any namespace
  std::string_view label;
};

constexpr std::array<PropertyElement, 10> PROPERTY_ELEMENTS = {{
    {"title", "标题"},
    {"subject", "主题"},
    {"creator", "作者"},
    {"keywords", "关键词"},
    {"category", "类别"},
    {"description", "备注"},
    {"lastModifiedBy", "最后修改者"},
    {"Company", "公司"},
    {"Manager", "管理者"},
    {"Template", "模板"},
}};

// Values that the authoring program or an unconfigured Office or Windows writes by itself and
// that say nothing about the bidder, in lower case.
// (Normal_Wordconv is the template Office's file converter writes.)
constexpr std::array<std::string_view, 17> IGNORED_VALUES = {"wps",
                                                             "normal",
                                                             "normal.dotm",
                                                             "microsoft office word",
                                                             "normal.dot",
                                                             "normal.dotx",
                                                             "microsoft",
                                                             "microsoft corporation",
                                                             "微软",
                                                             "微软中国",
                                                             "微软用户",
                                                             "windows 用户",
                                                             "windows user",
                                                             "administrator",
                                                             "user",
                                                             "normal_wordconv",
                                                             "normal_wordconv.dotm"};

// How much of a value a finding shows.
constexpr std::size_t kShownValueChars = 1000;

constexpr std::string_view kMessage =
    "文件属性的「{0}」是 {1}，在 Word 里右键文件即可看到，属于身份痕迹，请在「文件 → 信息 → "
    "检查文档」中清除。";

const PropertyElement* property_element(std::string_view local_name) {
  for (const PropertyElement& element : PROPERTY_ELEMENTS) {
    if (element.local_name == local_name) return &element;
  }
  return nullptr;
}

bool is_ignored_value(std::string_view value) {
  const std::string lower = py_lower(value);
  for (std::string_view ignored : IGNORED_VALUES) {
    if (lower == ignored) return true;
  }
  return false;
}

// The text an element holds itself, its text children in order: an element inside it is read
// on its own, so text below elements nested in each other is read once, not once for each.
std::string own_text(XmlNode element) {
  std::string text;
  for (XmlNode child : element.children()) {
    if (child.is_text()) text += child.text();
  }
  return text;
}

void examine(const CheckContext& context, XmlNode element, std::vector<Finding>& out) {
  const PropertyElement* property = property_element(element.local_name());
  if (property == nullptr) return;
  const std::string content = shown_text(own_text(element));
  const std::string_view value = py_strip(content);
  if (value.empty() || is_ignored_value(value)) return;
  const std::string shown = shown_prefix(value, kShownValueChars);
  Finding finding =
      finding_new(context, fmt::format("identity.property.{}", property->local_name),
                  Severity::Blocking, location_in_part("docProps", "文档属性", "文件属性"),
                  fmt::format(fmt::runtime(kMessage), property->label, shown));
  out.push_back(finding_with_values(std::move(finding), "留空或与投标人无关",
                                    fmt::format("{} = {}", property->label, shown)));
}

// The code unit of an "_xHHHH_" escape starting at `pos`, if one starts there.
std::optional<char32_t> escape_at(std::string_view text, std::size_t pos) {
  constexpr std::size_t kLength = 7;  // _xHHHH_
  if (pos + kLength > text.size() || text[pos] != '_' || text[pos + 1] != 'x' ||
      text[pos + 6] != '_') {
    return std::nullopt;
  }
  char32_t value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

bool is_private_use(char32_t cp) { return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000; }

bool is_line_break_or_tab(char32_t cp) {
  return cp == U'\t' || cp == U'\n' || cp == U'\v' || cp == U'\f' || cp == U'\r' || cp == 0x85 ||
         cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string decode_office_escapes(std::string_view text) {
  constexpr std::size_t kLength = 7;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> unit = escape_at(text, pos);
    if (!unit) {
      out += text[pos++];
      continue;
    }
    pos += kLength;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A character beyond the first plane is written as two escapes, one per UTF-16 unit.
      const std::optional<char32_t> low = escape_at(text, pos);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        pos += kLength;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8_append(out, cp);
  }
  return out;
}

std::string shown_text(std::string_view text) {
  const std::string decoded = decode_office_escapes(text);
  std::string out;
  out.reserve(decoded.size());
  bool in_break = false;
  std::size_t pos = 0;
  while (pos < decoded.size()) {
    const char32_t cp = utf8_next(decoded, pos);
    if (is_line_break_or_tab(cp)) {
      if (!in_break) out += ' ';
      in_break = true;
      continue;
    }
    in_break = false;
    if (is_private_use(cp) || cp < 0x20 || cp == 0x7F) continue;
    utf8_append(out, cp);
  }
  return out;
}

StepResult check_doc_properties(const CheckContext& context, std::vector<Finding>& out) {
  for (const auto* name :
       {&context.parts.core_props, &context.parts.app_props, &context.parts.custom_props}) {
    if (!name->has_value()) continue;
    Result<const XmlDocument*> tree = part_xml(context.parts, **name);
    if (!tree) return unexpected(RunError::message(tree.error()));
    const XmlNode root = (*tree)->root_element();
    if (!root) continue;
    examine(context, root, out);
    for (XmlNode element : root.descendant_elements()) examine(context, element, out);
  }
  return {};
}

}  // namespace velqor::identity
