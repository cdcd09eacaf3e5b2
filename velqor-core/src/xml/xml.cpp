// Node queries over a parsed tree, the depth pre-scan and the limited parse.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "text/pystr.h"
#include "xml/xml_impl.h"

namespace velqor {

using xml_detail::AttrRec;
using xml_detail::Impl;
using xml_detail::NodeRec;

namespace {

using xml_detail::kAttrTooLong;
using xml_detail::kDepthMessage;
using xml_detail::kTextTooLong;

// The low-level messages in a reader's words, one row per fixed message; the parser's own
// descriptions all carry a place and are told by it.
struct FailureWords {
  // The exact text a low-level failure carries; it must equal the whole message, so a description
  // with a place appended never matches a row.
  std::string_view low_level;
  // What a reader is shown in place of the low-level message.
  std::string_view words;
};
// xml_failure_text checks these rows in order before anything else, and the first row equal to the
// message wins.
constexpr FailureWords kFailureWords[] = {
    {kDepthMessage, "元素嵌套超过 256 层"},
    {kAttrTooLong, "有一个属性值超过 10000000 字节"},
    {kTextTooLong, "有一段文字超过 10000000 字节"},
    {xml_detail::kInvalidBytes, "含有与其文字编码不符的字节"},
};

// The number written at `at` in a parser's description, or none.
std::optional<std::uint64_t> number_at(std::string_view text, std::size_t at) {
  // Parses the decimal digits that start at `at`. Parsing stops at the first non-digit, so "12,
  // column" gives 12. A value too large for 64 bits, or no digit at all, gives none.
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data() + at, end, value);
  if (ec != std::errc() || ptr == text.data() + at) return std::nullopt;
  return value;
}

// The kind is tested first, and && stops there, so the element fields of a non-element node are
// never read.
bool element_is(const Impl* d, XmlNodeId id, std::string_view ns_uri, std::string_view local) {
  const NodeRec& n = d->nodes[id];
  return n.kind == XmlNodeKind::element && d->local_of(n) == local && d->uris[n.el.ns] == ns_uri;
}

// Every filter of the enum returns inside the switch; the closing false is only reached for a
// value outside it.
bool passes(const Impl* d, XmlNodeId id, XmlChildFilter f, std::string_view ns_uri,
            std::string_view local) {
  switch (f) {
    case XmlChildFilter::all:
      return true;
    case XmlChildFilter::elements:
      return d->nodes[id].kind == XmlNodeKind::element;
    case XmlChildFilter::named:
      return element_is(d, id, ns_uri, local);
  }
  return false;
}

// `id` itself is tested before any step, so callers pass the first candidate rather than the node
// they stand on. The result is kNoXmlNode when no later sibling passes.
XmlNodeId next_passing(const Impl* d, XmlNodeId id, XmlChildFilter f, std::string_view ns_uri,
                       std::string_view local) {
  while (id != kNoXmlNode && !passes(d, id, f, ns_uri, local)) id = d->next_sibling(id);
  return id;
}

// The first element at or after `id`, before `stop`, with this name. Apart from the other
// filters' loops, which then need no registers saved.
[[gnu::noinline]] XmlNodeId first_named(const Impl* d, XmlNodeId id, XmlNodeId stop,
                                        std::string_view ns_uri, std::string_view local) {
  while (id < stop && !element_is(d, id, ns_uri, local)) ++id;
  // Equals `stop` when nothing matches; skip_unwanted turns that into kNoXmlNode.
  return id;
}

}  // namespace

