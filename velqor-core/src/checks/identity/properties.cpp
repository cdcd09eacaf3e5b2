// Document properties: title, author, company and the like, which Word shows to anyone who
// right-clicks the file.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "loader/parts.h"
#include "text/excerpt.h"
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

// How much of a value a finding shows. A value is held no further than this, so it must be more
// than any ignored value needs: a longer value is none of them (lower case never shortens a text).
constexpr std::size_t kShownValueChars = 1000;

constexpr std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}
static_assert(std::ranges::all_of(IGNORED_VALUES, [](std::string_view ignored) {
  return code_points(ignored) < kShownValueChars;
}));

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

constexpr std::size_t kEscapeLength = 7;  // _xHHHH_

// The code unit of an "_xHHHH_" escape starting at `pos`, if one starts there.
std::optional<char32_t> escape_at(std::string_view text, std::size_t pos) {
  if (pos + kEscapeLength > text.size() || text[pos] != '_' || text[pos + 1] != 'x' ||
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

// The character an escaped code unit stands for, `pos` just past its escape. A character beyond
// the first plane is written as two escapes, one per UTF-16 unit: the second is read too.
char32_t escaped_char(char32_t unit, std::string_view text, std::size_t& pos) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    const std::optional<char32_t> low = escape_at(text, pos);
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return kReplacementChar;
    pos += kEscapeLength;
    return 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return kReplacementChar;
  return unit;
}

bool is_private_use(char32_t cp) { return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000; }

bool is_line_break_or_tab(char32_t cp) {
  return cp == U'\t' || cp == U'\n' || cp == U'\v' || cp == U'\f' || cp == U'\r' || cp == 0x85 ||
         cp == 0x2028 || cp == 0x2029;
}

// Stored texts read as a reader is shown them, one character at a time. A run of line breaks goes
// on from one text into the next, as it does in the texts joined; an escape is read inside one
// text (markup that splits one is no escape Office wrote).
class ShownReader {
 public:
  // Gives `take` the shown characters of `text` in order while it answers true; false when it
  // stopped the reading.
  template <typename Take>
  bool read(std::string_view text, Take&& take) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::optional<char32_t> unit = escape_at(text, pos);
      char32_t cp = 0;
      if (unit) {
        pos += kEscapeLength;
        cp = escaped_char(*unit, text, pos);
      } else {
        cp = utf8_next(text, pos);
      }
      if (is_line_break_or_tab(cp)) {
        const bool first = !in_break_;
        in_break_ = true;
        if (first && !take(U' ')) return false;
        continue;
      }
      in_break_ = false;
      if (is_private_use(cp) || cp < 0x20 || cp == 0x7F) continue;
      if (!take(cp)) return false;
    }
    return true;
  }

 private:
  bool in_break_ = false;
};

// One property element of a part and what its finding shows; nothing shown, no finding.
struct PropertyValue {
  const PropertyElement* property = nullptr;
  std::string shown;
};

// The values of a part's property elements, gathered in one reading of its text however the
// elements nest. Each value is all the text inside its element, but it is held only as far as
// its finding shows it: from its first character that is not white space, kShownValueChars
// characters, and whether anything but white space comes after them.
//
// The open elements are kept outermost first. An outer one has read all an inner one has and
// more, so it is at least as far along, and they fall into four runs: those done (full, and more
// seen after), those full, those filling, and those that have read only white space. A character
// moves whole runs at once and is copied only into the filling ones, each at most
// kShownValueChars times: the cost is the text once and the open elements times that bound.
class PropertyValues {
 public:
  explicit PropertyValues(std::vector<PropertyValue>& values) : values_(values) {}

  void open(const PropertyElement& property, XmlNode element) {
    open_.push_back({element, values_.size(), {}, 0});
    values_.push_back({&property, {}});
  }

  // Ends the innermost open element when it is `element`.
  void close(XmlNode element) {
    if (open_.empty() || !(open_.back().element == element)) return;
    finish(open_.size() - 1);
    open_.pop_back();
    done_ = std::min(done_, open_.size());
    filling_ = std::min(filling_, open_.size());
    blank_ = std::min(blank_, open_.size());
  }

