// Numbering definitions: keys, overrides, level lookup and label templates.
#include <gtest/gtest.h>

#include <string>

#include "peak_memory.h"
#include "resolver/numbering.h"
#include "resolver_fixture.h"
#include "sanitizer.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using resolver_test::parse;

// The w:lvlText value of a level, to tell levels apart.
std::string text_of(std::optional<XmlNode> level) {
  if (!level) return "<none>";
  return std::string(level->child(ns::w, "lvlText").attribute(ns::w, "val").value_or(""));
}

TEST(ParseNumberingInt, StrictForm) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"7", 7},
      {"007", 7},
      {"-3", -3},
      {"0", 0},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1.0", std::nullopt},
      {"１", std::nullopt},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_numbering_int(std::string_view(c.text)), c.want) << c.text;
  }
}

TEST(NumberingLevel, InstancesOverridesAndDuplicates) {
  auto root = parse("w:numbering", R"(
      <w:num w:numId="1"><w:abstractNumId w:val="10"/>
        <w:lvlOverride w:ilvl="2"><w:lvl w:ilvl="2"><w:lvlText w:val="override2"/></w:lvl></w:lvlOverride>
        <w:lvlOverride w:ilvl="3"><w:startOverride w:val="1"/></w:lvlOverride>
      </w:num>
      <w:abstractNum w:abstractNumId="10"><w:lvl w:ilvl="0"><w:lvlText w:val="old"/></w:lvl></w:abstractNum>
      <w:abstractNum w:abstractNumId="10">
        <w:lvl w:ilvl="0"><w:lvlText w:val="a0"/></w:lvl>
        <w:lvl w:ilvl="1"><w:lvlText w:val="first1"/></w:lvl>
        <w:lvl w:ilvl="1"><w:lvlText w:val="a1"/></w:lvl>
        <w:lvl w:ilvl="2"><w:lvlText w:val="a2"/></w:lvl>
        <w:lvl w:ilvl="3"><w:lvlText w:val="a3"/></w:lvl>
        <w:lvl w:ilvl="+4"><w:lvlText w:val="bad"/></w:lvl>
      </w:abstractNum>
      <w:abstractNum w:abstractNumId="11"><w:lvl w:ilvl="0"><w:lvlText w:val="b0"/></w:lvl></w:abstractNum>
      <w:num w:numId="0"><w:abstractNumId w:val="10"/></w:num>
      <w:num w:numId=" 2"><w:abstractNumId w:val="10"/></w:num>
      <w:num w:numId="3"><w:abstractNumId w:val="x"/>
        <w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:lvlText w:val="only-override"/></w:lvl></w:lvlOverride>
      </w:num>
      <w:num w:numId="4"><w:abstractNumId w:val="10"/></w:num>
      <w:num w:numId="4"><w:abstractNumId w:val="11"/></w:num>)");
  const Numbering n = read_numbering_xml(root.root());
  EXPECT_EQ(text_of(numbering_level(n, 1, 2)), "override2");
  EXPECT_EQ(text_of(numbering_level(n, 1, 1)), "a1");  // the later of two w:lvl with ilvl 1
  EXPECT_EQ(text_of(numbering_level(n, 1, 3)), "a3");  // a restart alone overrides nothing
  EXPECT_EQ(text_of(numbering_level(n, 1, std::nullopt)), "a0");  // later abstractNum wins
  EXPECT_EQ(text_of(numbering_level(n, 1, 4)), "<none>");
  EXPECT_EQ(text_of(numbering_level(n, 0, 0)), "<none>");  // numId 0 is no numbering
  EXPECT_EQ(text_of(numbering_level(n, std::nullopt, 0)), "<none>");
  EXPECT_EQ(text_of(numbering_level(n, 2, 0)), "<none>");  // " 2" was skipped
  EXPECT_EQ(text_of(numbering_level(n, 3, 0)), "only-override");
  EXPECT_EQ(text_of(numbering_level(n, 3, 1)), "<none>");
  EXPECT_EQ(text_of(numbering_level(n, 4, 0)), "b0");
  EXPECT_EQ(text_of(numbering_level(n, 99, 0)), "<none>");
  EXPECT_TRUE(read_numbering_xml(XmlNode()).nums.empty());
}