namespace xml_detail {
// The first call returns 1, so 0 is never a tree's serial and document_serial can use it for a
// node with no tree.
std::uint64_t next_tree_serial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The colon's offset from the name's start, or 0 when there is none. For "w:p" this is 1. A name
// whose first byte is a colon also gives 0 and reads as unprefixed.
std::uint32_t Impl::colon_in(std::uint32_t name_off, std::uint32_t name_len) const {
  const void* colon = std::memchr(text.data() + name_off, ':', name_len);
  return colon
             ? static_cast<std::uint32_t>(static_cast<const char*>(colon) - text.data() - name_off)
             : 0;
}

// The local part of a qualified name.
std::string_view Impl::after_colon(std::uint32_t name_off, std::uint32_t name_len) const {
  // For "w:p", p is 1 and the view covers the single byte after the colon, "p".
  const std::uint32_t p = colon_in(name_off, name_len);
  return p ? at(name_off + p + 1, name_len - p - 1) : at(name_off, name_len);
}

// An attribute's name ends at the white space or "=" after it.
std::uint32_t Impl::long_attr_name_len(const AttrRec& a) const {
  // Reads the length from the document text rather than from the record. For `r:id="x"` the search
  // stops at "=" and gives 4.
  std::size_t e = text.find_first_of(" \t\r\n=", a.name_off);
  return static_cast<std::uint32_t>(e - a.name_off);
}

// A target ends at the white space or "?>" after it.
std::string_view Impl::pi_target_of(const NodeRec& n) const {
  // For "<?pi?>" the search stops at "?" and gives "pi".
  const std::uint32_t b = name_offset(n);
  return text.substr(b, text.find_first_of(" \t\r\n?", b) - b);
}

// attr_extras is kept sorted by attribute index, so a binary search finds the entry. The result is
// dereferenced without an end check: every attribute asked about here must have an entry.
const AttrExtra& Impl::attr_extra(const AttrRec& a) const {
  const auto index = static_cast<std::uint32_t>(&a - attrs.data());
  return *std::lower_bound(attr_extras.begin(), attr_extras.end(), index,
                           [](const AttrExtra& x, std::uint32_t i) { return x.index < i; });
}

// A value marked kFarValue lives in its extra entry. Any other value is found in the text after
// the name. With name_off 10, a three-byte name and a gap of 2, it begins at byte 15.
std::string_view Impl::far_value(const AttrRec& a) const {
  if (a.value_gap == kFarValue) return {attr_extra(a).value, a.value_len};
  return at(a.name_off + attr_name_len(a) + a.value_gap, a.value_len);
}

// Declarations come first among an element's attributes.
std::uint32_t Impl::count_declarations(XmlNodeId id) const {
  // Stops at the first attribute that is not a declaration, so the count is right only because
  // declarations are stored first.
  std::uint32_t i = nodes[id].first_attr;
  const std::uint32_t e = attr_end(id);
  while (i < e && is_declaration_name(attr_qname(attrs[i]))) ++i;
  return i - nodes[id].first_attr;
}
}  // namespace xml_detail

// ---- Iterators --------------------------------------------------------------------------------

XmlNode XmlChildIterator::operator*() const { return XmlNode(doc_, id_); }

// Steps to the next sibling and then on to the first one the filter accepts. At the end the id
// becomes kNoXmlNode.
XmlChildIterator& XmlChildIterator::operator++() {
  id_ = next_passing(doc_, doc_->next_sibling(id_), filter_, ns_, local_);
  return *this;
}

XmlNode XmlDescendantIterator::operator*() const { return XmlNode(doc_, id_); }

// A subtree occupies consecutive ids in document order, so the next node is always id_ + 1,
// bounded by stop_.
XmlDescendantIterator& XmlDescendantIterator::operator++() {
  ++id_;
  skip_unwanted();
  return *this;
}

// stop_ is the start node's subtree_end. For `all`, only the bound is checked, because every node
// in range is wanted.
void XmlDescendantIterator::skip_unwanted() {
  // One loop per filter, in locals: the walk runs over every node below the start.
  XmlNodeId id = id_;
  switch (filter_) {
    case XmlChildFilter::all:
      break;
    case XmlChildFilter::elements:
      while (id < stop_ && doc_->nodes[id].kind != XmlNodeKind::element) ++id;
      break;
    case XmlChildFilter::named:
      id = first_named(doc_, id, stop_, ns_, local_);
      break;
  }
  // Past the subtree the iterator becomes kNoXmlNode, whichever filter ran.
  id_ = id < stop_ ? id : kNoXmlNode;
}

