// The tree parser: structure, byte ranges, namespaces, well-formedness, limits and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "build_speed.h"
#include "stop_poll.h"
#include "xml/xml.h"

namespace velqor {
namespace {

constexpr std::string_view kW = ns::w;

XmlDocument parse_ok(std::string_view text) {
  Result<XmlDocument> r = parse_xml_limited(text);
  EXPECT_TRUE(r.ok()) << r.error() << "\n in: " << text;
  return r ? std::move(*r) : XmlDocument();
}

std::string parse_error(std::string_view text) {
  Result<XmlDocument> r = parse_xml_limited(text);
  EXPECT_FALSE(r.ok()) << "accepted: " << text;
  return r ? std::string() : r.error();
}

const std::string kWDecl = "xmlns:w=\"" + std::string(ns::w) + "\"";

TEST(XmlTree, NodesInDocumentOrderWithRanges) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<!-- head --><w:document " +
      kWDecl +
      "><w:body><w:p><w:r><w:t xml:space=\"preserve\"> A&amp;B "
      "</w:t></w:r></w:p><w:p/></w:body></w:document><?done now?>";
  XmlDocument doc = parse_ok(text);
  XmlNode root = doc.root();
  EXPECT_EQ(root.kind(), XmlNodeKind::root);
  EXPECT_EQ(root.range(), (XmlByteRange{0, text.size()}));

  std::vector<XmlNodeKind> top;
  for (XmlNode n : root.children()) top.push_back(n.kind());
  EXPECT_EQ(top, (std::vector<XmlNodeKind>{XmlNodeKind::comment, XmlNodeKind::element,
                                           XmlNodeKind::processing_instruction}));
  XmlNode comment = root.first_child();
  EXPECT_EQ(comment.text(), " head ");
  EXPECT_EQ(comment.source(), "<!-- head -->");
  XmlNode pi = root.last_child();
  EXPECT_EQ(pi.pi_target(), "done");
  EXPECT_EQ(pi.text(), "now");
  EXPECT_EQ(pi.source(), "<?done now?>");

  XmlNode document = doc.root_element();
  EXPECT_TRUE(document.is(kW, "document"));
  EXPECT_EQ(document.qualified_name(), "w:document");
  EXPECT_EQ(document.prefix(), "w");
  EXPECT_EQ(document.local_name(), "document");
  EXPECT_EQ(document.namespace_uri(), kW);
  EXPECT_EQ(document.source().substr(0, 12), "<w:document ");
  EXPECT_TRUE(document.source().ends_with("</w:document>"));

  XmlNode body = document.child(kW, "body");
  std::vector<XmlNode> paras;
  for (XmlNode p : body.children(kW, "p")) paras.push_back(p);
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[1].source(), "<w:p/>");
  EXPECT_EQ(paras[1].first_child(), XmlNode());
  XmlNode t = paras[0].child(kW, "r").child(kW, "t");
  EXPECT_EQ(t.text_content(), " A&B ");
  EXPECT_EQ(t.first_child().source(), " A&amp;B ");
  EXPECT_EQ(t.attribute(ns::xml, "space"), "preserve");
  EXPECT_EQ(t.parent().parent(), paras[0]);
  EXPECT_EQ(t.ancestor(kW, "body"), body);
  EXPECT_EQ(t.depth(), 5u);
  EXPECT_TRUE(document.is_ancestor_of(t));
  EXPECT_FALSE(t.is_ancestor_of(document));
  EXPECT_EQ(paras[0].next_sibling(), paras[1]);
  EXPECT_EQ(paras[1].prev_sibling(), paras[0]);
  EXPECT_EQ(paras[0].next_sibling(kW, "p"), paras[1]);

  std::vector<std::string_view> names;
  for (XmlNode e : document.descendant_elements()) names.push_back(e.local_name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"body", "p", "r", "t", "p"}));
  int ts = 0;
  for (XmlNode e : document.descendants(kW, "t")) ts += e == t;
  EXPECT_EQ(ts, 1);
  EXPECT_EQ(document.text_content(), " A&B ");
}