// What a level says about its label is read with the part: the first w:numFmt, w:lvlText and
// w:suff however many elements come before them, and the placeholders of the text.
TEST(ListLevels, ReadWithThePart) {
  std::string many_before;
  for (int k = 0; k < 1000; ++k) many_before += R"(<w:start w:val="1"/>)";
  struct Case {
    std::string level;  // children of the w:lvl
    std::optional<std::string_view> format;
    std::optional<std::string_view> text;
    std::optional<std::string_view> suffix;
    bool legal;
    std::uint16_t placeholders;
    bool blank_outside;
  };
  const Case cases[] = {
      {many_before + R"(<w:numFmt w:val="none"/><w:numFmt w:val="decimal"/>)" +
           R"(<w:lvlText w:val=" %1　%3"/><w:lvlText w:val="x"/><w:suff w:val="space"/><w:isLgl/>)",
       "none", " %1　%3", "space", true, 0b101, true},
      {R"(<w:lvlText w:val="第%1.%9章%0%"/><w:isLgl w:val="false"/>)", std::nullopt, "第%1.%9章%0%",
       std::nullopt, false, 0b100000001, false},
      {R"(<w:numFmt/><w:lvlText/><w:suff/>)", std::nullopt, std::nullopt, std::nullopt, false, 0,
       true},
      {R"(<w:lvlText w:val=""/>)", std::nullopt, "", std::nullopt, false, 0, true},
      {R"(<w:lvlText w:val="%%1%1"/>)", std::nullopt, "%%1%1", std::nullopt, false, 0b1, false},
  };
  for (const Case& c : cases) {
    auto root = parse("w:numbering", R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0">)" +
                                         c.level + "</w:lvl></w:abstractNum>");
    const Numbering n = read_numbering_xml(root.root());
    ASSERT_EQ(n.levels.size(), 1u);
    ASSERT_EQ(n.abstract_levels.at(1).at(0), 0u);
    const ListLevel& level = n.levels[0];
    SCOPED_TRACE(level.text.value_or("<no text>"));
    EXPECT_EQ(level.node, root.root().child(ns::w, "abstractNum").child(ns::w, "lvl"));
    EXPECT_EQ(level.number_format, c.format);
    EXPECT_EQ(level.text, c.text);
    EXPECT_EQ(level.suffix, c.suffix);
    EXPECT_EQ(level.legal, c.legal);
    EXPECT_EQ(level.placeholders, c.placeholders);
    EXPECT_EQ(level.blank_outside_placeholders, c.blank_outside);
  }
}

struct LabelCase {
  const char* levels;  // the w:lvl elements of abstract 1 (numId 5)
  int ilvl;
  std::optional<std::string> want;
};