// Each dereference builds a new XmlAttribute from the record; its fields are views into the tree's
// text and name tables.
XmlAttribute XmlAttributeIterator::operator*() const {
  const AttrRec& a = doc_->attrs[index_];
  std::string_view qn = doc_->attr_qname(a);
  XmlAttribute out;
  out.qualified_name = qn;
  out.prefix = qn.substr(0, doc_->attr_prefix_len(a));
  out.local_name = doc_->attr_local(a);
  out.namespace_uri = doc_->uris[doc_->attr_ns(a)];
  out.value = doc_->attr_value(a);
  return out;
}

// ---- Node queries -----------------------------------------------------------------------------

XmlNodeKind XmlNode::kind() const { return doc_ ? doc_->nodes[id_].kind : XmlNodeKind::root; }

// A null node never matches.
bool XmlNode::is(std::string_view namespace_uri, std::string_view local_name) const {
  return doc_ && element_is(doc_, id_, namespace_uri, local_name);
}

// Empty for every node that is not an element, the root included.
std::string_view XmlNode::qualified_name() const {
  if (!is_element()) return {};
  return doc_->name_of(doc_->nodes[id_]);
}

std::string_view XmlNode::prefix() const {
  if (!is_element()) return {};
  const NodeRec& n = doc_->nodes[id_];
  // The prefix is the name's first prefix_len_of bytes; it is empty when the name has no colon.
  return doc_->text.substr(Impl::name_offset(n), doc_->prefix_len_of(n));
}

std::string_view XmlNode::local_name() const {
  if (!is_element()) return {};
  return doc_->local_of(doc_->nodes[id_]);
}

std::string_view XmlNode::namespace_uri() const {
  if (!is_element()) return {};
  return doc_->uris[doc_->nodes[id_].el.ns];
}

// The value of a non-element node. Elements and the root give empty, and text_content covers their
// contents.
std::string_view XmlNode::text() const {
  if (!doc_) return {};
  const NodeRec& n = doc_->nodes[id_];
  if (n.kind == XmlNodeKind::element || n.kind == XmlNodeKind::root) return {};
  return doc_->value_of(n);
}

std::string_view XmlNode::pi_target() const {
  if (!is_processing_instruction()) return {};
  return doc_->name_of(doc_->nodes[id_]);
}

// A text node gives its own text. An element or the root gives the text nodes of its whole subtree
// joined in document order. Any other kind gives empty.
std::string XmlNode::text_content() const {
  std::string out;
  if (!doc_) return out;
  if (is_text()) return std::string(text());
  const NodeRec& n = doc_->nodes[id_];
  if (n.kind != XmlNodeKind::element && n.kind != XmlNodeKind::root) return out;
  // The subtree is the id range (id_, subtree_end), so a flat loop visits every descendant with no
  // recursion.
  for (XmlNodeId i = id_ + 1; i < n.subtree_end; ++i) {
    const NodeRec& c = doc_->nodes[i];
    if (c.kind == XmlNodeKind::text) out.append(doc_->value_of(c));
  }
  return out;
}

// Byte offsets of the node's start and end in the document text.
XmlByteRange XmlNode::range() const {
  if (!doc_) return {};
  const NodeRec& n = doc_->nodes[id_];
  return {n.begin, n.end};
}

std::string_view XmlNode::source() const {
  if (!doc_) return {};
  const NodeRec& n = doc_->nodes[id_];
  return doc_->text.substr(n.begin, n.end - n.begin);
}

XmlNode XmlNode::parent() const {
  return doc_ ? XmlNode(doc_, doc_->nodes[id_].parent) : XmlNode();
}

// A node has children exactly when its subtree reaches past itself; the first child is then the
// next id.
XmlNode XmlNode::first_child() const {
  if (!doc_) return {};
  return doc_->nodes[id_].subtree_end > id_ + 1 ? XmlNode(doc_, id_ + 1) : XmlNode();
}

