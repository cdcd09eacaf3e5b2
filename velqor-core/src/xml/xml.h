// XML part reader: turns part bytes into UTF-8 text and parses that text into a read-only tree
// with namespaces and the byte range of every node, under fixed depth and size limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "stop_poll.h"
#include "xml/xml_ns.h"

namespace velqor {

// Deepest element nesting accepted; the root element is depth 1.
inline constexpr std::size_t kXmlMaxDepth = 256;
// Longest text node content accepted, in bytes (a node of exactly this length passes).
inline constexpr std::size_t kXmlMaxTextBytes = 10000000;
// Longest attribute value accepted, in bytes (a value of exactly this length passes).
inline constexpr std::size_t kXmlMaxAttributeBytes = 10000000;
// Most nodes one tree may hold.
inline constexpr std::uint64_t kXmlMaxNodes = 4294967295ULL;
// How many leading bytes are examined for the XML declaration's encoding label.
inline constexpr std::size_t kXmlDeclarationHeadBytes = 200;

// Index of a node in its document; nodes are numbered in document order, the root node is 0.
using XmlNodeId = std::uint32_t;
// "No node": returned where a parent, child or sibling does not exist.
inline constexpr XmlNodeId kNoXmlNode = 0xFFFFFFFFu;

enum class XmlNodeKind : std::uint8_t {
  root,  // the document node; its children are the root element, comments and PIs
  element,
  text,  // character data, CDATA sections merged in, references expanded
  comment,
  processing_instruction,  // never the XML declaration, which is not a node
};

// Half-open byte range [begin, end) in the text the tree was parsed from.
struct XmlByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
  bool operator==(const XmlByteRange&) const = default;
};

// One attribute of an element (namespace declarations are not attributes; see XmlNamespaceBinding).
struct XmlAttribute {
  std::string_view qualified_name;  // as written, e.g. "w:val"
  std::string_view prefix;          // empty when unprefixed
  std::string_view local_name;
  std::string_view namespace_uri;  // empty for an unprefixed attribute
  std::string_view value;          // references expanded, white space normalised as XML 1.0 says
};

// One namespace declaration: xmlns:prefix="uri", or xmlns="uri" (prefix none).
struct XmlNamespaceBinding {
  std::optional<std::string_view> prefix;  // none for the default namespace
  std::string_view uri;                    // empty for xmlns="" (the default namespace undone)
  bool operator==(const XmlNamespaceBinding&) const = default;
};

namespace xml_detail {
struct Impl;
struct Access;
}  // namespace xml_detail

class XmlNode;

// Forward iteration over sibling nodes; `Filter` decides which nodes are visited.
enum class XmlChildFilter : std::uint8_t { all, elements, named };

class XmlChildIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = XmlNode;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = XmlNode;

  XmlChildIterator() = default;
  XmlChildIterator(const xml_detail::Impl* doc, XmlNodeId id, XmlChildFilter filter,
                   std::string_view ns, std::string_view local)
      : doc_(doc), id_(id), filter_(filter), ns_(ns), local_(local) {}
  XmlNode operator*() const;
  XmlChildIterator& operator++();
  XmlChildIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const XmlChildIterator& o) const { return id_ == o.id_; }

 private:
  const xml_detail::Impl* doc_ = nullptr;
  XmlNodeId id_ = kNoXmlNode;
  XmlChildFilter filter_ = XmlChildFilter::all;
  std::string_view ns_;
  std::string_view local_;
};

struct XmlChildRange {
  XmlChildIterator first;
  XmlChildIterator last;
  XmlChildIterator begin() const { return first; }
  XmlChildIterator end() const { return last; }
  bool empty() const { return first == last; }
};

// Document-order iteration over all descendants of a node (the node itself excluded).
class XmlDescendantIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = XmlNode;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = XmlNode;

  XmlDescendantIterator() = default;
  XmlDescendantIterator(const xml_detail::Impl* doc, XmlNodeId id, XmlNodeId stop,
                        XmlChildFilter filter, std::string_view ns, std::string_view local)
      : doc_(doc), id_(id), stop_(stop), filter_(filter), ns_(ns), local_(local) {}
  XmlNode operator*() const;
  XmlDescendantIterator& operator++();
  XmlDescendantIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const XmlDescendantIterator& o) const { return id_ == o.id_; }
  // Moves forward to the first node that passes the filter (used when a range is made).
  void skip_unwanted();

 private:
  const xml_detail::Impl* doc_ = nullptr;
  XmlNodeId id_ = kNoXmlNode;
  XmlNodeId stop_ = kNoXmlNode;
  XmlChildFilter filter_ = XmlChildFilter::all;
  std::string_view ns_;
  std::string_view local_;
};

struct XmlDescendantRange {
  XmlDescendantIterator first;
  XmlDescendantIterator last;
  XmlDescendantIterator begin() const { return first; }
  XmlDescendantIterator end() const { return last; }
  bool empty() const { return first == last; }
};

