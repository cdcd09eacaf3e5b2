// Decoding part bytes into UTF-8 text: byte-order marks, declared labels, legacy encodings.
#include <gtest/gtest.h>

#include <string>

#include "xml/xml.h"

namespace velqor {
namespace {

std::string decl(std::string_view label) {
  return "<?xml version=\"1.0\" encoding=\"" + std::string(label) + "\"?>";
}

std::string decoded(std::string_view bytes) {
  Result<DecodedXml> r = decode_xml_bytes(bytes);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? std::string(r->text()) : std::string();
}

std::string decode_error(std::string_view bytes) {
  Result<DecodedXml> r = decode_xml_bytes(bytes);
  EXPECT_FALSE(r.ok());
  return r ? std::string() : r.error();
}

std::string utf16le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string utf16be(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

TEST(DecodeXml, Utf8InputIsUsedInPlace) {
  std::string bytes = decl("UTF-8") + "<a>中文</a>";
  Result<DecodedXml> r = decode_xml_bytes(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_view());
  EXPECT_EQ(r->text().data(), bytes.data());
  EXPECT_EQ(r->text(), bytes);
}

TEST(DecodeXml, Utf8BomIsDroppedAndDeclarationKept) {
  // The byte-order mark wins over the declared label, which stays as written.
  std::string body = decl("GBK") + "<a>中文</a>";
  std::string bytes = "\xEF\xBB\xBF" + body;
  Result<DecodedXml> r = decode_xml_bytes(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_view());
  EXPECT_EQ(r->text(), body);
  EXPECT_EQ(decode_error("\xEF\xBB\xBF<a>\xD6\xD0</a>"), "Invalid bytes in character encoding");
}

TEST(DecodeXml, Utf8LabelsTakeTheStrictPath) {
  for (std::string_view label : {"UTF-8", "utf8", "Utf-8"}) {
    SCOPED_TRACE(label);
    std::string good = decl(label) + "<a>é</a>";
    EXPECT_EQ(decoded(good), good);  // not rewritten
    EXPECT_EQ(decode_error(decl(label) + "<a>\xC3</a>"), "Invalid bytes in character encoding");
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  for (std::string_view bad :
       {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80", "\xFF"}) {
    EXPECT_EQ(decode_error("<a>" + std::string(bad) + "</a>"),
              "Invalid bytes in character encoding");
  }
}

TEST(DecodeXml, NoDeclarationMeansUtf8) {
  EXPECT_EQ(decoded("<a>中</a>"), "<a>中</a>");
  // A declaration after white space or in upper case is no declaration: the GBK bytes are not
  // UTF-8.
  EXPECT_EQ(decode_error(" " + decl("GBK") + "<a>\xD6\xD0</a>"),
            "Invalid bytes in character encoding");
  EXPECT_EQ(decode_error("<?XML version=\"1.0\" encoding=\"GBK\"?><a>\xD6\xD0</a>"),
            "Invalid bytes in character encoding");
}

TEST(DecodeXml, Utf16WithByteOrderMark) {
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>中文\U0001F600</a>";
  std::string want = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>中文\U0001F600</a>";
  EXPECT_EQ(decoded("\xFF\xFE" + utf16le(text)), want);
  EXPECT_EQ(decoded("\xFE\xFF" + utf16be(text)), want);

  std::string odd = "\xFF\xFE" + utf16le(u"<a/>") + "x";
  EXPECT_EQ(decode_error(odd), "Invalid bytes in character encoding");
  EXPECT_EQ(
      decode_error("\xFF\xFE" + utf16le(u"<a>") + std::string("\x00\xD8", 2) + utf16le(u"</a>")),
      "Invalid bytes in character encoding");  // lone high surrogate
  EXPECT_EQ(decode_error("\xFF\xFE" + std::string("\x00\xDC", 2)),
            "Invalid bytes in character encoding");
}

TEST(DecodeXml, Utf16LabelWithoutMarkIsLittleEndian) {
  // The declaration is found in the ASCII bytes; the whole input is then read as UTF-16LE, so
  // "<?" becomes U+3F3C. The declaration is 39 bytes: one more makes the length even.
  std::string bytes = decl("utf-16");
  ASSERT_EQ(bytes.size() % 2, 1u);
  EXPECT_EQ(decode_error(bytes), "Invalid bytes in character encoding");
  EXPECT_EQ(decoded(bytes + "x").substr(0, 3), "\u3F3C");
}

TEST(DecodeXml, GbkFamily) {
  std::string body = "<a>\xD6\xD0\xCE\xC4</a>";  // 中文
  for (std::string_view label :
       {"GBK", "gb2312", "GB18030", " gbk ", "x-gbk", "chinese", "csGB2312"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(decoded(decl(label) + body), decl("UTF-8") + "<a>中文</a>");
  }
  // The single byte 0x80 is the euro sign in both.
  EXPECT_EQ(decoded(decl("gbk") + "<a>\x80</a>"), decl("UTF-8") + "<a>€</a>");
  EXPECT_EQ(decoded(decl("gb18030") + "<a>\x80</a>"), decl("UTF-8") + "<a>€</a>");
  // Four-byte sequences (GBK is read with the gb18030 decoder).
  EXPECT_EQ(decoded(decl("GBK") + "<a>\x81\x30\x81\x30\x94\x39\xFC\x36\x95\x32\x82\x36</a>"),
            decl("UTF-8") + "<a>\u0080\U0001F600\U00020000</a>");
  // A lead byte without its trail, and a cut-off sequence at the end.
  EXPECT_EQ(decode_error(decl("GBK") + "<a>\xD6</a>"), "Invalid bytes in character encoding");
  EXPECT_EQ(decode_error(decl("GBK") + "<a>\xD6"), "Invalid bytes in character encoding");
  EXPECT_EQ(decode_error(decl("gb18030") + "<a>\x81\x30\x81</a>"),
            "Invalid bytes in character encoding");
}

TEST(DecodeXml, Windows1252AndLatin1Labels) {
  std::string body = "<a>\x80\x93\x94\xE9\x81\xFF</a>";
  std::string want = "<a>€\u201C\u201Dé\u0081ÿ</a>";
  for (std::string_view label :
       {"windows-1252", "ISO-8859-1", "latin1", "us-ascii", "ascii", "l1", "cp1252"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(decoded(decl(label) + body), decl("UTF-8") + want);
  }
}

TEST(DecodeXml, OtherLegacyEncodings) {
  struct Case {
    std::string_view label;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
      {"big5", "\xC1\x63\xC5\xE9", "繁體"},
      {"euc-kr", "\xC7\xD1\xB1\xB9", "한국"},
      {"iso-8859-16", "\xA4\xAA\xDE", "€ȘȚ"},
      {"koi8-r", "\xC1", "а"},
      {"windows-1251", "\xC0", "А"},
      {"x-user-defined", "\x80", "\uF780"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(decoded(decl(c.label) + "<a>" + c.bytes + "</a>"),
              decl("UTF-8") + "<a>" + c.text + "</a>");
  }
}

TEST(DecodeXml, UnknownAndReplacementLabels) {
  EXPECT_EQ(decode_error(decl("klingon") + "<a/>"), "Unsupported encoding klingon");
  EXPECT_EQ(decode_error(decl("") + "<a/>"), "Unsupported encoding ");
  EXPECT_EQ(decode_error(decl(" GBK-2 ") + "<a/>"), "Unsupported encoding  GBK-2 ");
  EXPECT_EQ(decode_error(decl("hz-gb-2312") + "<a/>"), "Invalid bytes in character encoding");
  EXPECT_EQ(decode_error(decl("iso-2022-kr") + "<a/>"), "Invalid bytes in character encoding");
}

TEST(DecodeXml, OwnedVariantKeepsTheBuffer) {
  std::string bytes = "\xEF\xBB\xBF<a>x</a>";
  Result<std::string> r = decode_xml_bytes_owned(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "<a>x</a>");
  Result<std::string> g = decode_xml_bytes_owned(decl("GBK") + "<a>\xD6\xD0</a>");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(*g, decl("UTF-8") + "<a>中</a>");
  EXPECT_FALSE(decode_xml_bytes_owned("<a>\xC3</a>").ok());
}

// A part saved with its byte-order mark twice: no mark may stay in front of the declaration.
TEST(DecodeXml, EveryLeadingByteOrderMarkIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(decoded(bom + bom + decl("UTF-8") + "<a/>"), decl("UTF-8") + "<a/>");
  EXPECT_EQ(decoded(bom + bom + bom + "<a/>"), "<a/>");
  // A mark inside the text is content.
  EXPECT_EQ(decoded(bom + "<a>" + bom + "</a>"), "<a>" + bom + "</a>");
  EXPECT_EQ(decoded(std::string("\xFF\xFE") + utf16le(u"\uFEFF<a/>")), "<a/>");
  Result<std::string> owned = decode_xml_bytes_owned(bom + bom + "<a>x</a>");
  ASSERT_TRUE(owned.ok());
  EXPECT_EQ(*owned, "<a>x</a>");
}

TEST(WhatwgLabels, LookupIgnoresCaseAndAsciiWhiteSpace) {
  EXPECT_EQ(whatwg_encoding_for_label("\t GB2312\n"), "GBK");
  EXPECT_EQ(whatwg_encoding_for_label("Latin1"), "windows-1252");
  EXPECT_EQ(whatwg_encoding_for_label("unicode"), "UTF-16LE");
  EXPECT_EQ(whatwg_encoding_for_label("utf-16be"), "UTF-16BE");
  EXPECT_EQ(whatwg_encoding_for_label("\u00A0gbk"), std::nullopt);  // not ASCII white space
  EXPECT_EQ(whatwg_encoding_for_label("utf-7"), std::nullopt);
}

TEST(ReadXmlEncoding, Declarations) {
  struct Case {
    std::string text;
    std::optional<std::string_view> label;
  };
  const Case cases[] = {
      {decl("GBK") + "<a/>", "GBK"},
      {"<?xml version='1.0' encoding='gb2312'?><a/>", "gb2312"},
      {"<?xml version=\"1.0\" encoding = \"GBK\"?>", "GBK"},
      {"<?xml version=\"1.0\" encoding\u3000=\u00A0'GBK'?>", "GBK"},  // Unicode white space
      {"<?xml version=\"1.0\" encoding=\"\"?>", ""},
      {"<?xml version=\"1.0\"?><a encoding=\"GBK\"/>", std::nullopt},  // after the declaration
      {"<?xml version=\"1.0\" encoding=GBK?>", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"GBK?>", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"GBK\"", std::nullopt},  // no "?>"
      {" <?xml version=\"1.0\" encoding=\"GBK\"?>", std::nullopt},
      {"<?XML version=\"1.0\" encoding=\"GBK\"?>", std::nullopt},
      {"<?xml", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_xml_encoding(c.text), c.label);
  }
  // Only the first 200 bytes are looked at.
  std::string late = "<?xml version=\"1.0\"" + std::string(200, ' ') + " encoding=\"GBK\"?>";
  EXPECT_EQ(read_xml_encoding(late), std::nullopt);
  // A cut inside a character falls back to the ASCII head, which still holds the declaration.
  std::string cut = decl("GBK") + std::string(200 - decl("GBK").size() - 1, 'x') + "中";
  EXPECT_EQ(read_xml_encoding(cut), "GBK");
}

TEST(ReplaceXmlEncoding, RewritesOnlyTheDeclaration) {
  EXPECT_EQ(replace_xml_encoding(decl("GBK") + "<a/>"), decl("UTF-8") + "<a/>");
  EXPECT_EQ(replace_xml_encoding("<?xml version='1.0' encoding='GBK'?><a/>"),
            "<?xml version='1.0' encoding=\"UTF-8\"?><a/>");
  // White space around "=" is left alone (the exact forms are not there).
  std::string spaced = "<?xml version=\"1.0\" encoding = \"GBK\"?><a/>";
  EXPECT_EQ(replace_xml_encoding(spaced), spaced);
  // A body quoting the same characters keeps them, whether or not the declaration matched.
  std::string quoted = "<?xml version=\"1.0\" encoding = \"GBK\"?><w:t>encoding=\"GBK\"</w:t>";
  EXPECT_EQ(replace_xml_encoding(quoted), quoted);
  std::string both = decl("GBK") + "<w:t>encoding=\"GBK\"</w:t>";
  EXPECT_EQ(replace_xml_encoding(both), decl("UTF-8") + "<w:t>encoding=\"GBK\"</w:t>");
  EXPECT_EQ(replace_xml_encoding("<a>encoding=\"GBK\"</a>"), "<a>encoding=\"GBK\"</a>");
}

TEST(ReplaceXmlEncoding, DecodingLeavesQuotedBodiesAlone) {
  // A bid quoting XML in its text: gb2312 body bytes for "encoding="GBK"" are plain ASCII.
  std::string bytes =
      "<?xml version=\"1.0\" encoding = \"gb2312\"?><a>encoding=\"gb2312\" \xD6\xD0</a>";
  EXPECT_EQ(decoded(bytes),
            "<?xml version=\"1.0\" encoding = \"gb2312\"?><a>encoding=\"gb2312\" 中</a>");
}

}  // namespace
}  // namespace velqor