TEST(XmlTree, SiblingsBackwardsAndLastChildAmongNodesOfEveryKind) {
  XmlDocument doc = parse_ok("<a>x<b/><!--c--><?p q?><d><e/></d>y</a>");
  const XmlNode a = doc.root_element();
  std::vector<XmlNode> kids;
  for (XmlNode n : a.children()) kids.push_back(n);
  ASSERT_EQ(kids.size(), 6u);
  EXPECT_EQ(a.last_child(), kids[5]);
  EXPECT_EQ(kids[4].last_child(), kids[4].first_child());  // d holds only e
  EXPECT_EQ(kids[4].first_child().last_child(), XmlNode());
  // The node after e's subtree is y, a child of a, not of d.
  EXPECT_EQ(kids[4].first_child().next_sibling(), XmlNode());
  EXPECT_EQ(kids[5].next_sibling(), XmlNode());
  EXPECT_EQ(kids[0].prev_sibling(), XmlNode());
  for (std::size_t i = 1; i < kids.size(); ++i) EXPECT_EQ(kids[i].prev_sibling(), kids[i - 1]) << i;
  EXPECT_EQ(kids[5].prev_element_sibling(), kids[4]);
  EXPECT_EQ(kids[4].prev_element_sibling(), kids[1]);  // past the PI and the comment
  EXPECT_EQ(kids[1].prev_element_sibling(), XmlNode());
  EXPECT_EQ(a.prev_sibling(), XmlNode());
  EXPECT_EQ(doc.root().last_child(), a);
  EXPECT_EQ(kids[3].pi_target(), "p");
  EXPECT_EQ(kids[4].qualified_name(), "d");
}

// Prefixes, attribute names and declaration lists are kept in narrow fields when short; longer
// ones must answer in full all the same, at each side of the field's limit.
TEST(XmlTree, LongPrefixesNamesAndDeclarationListsAnswerInFull) {
  for (std::size_t len : {254u, 255u, 300u}) {
    const std::string p(len, 'p');
    const std::string text =
        "<" + p + ":r xmlns:" + p + "=\"urn:p\" " + p + ":a=\"1\"><" + p + ":c/></" + p + ":r>";
    XmlDocument doc = parse_ok(text);
    const XmlNode r = doc.root_element();
    EXPECT_TRUE(r.is("urn:p", "r")) << len;
    EXPECT_EQ(r.prefix(), p);
    EXPECT_EQ(r.local_name(), "r");
    EXPECT_EQ(r.qualified_name(), p + ":r");
    EXPECT_TRUE(r.first_element_child().is("urn:p", "c"));
    EXPECT_EQ(r.attribute("urn:p", "a"), "1");
    const XmlAttribute a = *r.attributes().begin();
    EXPECT_EQ(a.qualified_name, p + ":a");
    EXPECT_EQ(a.prefix, p);
    EXPECT_EQ(a.local_name, "a");
    EXPECT_EQ(r.namespace_declarations(), (std::vector<XmlNamespaceBinding>{{p, "urn:p"}}));
  }
  for (std::size_t len : {65534u, 65535u, 70000u}) {
    const std::string n(len, 'n');
    const std::string text = "<r xmlns:q=\"urn:q\" " + n + "=\"1\" q:" + n + " = '2'/>";
    XmlDocument doc = parse_ok(text);
    const XmlNode r = doc.root_element();
    EXPECT_EQ(r.attribute(n), "1") << len;
    EXPECT_EQ(r.attribute("urn:q", n), "2");
    std::vector<std::string> names;
    for (const XmlAttribute& a : r.attributes()) names.emplace_back(a.qualified_name);
    EXPECT_EQ(names, (std::vector<std::string>{n, "q:" + n}));
  }
  // Values read in place after much white space, and values with references expanded.
  for (std::size_t len : {254u, 255u, 300u}) {
    const std::string ws(len, ' ');
    const std::string text = "<r a" + ws + "=\"1\" b=" + ws + "'2' c='&amp;3' d=\"\"/>";
    XmlDocument doc = parse_ok(text);
    const XmlNode r = doc.root_element();
    EXPECT_EQ(r.attribute("a"), "1") << len;
    EXPECT_EQ(r.attribute("b"), "2");
    EXPECT_EQ(r.attribute("c"), "&3");
    EXPECT_EQ(r.attribute("d"), "");
  }
  for (std::size_t count : {65533u, 65534u, 65535u}) {
    std::string m = "<m";
    for (std::size_t i = 0; i < count; ++i) {
      const std::string k = std::to_string(i);
      m += " xmlns:n" + k + "=\"urn:" + k + "\"";
    }
    // The tree's namespaces are the declared ones, the xml one and none: the last prefix's
    // index is at each side of an attribute record's limit too.
    const std::string last = std::to_string(count - 1);
    const std::string text = "<r>" + m + " a=\"1\" n" + last + ":b=\"2\"><c/></m></r>";
    XmlDocument doc = parse_ok(text);
    const XmlNode e = doc.root_element().first_element_child();
    const std::vector<XmlNamespaceBinding> decls = e.namespace_declarations();
    ASSERT_EQ(decls.size(), count);
    EXPECT_EQ(decls.back(), (XmlNamespaceBinding{"n" + std::to_string(count - 1),
                                                 "urn:" + std::to_string(count - 1)}));
    EXPECT_EQ(e.attributes().size(), 2u);
    EXPECT_EQ(e.attribute("a"), "1");
    EXPECT_EQ(e.attribute("urn:" + last, "b"), "2");
    EXPECT_EQ((*++e.attributes().begin()).namespace_uri, "urn:" + last);
    EXPECT_FALSE(e.first_element_child().inherits_root_bindings_only());
  }
}