// Walks the sibling chain from the first child, so the cost grows with the number of children.
XmlNode XmlNode::last_child() const {
  if (!doc_ || doc_->nodes[id_].subtree_end <= id_ + 1) return {};
  XmlNodeId last = id_ + 1;
  for (XmlNodeId next; (next = doc_->next_sibling(last)) != kNoXmlNode;) last = next;
  return XmlNode(doc_, last);
}
XmlNode XmlNode::next_sibling() const {
  return doc_ ? XmlNode(doc_, doc_->next_sibling(id_)) : XmlNode();
}
namespace {
// The last sibling before `id` that `wanted` accepts, from the parent's first child on.
template <class Wanted>
XmlNodeId previous_sibling(const Impl* d, XmlNodeId id, Wanted wanted) {
  const XmlNodeId parent = d->nodes[id].parent;
  if (parent == kNoXmlNode) return kNoXmlNode;
  XmlNodeId found = kNoXmlNode;
  for (XmlNodeId c = parent + 1; c != id; c = d->next_sibling(c)) {
    if (wanted(d->nodes[c])) found = c;
  }
  return found;
}
}  // namespace

XmlNode XmlNode::prev_sibling() const {
  if (!doc_) return {};
  return XmlNode(doc_, previous_sibling(doc_, id_, [](const NodeRec&) { return true; }));
}

XmlNode XmlNode::first_element_child() const {
  XmlNode c = first_child();
  while (c && !c.is_element()) c = c.next_sibling();
  return c;
}

XmlNode XmlNode::next_element_sibling() const {
  XmlNode c = next_sibling();
  while (c && !c.is_element()) c = c.next_sibling();
  return c;
}

XmlNode XmlNode::prev_element_sibling() const {
  if (!doc_) return {};
  return XmlNode(doc_, previous_sibling(doc_, id_, [](const NodeRec& n) {
                   return n.kind == XmlNodeKind::element;
                 }));
}

// The first child passes the test too, since next_passing checks its start before stepping.
XmlNode XmlNode::child(std::string_view namespace_uri, std::string_view local_name) const {
  if (!doc_ || doc_->nodes[id_].subtree_end <= id_ + 1) return {};
  return XmlNode(doc_,
                 next_passing(doc_, id_ + 1, XmlChildFilter::named, namespace_uri, local_name));
}

XmlNode XmlNode::next_sibling(std::string_view namespace_uri, std::string_view local_name) const {
  if (!doc_) return {};
  XmlNodeId next = doc_->next_sibling(id_);
  return XmlNode(doc_, next_passing(doc_, next, XmlChildFilter::named, namespace_uri, local_name));
}

// Starts at the parent, so the node itself never counts as its own ancestor.
XmlNode XmlNode::ancestor(std::string_view namespace_uri, std::string_view local_name) const {
  XmlNode a = parent();
  while (a && !a.is(namespace_uri, local_name)) a = a.parent();
  return a;
}

// The end iterator is default-built; the walk reaches it when the sibling chain runs out.
XmlChildRange XmlNode::children() const {
  XmlNode c = first_child();
  return {XmlChildIterator(doc_, c.id(), XmlChildFilter::all, {}, {}), XmlChildIterator()};
}

XmlChildRange XmlNode::element_children() const {
  XmlNode c = first_element_child();
  return {XmlChildIterator(doc_, c.id(), XmlChildFilter::elements, {}, {}), XmlChildIterator()};
}

XmlChildRange XmlNode::children(std::string_view namespace_uri, std::string_view local_name) const {
  XmlNode c = child(namespace_uri, local_name);
  return {XmlChildIterator(doc_, c.id(), XmlChildFilter::named, namespace_uri, local_name),
          XmlChildIterator()};
}

namespace {
// Starts one past the node and is bounded by its subtree_end. skip_unwanted runs once here, so
// begin already stands on the first match or is the end.
XmlDescendantRange make_descendants(const Impl* d, XmlNodeId id, XmlChildFilter f,
                                    std::string_view ns_uri, std::string_view local) {
  if (!d) return {};
  XmlDescendantIterator it(d, id + 1, d->nodes[id].subtree_end, f, ns_uri, local);
  it.skip_unwanted();
  return {it, XmlDescendantIterator()};
}
}  // namespace

