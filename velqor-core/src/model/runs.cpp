// A paragraph's runs, visible text with per-run spans, field codes and character-range lookups.
#include <cstring>
#include <memory>
#include <utility>

#include "model/content_wrappers.h"
#include "model/walker.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

using wml::is_w;

// U+FFFC OBJECT REPLACEMENT CHARACTER in UTF-8: what a w:sym stands for in the text.
constexpr std::string_view kSymbolPlaceholder = "\xEF\xBF\xBC";

}  // namespace

void collect_paragraph_runs(XmlNode paragraph, std::vector<XmlNode>& out) {
  for (XmlNode child = paragraph.first_element_child(); child;
       child = child.next_element_sibling()) {
    const std::string_view local = child.local_name();
    const wml::Wrapper kind = wml::wrapper_kind(child, local);
    if (kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) collect_paragraph_runs(inner, out);
    } else if (is_w(child, local, "r")) {
      out.push_back(child);
    } else if (is_w(child, local, "pPr") || is_w(child, local, "del") ||
               is_w(child, local, "txbxContent")) {
      // Paragraph properties hold no content; deleted runs are no runs of the paragraph; a text
      // box's runs belong to its own paragraphs, wherever it stands.
    } else {
      collect_runs_in_container(child, out);
    }
  }
}

void collect_runs_in_container(XmlNode element, std::vector<XmlNode>& out) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    const std::string_view local = child.local_name();
    const wml::Wrapper kind = wml::wrapper_kind(child, local);
    if (kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) collect_runs_in_container(inner, out);
    } else if (is_w(child, local, "r")) {
      out.push_back(child);
    } else if (is_w(child, local, "txbxContent") || is_w(child, local, "del")) {
      // A text box's runs belong to its own paragraphs; deleted runs to none.
    } else {
      collect_runs_in_container(child, out);
    }
  }
}

XmlNode paragraph_properties(const Paragraph& paragraph) {
  if (!paragraph.properties_filled) {
    paragraph.properties = paragraph.node ? paragraph.node.child(ns::w, "pPr") : XmlNode();
    paragraph.properties_filled = true;
  }
  return paragraph.properties;
}

const std::vector<RunRef>& paragraph_runs(const Paragraph& paragraph) {
  if (!paragraph.runs_filled) {
    std::vector<XmlNode> elements;
    collect_paragraph_runs(paragraph.node, elements);
    std::vector<RunRef> runs;
    runs.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      runs.push_back({elements[i], static_cast<std::uint32_t>(i)});
    }
    paragraph.runs = std::move(runs);
    paragraph.runs_filled = true;
  }
  return paragraph.runs;
}

namespace {

// Collects a paragraph's text and remembers whether it is one text node of the tree, unchanged.
class TrackedText {
 public:
  explicit TrackedText(std::string& out) : out_(out) {}
  TrackedText& operator+=(std::string_view piece) {
    // A text node's view; every other piece is a literal of this file, which never counts.
    return add(piece, true);
  }
  TrackedText& operator+=(char c) { return add(std::string_view(&c, 1), false); }
  TrackedText& add_literal(std::string_view piece) { return add(piece, false); }
  // The one text node that the whole text is, when it is one.
  std::optional<std::string_view> sole_node() const {
    if (nodes_ == 1 && !other_ && sole_.size() == out_.size()) return sole_;
    return std::nullopt;
  }

 private:
  TrackedText& add(std::string_view piece, bool node) {
    if (piece.empty()) return *this;
    out_ += piece;
    if (node) {
      sole_ = piece;
      ++nodes_;
    } else {
      other_ = true;
    }
    return *this;
  }