TEST(XmlTree, FirstChildOfAnyKindAndItsRange) {
  // What the commented copy splices at: the first child node, whatever its kind.
  struct Case {
    std::string xml;
    XmlNodeKind kind;
    std::string source;
  };
  const Case cases[] = {
      {"<p><!--c--><r/></p>", XmlNodeKind::comment, "<!--c-->"},
      {"<p>\n  <pPr/></p>", XmlNodeKind::text, "\n  "},
      {"<p><?pi x?><r/></p>", XmlNodeKind::processing_instruction, "<?pi x?>"},
      {"<p><![CDATA[x]]>y<r/></p>", XmlNodeKind::text, "<![CDATA[x]]>y"},
      {"<p><r a=\"1\"></r></p>", XmlNodeKind::element, "<r a=\"1\"></r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlDocument doc = parse_ok(c.xml);
    XmlNode first = doc.root_element().first_child();
    EXPECT_EQ(first.kind(), c.kind);
    EXPECT_EQ(first.source(), c.source);
    EXPECT_EQ(c.xml.substr(first.range().begin, first.range().size()), c.source);
  }
  // Offsets count bytes of the text as given, a byte-order mark and multi-byte characters included.
  XmlDocument doc = parse_ok("\xEF\xBB\xBF<a>中<b/></a>");
  XmlNode b = doc.root_element().first_element_child();
  EXPECT_EQ(b.range(), (XmlByteRange{9, 13}));
}

TEST(XmlTree, TextIsExpandedAndNormalised) {
  struct Case {
    std::string xml;
    std::string text;
  };
  const Case cases[] = {
      {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
      {"<a>&#65;&#x4E2D;&#x1F600;&#13;</a>", "A中\U0001F600\r"},
      {"<a>x\r\ny\rz\n</a>", "x\ny\nz\n"},
      {"<a>one<![CDATA[ <two> & ]]>three</a>", "one <two> & three"},
      {"<a><![CDATA[a\r\nb]]></a>", "a\nb"},
      {"<a>]] ]></a>", "]] ]>"},
      {"<a>中文 text</a>", "中文 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlDocument doc = parse_ok(c.xml);
    XmlNode a = doc.root_element();
    XmlNode text = a.first_child();
    ASSERT_TRUE(text.is_text());
    EXPECT_EQ(text.text(), c.text);
    EXPECT_EQ(text.next_sibling(), XmlNode());  // CDATA and text merge into one node
    EXPECT_EQ(text.source(), c.xml.substr(3, c.xml.size() - 7));
  }
}

TEST(XmlTree, AttributeValuesAreNormalised) {
  XmlDocument doc =
      parse_ok("<a x=\"1\ttwo\nthree\r\nfour\rfive\" y='&#10;&#9;&lt;&quot;\"' z=\"\"/>");
  XmlNode a = doc.root_element();
  EXPECT_EQ(a.attribute("x"), "1 two three four five");
  EXPECT_EQ(a.attribute("y"), "\n\t<\"\"");
  EXPECT_EQ(a.attribute("z"), "");
  EXPECT_EQ(a.attribute("missing"), std::nullopt);
  std::vector<std::string_view> names;
  for (const XmlAttribute& at : a.attributes()) names.push_back(at.qualified_name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"x", "y", "z"}));
}

TEST(XmlTree, NamespacesAreResolvedByUriNotPrefix) {
  std::string text =
      "<root xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" a=\"0\" p:a=\"1\">"
      "<child q:b=\"2\"/>"
      "<p:x xmlns:p=\"urn:other\"><p:y/></p:x>"
      "<none xmlns=\"\"><deep/></none>"
      "</root>";
  XmlDocument doc = parse_ok(text);
  XmlNode root = doc.root_element();
  EXPECT_TRUE(root.is("urn:d", "root"));
  EXPECT_EQ(root.prefix(), "");
  // An unprefixed attribute is in no namespace even under a default namespace.
  EXPECT_EQ(root.attribute("a"), "0");
  EXPECT_EQ(root.attribute("urn:p", "a"), "1");
  EXPECT_EQ(root.attribute("urn:d", "a"), std::nullopt);
  XmlNode child = root.first_element_child();
  EXPECT_TRUE(child.is("urn:d", "child"));
  EXPECT_EQ(child.attribute("urn:p", "b"), "2");

  XmlNode x = child.next_element_sibling();
  EXPECT_TRUE(x.is("urn:other", "x"));
  EXPECT_EQ(x.qualified_name(), "p:x");
  EXPECT_TRUE(x.first_element_child().is("urn:other", "y"));
  XmlNode none = x.next_element_sibling();
  EXPECT_TRUE(none.is("", "none"));
  EXPECT_TRUE(none.first_element_child().is("", "deep"));

  using B = XmlNamespaceBinding;
  EXPECT_EQ(root.namespace_declarations(),
            (std::vector<B>{{std::nullopt, "urn:d"}, {"p", "urn:p"}, {"q", "urn:p"}}));
  // In scope at p:x: p is rebound, keeping its place at its innermost declaration.
  EXPECT_EQ(x.namespaces_in_scope(),
            (std::vector<B>{{std::nullopt, "urn:d"}, {"q", "urn:p"}, {"p", "urn:other"}}));
  EXPECT_EQ(none.first_element_child().namespaces_in_scope(),
            (std::vector<B>{{"p", "urn:p"}, {"q", "urn:p"}}));

  EXPECT_EQ(root.prefix_for_namespace("urn:p"), "p");
  EXPECT_EQ(x.prefix_for_namespace("urn:p"), "q");  // p is shadowed there
  EXPECT_EQ(x.prefix_for_namespace("urn:other"), "p");
  EXPECT_EQ(root.prefix_for_namespace("urn:d"),
            std::nullopt);  // only the default namespace binds it
  EXPECT_EQ(root.prefix_for_namespace("urn:unknown"), std::nullopt);
  EXPECT_EQ(root.prefix_for_namespace(ns::xml), "xml");
  EXPECT_EQ(x.namespace_for_prefix("p"), "urn:other");
  EXPECT_EQ(root.namespace_for_prefix(""), "urn:d");
  EXPECT_EQ(none.namespace_for_prefix(""), std::nullopt);
  EXPECT_EQ(root.namespace_for_prefix("xml"), ns::xml);
}

// A root with a hundred thousand declarations: what is in scope below it, and which prefix binds
// a URI, are read by one pass over them, each prefix's innermost binding in its place.
TEST(XmlTree, ManyDeclarationsInScopeAreReadInOnePass) {
  constexpr int kCount = 100000;
  std::string text = "<r xmlns='urn:d'";
  for (int i = 0; i < kCount; ++i)
    text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  text += "><c xmlns:p7='urn:inner' xmlns='' xmlns:q='urn:7'><x/></c></r>";
  XmlDocument doc = parse_ok(text);
  const XmlNode x = doc.root_element().first_element_child().first_element_child();
  ASSERT_TRUE(x.is("", "x"));

  using B = XmlNamespaceBinding;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<B> in_scope = x.namespaces_in_scope();
  // urn:7 is bound by q only (p7 is rebound below the root); no prefix binds urn:d.
  const std::optional<std::string_view> seven = x.prefix_for_namespace("urn:7");
  const std::optional<std::string_view> unbound = x.prefix_for_namespace("urn:d");
  const std::optional<std::string_view> last = x.prefix_for_namespace("urn:99999");
  const auto took = testdocx::since(started);

  // The root's bindings but p7 and the default in order, then p7 and q where c declares them; the
  // default namespace undone in c is left out.
  ASSERT_EQ(in_scope.size(), static_cast<std::size_t>(kCount) + 1);
  EXPECT_EQ(in_scope[0], (B{"p0", "urn:0"}));
  EXPECT_EQ(in_scope[6], (B{"p6", "urn:6"}));
  EXPECT_EQ(in_scope[7], (B{"p8", "urn:8"}));
  EXPECT_EQ(in_scope[kCount - 2], (B{"p99999", "urn:99999"}));
  EXPECT_EQ(in_scope[kCount - 1], (B{"p7", "urn:inner"}));
  EXPECT_EQ(in_scope[kCount], (B{"q", "urn:7"}));
  EXPECT_EQ(seven, "q");
  EXPECT_EQ(unbound, std::nullopt);
  EXPECT_EQ(last, "p99999");

  const std::chrono::milliseconds goal(500);
  testdocx::report_time("the bindings in scope under 100,000 declarations", took, goal);
  EXPECT_LT(took.count(), testdocx::goal_limit(goal).count());
}

TEST(XmlTree, BindingsFromTheRootOrTheNodeItself) {
  XmlDocument doc = parse_ok(
      "<r xmlns:p=\"urn:p\"><a><p:b/></a><c xmlns:q=\"urn:q\"><d><q:e/></d></c>"
      "<f><g xmlns:q=\"urn:q\"><q:h/></g></f></r>");
  const XmlNode r = doc.root_element();
  const XmlNode a = r.first_element_child();
  const XmlNode c = a.next_element_sibling();
  const XmlNode d = c.first_element_child();
  const XmlNode g = c.next_element_sibling().first_element_child();
  EXPECT_TRUE(r.inherits_root_bindings_only());
  EXPECT_TRUE(a.first_element_child().inherits_root_bindings_only());
  EXPECT_TRUE(c.inherits_root_bindings_only());  // its own declaration is in its text
  EXPECT_FALSE(d.inherits_root_bindings_only());
  EXPECT_FALSE(d.first_element_child().inherits_root_bindings_only());
  EXPECT_TRUE(g.inherits_root_bindings_only());
  EXPECT_FALSE(g.first_element_child().inherits_root_bindings_only());
  EXPECT_TRUE(XmlNode().inherits_root_bindings_only());

  // A tree's serial is its own, even where a later tree takes a freed tree's address.
  std::vector<std::uint64_t> serials{doc.root().document_serial()};
  for (int i = 0; i < 4; ++i) {
    XmlDocument other = parse_ok("<a/>");
    serials.push_back(other.root_element().document_serial());
  }
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
  EXPECT_EQ(XmlNode().document_serial(), 0u);
  EXPECT_EQ(a.document_serial(), r.document_serial());
}

TEST(XmlTree, HandlesSurviveMovingTheDocument) {
  Result<XmlDocument> r = parse_xml_owned("<a><b>x</b></a>");
  ASSERT_TRUE(r.ok());
  XmlNode b = r->root_element().first_child();
  XmlDocument moved = std::move(*r);
  EXPECT_EQ(b.text_content(), "x");
  EXPECT_EQ(b.parent(), moved.root_element());
  EXPECT_EQ(moved.node(b.id()), b);
}

// The node array is sized from the markup before parsing; texts ending in ">" (a literal one or
// a CDATA section's end) are the nodes that estimate cannot see, and the tree must still be whole.
TEST(XmlTree, TextsEndingInMarkupCharactersAreAllKept) {
  std::string text = "<a>";
  constexpr int kItems = 300;
  for (int i = 0; i < kItems; ++i) text += "<b>x></b><c><![CDATA[y]]></c><d>z&gt;</d>";
  text += "</a>";
  XmlDocument doc = parse_ok(text);
  ASSERT_EQ(doc.node_count(), std::size_t{2 + 6 * kItems});
  std::size_t checked = 0;
  for (XmlNode item : doc.root_element().element_children()) {
    const std::string_view expected = item.local_name() == "b"   ? "x>"
                                      : item.local_name() == "c" ? "y"
                                                                 : "z>";
    EXPECT_EQ(item.first_child().text(), expected);
    EXPECT_EQ(item.first_child().parent(), item);
    ++checked;
  }
  EXPECT_EQ(checked, std::size_t{3 * kItems});
}

TEST(XmlTree, EmptyHandlesAnswerEmpty) {
  XmlNode none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.is(kW, "p"));
  EXPECT_EQ(none.child(kW, "p"), XmlNode());
  EXPECT_EQ(none.attribute("x"), std::nullopt);
  EXPECT_TRUE(none.children().empty());
  EXPECT_TRUE(none.descendants().empty());
  EXPECT_EQ(none.text_content(), "");
  XmlDocument empty;
  EXPECT_FALSE(empty.root_element());
}

