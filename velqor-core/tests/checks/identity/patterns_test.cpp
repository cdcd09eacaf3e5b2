// The identifying number patterns: what each one takes and leaves, one paragraph at a time.
#include "checks/identity/patterns.h"

#include <chrono>
#include <string>

#include "build_speed.h"
#include "identity_fixture.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One table row: the paragraph text and every actual text the group should give for it.
struct PatternCase {
  const char* name;
  std::string text;
  std::vector<std::string> actual;  // the actual texts, in table order
};

// Turns ASCII digits into full-width ones by raising the last UTF-8 byte of '０' by the digit's
// value. For example, '3' gives 0x90 + 3 = 0x93, which is '３'. Only '0' to '9' are meant as input,
// which keeps the byte within 0x90 to 0x99.
std::string fullwidth(std::string_view ascii_digits) {
  std::string out;
  for (char c : ascii_digits) {
    std::string digit = "０";
    digit.back() = static_cast<char>(digit.back() + (c - '0'));
    out += digit;
  }
  return out;
}

// The rows pin down these rules: a number touching another digit is not taken, and only the first
// mobile in a paragraph is reported. Eighteen characters that fail the check character read as
// both a credit code and an ID card. The postcode's actual keeps its label.
TEST(IdentityPatterns, TableOfCases) {
  const std::vector<PatternCase> cases = {
      // Telephone numbers.
      {"mobile", "联系电话：13812345678。", {"手机号：13812345678"}},
      {"mobile after a digit", "013812345678", {}},
      {"mobile before a digit", "138123456789", {}},
      {"two mobiles give the first", "13812345678 和 13987654321", {"手机号：13812345678"}},
      {"full-width digits after 13",
       "13" + fullwidth("812345678"),
       {"手机号：13" + fullwidth("812345678")}},
      {"full-width leading 1", fullwidth("13812345678"), {}},
      {"landline", "电话 010-12345678", {"座机号：010-12345678"}},
      {"landline with a space", "电话 010 12345678", {}},
      // Telephone numbers as people write them.
      {"mobile in hyphenated groups", "手机 138-1234-5678。", {"手机号：138-1234-5678"}},
      {"mobile in spaced groups", "手机 138 1234 5678", {"手机号：138 1234 5678"}},
      {"mobile with the country code", "Tel: +86 138 1234 5678", {"手机号：+86 138 1234 5678"}},
      {"mobile with mixed separators", "138-1234 5678", {}},
      {"landline in parentheses", "(0571) 8888-8888", {"座机号：(0571) 8888-8888"}},
      {"landline in full-width parentheses", "电话（0571）88888888", {"座机号：（0571）88888888"}},
      {"landline in two groups", "0571-8888 8888", {"座机号：0571-8888 8888"}},
      {"landline with an extension", "0571-88888888-801", {"座机号：0571-88888888-801"}},
      {"landline in spaced groups", "电话 0571 8888 6666", {"座机号：0571 8888 6666"}},
      {"landline in spaced groups, three-digit area code",
       "电话：010 8888 6666。",
       {"座机号：010 8888 6666"}},
      // Runs of digits and hyphens that are not telephone numbers.
      {"standard number", "执行 GB 50300-2013 标准", {}},
      {"date", "2013-05-12 至 2013-12-31", {}},
      {"part number", "型号 ABC-0571-88888888", {}},
      {"longer hyphenated code", "编号 010-12345678-01-02", {}},
      {"spaced groups of a longer row", "150 2000 3000 4000", {}},
      {"spaced groups after a digit", "5 138 1234 5678", {}},
      {"decimal", "13812345678.5", {}},
      {"standard numbers in spaced groups", "符合 GB 50300 2013 与 ISO 9001 2015 标准", {}},
      {"spaced groups after an area code of no length in use",
       "05 8888 6666，05711 8888 6666，编号 001 2023 0001，031 2023 0456",
       {}},
      {"spaced groups of a longer row", "0571 8888 6666 7777", {}},
      {"spaced landline after a lone digit", "3 0571 8888 6666", {}},
      // Identity cards and credit codes.
      // Eighteen code characters also read as a credit code.
      {"id card upper X",
       "身份证 11010119900307123X",
       {"统一社会信用代码：11010119900307123X", "疑似身份证号：11010119900307123X"}},
      {"id card lower x", "身份证 11010119900307123x", {"疑似身份证号：11010119900307123x"}},
      // A number whose check character holds is an identity card only.
      {"valid id card", "身份证 110101199003071233", {"疑似身份证号：110101199003071233"}},
      {"valid id card ending in X",
       "身份证 11010519491231002X",
       {"疑似身份证号：11010519491231002X"}},
      {"credit code after a valid id card",
       "110101199003071233 代码 91110108MA01ABCD2X",
       {"统一社会信用代码：91110108MA01ABCD2X", "疑似身份证号：110101199003071233"}},
      {"id card month 13", "身份证 11010119901307123x", {}},
      {"id card inside a longer number", "1110101199003071234", {}},
      {"credit code", "代码 91110108MA01ABCD2X", {"统一社会信用代码：91110108MA01ABCD2X"}},
      {"credit code lower case", "代码 91110108ma01abcd2x", {}},
      // Addresses.
      {"email", "请发至 zhang.san@example.com。", {"邮箱：zhang.san@example.com"}},
      {"email before a full stop", "Write to zhang@example.com.", {"邮箱：zhang@example.com"}},
      // An address is ASCII: it ends where the Chinese text around it begins.
      {"email between Chinese words", "邮箱abc@xinghe.cn联系人张三", {"邮箱：abc@xinghe.cn"}},
      {"url before Chinese text",
       "http://www.xinghe.cn/about查询",
       {"网址：http://www.xinghe.cn/about"}},
      {"web address before Chinese text", "网址www.xinghe.cn查询", {"网址：www.xinghe.cn"}},
      {"url before a Chinese quote",
       "见http://www.xinghe.cn/about“官网”",
       {"网址：http://www.xinghe.cn/about"}},
      {"url before full-width brackets",
       "官网http://www.xinghe.cn（首页）",
       {"网址：http://www.xinghe.cn"}},
      {"url before a full-width comma",
       "见 https://www.example.com/a?b=1，谢谢",
       {"网址：https://www.example.com/a?b=1"}},
      {"web address without a scheme", "网址：www.example.com。", {"网址：www.example.com"}},
      {"web address before a full stop",
       "See https://example.com/a.",
       {"网址：https://example.com/a"}},
      {"web address before an Arabic comma",
       "انظر www.who.int/a.pdf، و",
       {"网址：www.who.int/a.pdf"}},
      {"web address ending in a slash",
       "见 https://example.com/docs/。",
       {"网址：https://example.com/docs/"}},
      // An address keeps the parentheses it opens and closes; a ")" it did not open is the
      // sentence's.
      {"url with balanced parentheses",
       "见 http://www.thelancet.com/journals/lanonc/article/PIIS1470-2045(13)70160-X 一文",
       {"网址：http://www.thelancet.com/journals/lanonc/article/PIIS1470-2045(13)70160-X"}},
      {"url ending in its own parentheses",
       "见 https://en.wikipedia.org/wiki/Bid_(auction)。",
       {"网址：https://en.wikipedia.org/wiki/Bid_(auction)"}},
      {"url inside parentheses", "(详见 http://example.com/a/b)", {"网址：http://example.com/a/b"}},
      {"url with an unclosed parenthesis",
       "见 http://example.com/a(b 一文",
       {"网址：http://example.com/a(b"}},
      {"web address in an e-mail address", "mail@www.example.com", {"邮箱：mail@www.example.com"}},
      {"postcode", "邮编：100080", {"邮政编码：邮编：100080"}},
      {"postcode starting with 0", "邮编：012345", {}},
      {"postcode with spaces", "邮政编码 ： 100080号", {"邮政编码：邮政编码 ： 100080"}},
  };
  // Each row gets a fresh one-paragraph document with only the generic patterns on. The vectors
  // are compared whole, so both count and order matter.
  for (const PatternCase& c : cases) {
    DocxBuilder doc;
    doc.body(para(c.text));
    EXPECT_EQ(actual_texts(doc, only("  check_generic_patterns: true\n")), c.actual) << c.name;
  }
}

