#include "text/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velqor {
namespace {

namespace fs = std::filesystem;

TEST(PathText, ReplacesInvalidBytes) {
  EXPECT_EQ(path_text(fs::path("/tmp/a\xFF"
                               "b")),
            "/tmp/a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(path_text(fs::path("/tmp/甲")), "/tmp/甲");
}

// How a name's bytes read for display and for the output names made from it.
struct NameCase {
  const char* what;
  std::string bytes;
  std::string display;
  std::string output;
};

TEST(NameText, ReadsUtf8AsItIsAndOtherwiseGb18030WhenItReadsCleanly) {
  const NameCase cases[] = {
      {"ASCII", "bid.docx", "bid.docx", "bid.docx"},
      {"UTF-8", "投标文件.docx", "投标文件.docx", "投标文件.docx"},
      {"empty", "", "", ""},
      // 投标文件 in GBK, as an archive made on Chinese Windows stores it.
      {"GBK", "\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx", "投标文件.docx", "投标文件.docx"},
      {"GBK name of a commented copy", "\xB5\xDA\xD2\xBB\xD5\xC2-\xB4\xF8\xC5\xFA\xD7\xA2.docx",
       "第一章-带批注.docx", "第一章-带批注.docx"},
      // A four-byte GB18030 sequence for a character beyond the BMP (U+20000).
      {"GB18030 four bytes", "\x95\x32\x82\x36.docx", "\xF0\xA0\x80\x80.docx",
       "\xF0\xA0\x80\x80.docx"},
      // 投标 in UTF-8 is also valid GB18030 (鎶曟爣): UTF-8 wins.
      {"UTF-8 that is GB18030 too", "\xE6\x8A\x95\xE6\xA0\x87", "投标", "投标"},
      // A lone 0x80 reads in neither: today's replacement for display; for output names no
      // byte of the original may stand beside a replacement (CD B6 would pass for U+0376).
      {"neither", "\xCD\xB6\x80.docx", "\xCD\xB6\xEF\xBF\xBD.docx",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.docx"},
      {"Latin-1", "caf\xE9.docx", "caf\xEF\xBF\xBD.docx", "caf\xEF\xBF\xBD.docx"},
      // A GBK name cut short inside its last character.
      {"cut short", "\xCD\xB6\xB1", "\xCD\xB6\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(name_display_text(c.bytes), c.display) << c.what;
    EXPECT_EQ(name_output_text(c.bytes), c.output) << c.what;
  }
}

TEST(NameText, Gb18030ReadingIsAllOrNothing) {
  EXPECT_EQ(read_gb18030("\xA2\xE3"), "€");
  EXPECT_EQ(read_gb18030(""), "");
  EXPECT_EQ(read_gb18030("a\x80"), std::nullopt);
  EXPECT_EQ(read_gb18030("\xFF"), std::nullopt);
  // A four-byte sequence past the last one GB18030 assigns.
  EXPECT_EQ(read_gb18030("\xFE\x39\xFE\x39"), std::nullopt);
}

TEST(NameText, PathsReadComponentByComponent) {
  // The folder is named in UTF-8, the file in GBK: read as one string neither would read.
  EXPECT_EQ(path_display_text(fs::path("/home/甲/下载/\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx")),
            "/home/甲/下载/投标文件.docx");
  EXPECT_EQ(path_display_text(fs::path("/x/\xCD\xB6\xB1\xEA/a\xFF/")), "/x/投标/a\xEF\xBF\xBD/");
  EXPECT_EQ(file_name_display_text(fs::path("/x/\xCD\xB6\xB1\xEA.docx")), "投标.docx");
  EXPECT_EQ(file_name_display_text(fs::path("/x/")), "");
}

// As a message quotes them: read as for display first, so that a name in GBK still reads as its
// owner wrote it, then every control character written as an escape.
TEST(MessageText, NamesAndPathsReadAsDisplayedWithTheirControlsEscaped) {
  // 投标 in GBK, ESC [31m between its two characters.
  EXPECT_EQ(name_message_text("\xCD\xB6\x1B[31m\xB1\xEA.docx"), "投\\x1b[31m标.docx");
  // In UTF-8: C1 (CSI), DEL and a carriage return.
  EXPECT_EQ(name_message_text("甲\xC2\x9B"
                              "2J\x7F\r.docx"),
            "甲\\x9b2J\\x7f\\x0d.docx");
  EXPECT_EQ(name_message_text("投标文件.docx"), "投标文件.docx");
  EXPECT_EQ(file_name_message_text(fs::path("/x/\x1B]0;t\x07/\xCD\xB6\xB1\xEA\x07.docx")),
            "投标\\x07.docx");
  // A whole path keeps every folder, and reads invalid bytes as path_text does (U+FFFD).
  EXPECT_EQ(path_message_text(fs::path("/x/\x1B]0;t\x07/a\xFF\x1B[2J.docx")),
            "/x/\\x1b]0;t\\x07/a\xEF\xBF\xBD\\x1b[2J.docx");
}

TEST(NameText, StemIsWhatPrecedesTheLastDot) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.b.docx", "a.b"}, {".docx", ".docx"}, {"..", ".."}, {"甲", "甲"}, {"", ""}, {"a.", "a"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(name_stem(name), stem) << name;
}

}  // namespace
}  // namespace velqor