TEST(XmlWellFormedness, AcceptedDocuments) {
  const std::string cases[] = {
      "<a/>",
      "\xEF\xBB\xBF<a/>",
      "<?xml version=\"1.0\"?>\n<a/>\n",
      "<?xml version='1.1' encoding='GBK' standalone='no' ?><a/>",
      "<!-- c --><?pi?><a/><!-- d --> <?pi x?> ",
      "<中文 属性=\"值\">内容</中文>",
      "<a xml:lang=\"zh\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
      "<a><!----></a>",
      "<a\n  b = 'x'\t/>",
      "<a></a >",
      "<a>&#x10FFFF;&#xFFFD;</a>",
      "<a xmlns=\"\"/>",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    parse_ok(c);
  }
}

TEST(XmlWellFormedness, RefusedDocuments) {
  const std::string cases[] = {
      "",
      "   ",
      "text",
      "<a>",
      "<a></b>",
      "<a></a:b>",
      "<a/><b/>",
      "<a/>tail",
      "</a>",
      "<a>&foo;</a>",
      "<a>&amp</a>",
      "<a>&#;</a>",
      "<a>&#0;</a>",
      "<a>&#x8;</a>",
      "<a>&#xD800;</a>",
      "<a>&#xFFFE;</a>",
      "<a>&#x110000;</a>",
      "<a>&#99999999999999999999;</a>",
      std::string("<a>\0</a>", 8),
      "<a>\x01</a>",
      "<a>\xEF\xBF\xBF</a>",
      "<a>\xC3</a>",
      "<a b='1' b='2'/>",
      "<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>",
      "<a xmlns:p='u' xmlns:p='v'/>",
      "<a x:b='1'/>",
      "<x:a/>",
      "<xmlns:a/>",
      "<a xmlns:p=''/>",
      "<a xmlns:xmlns='u'/>",
      "<a xmlns:xml='u'/>",
      "<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
      "<a b='<'/>",
      "<a b=1/>",
      "<a b='1'c='2'/>",
      "<a b='1/>",
      "<a b/>",
      "<a>]]></a>",
      "<a><!-- x -- y --></a>",
      "<a><!-- x ---></a>",
      "<a><!-- x</a>",
      "<a><![CDATA[x</a>",
      "<a><?xml version='1.0'?></a>",
      "<?xml version='1.0'?><?xml version='1.0'?><a/>",
      " <?xml version='1.0'?><a/>",
      "<?xml encoding='UTF-8'?><a/>",
      "<?xml version='2.0'?><a/>",
      "<a><?p:q x?></a>",
      "<1a/>",
      "<a:/>",
      "<a:b:c xmlns:a='u'/>",
      "<a><!ELEMENT a ANY></a>",
      "<![CDATA[x]]><a/>",
      "<a/><!DOCTYPE a>",
      "<a/",
      "<",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    std::string msg = parse_error(c);
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(msg.find("DTD"), std::string::npos) << msg;
  }
}