// Numbers far into long Chinese paragraphs, written partly in full-width digits and brackets,
// among short numbers that are none: each is found where it stands.
TEST(IdentityPatterns, FoundDeepInLongChineseText) {
  // Plain text with no digits, so every match comes from the pieces inserted between copies of it.
  const std::string filler = "本工程施工组织设计依据招标文件及现行规范编制，确保质量与安全。";
  DocxBuilder doc;
  // Four paragraphs: a credit code with full-width digits; a landline after the short numbers
  // 1.2.3 and 4, which must give nothing; a mobile with full-width digits after 13; and dates,
  // which are no telephone numbers, before the keyword ACME.
  doc.body(para(filler + "代码91" + fullwidth("110108") + "MA01ABCD2X" + filler) +
           para(filler + "第1.2.3节，共4页，" + filler + "电话（0571）" + fullwidth("88888888") +
                filler) +
           para(filler + "13" + fullwidth("812345678") + filler) +
           para(filler + "2013-05-12 至 2013-12-31" + filler + "ACME 公司" + filler));
  // One finding per paragraph, in paragraph order, each actual keeping its full-width characters
  // as written.
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n  blacklist: [ACME]\n")),
              ElementsAre("统一社会信用代码：91" + fullwidth("110108") + "MA01ABCD2X",
                          "座机号：（0571）" + fullwidth("88888888"),
                          "手机号：13" + fullwidth("812345678"), "出现“ACME”"));
}

