// Text helpers: strip, code-point prefixes and slices, whole words, repr, colour channels.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/pystr.h"

namespace velqor {
namespace {

TEST(PyStripTest, RemovesPythonWhiteSpaceOnly) {
  EXPECT_EQ(py_strip("\u3000\u00a0\t"), "");
  EXPECT_EQ(py_strip(""), "");
  EXPECT_EQ(py_strip(" \u2003a b\u3000\n"), "a b");
  EXPECT_EQ(py_strip("\x1c"
                     "a"
                     "\x1f"),
            "a");
  // Zero width space, byte order mark and the Mongolian vowel separator are not white space.
  EXPECT_EQ(py_strip("\u200b a \ufeff"), "\u200b a \ufeff");
  EXPECT_EQ(py_strip("\u180e"), "\u180e");
  EXPECT_EQ(py_lstrip("  a  "), "a  ");
  EXPECT_EQ(py_rstrip("  a  "), "  a");
}

TEST(PyStripTest, ReturnsViewsIntoTheArgument) {
  const std::string text = "\u3000abc ";
  const std::string_view v = py_strip(text);
  EXPECT_EQ(v.data(), text.data() + 3);
  EXPECT_EQ(py_strip("   ").data() != nullptr, true);
}

TEST(PyStripTest, InvalidBytesAreNotWhiteSpaceAndNeverSplit) {
  // A lone continuation byte, a truncated ideographic space and a stray lead byte.
  EXPECT_EQ(py_strip(" \x80 "), "\x80");
  EXPECT_EQ(py_strip("\xe3\x80 "), "\xe3\x80");
  EXPECT_EQ(py_strip("a\xe3\x80\x80\x80"), "a\xe3\x80\x80\x80");
  EXPECT_EQ(py_strip("\xff\u3000"), "\xff");
}

TEST(CodePointTest, PrefixAndSlice) {
  const std::string four = "技术标书";
  EXPECT_EQ(py_prefix_chars(four, 2), "技术");
  EXPECT_EQ(py_prefix_chars(four, 2).size(), 6u);
  EXPECT_EQ(py_prefix_chars(four, 0), "");
  EXPECT_EQ(py_prefix_chars(four, 9), four);

  const std::string five = "a中😀bé";
  EXPECT_EQ(py_char_slice(five, 4, 6), "é");
  EXPECT_EQ(py_char_slice(five, 5, 6), "");
  EXPECT_EQ(py_char_slice(five, 1, 3), "中😀");
  EXPECT_EQ(py_char_slice(five, 3, 3), "");
  EXPECT_EQ(py_char_slice(five, 3, 1), "");
  EXPECT_EQ(py_char_count(five), 5u);
  EXPECT_EQ(char_index_of_byte(five, 4), 2u);
  EXPECT_EQ(byte_offset_of_char(five, 2), 4u);
  EXPECT_EQ(byte_offset_of_char(five, 99), five.size());
}

TEST(CodePointTest, CountOverEightByteStepsAndIllFormedText) {
  struct Case {
    std::string_view text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"技术标书技术标书", 8},
      {"abcdefgh中文ijk", 13},
      {"😀😀😀a", 4},
      {"\x80\x80"
       "abcdefghij",
       12},  // each lone continuation byte is one character
      {"技术标书技术\xe4\xb8", 8},
      {"\xc0\xaf技术标书技术标书", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(py_char_count(c.text), c.count) << c.text;

  // Well-formed texts of known length, from code points of every width.
  const char32_t samples[] = {'a', 0x7F, 0xE9, 0x7FF, 0x800, 0x4E2D, 0xFF0C, 0xFFFD, 0x1F600};
  std::uint32_t state = 1;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const std::size_t length = round % 40;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1664525u + 1013904223u;
      utf8_append(text, samples[(state >> 16) % std::size(samples)]);
    }
    ASSERT_EQ(py_char_count(text), length) << text;
    ASSERT_EQ(utf8_count_well_formed(text), length) << text;
  }
}

TEST(Utf8Test, DecodeRefusesMalformedSequences) {
  // Overlong, surrogate, above U+10FFFF, truncated: each bad byte is one replacement character.
  EXPECT_EQ(utf8_decode("\xc0\xaf"), std::u32string({0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8_decode("\xed\xa0\x80"), std::u32string(3, 0xFFFD));
  EXPECT_EQ(utf8_decode("\xf4\x90\x80\x80"), std::u32string(4, 0xFFFD));
  EXPECT_EQ(utf8_decode("a\xe4\xb8"), std::u32string({'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8_decode("\xf0\x9f\x98\x80"), std::u32string({0x1F600}));
  EXPECT_EQ(utf8_encode(0x1F600), "\xf0\x9f\x98\x80");
  EXPECT_EQ(utf8_encode(0xD800), "\uFFFD");
}

TEST(Utf8Test, ByteAndMaximalSubpartReadingsAndValidation) {
  // Decodes the whole text with `next`, recording each code point and how many bytes it took.
  using Next = char32_t (*)(std::string_view, std::size_t&);
  auto steps = [](std::string_view text, Next next) {
    std::vector<std::pair<char32_t, std::size_t>> out;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t from = pos;
      const char32_t cp = next(text, pos);
      out.emplace_back(cp, pos - from);
    }
    return out;
  };
  using Steps = std::vector<std::pair<char32_t, std::size_t>>;
  struct Case {
    std::string_view text;
    Steps by_byte;
    Steps maximal;
    std::size_t valid_prefix;
  };
  const Case cases[] = {
      {"a\xe4\xb8", {{'a', 1}, {0xFFFD, 1}, {0xFFFD, 1}}, {{'a', 1}, {0xFFFD, 2}}, 1},
      {"\xe4\xb8"
       "A",
       {{0xFFFD, 1}, {0xFFFD, 1}, {'A', 1}},
       {{0xFFFD, 2}, {'A', 1}},
       0},
      {"\xf0\x9f\x98"
       "b",
       {{0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}, {'b', 1}},
       {{0xFFFD, 3}, {'b', 1}},
       0},
      // A second byte out of the lead's range is not part of the maximal subpart.
      {"\xe0\x80", {{0xFFFD, 1}, {0xFFFD, 1}}, {{0xFFFD, 1}, {0xFFFD, 1}}, 0},
      {"\xed\xa0\x80", Steps(3, {0xFFFD, 1}), Steps(3, {0xFFFD, 1}), 0},
      {"\xef\xbf\xbd"
       "\xf4\x8f\xbf\xbf",
       {{0xFFFD, 3}, {0x10FFFF, 4}},
       {{0xFFFD, 3}, {0x10FFFF, 4}},
       7},
      // Three-byte sequences with any continuation after the lead: the edges, then a second
      // and a third byte that do not continue.
      {"\xe1\x80\x80\xec\xbf\xbf\xee\x80\x80\xef\xbc\x8c",
       {{0x1000, 3}, {0xCFFF, 3}, {0xE000, 3}, {0xFF0C, 3}},
       {{0x1000, 3}, {0xCFFF, 3}, {0xE000, 3}, {0xFF0C, 3}},
       12},
      {"\xe4\x41\x80",
       {{0xFFFD, 1}, {'A', 1}, {0xFFFD, 1}},
       {{0xFFFD, 1}, {'A', 1}, {0xFFFD, 1}},
       0},
      {"\xe4\xb8\x41", {{0xFFFD, 1}, {0xFFFD, 1}, {'A', 1}}, {{0xFFFD, 2}, {'A', 1}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(steps(c.text, utf8_next), c.by_byte) << c.text;
    EXPECT_EQ(steps(c.text, utf8_next_maximal), c.maximal) << c.text;
    EXPECT_EQ(utf8_valid_prefix(c.text), c.valid_prefix) << c.text;
    EXPECT_EQ(is_valid_utf8(c.text), c.valid_prefix == c.text.size()) << c.text;
  }
  // Past the eight-byte ASCII steps of the validator.
  EXPECT_EQ(utf8_valid_prefix("abcdefghij\xff"), 10u);
  EXPECT_EQ(utf8_valid_prefix("abcdefgh\xe6\xa0\x87"), 11u);
  // Past the three-byte steps: a sequence that stops them, then is checked whole.
  for (const auto& [text, prefix] : std::vector<std::pair<std::string, std::size_t>>{
           {"中文\xe4\xb8\x41", 6},
           {"中文\xe4\xb8", 6},
           {"中文\xed\xa0\x80", 6},
           {"中文\xed\x9f\xbf字", 12},
           {"中文\xe0\x9f\xbf", 6},
           {"中文\xe0\xa0\x80x", 10},
           {"中文\xc3\xa9中\xff", 11},
       }) {
    EXPECT_EQ(utf8_valid_prefix(text), prefix) << text;
  }
  EXPECT_EQ(utf8_with_replacement("a\xe4\xb8"
                                  "b\xc0"),
            "a\uFFFD\uFFFDb\uFFFD");
  EXPECT_EQ(utf8_with_replacement("\xe6\xa0\x87"), "\xe6\xa0\x87");
}

TEST(WordTest, ContainsWordIgnoringAsciiCase) {
  struct Case {
    const char* text;
    const char* needle;
    bool found;
  };
  const std::vector<Case> cases = {
      {" PAGE \\* MERGEFORMAT ", "PAGE", true},
      {"NUMPAGES", "PAGE", false},
      {"page1", "PAGE", false},
      {"PAGE_x", "PAGE", false},
      {"PAGE\u3002", "PAGE", true},
      {"\u4e2dPAGE", "PAGE", false},  // an ideograph is a word character
      {"x PAGE", "PAGE", true},
      {"toc \\o", "TOC", true},
      {"ToC", "TOC", true},
      {"\u00e9TOC", "TOC", false},
      {"PAG", "PAGE", false},
      {"pa\u017fe", "PASE", true},                // long s folds onto s
      {"\u212aey", "KEY", true},                  // Kelvin sign folds onto k
      {"\u0130d \u0131d", "ID", true},            // dotted and dotless i fold onto i
      {"\u00c9T\u00c9", "\u00e9t\u00e9", false},  // no folding beyond ASCII
      {"", "", true},
      {"ab", "", false},  // every position touches a word character
      {"a ", "", true},   // the end of the text after a space
      {"a  b", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_word_ci(c.text, c.needle), c.found) << c.text << " / " << c.needle;
  }
}

TEST(WordTest, WordCharacters) {
  EXPECT_TRUE(is_word_char('_'));
  EXPECT_TRUE(is_word_char('z'));
  EXPECT_TRUE(is_word_char(U'中'));
  EXPECT_TRUE(is_word_char(U'\u2460'));  // circled one, No
  EXPECT_TRUE(is_word_char(U'\u2167'));  // Roman numeral eight, Nl
  EXPECT_FALSE(is_word_char(U'\u3002'));
  EXPECT_FALSE(is_word_char(U'\u0301'));  // combining mark
  EXPECT_FALSE(is_word_char('-'));
  EXPECT_FALSE(is_word_char(0x110000));
}

TEST(WordTest, Letters) {
  EXPECT_TRUE(is_letter('z'));
  EXPECT_TRUE(is_letter(U'中'));
  EXPECT_TRUE(is_letter(U'\u00e9'));
  EXPECT_TRUE(is_letter(U'\u30ab'));  // katakana ka
  EXPECT_FALSE(is_letter('7'));
  EXPECT_FALSE(is_letter('_'));
  EXPECT_FALSE(is_letter(U'\u2460'));  // circled one, No
  EXPECT_FALSE(is_letter(U'\u3001'));  // ideographic comma
  EXPECT_FALSE(is_letter(U'\u201c'));  // left double quotation mark
  EXPECT_FALSE(is_letter(U'\uff0c'));  // full-width comma
  EXPECT_FALSE(is_letter(U'\u3000'));  // ideographic space
  EXPECT_FALSE(is_letter(0x110000));
}

TEST(ReprTest, PythonQuoting) {
  EXPECT_EQ(py_repr_str("abc"), "'abc'");
  EXPECT_EQ(py_repr_str("a\\b"), "'a\\\\b'");
  EXPECT_EQ(py_repr_str("it's"), "\"it's\"");
  EXPECT_EQ(py_repr_str("it's a\\b"), "\"it's a\\b\"");
  EXPECT_EQ(py_repr_str("a'\"b"), "'a\\'\"b'");
  EXPECT_EQ(py_repr_str(""), "''");
  EXPECT_EQ(py_repr_str("a\nb 中"), "'a\nb 中'");
}

TEST(EscapeControlsTest, ControlCharactersAndInvalidBytesShowAsEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"word/document.xml 中文 \xEF\xBF\xBD ~", "word/document.xml 中文 \xEF\xBF\xBD ~"},
      // Terminal sequences: retitle the window, turn the text red.
      {"\x1B]0;TITLE\x07\x1B[31mRED", "\\x1b]0;TITLE\\x07\\x1b[31mRED"},
      {std::string_view("a\0b", 3), "a\\x00b"},
      {"\t\n\r\x1F", "\\x09\\x0a\\x0d\\x1f"},
      // DEL, and C1 controls written as UTF-8 (U+0080, U+009B, U+009F); U+00A0 is no control.
      {"\x7F|\xC2\x80|\xC2\x9B|\xC2\x9F|\xC2\xA0", "\\x7f|\\x80|\\x9b|\\x9f|\xC2\xA0"},
      // Bytes of no valid sequence, each on its own: a lone byte, a cut-short character.
      {"\xFF\x9B", "\\xff\\x9b"},
      {"\xE4\xB8|\xE4\xB8\xAD", "\\xe4\\xb8|中"},
      // A backslash of the text stays as it is.
      {"a\\x1b", "a\\x1b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escape_controls(text), expected) << text;
}

TEST(RgbHexTest, IteratorYieldsChannelsUntilAFailure) {
  bool failed = false;
  RgbHexPairs it{"FFFFFF", &failed};
  std::vector<std::int64_t> got;
  while (auto v = rgb_hex_pairs_next(it)) got.push_back(*v);
  EXPECT_EQ(got, (std::vector<std::int64_t>{255, 255, 255}));
  EXPECT_FALSE(failed);

  got.clear();
  RgbHexPairs bad{"00ff0g", &failed};
  while (auto v = rgb_hex_pairs_next(bad)) got.push_back(*v);
  EXPECT_EQ(got, (std::vector<std::int64_t>{0, 255}));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(rgb_hex_pairs_next(bad).has_value());
}

TEST(RgbHexTest, Channels) {
  EXPECT_EQ(rgb_hex_channels("0A ff-f"), std::nullopt);  // seven code points
  EXPECT_EQ(rgb_hex_channels("0A f-f"), (std::array<std::int64_t, 3>{10, 15, -15}));
  EXPECT_EQ(rgb_hex_channels("\uff11\uff12abcd"), (std::array<std::int64_t, 3>{18, 171, 205}));
  EXPECT_EQ(rgb_hex_channels("0xabcd"), std::nullopt);  // "0x" alone
  EXPECT_EQ(rgb_hex_channels("1.abcd"), std::nullopt);
  EXPECT_EQ(rgb_hex_channels("__abcd"), std::nullopt);
  EXPECT_EQ(rgb_hex_channels("g1abcd"), std::nullopt);
}

}  // namespace
}  // namespace velqor