TEST(XmlWellFormedness, ErrorsNameTheirPlace) {
  EXPECT_EQ(parse_error("<a>\n  <b></c>\n</a>"),
            "Opening and ending tag mismatch, line 2, column 6");
  // Names from the document never appear in a message, so none can look like the DTD refusal.
  EXPECT_EQ(parse_error("<DTD></x>").find("DTD"), std::string::npos);
}

TEST(XmlLimits, DepthAtTheBoundary) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    s += "<empty/><empty/>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  // The empty-element tags add no depth: 255 open elements and one empty one make 256.
  parse_ok(nested(255));
  EXPECT_EQ(parse_error(nested(256)),
            "Excessive depth in document: 256, use XML_PARSE_HUGE option");
  EXPECT_TRUE(xml_depth_scan(nested(256 - 1)).ok());
  EXPECT_TRUE(xml_depth_scan(nested(256)).ok());  // the scan does not count empty tags
  std::string deep(257 * 3, ' ');
  for (int i = 0; i < 257; ++i) deep.replace(static_cast<std::size_t>(i) * 3, 3, "<e>");
  Status st = xml_depth_scan(deep);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Excessive depth in document: 256, use XML_PARSE_HUGE option");
  EXPECT_TRUE(xml_depth_scan(deep.substr(0, 256 * 3)).ok());
}

