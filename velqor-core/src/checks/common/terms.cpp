/*
 * Defines paragraph-level terms shared by the checks: the main story's slice of the paragraph
 * list, stripped text, field instructions and their type, and picture and VML text-path tests.
 * Single-element questions walk that element's descendants directly. The list forms make one
 * for_each_own_element pass, tally each element against the paragraph that owns it, then combine
 * the tallies along ParagraphNesting. That way an enclosing paragraph includes what its nested
 * text-box paragraphs hold.
 */
#include "checks/common/terms.h"

#include <algorithm>

#include "model/content_wrappers.h"
#include "model/own_elements.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Appends the w:instr of the w:fldSimple elements below the element, in document order. Only
// one branch of a wrapper is content; text boxes and deleted content have fields of their own
// or none.
void append_simple_field_instructions(XmlNode element, std::vector<std::string>& out) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    const std::string_view local = child.local_name();
    const wml::Wrapper kind = wml::wrapper_kind(child, local);
    if (kind != wml::Wrapper::none) {
      // Descends only into the branch wrapper_content picks; when it gives none, the wrapper adds
      // nothing.
      if (XmlNode inner = wml::wrapper_content(child, kind)) {
        append_simple_field_instructions(inner, out);
      }
      continue;
    }
    if (wml::is_w(child, local, "txbxContent") || wml::is_w(child, local, "del")) continue;
    if (wml::is_w(child, local, "fldSimple")) {
      std::optional<std::string_view> instr = child.attribute(ns::w, "instr");
      if (instr && !instr->empty()) out.emplace_back(*instr);
    }
    // A simple field may hold runs, hyperlinks and further simple fields.
    append_simple_field_instructions(child, out);
  }
}

// Checks the namespace as well as the local name, so a "blip" from another namespace is not
// counted.
bool is_blip(const OwnElement& own) {
  return own.local == "blip" && own.element.namespace_uri() == ns::a;
}

// VML image data naming its picture (see holds_vml_picture).
bool is_vml_picture(const OwnElement& own) {
  if (own.local != "imagedata" || own.element.namespace_uri() != ns::v) return false;
  return !own.element.attribute(ns::r, "id").value_or("").empty() ||
         !own.element.attribute(ns::o, "relid").value_or("").empty();
}

// How many elements below each paragraph of the list pass the test.
template <class Test>
std::vector<std::size_t> counts_below(std::span<const Paragraph> paragraphs, const Test& test) {
  // One tally per paragraph of the list, indexed by the owning paragraph's position;
  // subtree_totals then makes each count include its nested paragraphs.
  std::vector<std::size_t> own(paragraphs.size(), 0);
  const ParagraphNesting nesting = for_each_own_element(paragraphs, [&](const OwnElement& found) {
    if (test(found)) ++own[found.paragraph];
  });
  return nesting.subtree_totals(std::move(own));
}

// One text path's text, stripped, and the paragraph it belongs to.
struct TextPath {
  std::size_t paragraph;
  std::string_view text;
};

// The first and one past the last index into `paths` (document order) of the paths below each
// paragraph: a paragraph's subtree is walked in one stretch, so its paths are one stretch too.
std::vector<std::pair<std::size_t, std::size_t>> path_ranges(const ParagraphNesting& nesting,
                                                             const std::vector<TextPath>& paths) {
  // paths.size() marks "no paths yet"; a range of {none, 0} is empty, so the loop over it does
  // nothing.
  const std::size_t none = paths.size();
  std::vector<std::pair<std::size_t, std::size_t>> ranges(nesting.parent.size(), {none, 0});
  for (std::size_t k = 0; k < paths.size(); ++k) {
    auto& [first, end] = ranges[paths[k].paragraph];
    first = std::min(first, k);
    end = std::max(end, k + 1);
  }
  // Runs from the last paragraph backwards, so each paragraph is widened by its children before it
  // widens its own parent. This relies on a parent coming before its children in walk order.
  for (std::size_t i = ranges.size(); i-- > 0;) {
    const std::size_t parent = nesting.parent[i];
    if (parent == kNoParagraph || ranges[i].first == none) continue;
    ranges[parent].first = std::min(ranges[parent].first, ranges[i].first);
    ranges[parent].second = std::max(ranges[parent].second, ranges[i].second);
  }
  return ranges;
}

}  // namespace

std::span<const Paragraph> document_paragraphs(const CheckContext& context) {
  const std::vector<Paragraph>& all = context.paragraphs;
  std::size_t end = 0;
  // A header stored as .../document.xml is labelled "document" too; the part name tells it apart.
  PartMatch main_part(context.parts.main);
  // Stops at the first record that is not main-story and from the main part; because the main
  // story is walked first, that is where it ends.
  while (end < all.size() && all[end].label == "document" && main_part(all[end])) {
    ++end;
  }
  return std::span<const Paragraph>(all.data(), end);
}

