// Properties every parse must keep, whatever the input: shared by the fuzz target and the
// regression test that replays the fuzzer's corpus. Returns a description of the first broken
// property, or an empty text.
#pragma once

#include <string>
#include <string_view>

#include "xml/xml.h"

namespace velqor::xml_fuzz {

// Visits nodes by id from 1; any node of root kind met there is reported as a second root. Returns
// the name of the first broken property or an empty text.
inline std::string check_tree(const XmlDocument& doc) {
  std::string_view text = doc.text();
  XmlNode root = doc.root();
  // The root must span exactly the whole text, [0, size).
  if (root.range() != XmlByteRange{0, text.size()}) return "root range";
  if (!doc.root_element() || doc.root_element().parent() != root) return "root element";
  for (std::size_t i = 1; i < doc.node_count(); ++i) {
    XmlNode n = doc.node(static_cast<XmlNodeId>(i));
    XmlByteRange r = n.range();
    XmlByteRange p = n.parent().range();
    // A node's range may not be inverted and must lie inside its parent's.
    if (r.begin > r.end || r.begin < p.begin || r.end > p.end) return "range outside parent";
    // Siblings must be in order without overlap: a previous sibling ending at 12 fails against a
    // node beginning at 10.
    if (XmlNode prev = n.prev_sibling(); prev && prev.range().end > r.begin)
      return "siblings overlap";
    // Sibling links must agree in both directions.
    if (n.prev_sibling() && n.prev_sibling().next_sibling() != n) return "sibling links";
    if (!n.parent().is_ancestor_of(n)) return "ancestry";
    std::string_view src = n.source();
    switch (n.kind()) {
      case XmlNodeKind::element: {
        if (src.size() < 3 || src.front() != '<' || src.back() != '>') return "element markup";
        // The qualified name must follow the '<' directly.
        if (src.substr(1, n.qualified_name().size()) != n.qualified_name()) return "element name";
        if (!n.prefix().empty() && n.namespace_uri().empty())
          return "prefixed element without namespace";
        // Resolving the element's own prefix must give its namespace; an absent binding counts as
        // empty, so an unprefixed element with no namespace passes.
        if (n.namespace_for_prefix(n.prefix()).value_or(std::string_view()) != n.namespace_uri())
          return "prefix lookup";
        for (const XmlAttribute& a : n.attributes()) {
          if (!a.prefix.empty() && a.namespace_uri.empty())
            return "prefixed attribute without namespace";
          // Looking an attribute up by namespace and local name must return the value listed.
          if (n.attribute(a.namespace_uri, a.local_name) != a.value) return "attribute lookup";
        }
        if (n.depth() > kXmlMaxDepth) return "depth limit";
        (void)n.namespaces_in_scope();
        (void)n.prefix_for_namespace(n.namespace_uri());
        break;
      }
      case XmlNodeKind::text:
        if (n.text().size() > kXmlMaxTextBytes) return "text limit";
        // Only an empty source is checked against the text, since decoded text may differ from its
        // markup.
        if (src.empty() && n.text().size() != 0) return "text source";
        break;
      case XmlNodeKind::comment:
        if (!src.starts_with("<!--") || !src.ends_with("-->")) return "comment markup";
        break;
      case XmlNodeKind::processing_instruction:
        if (!src.starts_with("<?") || !src.ends_with("?>")) return "pi markup";
        break;
      case XmlNodeKind::root:
        return "second root";
    }
  }
  return {};
}

// Decodes and parses one input as a part; returns a broken property or an empty text.
inline std::string check_input(std::string_view bytes) {
  (void)read_xml_encoding(bytes);
  Result<DecodedXml> decoded = decode_xml_bytes(bytes);
  // When decoding fails, the raw bytes are still parsed, so undecodable input reaches the parser
  // as well.
  std::string_view text = decoded ? decoded->text() : bytes;
  Result<XmlDocument> doc = parse_xml_part("fuzz.xml", text);
  if (!doc) {
    // Every refusal must carry a message.
    if (doc.error().empty()) return "empty message";
    bool dtd = doc.error().find("DTD") != std::string::npos;
    // A message that mentions a DTD is allowed only when the text contains "<!DOCTYPE".
    if (dtd && text.find("<!DOCTYPE") == std::string_view::npos) return "DTD message without a DTD";
    return {};
  }
  // Tree invariants are checked only for accepted input.
  return check_tree(*doc);
}

}  // namespace velqor::xml_fuzz