TEST(XmlLimits, DepthScanSkipsCommentsCdataAndQuotedBrackets) {
  std::string opens;
  for (int i = 0; i < 300; ++i) opens += "<e>";
  EXPECT_TRUE(xml_depth_scan("<a><!--" + opens + "--></a>").ok());
  EXPECT_TRUE(xml_depth_scan("<a><![CDATA[" + opens + "]]></a>").ok());
  EXPECT_TRUE(xml_depth_scan("<a><?pi " + opens + "?></a>").ok());
  // ">" inside a quoted value does not end the tag, so "/>" still makes it empty.
  std::string quoted;
  for (int i = 0; i < 300; ++i) quoted += "<e a='>' b=\"x>y\"/>";
  EXPECT_TRUE(xml_depth_scan("<a>" + quoted + "</a>").ok());
  parse_ok("<a>" + quoted + "</a>");
  // Unterminated constructs end the scan successfully; the parser reports them.
  EXPECT_TRUE(xml_depth_scan("<a><!-- " + opens).ok());
  EXPECT_FALSE(
      xml_depth_scan(opens.substr(0, 256 * 3) + "<e").ok());  // an unterminated start tag counts
}

TEST(XmlLimits, TextAndAttributeSizeBoundaries) {
  const std::string exact(kXmlMaxTextBytes, 'x');
  // Expanded content counts, not source bytes: this text node is exactly at the limit.
  parse_ok("<a>&amp;" + exact.substr(1) + "</a>");
  EXPECT_EQ(parse_error("<a>" + exact + "x</a>"), "Resource limit exceeded: Text node too long");
  parse_ok("<a b=\"" + exact + "\"/>");
  EXPECT_EQ(parse_error("<a b=\"" + exact + "x\"/>"),
            "Resource limit exceeded: Buffer size limit exceeded");
}