std::string_view stripped_text(const Paragraph& paragraph) {
  return py_strip(paragraph_text(paragraph).text);
}

std::vector<std::string> field_instructions(const Paragraph& paragraph) {
  std::vector<std::string> codes = paragraph_field_codes(paragraph);
  if (paragraph.node) append_simple_field_instructions(paragraph.node, codes);
  return codes;
}

std::string field_type(std::string_view instruction) {
  const std::string_view text = py_lstrip(instruction);
  std::string type;
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    // Upper-cases by hand over ASCII letters only, so the result does not depend on locale.
    if (c >= 'a' && c <= 'z') {
      type += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      type += c;
    } else {
      break;
    }
  }
  // The type ends cleanly at the end of the text or at a backslash: "PAGE\* Arabic" gives PAGE. An
  // instruction that opens with a backslash gives an empty type.
  if (pos == text.size() || text[pos] == '\\') return type;
  std::size_t next = pos;
  // Otherwise the next UTF-8 character must be white space. "PAGE2" and a citation opening with
  // "{" both give empty; "PAGEREF x" gives PAGEREF, not PAGE.
  return is_py_space(utf8_next(text, next)) ? type : std::string();
}

bool has_field_of_type(const Paragraph& paragraph, std::string_view type) {
  for (const std::string& code : field_instructions(paragraph)) {
    if (field_type(code) == type) return true;
  }
  return false;
}

std::size_t picture_count(XmlNode element) {
  std::size_t count = 0;
  for ([[maybe_unused]] XmlNode blip : element.descendants(ns::a, "blip")) ++count;
  return count;
}

bool holds_picture(XmlNode element) { return !element.descendants(ns::a, "blip").empty(); }

bool holds_vml_picture(XmlNode element) {
  for (XmlNode data : element.descendants(ns::v, "imagedata")) {
    if (!data.attribute(ns::r, "id").value_or("").empty()) return true;
    if (!data.attribute(ns::o, "relid").value_or("").empty()) return true;
  }
  return false;
}

bool vml_shape_floats(XmlNode shape) {
  // Reads the unqualified style attribute. Removing spaces lets "position: absolute" match; the
  // comparison is case-sensitive.
  std::string style(shape.attribute("style").value_or(""));
  std::erase(style, ' ');
  return style.find("position:absolute") != std::string::npos;
}

std::vector<std::string> vml_text_paths(XmlNode element) {
  std::vector<std::string> texts;
  for (XmlNode path : element.descendants(ns::v, "textpath")) {
    const std::string_view text = py_strip(path.attribute("string").value_or(""));
    if (!text.empty()) texts.emplace_back(text);
  }
  return texts;
}

std::vector<std::size_t> picture_counts(std::span<const Paragraph> paragraphs) {
  return counts_below(paragraphs, is_blip);
}

std::vector<std::size_t> shown_picture_counts(std::span<const Paragraph> paragraphs) {
  return counts_below(paragraphs,
                      [](const OwnElement& own) { return is_blip(own) || is_vml_picture(own); });
}

std::string vml_text_excerpt(std::span<const Paragraph> paragraphs, std::size_t max_chars) {
  std::vector<TextPath> paths;
  const ParagraphNesting nesting = for_each_own_element(paragraphs, [&](const OwnElement& own) {
    if (own.local != "textpath" || own.element.namespace_uri() != ns::v) return;
    const std::string_view text = py_strip(own.element.attribute("string").value_or(""));
    if (!text.empty()) paths.push_back({own.paragraph, text});
  });
  const std::vector<std::pair<std::size_t, std::size_t>> ranges = path_ranges(nesting, paths);
  std::string excerpt;
  std::size_t chars = 0;
  // Each paragraph's range is walked in list order. A path under a nested paragraph is therefore
  // visited for that paragraph and again for each enclosing one.
  for (const auto& [first, end] : ranges) {
    for (std::size_t k = first; k < end; ++k) {
      // The budget is checked before a separator is written, so the excerpt never ends with a
      // trailing space.
      if (chars == max_chars) return excerpt;
      if (!excerpt.empty()) {
        excerpt += ' ';
        // The separator costs one character. Example with max_chars 5 and texts "ab", "cde": "ab"
        // uses 2, the space makes 3, and the prefix of 2 gives "ab cd".
        if (++chars == max_chars) return excerpt;
      }
      // Copies only the characters that still fit, counting characters rather than bytes.
      const std::string_view shown = py_prefix_chars(paths[k].text, max_chars - chars);
      excerpt += shown;
      chars += py_char_count(shown);
    }
  }
  return excerpt;
}

Location document_location(std::string_view text) {
  // The same text serves as both location text and preview.
  return location_in_part("document", text, text);
}

}  // namespace velqor
