#include "xml/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor {
namespace {

TEST(XmlAttribute, EscapesWhatEndsOrOpensMarkup) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
       "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
      {R"(a&b<c>"d')", "a&amp;b&lt;c&gt;&quot;d'"},
      {"汇总 &amp;", "汇总 &amp;amp;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_attribute(c.value), c.expected) << c.value;
    std::string appended = "x=";
    append_xml_attribute(appended, c.value);
    EXPECT_EQ(appended, "x=" + c.expected) << c.value;
  }
}

}  // namespace
}  // namespace velqor