// Company standard, patent and method numbers are found only when check_proprietary_codes is on;
// the generic patterns take none of them.
TEST(IdentityPatterns, ProprietaryCodesOnlyWhenAsked) {
  DocxBuilder doc;
  doc.body(para("执行 Q/ABC 001-2020 标准，专利号：ZL201510123456.7，工法编号 GJYJGF-012-2018。") +
           para("aQ/ABC 001 不算") + para("省级工法 SDGF-2019-001"));
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")), IsEmpty());
  // 'aQ/ABC 001', coming right after a letter, gives nothing. A method number's actual keeps the
  // word before it: '工法编号 ' and, inside 省级工法, '工法 '.
  EXPECT_THAT(actual_texts(doc, only("  check_proprietary_codes: true\n")),
              ElementsAre("企业标准号：Q/ABC 001-2020", "专利号：ZL201510123456.7",
                          "工法编号：工法编号 GJYJGF-012-2018", "工法编号：工法 SDGF-2019-001"));
}

// The mobile spans two runs, and the finding names run 0 and the range 5-16: '联系电话：' is five
// characters and the number is eleven.
TEST(IdentityPatterns, FindingShape) {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:t>联系电话：138</w:t></w:r><w:r><w:t>12345678。</w:t></w:r></w:p>)");
  // Overrides never change a review default.
  EXPECT_THAT(
      run_identity(doc, only("  check_generic_patterns: true\n") +
                            "severity_overrides: {identity.pattern: blocking}\n"),
      ElementsAre(
          "identity.pattern.mobile | review | uncertain | document | 正文 第1段 | 0 | "
          "5-16 | 确认是否为本单位联系电话，是则删除。 | 不出现可溯源信息 | 手机号：13812345678"));
}

// Keyword findings come before pattern findings, and patterns follow table order, not text order:
// the postcode stands before the mobile in the text yet comes after it.
TEST(IdentityPatterns, KeywordsComeFirstThenTableOrder) {
  DocxBuilder doc;
  doc.body(para("某某公司 邮编：100080 电话 13812345678"));
  BuiltContext built =
      build_context(doc, only("  check_generic_patterns: true\n  blacklist: [某某公司]\n"));
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  std::vector<std::string> ids;
  for (const Finding& f : *findings) ids.push_back(f.rule_id);
  EXPECT_THAT(ids, ElementsAre("identity.blacklist", "identity.pattern.mobile",
                               "identity.pattern.postcode"));
}