XmlDescendantRange XmlNode::descendants() const {
  return make_descendants(doc_, id_, XmlChildFilter::all, {}, {});
}

XmlDescendantRange XmlNode::descendant_elements() const {
  return make_descendants(doc_, id_, XmlChildFilter::elements, {}, {});
}

XmlDescendantRange XmlNode::descendants(std::string_view namespace_uri,
                                        std::string_view local_name) const {
  return make_descendants(doc_, id_, XmlChildFilter::named, namespace_uri, local_name);
}

// Strict: a node is not its own ancestor. Containment is an id range test on the contiguous
// subtree.
bool XmlNode::is_ancestor_of(XmlNode other) const {
  if (!doc_ || other.doc_ != doc_) return false;
  return other.id_ > id_ && other.id_ < doc_->nodes[id_].subtree_end;
}

std::uint64_t XmlNode::document_serial() const { return doc_ ? doc_->serial : 0; }

// Checks element ancestors strictly between this node and the root element. Declarations on the
// node itself are not looked at.
bool XmlNode::inherits_root_bindings_only() const {
  if (!doc_) return true;
  // The ancestors below the root element; the root element's own declarations are shared by
  // every node of the tree.
  for (XmlNodeId id = doc_->nodes[id_].parent; id != kNoXmlNode && id != doc_->root_element;
       id = doc_->nodes[id].parent) {
    const NodeRec& n = doc_->nodes[id];
    if (n.kind == XmlNodeKind::element && n.decl_count != 0) return false;
  }
  return true;
}

// Counts element nodes from this one upward: the root element, or a text directly inside it, has
// depth 1, and the root has 0.
std::size_t XmlNode::depth() const {
  std::size_t d = 0;
  for (XmlNode a = *this; a && a.kind() != XmlNodeKind::root; a = a.parent())
    if (a.is_element()) ++d;
  return d;
}

// Skips the leading namespace declarations, so only ordinary attributes are visited; e - b is
// their count.
XmlAttributeRange XmlNode::attributes() const {
  if (!is_element()) return {};
  const std::uint32_t b = doc_->nodes[id_].first_attr + doc_->decl_count_of(id_);
  const std::uint32_t e = doc_->attr_end(id_);
  return {XmlAttributeIterator(doc_, b), XmlAttributeIterator(doc_, e), e - b};
}

// Compares against an empty namespace URI, so a prefixed attribute in a namespace never matches.
std::optional<std::string_view> XmlNode::attribute(std::string_view local_name) const {
  return attribute(std::string_view(), local_name);
}

std::optional<std::string_view> XmlNode::attribute(std::string_view namespace_uri,
                                                   std::string_view local_name) const {
  // A linear scan; with duplicate names the first in document order is returned.
  if (!is_element()) return std::nullopt;
  const AttrRec* a = doc_->attrs.data() + doc_->nodes[id_].first_attr + doc_->decl_count_of(id_);
  const AttrRec* e = doc_->attrs.data() + doc_->attr_end(id_);
  for (; a != e; ++a) {
    if (doc_->attr_local(*a) == local_name && doc_->uris[doc_->attr_ns(*a)] == namespace_uri)
      return doc_->attr_value(*a);
  }
  return std::nullopt;
}

// For "xmlns:p" the local part "p" is the prefix. A plain "xmlns" gives no prefix, and its URI may
// be empty.
std::vector<XmlNamespaceBinding> XmlNode::namespace_declarations() const {
  std::vector<XmlNamespaceBinding> out;
  if (!is_element()) return out;
  const AttrRec* a = doc_->attrs.data() + doc_->nodes[id_].first_attr;
  const std::uint32_t decls = doc_->decl_count_of(id_);
  for (std::uint32_t i = 0; i < decls; ++i) {
    XmlNamespaceBinding b;
    if (a[i].prefix_len) b.prefix = doc_->attr_local(a[i]);
    b.uri = doc_->attr_value(a[i]);
    out.push_back(b);
  }
  return out;
}