TEST(ListLabelTemplate, Templates) {
  const LabelCase cases[] = {
      {"", 0, std::nullopt},
      // Two decimal levels, a space suffix.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
          <w:lvl w:ilvl="1"><w:lvlText w:val="%1.%2"/><w:suff w:val="space"/></w:lvl>)",
       1, "1.1 "},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="chineseCounting"/><w:lvlText w:val="第%1章"/></w:lvl>)",
       0, "第一章\t"},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimalEnclosedCircle"/><w:lvlText w:val="%1、"/>
          <w:suff w:val="nothing"/></w:lvl>)",
       0, "①、"},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="chineseCountingThousand"/><w:lvlText w:val="（%1）"/>
          <w:suff w:val="tab"/></w:lvl>)",
       0, "（一）\t"},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="japaneseCounting"/><w:lvlText w:val="%1"/>
          <w:suff w:val="Space"/></w:lvl>)",
       0, "一\t"},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimalEnclosedCircleChinese"/><w:lvlText w:val="%1"/></w:lvl>)",
       0, "①\t"},
      // Formats without a sample.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="%1"/></w:lvl>)", 0,
       std::nullopt},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl>)", 0,
       std::nullopt},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="Decimal"/><w:lvlText w:val="%1."/></w:lvl>)", 0,
       std::nullopt},
      // A bullet level without placeholders keeps its text.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="●"/></w:lvl>)", 0, "●\t"},
      // A referenced level that does not exist.
      {R"(<w:lvl w:ilvl="0"><w:lvlText w:val="%3"/></w:lvl>)", 0, std::nullopt},
      // Legal numbering renders every placeholder as 1, looking nothing up.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1"/></w:lvl>
          <w:lvl w:ilvl="2"><w:isLgl/><w:lvlText w:val="%1.%2.%3"/></w:lvl>)",
       2, "1.1.1\t"},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1"/></w:lvl>
          <w:lvl w:ilvl="1"><w:isLgl w:val="0"/><w:lvlText w:val="%1.%2"/></w:lvl>)",
       1, std::nullopt},
      // '%' not followed by 1-9 is kept, and the next character is read on its own.
      {R"(<w:lvl w:ilvl="0"><w:lvlText w:val="%0-%a-%%1-%"/></w:lvl>)", 0, "%0-%a-%1-%\t"},
      // An empty text gives the suffix alone; no w:lvlText or no w:val gives none.
      {R"(<w:lvl w:ilvl="0"><w:lvlText w:val=""/></w:lvl>)", 0, "\t"},
      {R"(<w:lvl w:ilvl="0"><w:lvlText/></w:lvl>)", 0, std::nullopt},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)", 0, std::nullopt},
      // No w:numFmt, or one without w:val, is decimal.
      {R"x(<w:lvl w:ilvl="0"><w:numFmt/><w:lvlText w:val="%1)"/></w:lvl>)x", 0, "1)\t"},
  };
  for (const LabelCase& c : cases) {
    auto root =
        parse("w:numbering", std::string("<w:abstractNum w:abstractNumId=\"1\">") + c.levels +
                                 "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId "
                                 "w:val=\"1\"/></w:num>");
    const Numbering n = read_numbering_xml(root.root());
    EXPECT_EQ(list_label_template(n, 5, c.ilvl), c.want) << c.levels;
  }
}

// Whether a list paragraph shows a label at all: LibreOffice links outline headings to levels of
// format none with an empty text, and such a heading has no automatic number.
TEST(ShowsListLabel, LevelsThatShowNothing) {
  struct Case {
    const char* levels;
    int ilvl;
    bool shows;
  };
  const Case cases[] = {
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>)", 0, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>)", 0, false},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val="%1"/></w:lvl>)", 0, false},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val=" 　"/></w:lvl>)", 0,
       false},
      // Text around a none level still prints; a number of another level prints.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val="第%1章"/></w:lvl>)", 0, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1"/></w:lvl>
          <w:lvl w:ilvl="1"><w:numFmt w:val="none"/><w:lvlText w:val="%1.%2"/></w:lvl>)",
       1, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val="%1"/></w:lvl>
          <w:lvl w:ilvl="1"><w:numFmt w:val="none"/><w:lvlText w:val="%1 %2"/></w:lvl>)",
       1, false},
      // Bullets and formats without a template still show something.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="●"/></w:lvl>)", 0, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl>)", 0,
       true},
      // Legal numbering writes a number for every placeholder.
      {R"(<w:lvl w:ilvl="0"><w:isLgl/><w:numFmt w:val="none"/><w:lvlText w:val="%1"/></w:lvl>)", 0,
       true},
      // What cannot be looked up counts as shown: no w:lvlText, a missing level or reference.
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/></w:lvl>)", 0, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val="%3"/></w:lvl>)", 0, true},
      {R"(<w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>)", 4, true},
  };
  for (const Case& c : cases) {
    auto root =
        parse("w:numbering", std::string("<w:abstractNum w:abstractNumId=\"1\">") + c.levels +
                                 "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId "
                                 "w:val=\"1\"/></w:num>");
    const Numbering n = read_numbering_xml(root.root());
    EXPECT_EQ(shows_list_label(n, 5, c.ilvl), c.shows) << c.levels << " @" << c.ilvl;
  }
  const Numbering none;
  EXPECT_FALSE(shows_list_label(none, std::nullopt, 0));
  EXPECT_FALSE(shows_list_label(none, 0, 0));
}

