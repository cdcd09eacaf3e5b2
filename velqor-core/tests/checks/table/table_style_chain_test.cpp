// Table style chains: the alignment and borders the nearest style of a chain gives, through
// cycles and names, each style read once however many tables and chains ask.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "checks/table/style_chain.h"
#include "table_fixture.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using Ids = std::vector<std::string>;

using checks_table_test::Sheet;
using checks_table_test::sheet_of;

// A table style, optionally based on another, with the given w:tblPr content.
std::string style(std::string_view id, std::string_view based_on, std::string_view tbl_pr) {
  std::string out = R"(<w:style w:type="table" w:styleId=")" + std::string(id) +
                    R"("><w:name w:val="Name )" + std::string(id) + R"("/>)";
  if (!based_on.empty()) out += R"(<w:basedOn w:val=")" + std::string(based_on) + R"("/>)";
  return out + "<w:tblPr>" + std::string(tbl_pr) + "</w:tblPr></w:style>";
}

std::string jc(std::string_view value) {
  return R"(<w:jc w:val=")" + std::string(value) + R"("/>)";
}

// The alignment of each style asked, in turn, of one cache; "-" for none.
Ids alignments(const StyleSheet& sheet, const Ids& asked) {
  TableStyleChainCache cache;
  Ids out;
  for (const std::string& id : asked) {
    out.push_back(std::string(table_style_alignment(sheet, id, cache).value_or("-")));
  }
  return out;
}

// The w:val of the first border of the borders each style gives, in turn, from one cache; "-"
// when the style gives no w:tblBorders, "empty" for one without borders.
Ids first_borders(const StyleSheet& sheet, const Ids& asked) {
  TableStyleChainCache cache;
  Ids out;
  for (const std::string& id : asked) {
    const XmlNode borders = table_style_borders(sheet, id, cache);
    const XmlNode first = borders.first_element_child();
    out.push_back(!borders ? "-"
                  : first  ? std::string(first.attribute(ns::w, "val").value_or("?"))
                           : "empty");
  }
  return out;
}

TEST(TableStyleChain, NearestStyleWins) {
  const Sheet s = sheet_of(style("Base", "", jc("center")) + style("Mid", "Base", "") +
                           style("Own", "Mid", jc("")) + style("Right", "Base", jc("right")) +
                           style("Lost", "Missing", "") + style("Alone", "", ""));
  // An empty w:val passes the question on; a missing basedOn style ends the chain; a name finds
  // the style too.
  EXPECT_EQ(alignments(s.sheet, {"Own", "Right", "Mid", "Base", "Lost", "Alone", "Missing", "",
                                 "Name Right"}),
            (Ids{"center", "right", "center", "center", "-", "-", "-", "-", "right"}));
}

TEST(TableStyleChain, EveryMemberOfACycleWalksItFromItself) {
  // P1 → P2 → P3 → P1 with only P1 aligned; Q1 ⇄ Q2 both aligned; R based on itself; T and U
  // lead into the cycles.
  const Sheet s =
      sheet_of(style("P1", "P2", jc("right")) + style("P2", "P3", "") + style("P3", "P1", "") +
               style("Q1", "Q2", jc("center")) + style("Q2", "Q1", jc("left")) +
               style("R", "R", "") + style("T", "P2", "") + style("U", "Q2", ""));
  const std::map<std::string, std::string> expected = {
      {"P1", "right"}, {"P2", "right"}, {"P3", "right"}, {"Q1", "center"},
      {"Q2", "left"},  {"R", "-"},      {"T", "right"},  {"U", "left"}};
  // Whichever style is asked first, a cycle answers every member.
  for (const Ids& order : {Ids{"P1", "P2", "P3", "Q1", "Q2", "R", "T", "U"},
                           Ids{"T", "U", "R", "Q2", "Q1", "P3", "P2", "P1"},
                           Ids{"P3", "Q2", "P2", "Q1", "P1", "U", "R", "T"}}) {
    Ids wanted;
    for (const std::string& id : order) wanted.push_back(expected.at(id));
    EXPECT_EQ(alignments(s.sheet, order), wanted) << "asked " << order.front() << " first";
  }
}

// The cycles a chain ends in are recorded as walking the chains of the same styles records them.
TEST(TableStyleChain, CyclesRecordedAsChainWalksRecordThem) {
  const std::string styles = style("P1", "P2", "") + style("P2", "P3", "") + style("P3", "P1", "") +
                             style("T", "P2", "") + style("Q1", "Q2", "") + style("Q2", "Q1", "");
  const Sheet asked = sheet_of(styles);
  TableStyleChainCache cache;
  EXPECT_FALSE(table_style_alignment(asked.sheet, "T", cache));
  EXPECT_FALSE(table_style_borders(asked.sheet, "P3", cache));
  EXPECT_FALSE(table_style_alignment(asked.sheet, "P1", cache));

  const Sheet walked = sheet_of(styles);
  for (const char* id : {"T", "P3", "P1"}) based_on_chain(walked.sheet, id);
  const std::vector<Ids> cycles = recorded_based_on_cycles(walked.sheet.styles);
  EXPECT_EQ(cycles.size(), 2u);  // T's walk, and P3's (which P1's repeats)
  EXPECT_EQ(recorded_based_on_cycles(asked.sheet.styles), cycles);
}