  // Whether an open element still needs what follows.
  bool wants_text() const { return done_ < open_.size(); }

  // The next shown character of the part's text; answers wants_text().
  bool take(char32_t cp) {
    if (!is_py_space(cp)) {
      done_ = filling_;
      blank_ = open_.size();
    }
    for (std::size_t i = filling_; i < blank_; ++i) {
      utf8_append(open_[i].held, cp);
      ++open_[i].held_chars;
    }
    while (filling_ < blank_ && open_[filling_].held_chars == kShownValueChars) ++filling_;
    return wants_text();
  }

 private:
  struct Open {
    XmlNode element;
    std::size_t value = 0;  // its entry in values_
    std::string held;
    std::size_t held_chars = 0;
  };

  void finish(std::size_t index) {
    Open& open = open_[index];
    if (open.held.empty()) return;  // white space only
    std::string& shown = values_[open.value].shown;
    if (index < done_) {
      shown = std::move(open.held);
      shown += kExcerptCutMark;
      return;
    }
    const std::string_view value = py_rstrip(open.held);
    if (!is_ignored_value(value)) shown = value;
  }

  std::vector<PropertyValue>& values_;
  std::vector<Open> open_;
  std::size_t done_ = 0;     // open_[0, done_): done
  std::size_t filling_ = 0;  // open_[done_, filling_): full
  std::size_t blank_ = 0;    // open_[filling_, blank_): filling; the rest white space only
};

// The property elements of the tree under `root` (itself included) in document order, with their
// values.
std::vector<PropertyValue> property_values(XmlNode root) {
  std::vector<PropertyValue> values;
  PropertyValues gathered(values);
  ShownReader reader;
  XmlNode node = root;
  while (node) {
    if (node.is_element()) {
      if (const PropertyElement* property = property_element(node.local_name())) {
        gathered.open(*property, node);
      }
    } else if (node.is_text() && gathered.wants_text()) {
      reader.read(node.text(), [&](char32_t cp) { return gathered.take(cp); });
    }
    if (XmlNode child = node.first_child()) {
      node = child;
      continue;
    }
    // Up to the next node in document order, ending the elements left on the way.
    while (node) {
      gathered.close(node);
      if (node == root) return values;
      if (XmlNode next = node.next_sibling()) {
        node = next;
        break;
      }
      node = node.parent();
    }
  }
  return values;
}

void report(const CheckContext& context, const PropertyValue& value, std::vector<Finding>& out) {
  const PropertyElement& property = *value.property;
  Finding finding =
      finding_new(context, fmt::format("identity.property.{}", property.local_name),
                  Severity::Blocking, location_in_part("docProps", "文档属性", "文件属性"),
                  fmt::format(fmt::runtime(kMessage), property.label, value.shown));
  out.push_back(finding_with_values(std::move(finding), "留空或与投标人无关",
                                    fmt::format("{} = {}", property.label, value.shown)));
}

}  // namespace

std::string decode_office_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> unit = escape_at(text, pos);
    if (!unit) {
      out += text[pos++];
      continue;
    }
    pos += kEscapeLength;
    utf8_append(out, escaped_char(*unit, text, pos));
  }
  return out;
}

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ShownReader().read(text, [&](char32_t cp) {
    utf8_append(out, cp);
    return true;
  });
  return out;
}

StepResult check_doc_properties(const CheckContext& context, std::vector<Finding>& out) {
  for (const auto* name :
       {&context.parts.core_props, &context.parts.app_props, &context.parts.custom_props}) {
    if (!name->has_value()) continue;
    Result<const XmlDocument*> tree = part_xml(context.parts, **name);
    if (!tree) return unexpected(RunError::message(tree.error()));
    for (const PropertyValue& value : property_values((*tree)->root_element())) {
      if (!value.shown.empty()) report(context, value, out);
    }
  }
  return {};
}

}  // namespace velqor::identity
