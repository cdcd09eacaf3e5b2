// The one XML escaper under each caller's options: attribute values, comment texts, cell texts.
#include "xml/escape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velqor {
namespace {

constexpr XmlEscape kCommentText{.unfit = XmlUnfit::drop};
constexpr XmlEscape kCommentAttribute{.quotes = true, .unfit = XmlUnfit::drop};
constexpr XmlEscape kCellText{.unfit = XmlUnfit::refuse, .cell_escapes = true};

struct Case {
  std::string in;
  std::optional<std::string> out;  // none: refused
};

// Runs the cases through both entry points; appending keeps what `out` held, and a refused text
// leaves it untouched.
void expect_escapes(XmlEscape options, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string appended = "x=";
    EXPECT_EQ(append_xml_escaped(appended, c.in, options), c.out.has_value());
    EXPECT_EQ(appended, "x=" + c.out.value_or(""));
    if (c.out) {
      EXPECT_EQ(xml_escaped(c.in, options), *c.out);
    }
  }
}

TEST(XmlEscape, AttributeOfTheProgramsOwnText) {
  expect_escapes(kXmlAttribute,
                 {
                     {"", ""},
                     {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                      "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
                     {R"(a&b<c>"d')", "a&amp;b&lt;c&gt;&quot;d'"},
                     {"汇总 &amp;", "汇总 &amp;amp;"},
                     // Every other byte as it is: no cell escapes, nothing checked.
                     {"_x000D_\r", "_x000D_\r"},
                 });
}

TEST(XmlEscape, CommentTextDropsWhatXmlCannotCarry) {
  expect_escapes(
      kCommentText,
      {
          {"a<b>&c", "a&lt;b&gt;&amp;c"},
          {"\"'", "\"'"},  // quotes stay in element content
          {std::string("a\0b\x0b"
                       "c",
                       5),
           "abc"},                                 // NUL and vertical tab vanish
          {"\t\n\r", "\t\n\r"},                    // tab, LF, CR stay
          {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},  // U+FFFE and U+FFFF are no XML characters
          {"中文\xF0\x9F\x98\x80", "中文\xF0\x9F\x98\x80"},  // other characters are copied
          {"a\xFF"
           "b",
           "a\xEF\xBF\xBD"
           "b"},  // an ill-formed byte becomes U+FFFD
          {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate too
          {"", ""},
          {"_x000D_", "_x000D_"},
      });
  expect_escapes(kCommentAttribute, {
                                        {R"(A&B "x")", "A&amp;B &quot;x&quot;"},
                                        {"<i>\x01\xFF", "&lt;i&gt;\xEF\xBF\xBD"},
                                    });
}

TEST(XmlEscape, CellTextEscapesForExcelAndRefusesWhatXmlCannotCarry) {
  expect_escapes(kCellText,
                 {
                     {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d \"e\" 'f'"},
                     {"正文\t制表\n换行", "正文\t制表\n换行"},
                     // XML reads a bare carriage return back as a line feed.
                     {"回车\r换行", "回车_x000D_换行"},
                     // A literal escape sequence keeps its text.
                     {"_x000D_", "_x005F_x000D_"},
                     {"a_x41bc_b_X000D_c_x12_", "a_x005F_x41bc_b_X000D_c_x12_"},
                     {"_x00D_ _", "_x00D_ _"},
                     {"c\xEF\xBC\x8C", "c\xEF\xBC\x8C"},  // a full-width comma begins with EF too
                     {"\xF0\x9F\x98\x80 表情", "\xF0\x9F\x98\x80 表情"},
                     {std::string("控\x01制"), std::nullopt},
                     {std::string(1, '\0'), std::nullopt},
                     {"a\xEF\xBF\xBE", std::nullopt},
                     {"b\xEF\xBF\xBF", std::nullopt},
                     {"a\xFF"
                      "b",
                      std::nullopt},
                     {"\xED\xA0\x80", std::nullopt},
                 });
}

TEST(XmlEscape, XmlCharIsTheCharProduction) {
  for (char32_t cp : {0x09, 0x0A, 0x0D, 0x20, 0x7F, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x10FFFF}) {
    EXPECT_TRUE(is_xml_char(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x00, 0x08, 0x0B, 0x1F, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x110000}) {
    EXPECT_FALSE(is_xml_char(cp)) << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace velqor
