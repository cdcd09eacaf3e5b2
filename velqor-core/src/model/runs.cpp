// A paragraph's runs, visible text with per-run spans, field codes and character-range lookups.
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
  if (!paragraph.properties) {
    paragraph.properties = paragraph.node ? paragraph.node.child(ns::w, "pPr") : XmlNode();
  }
  return *paragraph.properties;
}

const std::vector<RunRef>& paragraph_runs(const Paragraph& paragraph) {
  if (!paragraph.runs) {
    std::vector<XmlNode> elements;
    collect_paragraph_runs(paragraph.node, elements);
    std::vector<RunRef> runs;
    runs.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      runs.push_back({elements[i], static_cast<std::uint32_t>(i)});
    }
    paragraph.runs = std::move(runs);
  }
  return *paragraph.runs;
}

void append_run_text(XmlNode element, std::string& text) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    // Past the wrappers and text boxes, elements count by local name alone: DrawingML and VML
    // text inside a run contributes the same way WordprocessingML text does.
    const std::string_view local = child.local_name();
    if (local == "t") {
      wml::append_leading_text(child, text);
    } else if (local == "br" || local == "cr") {
      text += '\n';
    } else if (local == "tab") {
      text += '\t';
    } else if (local == "sym") {
      text += kSymbolPlaceholder;
    } else if (local == "noBreakHyphen") {
      text += '-';
    } else if (local == "softHyphen") {
      // An optional hyphen is invisible unless Word breaks the line there.
    } else if (const wml::Wrapper kind = wml::wrapper_kind(child, local);
               kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) append_run_text(inner, text);
    } else if (local != "txbxContent" || child.namespace_uri() != ns::w) {
      append_run_text(child, text);
    }
  }
}

std::string run_text(XmlNode run) {
  std::string text;
  append_run_text(run, text);
  return text;
}

const ParagraphText& paragraph_text(const Paragraph& paragraph) {
  if (!paragraph.text) {
    const std::vector<RunRef>& runs = paragraph_runs(paragraph);
    ParagraphText built;
    std::string piece;
    std::uint32_t count = 0;
    for (const RunRef& run : runs) {
      piece.clear();
      append_run_text(run.element, piece);
      if (piece.empty()) continue;
      const auto n = static_cast<std::uint32_t>(py_char_count(piece));
      built.spans.push_back({count, count + n, run.index});
      built.text += piece;
      count += n;
    }
    paragraph.text = std::move(built);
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