  std::string& out_;
  std::string_view sole_;
  std::size_t nodes_ = 0;
  bool other_ = false;
};

void append_literal(std::string& text, std::string_view piece) { text += piece; }
void append_literal(TrackedText& text, std::string_view piece) { text.add_literal(piece); }

template <class Text>
void append_run_text_to(XmlNode element, Text& text) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    // Past the wrappers and text boxes, elements count by local name alone: DrawingML and VML
    // text inside a run contributes the same way WordprocessingML text does.
    const std::string_view local = child.local_name();
    if (local == "t") {
      wml::append_leading_text(child, text);
    } else if (local == "br" || local == "cr") {
      append_literal(text, "\n");
    } else if (local == "tab") {
      append_literal(text, "\t");
    } else if (local == "sym") {
      append_literal(text, kSymbolPlaceholder);
    } else if (local == "noBreakHyphen") {
      append_literal(text, "-");
    } else if (local == "softHyphen") {
      // An optional hyphen is invisible unless Word breaks the line there.
    } else if (const wml::Wrapper kind = wml::wrapper_kind(child, local);
               kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) append_run_text_to(inner, text);
    } else if (local != "txbxContent" || child.namespace_uri() != ns::w) {
      append_run_text_to(child, text);
    }
  }
}

}  // namespace

void append_run_text(XmlNode element, std::string& text) { append_run_text_to(element, text); }

std::string run_text(XmlNode run) {
  std::string text;
  append_run_text(run, text);
  return text;
}

ParagraphText& ParagraphText::operator=(const ParagraphText& other) {
  if (this == &other) return *this;
  spans = other.spans;
  if (other.owned_) {
    own(other.text);
  } else {
    borrow(other.text);
  }
  return *this;
}

ParagraphText& ParagraphText::operator=(ParagraphText&& other) noexcept {
  if (this == &other) return *this;
  spans = std::move(other.spans);
  // The held bytes stay where they are, so the view moves with them.
  owned_ = std::move(other.owned_);
  text = other.text;
  other.text = {};
  return *this;
}

void ParagraphText::own(std::string_view joined) {
  if (joined.empty()) {
    // Nothing to hold; the view still points at bytes, as one of a held string would.
    owned_.reset();
    text = "";
    return;
  }
  auto copy = std::make_unique_for_overwrite<char[]>(joined.size());
  std::memcpy(copy.get(), joined.data(), joined.size());
  owned_ = std::move(copy);
  text = std::string_view(owned_.get(), joined.size());
}

void ParagraphText::borrow(std::string_view bytes) {
  owned_.reset();
  text = bytes;
}

const ParagraphText& paragraph_text(const Paragraph& paragraph) {
  if (!paragraph.text) {
    const std::vector<RunRef>& runs = paragraph_runs(paragraph);
    ParagraphText& built = paragraph.text.emplace();
    std::string joined;
    TrackedText tracked(joined);
    std::uint32_t count = 0;
    for (const RunRef& run : runs) {
      const std::size_t before = joined.size();
      append_run_text_to(run.element, tracked);
      if (joined.size() == before) continue;
      // The parsed tree's texts and the literals in their place are well-formed UTF-8.
      const auto n = static_cast<std::uint32_t>(
          utf8_count_well_formed(std::string_view(joined).substr(before)));
      built.spans.push_back({count, count + n, run.index});
      count += n;
    }
    if (const std::optional<std::string_view> node = tracked.sole_node()) {
      built.borrow(*node);
    } else {
      built.own(joined);
    }
  }
  return *paragraph.text;
}

void append_field_code_text(XmlNode element, std::string& text) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    const std::string_view local = child.local_name();
    const wml::Wrapper kind = wml::wrapper_kind(child, local);
    if (kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) append_field_code_text(inner, text);
    } else if (is_w(child, local, "txbxContent")) {
      // Field codes inside a text box belong to the text box's own paragraphs.
    } else if (is_w(child, local, "instrText")) {
      wml::append_leading_text(child, text);
    } else {
      append_field_code_text(child, text);
    }
  }
}

std::vector<std::string> paragraph_field_codes(const Paragraph& paragraph) {
  std::vector<std::string> codes;
  for (const RunRef& run : paragraph_runs(paragraph)) {
    std::string code;
    append_field_code_text(run.element, code);
    if (!code.empty()) codes.push_back(std::move(code));
  }
  return codes;
}

std::vector<std::uint32_t> runs_overlapping_chars(const Paragraph& paragraph, std::size_t start,
                                                  std::size_t end) {
  std::vector<std::uint32_t> runs;
  for (const RunSpan& span : paragraph_text(paragraph).spans) {
    if (span.start < end && start < span.end) runs.push_back(span.run);
  }
  return runs;
}

}  // namespace velqor