// Attributes of one element in document order.
class XmlAttributeIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = XmlAttribute;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = XmlAttribute;

  XmlAttributeIterator() = default;
  XmlAttributeIterator(const xml_detail::Impl* doc, std::uint32_t index)
      : doc_(doc), index_(index) {}
  XmlAttribute operator*() const;
  XmlAttributeIterator& operator++() {
    ++index_;
    return *this;
  }
  XmlAttributeIterator operator++(int) {
    auto old = *this;
    ++index_;
    return old;
  }
  bool operator==(const XmlAttributeIterator& o) const { return index_ == o.index_; }

 private:
  const xml_detail::Impl* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

struct XmlAttributeRange {
  XmlAttributeIterator first;
  XmlAttributeIterator last;
  std::size_t count = 0;
  XmlAttributeIterator begin() const { return first; }
  XmlAttributeIterator end() const { return last; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
};

// A handle to one node of an XmlDocument: cheap to copy, valid as long as the document (moving
// the XmlDocument object keeps handles valid). A default-constructed handle is "no node": every
// query on it returns an empty answer (no node, empty text, no attribute).
class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(const xml_detail::Impl* doc, XmlNodeId id)
      : doc_(id == kNoXmlNode ? nullptr : doc), id_(id) {}

  explicit operator bool() const { return doc_ != nullptr; }
  bool operator==(const XmlNode& o) const { return doc_ == o.doc_ && id_ == o.id_; }
  XmlNodeId id() const { return doc_ ? id_ : kNoXmlNode; }
  // Identifies the tree a node belongs to (for hashing and comparing across documents).
  const void* document_key() const { return doc_; }
  // Identifies the tree for as long as the process runs: unlike document_key, never reused by a
  // later tree. 0 for no node.
  std::uint64_t document_serial() const;
  // Whether every namespace binding in scope here comes from the root element or from the
  // node's own source(): then two such nodes of one tree with equal source() read alike.
  bool inherits_root_bindings_only() const;

  XmlNodeKind kind() const;
  bool is_element() const { return doc_ && kind() == XmlNodeKind::element; }
  bool is_text() const { return doc_ && kind() == XmlNodeKind::text; }
  bool is_comment() const { return doc_ && kind() == XmlNodeKind::comment; }
  bool is_processing_instruction() const {
    return doc_ && kind() == XmlNodeKind::processing_instruction;
  }
  // An element with this namespace URI and local name.
  bool is(std::string_view namespace_uri, std::string_view local_name) const;

  // Element names (empty for other kinds). The qualified name is as written, prefix included.
  std::string_view qualified_name() const;
  std::string_view prefix() const;
  std::string_view local_name() const;
  std::string_view namespace_uri() const;

  // Content of a text or comment node, the data of a processing instruction; empty otherwise.
  std::string_view text() const;
  // Target of a processing instruction; empty otherwise.
  std::string_view pi_target() const;
  // All descendant text nodes' content concatenated in document order (a text node: its content).
  std::string text_content() const;

  // Byte range in the parsed text: an element from its "<" to just past the ">" ending its end
  // tag or empty-element tag; a text node over its character data and CDATA sections; a comment
  // or processing instruction over its whole markup; the root node over the whole text.
  XmlByteRange range() const;
  // The parsed text covered by range().
  std::string_view source() const;

  XmlNode parent() const;
  XmlNode first_child() const;  // of any kind
  XmlNode last_child() const;
  XmlNode next_sibling() const;
  XmlNode prev_sibling() const;
  XmlNode first_element_child() const;
  XmlNode next_element_sibling() const;
  XmlNode prev_element_sibling() const;
  // First child element with this expanded name, or no node.
  XmlNode child(std::string_view namespace_uri, std::string_view local_name) const;
  // Next following sibling element with this expanded name, or no node.
  XmlNode next_sibling(std::string_view namespace_uri, std::string_view local_name) const;
  // Nearest ancestor element with this expanded name, or no node.
  XmlNode ancestor(std::string_view namespace_uri, std::string_view local_name) const;

  // The ranges below keep the namespace URI and local name as views: pass texts that outlive
  // the loop (constants such as ns::w and literals do).
  XmlChildRange children() const;          // child nodes of every kind, in order
  XmlChildRange element_children() const;  // child elements in order
  XmlChildRange children(std::string_view namespace_uri, std::string_view local_name) const;
  XmlDescendantRange descendants() const;  // every descendant node, document order
  XmlDescendantRange descendant_elements() const;
  XmlDescendantRange descendants(std::string_view namespace_uri, std::string_view local_name) const;
  // Whether `other` lies inside this node's subtree (a node is not its own descendant).
  bool is_ancestor_of(XmlNode other) const;
  // Element nesting depth: the root element is 1, the root node 0.
  std::size_t depth() const;

  XmlAttributeRange attributes() const;
  // Value of the attribute with this local name and no namespace.
  std::optional<std::string_view> attribute(std::string_view local_name) const;
  // Value of the attribute with this namespace URI and local name.
  std::optional<std::string_view> attribute(std::string_view namespace_uri,
                                            std::string_view local_name) const;