std::vector<XmlNamespaceBinding> XmlNode::namespaces_in_scope() const {
  std::vector<XmlNamespaceBinding> declared;
  if (!is_element()) return declared;
  std::vector<XmlNode> chain;
  // Innermost first, then walked in reverse below, so the declarations end up outermost first.
  for (XmlNode a = *this; a.is_element(); a = a.parent()) chain.push_back(a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::vector<XmlNamespaceBinding> own = it->namespace_declarations();
    declared.insert(declared.end(), own.begin(), own.end());
  }
  // Outermost first, so a prefix's last declaration is its innermost one: walked backwards, the
  // first met of each prefix holds, and it keeps its own place.
  std::unordered_set<std::string_view> prefixes_met;
  // One slot per declaration, so the set never rehashes during the walk.
  prefixes_met.reserve(declared.size());
  bool default_met = false;
  std::vector<XmlNamespaceBinding> out;
  for (auto it = declared.rbegin(); it != declared.rend(); ++it) {
    // A prefix is innermost when insert adds it. The default binding is innermost when the flag
    // was still unset. Example: outer xmlns="a", inner xmlns="". The inner one is met first and
    // set the flag; the outer one is then skipped.
    const bool innermost =
        it->prefix ? prefixes_met.insert(*it->prefix).second : !std::exchange(default_met, true);
    // A default binding with an empty URI undeclares the default, so it is left out. In the
    // example above no default binding survives.
    if (innermost && (it->prefix || !it->uri.empty())) out.push_back(*it);
  }
  // The backward walk collected innermost first; reversing gives outermost first again.
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<std::string_view> XmlNode::prefix_for_namespace(
    std::string_view namespace_uri) const {
  if (!is_element()) return std::nullopt;
  // The xml namespace has a fixed prefix that is never declared.
  if (namespace_uri == ns::xml) return std::string_view("xml");
  // The prefixes met so far, innermost first: a later declaration of one of them is shadowed.
  std::unordered_set<std::string_view> prefixes_met;
  // Walks innermost to outermost. A prefix already met is shadowed further out, so its outer
  // bindings are skipped even when their URI matches. Default declarations are never returned.
  for (XmlNode e = *this; e.is_element(); e = e.parent()) {
    for (const XmlNamespaceBinding& b : e.namespace_declarations()) {
      if (!b.prefix) continue;
      if (!prefixes_met.insert(*b.prefix).second) continue;
      if (b.uri == namespace_uri) return b.prefix;
    }
  }
  return std::nullopt;
}

// An empty prefix asks for the default namespace. A binding matches only when its text and whether
// it has a prefix both agree. An empty URI means undeclared and gives none.
std::optional<std::string_view> XmlNode::namespace_for_prefix(std::string_view prefix) const {
  if (!is_element()) return std::nullopt;
  for (XmlNode e = *this; e.is_element(); e = e.parent()) {
    for (const XmlNamespaceBinding& b : e.namespace_declarations()) {
      if (b.prefix.value_or(std::string_view()) == prefix &&
          b.prefix.has_value() == !prefix.empty()) {
        if (b.uri.empty()) return std::nullopt;
        return b.uri;
      }
    }
  }
  // Reached only when no element in scope declares the prefix.
  if (prefix == "xml") return ns::xml;
  return std::nullopt;
}

// ---- Document ---------------------------------------------------------------------------------

XmlDocument::XmlDocument() = default;
// Defaulted here, where Impl is a complete type, as std::unique_ptr's destructor requires.
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

// A default or moved-from document has no tree, and every query returns empty.
std::string_view XmlDocument::text() const { return impl_ ? impl_->text : std::string_view(); }
XmlNode XmlDocument::root() const { return impl_ ? XmlNode(impl_.get(), 0) : XmlNode(); }
XmlNode XmlDocument::root_element() const {
  return impl_ ? XmlNode(impl_.get(), impl_->root_element) : XmlNode();
}
std::size_t XmlDocument::node_count() const { return impl_ ? impl_->nodes.size() : 0; }
// Ids at or past the node count give a null node rather than reading out of range.
XmlNode XmlDocument::node(XmlNodeId id) const {
  if (!impl_ || id >= impl_->nodes.size()) return {};
  return XmlNode(impl_.get(), id);
}

// ---- Parsing with limits ----------------------------------------------------------------------

Status xml_depth_scan(std::string_view text) {
  // A cheap scan run before any tree is built, so deep nesting fails before nodes are allocated.
  // It validates nothing else: unterminated markup ends the scan with success and is left to the
  // parser.
  const std::size_t n = text.size();
  std::size_t depth = 0;
  std::size_t i = 0;
  // The offset just past the next `what`, or npos when there is none.
  auto after = [&](std::size_t from, std::string_view what) -> std::size_t {
    std::size_t k = text.find(what, from);
    return k == std::string_view::npos ? std::string_view::npos : k + what.size();
  };
  while (i < n) {
    // Markup is usually adjacent: look at the current byte before calling into the library.
    std::size_t lt = text[i] == '<' ? i : text.find('<', i);
    if (lt == std::string_view::npos) return {};
    std::size_t rest = n - lt - 1;
    std::size_t next;
    // A "<!" opens a comment, a CDATA section, or a declaration such as a DOCTYPE.
    bool bang = rest >= 1 && text[lt + 1] == '!';
    if (bang && rest >= 3 && text[lt + 2] == '-' && text[lt + 3] == '-') {
      next = after(lt + 4, "-->");
    } else if (bang && rest >= 8 && text.compare(lt + 1, 8, "![CDATA[") == 0) {
      next = after(lt + 9, "]]>");
    } else if (rest == 0) {
      return {};
    } else {
      char c = text[lt + 1];
      // Any other "<!" is skipped to its first ">".
      if (c == '!') {
        next = after(lt + 1, ">");
      } else if (c == '/') {
        // A stray end tag cannot drive the depth below 0.
        if (depth > 0) --depth;
        next = after(lt + 1, ">");
      } else if (c == '?') {
        next = after(lt + 1, "?>");
      } else {
        // A start tag: ">" inside a quoted stretch does not end it.
        std::size_t k = lt + 1;
        // k stops on the closing ">", or at n when the tag is unterminated.
        while (k < n) {
          char b = text[k];
          if (b == '>') break;
          if (b == '"' || b == '\'') {
            std::size_t close = text.find(b, k + 1);
            k = close == std::string_view::npos ? n : close + 1;
            continue;
          }
          ++k;
        }
        // In "<a/>" k is on ">" and k - 1 on "/", so no level opens. An unterminated tag counts as
        // open.
        bool empty_tag = k < n && text[k - 1] == '/';
        if (!empty_tag) {
          ++depth;
          // Fails as soon as one level too many opens, without reading further.
          if (depth > kXmlMaxDepth) return fail(std::string(kDepthMessage));
        }
        next = k < n ? k + 1 : n;
      }
    }
    if (next == std::string_view::npos) return {};
    i = next;
  }
  return {};
}

// No size or depth limit is applied here; parse_xml_limited adds them.
Result<XmlDocument> parse_xml_tree(std::string_view text, StopPoll* stop) {
  XmlDocument doc;
  auto& impl = xml_detail::Access::impl(doc);
  impl = std::make_unique<Impl>();
  impl->text = text;
  Status st = xml_detail::parse_into(*impl, stop);
  if (!st) return fail(st.error());
  return doc;
}

namespace {

// The limits walk, in the order that decides which violation is reported first.
Status check_limits(const XmlDocument& doc, const Impl& d) {
  // The parser records the largest depth and lengths it saw. When all are in range, the walk below
  // is skipped.
  if (d.max_depth <= kXmlMaxDepth && d.max_text_len <= kXmlMaxTextBytes &&
      d.max_attr_len <= kXmlMaxAttributeBytes)
    return {};
  // Pairs of element id and depth, the root element at 1. Each element is checked for depth, then
  // its attributes, then its text children, which fixes which message comes first.
  std::vector<std::pair<XmlNodeId, std::size_t>> stack;
  stack.emplace_back(doc.root_element().id(), 1);
  while (!stack.empty()) {
    auto [id, depth] = stack.back();
    stack.pop_back();
    if (depth > kXmlMaxDepth) return fail(std::string(kDepthMessage));
    XmlNode e = doc.node(id);
    for (const XmlAttribute& a : e.attributes())
      if (a.value.size() > kXmlMaxAttributeBytes) return fail(std::string(kAttrTooLong));
    for (XmlNode c : e.children()) {
      if (c.is_text() && c.text().size() > kXmlMaxTextBytes) return fail(std::string(kTextTooLong));
      if (c.is_element()) stack.emplace_back(c.id(), depth + 1);
    }
  }
  return {};
}

}  // namespace

// The pre-scan comes first, so too-deep input never reaches the full parse. check_limits then
// catches what the scan cannot see.
Result<XmlDocument> parse_xml_limited(std::string_view text, StopPoll* stop) {
  if (Status st = xml_depth_scan(text); !st) return fail(st.error());
  Result<XmlDocument> doc = parse_xml_tree(text, stop);
  if (!doc) return doc;
  if (Status st = check_limits(*doc, *xml_detail::Access::impl(*doc)); !st) return fail(st.error());
  return doc;
}

// Any message that holds "DTD" anywhere gets the DTD message; every other failure goes through
// xml_failure_text.
Result<XmlDocument> parse_xml_part(std::string_view part_name, std::string_view text,
                                   StopPoll* stop) {
  Result<XmlDocument> doc = parse_xml_limited(text, stop);
  if (doc) return doc;
  const std::string& msg = doc.error();
  if (msg.find("DTD") != std::string::npos)
    return fail("部件 " + escape_controls(part_name) +
                " 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。");
  return fail("部件 " + escape_controls(part_name) + " 不是合法 XML：" + xml_failure_text(msg));
}

// Tries the fixed messages first, then the encoding prefix, then a line and column. Anything else
// gets the general words.
std::string xml_failure_text(std::string_view message) {
  for (const FailureWords& row : kFailureWords) {
    if (message == row.low_level) return std::string(row.words);
  }
  if (message.starts_with(xml_detail::kUnsupportedEncoding)) {
    return "声明的文字编码「" +
           escape_controls(message.substr(xml_detail::kUnsupportedEncoding.size())) + "」无法识别";
  }
  const std::size_t line_at = message.rfind(xml_detail::kLineMark);
  const std::size_t column_at = message.rfind(xml_detail::kColumnMark);
  if (line_at != std::string_view::npos && column_at != std::string_view::npos &&
      line_at < column_at) {
    const auto line = number_at(message, line_at + xml_detail::kLineMark.size());
    const auto column = number_at(message, column_at + xml_detail::kColumnMark.size());
    if (line && column)
      return fmt::format("第 {} 行第 {} 列附近内容残缺或格式错误", *line, *column);
  }
  return "内容残缺或格式错误";
}

// The text moves into the heap Impl before parsing, and the views are taken from it. Moving the
// pointer into the document later leaves them valid. No StopPoll is passed here.
Result<XmlDocument> parse_xml_owned(std::string text) {
  auto impl = std::make_unique<Impl>();
  impl->owned_text = std::move(text);
  impl->text = impl->owned_text;
  if (Status st = xml_depth_scan(impl->text); !st) return fail(st.error());
  if (Status st = xml_detail::parse_into(*impl); !st) return fail(st.error());
  XmlDocument doc;
  xml_detail::Access::impl(doc) = std::move(impl);
  // The same limits walk as parse_xml_limited, run once the document owns the tree.
  if (Status st = check_limits(doc, *xml_detail::Access::impl(std::as_const(doc))); !st)
    return fail(st.error());
  return doc;
}

}  // namespace velqor
