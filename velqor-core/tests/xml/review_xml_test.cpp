// Former faults of the XML reader, kept as cases that must not come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/xml.h"

namespace velqor {
namespace {

constexpr std::string_view kDtdMessage =
    "部件 p.xml 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。";

// A reader meets a document type declaration before anything that follows it, so a bad
// character further on does not hide the refusal.
TEST(ReviewXml, DtdIsRefusedBeforeALaterBadCharacter) {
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
  EXPECT_EQ(parse_xml_limited("<a>\x01</a>").error(), "Character not allowed in XML, line 1, column 4");
}

// Prefixes resolve to their innermost binding, and an outer binding is back in force once the
// element that shadowed it closes; many prefixes declared at once resolve without a scan each.
TEST(ReviewXml, PrefixBindingsFollowElementScopes) {
  std::string text = "<r xmlns:p='u1' xmlns='d1'";
  for (int i = 0; i < 3000; ++i) text += " xmlns:q" + std::to_string(i) + "='v" + std::to_string(i) + "'";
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