// A level's placeholders are looked up through the paragraph's numId: a w:num that overrides a
// referenced level changes the label. Paragraphs of one level and numbering share one template.
TEST(ListLabelTemplate, BuiltOncePerLevelAndReferencedFormats) {
  std::string xml = R"(<w:abstractNum w:abstractNumId="1">
        <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
        <w:lvl w:ilvl="1"><w:lvlText w:val="%1.%2"/></w:lvl>
      </w:abstractNum>
      <w:abstractNum w:abstractNumId="2">
        <w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>
        <w:lvl w:ilvl="1"><w:numFmt w:val="none"/><w:lvlText w:val="%1 %2"/></w:lvl>
      </w:abstractNum>
      <w:num w:numId="7"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0">
        <w:numFmt w:val="chineseCounting"/><w:lvlText w:val="%1、"/></w:lvl></w:lvlOverride></w:num>
      <w:num w:numId="8"><w:abstractNumId w:val="2"/></w:num>
      <w:num w:numId="9"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0">
        <w:numFmt w:val="decimal"/></w:lvl></w:lvlOverride></w:num>)";
  for (int id = 100; id < 1100; ++id) {
    xml += "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"1\"/></w:num>";
  }
  auto root = parse("w:numbering", xml);
  const Numbering n = read_numbering_xml(root.root());
  for (int id = 100; id < 1100; ++id) {
    ASSERT_EQ(list_label_template(n, id, 1), "1.1\t") << id;
    ASSERT_TRUE(shows_list_label(n, id, 1)) << id;
  }
  EXPECT_EQ(list_label_template(n, 100, 0), "1.\t");
  EXPECT_EQ(list_label_template(n, 7, 1), "一.1\t");
  EXPECT_EQ(list_label_template(n, 7, 0), "一、\t");
  EXPECT_EQ(list_label_template(n, 7, 1), "一.1\t");
  // Level 1 with two sets of samples, and each level 0.
  EXPECT_EQ(n.label_templates.read([](const ListLabelMemo& memo) { return memo.size(); }), 4u);
  EXPECT_EQ(shared_list_label(n, 100, 1).get(), shared_list_label(n, 1099, 1).get());
  EXPECT_NE(shared_list_label(n, 100, 1).get(), shared_list_label(n, 7, 1).get());
  EXPECT_EQ(shared_list_label(n, 100, 9), nullptr);

  EXPECT_FALSE(shows_list_label(n, 8, 1));
  EXPECT_TRUE(shows_list_label(n, 9, 1));  // level 0's number, decimal here, is printed
}

// Many w:num elements give one long level's placeholders sets of samples of their own: each
// asks for a label of its own, and the labels are not all kept (some 90 MiB here).
TEST(ListLabelTemplate, LabelsOfManyOverridesNotAllKept) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  constexpr int kNums = 2000;
  constexpr int kPlaceholders = 20000;
  std::string xml = R"(<w:abstractNum w:abstractNumId="1">)";
  for (int k = 0; k < 8; ++k) {
    xml += "<w:lvl w:ilvl=\"" + std::to_string(k) + "\"><w:lvlText w:val=\"%" +
           std::to_string(k + 1) + "\"/></w:lvl>";
  }
  xml += R"(<w:lvl w:ilvl="8"><w:lvlText w:val=")";
  for (int k = 0; k < kPlaceholders; ++k) xml += "%" + std::to_string(k % 8 + 1);
  xml += R"("/></w:lvl></w:abstractNum>)";
  const char* const formats[] = {"decimal", "chineseCounting", "decimalEnclosedCircle"};
  for (int n = 0; n < kNums; ++n) {
    xml += "<w:num w:numId=\"" + std::to_string(n + 1) + "\"><w:abstractNumId w:val=\"1\"/>";
    for (int k = 0, rest = n; k < 8; ++k, rest /= 3) {
      const std::string level = std::to_string(k);
      xml += "<w:lvlOverride w:ilvl=\"" + level + "\"><w:lvl w:ilvl=\"" + level +
             "\"><w:numFmt w:val=\"" + formats[rest % 3] + "\"/></w:lvl></w:lvlOverride>";
    }
    xml += "</w:num>";
  }
  auto root = parse("w:numbering", xml);
  const Numbering n = read_numbering_xml(root.root());
  ASSERT_EQ(list_label_template(n, 2, 8)->substr(0, 13), "一1111111一");
  const long growth = testdocx::peak_growth_kib([&] {
    for (int id = 1; id <= kNums; ++id) {
      if (!list_label_template(n, id, 8)) ::_exit(1);
    }
  });
  ASSERT_GE(growth, 0) << "a label was missing";
  EXPECT_LT(growth, 16 * 1024) << growth << " KiB";
}

}  // namespace
}  // namespace velqor