  // The namespace declarations written on this element, in declaration order.
  std::vector<XmlNamespaceBinding> namespace_declarations() const;
  // The bindings in scope on this element: outermost declarations first, each in declaration
  // order; a prefix redeclared further in appears once, at its innermost declaration's place.
  // An undone default namespace (xmlns="") is left out. The implicit xml prefix is not listed.
  std::vector<XmlNamespaceBinding> namespaces_in_scope() const;
  // The prefix bound to this URI in scope here; none when only the default namespace (or
  // nothing) binds it. The innermost binding wins.
  std::optional<std::string_view> prefix_for_namespace(std::string_view namespace_uri) const;
  // The URI a prefix resolves to here (empty prefix: the default namespace); none if unbound.
  std::optional<std::string_view> namespace_for_prefix(std::string_view prefix) const;

 private:
  const xml_detail::Impl* doc_ = nullptr;
  XmlNodeId id_ = kNoXmlNode;
};

// The read-only tree of one part over its text. It does not own the text unless made by
// parse_xml_owned: whoever parses keeps the text alive as long as the tree.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // The text the tree was parsed from; every byte range is an offset into it.
  std::string_view text() const;
  XmlNode root() const;          // the document node
  XmlNode root_element() const;  // no node for an empty (default-constructed) document
  std::size_t node_count() const;
  XmlNode node(XmlNodeId id) const;

 private:
  std::unique_ptr<xml_detail::Impl> impl_;
  friend struct xml_detail::Access;
};

// ---- Decoding ---------------------------------------------------------------------------------

// Text decoded from part bytes: either a view of the input bytes (UTF-8 input) or owned.
class DecodedXml {
 public:
  static DecodedXml view_of(std::string_view bytes) {
    DecodedXml d;
    d.view_ = bytes;
    return d;
  }
  static DecodedXml owning(std::string text) {
    DecodedXml d;
    d.owned_ = true;
    d.storage_ = std::move(text);
    return d;
  }
  std::string_view text() const { return owned_ ? std::string_view(storage_) : view_; }
  // True when text() points into the bytes given to decode_xml_bytes.
  bool is_view() const { return !owned_; }
  // The text as an owned string (copies a view).
  std::string take() && { return owned_ ? std::move(storage_) : std::string(view_); }

 private:
  bool owned_ = false;
  std::string_view view_;
  std::string storage_;
};

// Bytes → UTF-8 text, by byte-order mark or declared encoding. Non-UTF-8 input is transcoded
// and its declaration rewritten to name UTF-8. Messages: "Invalid bytes in character encoding",
// "Unsupported encoding {label}". Running out of memory is no message of the bytes: it throws
// std::bad_alloc, here and in every parse below.
Result<DecodedXml> decode_xml_bytes(std::string_view bytes);
// Same, taking ownership: UTF-8 input is returned without a copy (a UTF-8 BOM removed).
Result<std::string> decode_xml_bytes_owned(std::string bytes);
// The encoding label written in the XML declaration among the first 200 bytes, or none.
std::optional<std::string_view> read_xml_encoding(std::string_view bytes);
// The text with the encoding named in its XML declaration rewritten to "UTF-8"; only the
// declaration itself is searched. Unchanged when there is no label or no exact match.
std::string replace_xml_encoding(std::string_view text);
// The canonical name of an encoding label by the WHATWG Encoding Standard ("gbk" → "GBK",
// " Latin1 " → "windows-1252"), or none for an unknown label.
std::optional<std::string_view> whatwg_encoding_for_label(std::string_view label);

// ---- Parsing ----------------------------------------------------------------------------------

// Byte-level nesting pre-scan; fails with "Excessive depth in document: 256, use
// XML_PARSE_HUGE option" before anything is built.
Status xml_depth_scan(std::string_view text);
// Parses well-formed namespace XML without any limit but the node count, refusing document
// type declarations (the only message that contains "DTD"). Messages are English. `stop`, when
// given, is told the text as it is parsed, and a parse it stops fails.
Result<XmlDocument> parse_xml_tree(std::string_view text, StopPoll* stop = nullptr);
// parse_xml_tree with the depth pre-scan and the depth, text and attribute limits.
Result<XmlDocument> parse_xml_limited(std::string_view text, StopPoll* stop = nullptr);
// parse_xml_limited with part-level (Chinese) messages naming the part: "部件 {name} 不是合法
// XML：{xml_failure_text}", or the refusal of a document type declaration.
Result<XmlDocument> parse_xml_part(std::string_view part_name, std::string_view text,
                                   StopPoll* stop = nullptr);
// A message of the decoder, the limits or the parser in Chinese words: the limit that was
// exceeded, the encoding that is not known, or where the text stops being well-formed ("第 3 行
// 第 15 列附近内容残缺或格式错误"). The English descriptions never reach a user.
std::string xml_failure_text(std::string_view message);
// parse_xml_limited over a text the document keeps (for tests and short-lived texts).
Result<XmlDocument> parse_xml_owned(std::string text);

}  // namespace velqor

template <>
struct std::hash<velqor::XmlNode> {
  std::size_t operator()(const velqor::XmlNode& n) const noexcept {
    return std::hash<const void*>()(n.document_key()) * 31u + n.id();
  }
};