TEST(TableStyleChain, NearestBordersWinWhole) {
  const std::string dotted = R"(<w:tblBorders><w:top w:val="dotted"/></w:tblBorders>)";
  const Sheet s = sheet_of(
      style("Base", "", dotted) + style("Plain", "Base", "") +
      style("Cleared", "Base", "<w:tblBorders/>") +
      style("Double", "Cleared",
            R"(<w:tblBorders><w:left w:val="double"/><w:top w:val="single"/></w:tblBorders>)") +
      style("Loop", "Loop2", "") + style("Loop2", "Loop", dotted) + style("None", "", ""));
  EXPECT_EQ(first_borders(s.sheet, {"Plain", "Cleared", "Double", "Base", "Loop", "None"}),
            (Ids{"dotted", "empty", "double", "dotted", "dotted", "-"}));
}

// Random style graphs (cycles, tails into them, missing and empty links, names), asked in a
// random order of one cache, answer as a walk of each chain does: the nearest style with a
// value wins.
TEST(TableStyleChain, AnswersAsChainWalks) {
  const std::vector<std::string> values = {"", "left", "center", "right"};
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    constexpr unsigned kStyles = 12;
    std::string styles;
    for (unsigned i = 0; i < kStyles; ++i) {
      const unsigned link = rng() % (kStyles + 3);
      const std::string based_on = link < kStyles    ? "S" + std::to_string(link)
                                   : link == kStyles ? "Name S" + std::to_string(rng() % kStyles)
                                   : link == kStyles + 1 ? "Missing"
                                                         : "";
      std::string tbl_pr;
      if (rng() % 3 == 0) tbl_pr += jc(values[rng() % values.size()]);
      if (rng() % 3 == 0)
        tbl_pr += R"(<w:tblBorders><w:top w:val="S)" + std::to_string(i) + R"("/></w:tblBorders>)";
      styles += style("S" + std::to_string(i), based_on, tbl_pr);
    }
    const Sheet s = sheet_of(styles);
    TableStyleChainCache cache;
    for (int ask = 0; ask < 30; ++ask) {
      const std::string id = "S" + std::to_string(rng() % kStyles);
      std::optional<std::string_view> walked_jc;
      XmlNode walked_borders;
      for (const Style* link : based_on_chain(s.sheet, id)) {
        if (auto value = table_jc(link->node)) walked_jc = value;
        if (XmlNode b = link->node.child(ns::w, "tblPr").child(ns::w, "tblBorders"))
          walked_borders = b;
      }
      EXPECT_EQ(table_style_alignment(s.sheet, id, cache), walked_jc) << seed << " " << id;
      EXPECT_EQ(table_style_borders(s.sheet, id, cache), walked_borders) << seed << " " << id;
    }
  }
}

// The deepest style of a long chain asked first, then every style in turn: each style of the
// chain is read once, one answer kept per style.
TEST(TableStyleChain, EachStyleOfALongChainReadOnce) {
  constexpr std::size_t kChain = 10000;
  std::string styles = style("S0", "", jc("right") + "<w:tblBorders/>");
  for (std::size_t i = 1; i < kChain; ++i) {
    styles += style("S" + std::to_string(i), "S" + std::to_string(i - 1), "");
  }
  const Sheet s = sheet_of(styles);
  TableStyleChainCache cache;
  const std::string last = "S" + std::to_string(kChain - 1);
  EXPECT_EQ(table_style_alignment(s.sheet, last, cache), "right");
  EXPECT_TRUE(table_style_borders(s.sheet, last, cache));
  EXPECT_EQ(cache.alignment.size(), kChain);
  EXPECT_EQ(cache.borders.size(), kChain);
  for (std::size_t i = 0; i < kChain; ++i) {
    const std::string id = "S" + std::to_string(i);
    EXPECT_EQ(table_style_alignment(s.sheet, id, cache), "right") << id;
    EXPECT_TRUE(table_style_borders(s.sheet, id, cache)) << id;
  }
  EXPECT_EQ(cache.alignment.size(), kChain);
  EXPECT_EQ(cache.borders.size(), kChain);
}

// A style of many children before its w:tblPr, asked by thousands of tables: each asks what the
// style's chain sets, not the style's children again. Once each table looked for the w:tblPr
// among them: here seconds, where asking a style of no other children takes milliseconds.
TEST(TableStyleChain, TablesAskTheAnswerNotTheStylesChildren) {
  std::string filler;
  for (int i = 0; i < 100000; ++i)
    filler += R"(<w:legacy w:legacySpace=")" + std::to_string(i) + R"("/>)";
  const std::string tbl_pr = "<w:tblPr>" + jc("center") + "<w:tblBorders/></w:tblPr>";
  const Sheet s = sheet_of(
      R"(<w:style w:type="table" w:styleId="Wide"><w:name w:val="Wide"/>)" + filler + tbl_pr +
      R"(</w:style><w:style w:type="table" w:styleId="Narrow">)" + tbl_pr + "</w:style>");
  auto time_tables = [&](const std::string& id) {
    TableStyleChainCache cache;
    const auto started = std::chrono::steady_clock::now();
    for (int table = 0; table < 4000; ++table) {
      EXPECT_EQ(table_style_alignment(s.sheet, id, cache), "center");
      EXPECT_TRUE(table_style_borders(s.sheet, id, cache));
    }
    return testdocx::since(started);
  };
  const auto narrow = time_tables("Narrow");
  const auto yardstick = std::max(narrow, std::chrono::milliseconds(10));
  const auto wide = time_tables("Wide");
  EXPECT_LT(wide.count(), 10 * yardstick.count())
      << "the wide style: " << wide.count() << " ms, the narrow one " << narrow.count() << " ms";
}

}  // namespace
}  // namespace velqor