// An entry's own cheaper search finds what its pattern finds, from every place in the text:
// address characters of other scripts, numbers that are no digits, marks, symbols and spaces
// that end a run, "@"s without an address, and starts inside an address.
TEST(IdentityPatterns, EntrySearchFindsWhatThePatternFinds) {
  // Edge cases: other scripts around and inside addresses, circled and Roman numerals, combining
  // accents, emoji, full-width forms, repeated or stray '@' signs and dots, empty text, and
  // non-breaking and ideographic spaces.
  const std::vector<std::string> texts = {
      "请发至 zhang.san@example.com。",
      "项目经理张三，电话13812345678，邮箱zhangsan@example.com。（重点）",
      "编号①②Ⅻ甲a@b.cn，另见 x@y.z",
      "cafe\u0301@x.io 与 caf\u00e9@x.io",
      "@a.bc 和 x@@y.zz 与 .@q.rs 及 +-_@q-r.s_",
      "a@b.c. 后 m@n.op",
      "a@b 再 c@d.ef",
      "—a@b.cd 😀x@y.zz ａｂ＠ｃ．ｄｅ ｚｈ@例子.中国",
      "\u3000张@a.bc\u00a0李@d.ef",
      "@",
      "",
      "a@",
      "x@y.",
      "x@y..",
      "...@a.b",
  };
  std::size_t entries = 0;
  for (auto table : {identity::generic_patterns(), identity::proprietary_code_patterns()}) {
    for (const identity::PatternEntry& entry : table) {
      // Only entries that have their own search function are compared.
      if (!entry.search) continue;
      ++entries;
      for (const std::string& text : texts) {
        // Tries every start from 0 up to and including the text's size, so the empty tail is
        // searched as well. A start on a UTF-8 continuation byte (top bits 10) is skipped, leaving
        // only character boundaries.
        for (std::size_t start = 0; start <= text.size(); ++start) {
          if (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            continue;
          }
          // From the same start, the cheaper search and the entry's regex must give the same
          // result.
          EXPECT_EQ(entry.search(text, start), entry.regex.search(text, start))
              << entry.key << " in " << text << " from " << start;
        }
      }
    }
  }
  // Keeps the test from passing when no entry has been checked at all.
  EXPECT_GT(entries, 0U);
}

// Identity-card numbers in a row read as credit codes too, and each is passed over for the next:
// the paragraph is checked as UTF-8 once (once for every number passed over would take some
// 12 s here), and the one finding stays.
TEST(IdentityPatterns, ManyMatchesPassedOverInOneParagraph) {
  // 40,000 copies of ' 11010519491231002X', 19 bytes each, make a paragraph of about 760 KB. The
  // number passes its check character, as in the 'valid id card ending in X' row.
  constexpr int kNumbers = 40000;
  // Time goal for the whole run; the assertion below uses the bound that goal_limit(kGoal) gives.
  constexpr std::chrono::milliseconds kGoal{500};
  std::string text = "编号：";
  for (int i = 0; i < kNumbers; ++i) text += " 11010519491231002X";
  DocxBuilder doc;
  doc.body(para(text));
  // The clock covers both building the context and running the group inside actual_texts.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")),
              ElementsAre("疑似身份证号：11010519491231002X"));
  const auto took = testdocx::since(started);
  testdocx::report_time("40,000 identity-card numbers passed over as credit codes", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

// Every regex of both entry tables and every built-in pattern must compile; compile_error returns
// nullopt for each one that does.
TEST(IdentityPatterns, EveryPatternCompiles) {
  for (auto table : {identity::generic_patterns(), identity::proprietary_code_patterns()}) {
    for (const identity::PatternEntry& entry : table) {
      EXPECT_EQ(entry.regex.pattern().compile_error(), std::nullopt) << entry.key;
    }
  }
  for (const BuiltinPatternBase* pattern : builtin_patterns()) {
    EXPECT_EQ(pattern->compile_error(), std::nullopt) << pattern->pattern_template();
  }
}

}  // namespace
}  // namespace velqor::identity_test