TEST(XmlLimits, WalkReportsTheFirstViolationInItsOrder) {
  const std::string big(kXmlMaxTextBytes + 1, 'x');
  // Attributes of an element are tested before its children.
  EXPECT_EQ(parse_error("<a b=\"" + big + "\">" + big + "</a>"),
            "Resource limit exceeded: Buffer size limit exceeded");
  // A long text child is met while the children are listed, before the child element is visited.
  EXPECT_EQ(parse_error("<a><c d=\"" + big + "\"/>" + big + "</a>"),
            "Resource limit exceeded: Text node too long");
}

TEST(XmlPart, MessagesNameThePart) {
  Result<XmlDocument> dtd = parse_xml_part("word/document.xml", "<!DOCTYPE a []><a/>");
  ASSERT_FALSE(dtd.ok());
  EXPECT_EQ(dtd.error(),
            "部件 word/document.xml 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。");
  Result<XmlDocument> harmless =
      parse_xml_part("x.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a/>");
  ASSERT_FALSE(harmless.ok());
  EXPECT_EQ(harmless.error(), "部件 x.xml 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。");

  Result<XmlDocument> bad = parse_xml_part("word/styles.xml", "<a>\n<b>");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "部件 word/styles.xml 不是合法 XML：第 2 行第 4 列附近内容残缺或格式错误");
  std::string deep;
  for (int i = 0; i < 257; ++i) deep += "<e>";
  Result<XmlDocument> d = parse_xml_part("p", deep);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), "部件 p 不是合法 XML：元素嵌套超过 256 层");
  EXPECT_TRUE(parse_xml_part("p", "<a/>").ok());
}

// Running out of memory in the middle of a parse is no fault of the text: it is thrown on as from
// any other allocation, for the handler that tells the user the machine ran short of memory, and
// never reported as a part that is not XML. A malformed part of the same size still is one. The
// failure comes from the stop poll, which the parser asks as it goes.
TEST(XmlPart, RunningOutOfMemoryIsNoMalformedPart) {
  std::string paragraphs;
  for (int i = 0; i < 20000; ++i) paragraphs += "<p>段落" + std::to_string(i) + "</p>";
  const std::string well_formed = "<body>" + paragraphs + "</body>";
  const std::string malformed = "<body>" + paragraphs + "<p></body>";
  ASSERT_GT(well_formed.size(), std::size_t{1} << 18);  // the poll is asked on the way
  StopPoll out_of_memory([]() -> bool { throw std::bad_alloc(); }, 1);
  EXPECT_THROW(parse_xml_part("word/document.xml", well_formed, &out_of_memory), std::bad_alloc);
  EXPECT_THROW(parse_xml_limited(well_formed, &out_of_memory), std::bad_alloc);

  StopPoll enough([] { return false; }, 1);
  EXPECT_TRUE(parse_xml_part("word/document.xml", well_formed, &enough).ok());
  Result<XmlDocument> bad = parse_xml_part("word/document.xml", malformed, &enough);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("部件 word/document.xml 不是合法 XML：第 1 行第"))
      << bad.error();
}

