// Storage of a parsed XML tree, shared by the parser and the node accessors (not a public header).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml.h"

namespace velqor::xml_detail {

// Appends a code point the caller already knows to be valid (no surrogate check: the decoders
// and the reference expander on the parse path check before they call).
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The low-level messages of the limits and the decoder (part-level messages put them in Chinese).
inline constexpr std::string_view kDepthMessage =
    "Excessive depth in document: 256, use XML_PARSE_HUGE option";
inline constexpr std::string_view kAttrTooLong =
    "Resource limit exceeded: Buffer size limit exceeded";
inline constexpr std::string_view kTextTooLong = "Resource limit exceeded: Text node too long";
inline constexpr std::string_view kInvalidBytes = "Invalid bytes in character encoding";
inline constexpr std::string_view kUnsupportedEncoding = "Unsupported encoding ";
// How the parser ends a description with its place: ", line {n}, column {n}".
inline constexpr std::string_view kLineMark = ", line ";
inline constexpr std::string_view kColumnMark = ", column ";

// Namespace index of "no namespace" and of the implicitly bound xml prefix.
inline constexpr std::uint32_t kNoNamespace = 0;
inline constexpr std::uint32_t kXmlNamespace = 1;

// Narrow fields keep these values when the true value does not fit; the accessors then find it
// in the text or the attributes (only freak or hostile documents get there).
inline constexpr std::uint8_t kLongPrefix = 0xFF;
inline constexpr std::uint16_t kLongAttrName = 0xFFFF;
inline constexpr std::uint16_t kManyDecls = 0xFFFF;
inline constexpr std::uint16_t kWideNs = 0xFFFF;
inline constexpr std::uint8_t kFarValue = 0xFF;

struct ElementFields {
  std::uint32_t ns;        // index into Impl::uris
  std::uint32_t name_len;  // qualified name
};

// Text, comment and PI content: an offset into the text, or, when references were expanded or
// pieces joined, an index into Impl::copies (`copied`).
struct ValueFields {
  std::uint32_t pos;
  std::uint32_t len;
};

// One node, 32 bytes: a large part has hundreds of thousands, and every check walks them. Nodes
// are stored in document order, so a node's descendants are the contiguous ids
// (id, subtree_end), its first child, if any, is id + 1, and its next sibling, if any, is
// subtree_end (Impl::next_sibling). An element's name starts right after its "<", a processing
// instruction's target right after its "<?" (Impl::name_offset); a previous sibling or last child
// is found from the parent's first child. An element's attributes run from its first_attr to the
// next node's.
struct NodeRec {
  XmlNodeId parent = kNoXmlNode;
  XmlNodeId subtree_end = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t first_attr = 0;  // attributes stored before this node, in Impl::attrs
  union {
    ElementFields el;
    ValueFields val;
  };
  XmlNodeKind kind = XmlNodeKind::root;
  union {
    // Element: 0 when unprefixed, else the colon's offset in the name, or kLongPrefix.
    std::uint8_t prefix_len;
    std::uint8_t copied;  // text, comment, PI: 1 when val.pos indexes Impl::copies
  };
  // Element: namespace declarations, stored before its attributes; or kManyDecls.
  std::uint16_t decl_count = 0;
  NodeRec() : el{0, 0}, prefix_len(0) {}
};
static_assert(sizeof(NodeRec) == 32);

// One attribute or namespace declaration; for a declaration `ns` is the declared URI's index
// and the prefix is what follows "xmlns:" (none for "xmlns").
struct AttrRec {
  std::uint32_t name_off;
  std::uint32_t value_len;
  std::uint16_t ns;         // kWideNs: in Impl::attr_extras
  std::uint16_t name_len;   // qualified name, or kLongAttrName
  std::uint8_t prefix_len;  // as NodeRec::prefix_len
  // A value read in place starts this many bytes after the name (past "=" and the quote);
  // kFarValue: a copy, or farther, in Impl::attr_extras.
  std::uint8_t value_gap;
};
static_assert(sizeof(AttrRec) == 16);

// What an attribute's record has no room for, by attribute index.
struct AttrExtra {
  std::uint32_t index;
  std::uint32_t ns;
  const char* value;
};

// Allocates the node and attribute arrays: from the ordinary heap, which gives freed pages to
// what comes after the tree, unless an array is larger than the C library would place there;
// such an array gets its own mapping advised for transparent huge pages: on machines where page
// faults are dear, faulting a huge tree in 4 KiB pages costs more than parsing it.
void* allocate_large(std::size_t bytes);
void deallocate_large(void* p, std::size_t bytes);

template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { deallocate_large(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const {
    return true;
  }
};

// Holds expanded texts at stable addresses for the life of the tree. Blocks grow with the
// amount stored, so a large tree's copies land in few, huge-page-backed blocks.
class CharArena {
 public:
  CharArena() = default;
  CharArena(const CharArena&) = delete;
  CharArena& operator=(const CharArena&) = delete;
  ~CharArena();
  std::string_view store(std::string_view s);
  // Size of the first block; the parser sizes it from the text so a large part's copies do
  // not fault in page by page.
  void set_first_block_size(std::size_t bytes) {
    first_block_ = std::clamp(bytes, kFirstBlockBytes, kMaxBlockBytes);
  }

 private:
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} * 1024;
  static constexpr std::size_t kMaxBlockBytes = 8u << 20;
  struct Block {
    char* data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  char* cur_ = nullptr;
  std::size_t left_ = 0;
  std::size_t first_block_ = kFirstBlockBytes;
};

// A number no other tree of this process has had.
std::uint64_t next_tree_serial();

struct Impl {
  std::uint64_t serial = next_tree_serial();
  std::string owned_text;  // filled only by parse_xml_owned
  std::string_view text;
  std::vector<NodeRec, LargeArrayAllocator<NodeRec>> nodes;
  std::vector<AttrRec, LargeArrayAllocator<AttrRec>> attrs;
  std::vector<std::string_view> uris;  // [0] = no namespace, [1] = the xml namespace
  CharArena arena;
  XmlNodeId root_element = kNoXmlNode;
  // Largest depth, text node and attribute value seen, so the limit walk can be skipped.
  std::size_t max_depth = 0;
  std::size_t max_text_len = 0;
  std::size_t max_attr_len = 0;

  std::vector<const char*> copies;     // starts of the node values held in the arena
  std::vector<AttrExtra> attr_extras;  // in attribute order

  static std::uint32_t name_offset(const NodeRec& n) {
    return n.begin + (n.kind == XmlNodeKind::processing_instruction ? 2 : 1);
  }
  // Element: qualified name; PI: target.
  std::string_view name_of(const NodeRec& n) const {
    if (n.kind == XmlNodeKind::element) return at(name_offset(n), n.el.name_len);
    return pi_target_of(n);
  }
  std::uint32_t prefix_len_of(const NodeRec& n) const {
    return n.prefix_len != kLongPrefix ? n.prefix_len : colon_in(name_offset(n), n.el.name_len);
  }
  std::string_view local_of(const NodeRec& n) const {
    if (n.prefix_len == kLongPrefix) [[unlikely]]
      return after_colon(name_offset(n), n.el.name_len);
    const std::uint32_t p = n.prefix_len;
    return p ? at(name_offset(n) + p + 1, n.el.name_len - p - 1)
             : at(name_offset(n), n.el.name_len);
  }
  std::string_view value_of(const NodeRec& n) const {
    return n.copied ? std::string_view(copies[n.val.pos], n.val.len) : at(n.val.pos, n.val.len);
  }
  XmlNodeId next_sibling(XmlNodeId id) const {
    const XmlNodeId next = nodes[id].subtree_end;
    return next < nodes.size() && nodes[next].parent == nodes[id].parent ? next : kNoXmlNode;
  }
  std::uint32_t decl_count_of(XmlNodeId id) const {
    const std::uint16_t c = nodes[id].decl_count;
    return c != kManyDecls ? c : count_declarations(id);
  }
  // Past the element's last attribute.
  std::uint32_t attr_end(XmlNodeId id) const {
    return id + 1 < nodes.size() ? nodes[id + 1].first_attr
                                 : static_cast<std::uint32_t>(attrs.size());
  }

  std::uint32_t attr_name_len(const AttrRec& a) const {
    return a.name_len != kLongAttrName ? a.name_len : long_attr_name_len(a);
  }
  std::uint32_t attr_prefix_len(const AttrRec& a) const {
    return a.prefix_len != kLongPrefix ? a.prefix_len : colon_in(a.name_off, attr_name_len(a));
  }
  std::string_view attr_qname(const AttrRec& a) const { return at(a.name_off, attr_name_len(a)); }
  std::string_view attr_local(const AttrRec& a) const {
    if (a.prefix_len == kLongPrefix || a.name_len == kLongAttrName) [[unlikely]]
      return after_colon(a.name_off, attr_name_len(a));
    const std::uint32_t p = a.prefix_len;
    return p ? at(a.name_off + p + 1, a.name_len - p - 1) : at(a.name_off, a.name_len);
  }
  std::string_view attr_value(const AttrRec& a) const {
    if (a.value_gap == kFarValue || a.name_len == kLongAttrName) [[unlikely]]
      return far_value(a);
    return at(a.name_off + a.name_len + a.value_gap, a.value_len);
  }
  std::uint32_t attr_ns(const AttrRec& a) const {
    return a.ns != kWideNs ? a.ns : attr_extra(a).ns;
  }
  static bool is_declaration_name(std::string_view qname) {
    return qname.starts_with("xmlns") && (qname.size() == 5 || qname[5] == ':');
  }

 private:
  std::string_view at(std::uint32_t pos, std::uint32_t len) const {
    return {text.data() + pos, len};
  }
  // The slow paths of the narrow fields, kept out of line so the fast paths stay small.
  [[gnu::cold, gnu::noinline]] std::uint32_t colon_in(std::uint32_t name_off,
                                                      std::uint32_t name_len) const;
  [[gnu::cold, gnu::noinline]] std::string_view after_colon(std::uint32_t name_off,
                                                            std::uint32_t name_len) const;
  [[gnu::cold, gnu::noinline]] std::uint32_t long_attr_name_len(const AttrRec& a) const;
  [[gnu::noinline]] std::string_view pi_target_of(const NodeRec& n) const;
  [[gnu::cold, gnu::noinline]] std::uint32_t count_declarations(XmlNodeId id) const;
  [[gnu::noinline]] std::string_view far_value(const AttrRec& a) const;
  const AttrExtra& attr_extra(const AttrRec& a) const;
};

// Reaches the storage behind an XmlDocument.
struct Access {
  static std::unique_ptr<Impl>& impl(XmlDocument& doc) { return doc.impl_; }
  static const Impl* impl(const XmlDocument& doc) { return doc.impl_.get(); }
};

// Builds the tree of `doc.text` into `doc`, telling `stop` (when given) the text as it goes; the
// message on failure is English.
Status parse_into(Impl& doc, StopPoll* stop = nullptr);

}  // namespace velqor::xml_detail