// The low-level messages are English; what a user reads of them is Chinese.
TEST(XmlPart, FailuresInChineseWords) {
  const struct {
    std::string message;
    const char* words;
  } cases[] = {
      {"Excessive depth in document: 256, use XML_PARSE_HUGE option", "元素嵌套超过 256 层"},
      {"Resource limit exceeded: Buffer size limit exceeded", "有一个属性值超过 10000000 字节"},
      {"Resource limit exceeded: Text node too long", "有一段文字超过 10000000 字节"},
      {"Invalid bytes in character encoding", "含有与其文字编码不符的字节"},
      {"Unsupported encoding x-mac-klingon", "声明的文字编码「x-mac-klingon」无法识别"},
      {"Unsupported encoding ", "声明的文字编码「」无法识别"},
      // The label is the document's: its control characters show as escapes.
      {"Unsupported encoding \x1B]0;TITLE\x07\x1B[31mRED",
       "声明的文字编码「\\x1b]0;TITLE\\x07\\x1b[31mRED」无法识别"},
      {parse_error("<a></b>"), "第 1 行第 4 列附近内容残缺或格式错误"},
      {parse_error("<a>\n\n  &nope;</a>"), "第 3 行第 3 列附近内容残缺或格式错误"},
      {parse_error(std::string("<a>\0</a>", 8)), "第 1 行第 4 列附近内容残缺或格式错误"},
      // A description without a place.
      {"something else", "内容残缺或格式错误"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_failure_text(c.message), c.words) << c.message;
  }
}

constexpr std::string_view kDtdMessage =
    "部件 p.xml 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。";

// A reader meets a document type declaration before anything that follows it, so a bad
// character further on does not hide the refusal.
TEST(XmlPart, DtdIsRefusedBeforeALaterBadCharacter) {
  const std::string cases[] = {
      std::string("<!DOCTYPE a>\n<a>\0</a>", 21),
      "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE a><a>\x01</a>",
      "<!DOCTYPE a><a>\xC3</a>",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    Result<XmlDocument> r = parse_xml_part("p.xml", c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kDtdMessage);
  }
  // A bad character before the declaration is what is reported.
  Result<XmlDocument> r = parse_xml_part("p.xml", "<!--\x01--><!DOCTYPE a><a/>");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("DTD"), std::string::npos) << r.error();
  EXPECT_EQ(parse_xml_limited("<a>\x01</a>").error(),
            "Character not allowed in XML, line 1, column 4");
}

// Prefixes resolve to their innermost binding, and an outer binding is back in force once the
// element that shadowed it closes; many prefixes declared at once resolve without a scan each.
TEST(XmlTree, PrefixBindingsFollowElementScopes) {
  std::string text = "<r xmlns:p='u1' xmlns='d1'";
  for (int i = 0; i < 3000; ++i)
    text += " xmlns:q" + std::to_string(i) + "='v" + std::to_string(i) + "'";
  text += "><p:a xmlns:p='u2'><p:b/><c xmlns=''/></p:a><p:d/><e/>";
  for (int i = 0; i < 3000; ++i) text += "<q" + std::to_string(i) + ":x/>";
  text += "</r>";
  Result<XmlDocument> doc = parse_xml_limited(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<std::string> seen;
  for (XmlNode e : doc->root_element().descendant_elements()) {
    seen.push_back(std::string(e.local_name()) + "@" + std::string(e.namespace_uri()));
  }
  ASSERT_EQ(seen.size(), 3005u);
  EXPECT_EQ(seen[0], "a@u2");
  EXPECT_EQ(seen[1], "b@u2");
  EXPECT_EQ(seen[2], "c@");
  EXPECT_EQ(seen[3], "d@u1");
  EXPECT_EQ(seen[4], "e@d1");
  EXPECT_EQ(seen[5], "x@v0");
  EXPECT_EQ(seen[3004], "x@v2999");
}

}  // namespace
}  // namespace velqor
