/*
 * Tests the structure, headerfooter and cover sections. structure holds page-count bounds, boolean
 * flags, phrase lists and numbering levels. Each numbering level is a variant: either a plain
 * string or a NumberingLevelSpec with a form and separators. The error tests show, through the
 * lines each branch leaves, that a failing item is tried against both branches. headerfooter and
 * cover are plain records that are present even when the section is absent. headerfooter's
 * policies default to ignore, and cover reports a conflict between two flags after its field
 * errors. Cases run through the shared helpers, which render errors as location lines or return
 * them with their kinds.
 */
#include <variant>

#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// Suffix of the message for a format outside the known numbering forms, used as written.
constexpr std::string_view kFormChoices =
    "应为 一 / (一) / 1 / 1.1 / 1.1.1 / 1.1.1.1 / (1) / 1) / ① 之一";

// ---- structure ----

TEST(StructureSection, NullOrAbsentIsNoRecordAndEmptyIsEveryDefault) {
  // Absent and null both leave structure unset, while {} builds a record of defaults in which
  // pages is still unset.
  EXPECT_FALSE(valid_rules("{}").structure);
  EXPECT_FALSE(valid_rules("structure: null").structure);
  const RuleSet rules = valid_rules("structure: {}");
  ASSERT_TRUE(rules.structure);
  EXPECT_EQ(*rules.structure, StructureRules{});
  EXPECT_FALSE(rules.structure->pages);
}

TEST(StructureSection, PageCounts) {
  auto pages = [](std::string_view yaml) {
    const RuleSet rules = valid_rules(yaml);
    EXPECT_TRUE(rules.structure);
    // ASSERT cannot be used in a lambda that returns a value, so a missing record yields nullopt
    // after EXPECT_TRUE has already recorded the failure.
    return rules.structure ? rules.structure->pages : std::nullopt;
  };
  // PageCountRule takes max before min, and a missing bound reads as 0. The quoted '120' is
  // coerced to an integer, and a negative min is accepted.
  EXPECT_EQ(pages("structure: {pages: {}}"), (PageCountRule{0, 0}));
  EXPECT_EQ(pages("structure: {pages: {max: 80}}"), (PageCountRule{80, 0}));
  EXPECT_EQ(pages("structure: {pages: {max: '120', min: -3}}"), (PageCountRule{120, -3}));
  EXPECT_EQ(pages("structure: {pages: null}"), std::nullopt);
}

TEST(StructureSection, EveryFieldRead) {
  const RuleSet rules = valid_rules(
      "structure:\n"
      "  numbering_levels:\n"
      "    - 第一章\n"
      "    - ''\n"
      "    - {format: '1.1', separators: [none, space]}\n"
      "    - {format: ①, separators: [dunhao, dot, dunhao]}\n"
      "  heading_continuity: true\n"
      "  required_phrases: [商务偏离表, 技术方案]\n"
      "  chapter_new_page: true\n"
      "  forbid_blank_pages: true\n"
      "  forbid_tables: 1\n"
      "  forbid_figures: on\n"
      "  manual_numbering: true\n"
      "  duplicate_paragraphs: true\n"
      "  attachment_new_page: [附表, 附件]\n");
  ASSERT_TRUE(rules.structure);
  const StructureRules& s = *rules.structure;
  // Plain strings, even an empty one, stay the string branch of the variant, while mappings become
  // specs. Here '1.1' maps to NumberingForm::Arabic2 and ① to Circled, and separator lists may
  // repeat a value.
  const std::vector<NumberingLevel> levels = {
      std::string("第一章"),
      std::string(""),
      NumberingLevelSpec{NumberingForm::Arabic2,
                         {NumberingSeparator::None, NumberingSeparator::Space}},
      NumberingLevelSpec{
          NumberingForm::Circled,
          {NumberingSeparator::Dunhao, NumberingSeparator::Dot, NumberingSeparator::Dunhao}},
  };
  EXPECT_EQ(s.numbering_levels, levels);
  // forbid_tables: 1 and forbid_figures: on both read as true, so flags accept numbers and
  // YAML-style words as well as true.
  EXPECT_TRUE(s.heading_continuity && s.chapter_new_page && s.forbid_blank_pages &&
              s.forbid_tables && s.forbid_figures && s.manual_numbering && s.duplicate_paragraphs);
  EXPECT_EQ(s.required_phrases, (std::vector<std::string>{"商务偏离表", "技术方案"}));
  EXPECT_EQ(s.attachment_new_page, (std::vector<std::string>{"附表", "附件"}));
}

TEST(StructureSection, EveryNumberingFormByName) {
  // Round-trips every name in NUMBERING_FORM_NAMES through parsing and back through
  // numbering_form_name. Quoting each form in the YAML keeps names such as 1.1 and 1 as strings
  // rather than numbers.
  for (std::string_view form : NUMBERING_FORM_NAMES) {
    const std::string yaml =
        "structure: {numbering_levels: [{format: '" + std::string(form) + "', separators: [dot]}]}";
    const RuleSet rules = valid_rules(yaml);
    ASSERT_TRUE(rules.structure);
    ASSERT_EQ(rules.structure->numbering_levels.size(), 1u);
    const auto* spec = std::get_if<NumberingLevelSpec>(&rules.structure->numbering_levels[0]);
    ASSERT_TRUE(spec) << form;
    EXPECT_EQ(numbering_form_name(spec->format), form);
  }
}

TEST(StructureSection, Errors) {
  // pages.min: 1.5 gets the no-decimals integer message, and the unknown key inside pages follows
  // that field error. A bare scalar given for numbering_levels is not wrapped into a one-item
  // list.
  expect_error_cases({
      {"structure: 3", {"structure：应为映射"}},
      {"structure: {pages: 3}", {"structure.pages：应为映射"}},
      {"structure: {pages: {max: null}}", {"structure.pages.max：应为整数"}},
      {"structure: {pages: {min: 1.5, pages: 3}}",
       {"structure.pages.min：应为整数，不能带小数",
        "structure.pages.pages：未知字段（字段名是否写错？）"}},
      {"structure: {numbering_levels: null}", {"structure.numbering_levels：应为列表"}},
      {"structure: {numbering_levels: 第一章}", {"structure.numbering_levels：应为列表"}},
      {"structure: {forbid_tables: null}", {"structure.forbid_tables：应为 true 或 false"}},
      {"structure: {required_phrases: null}", {"structure.required_phrases：应为列表"}},
      {"structure: {attachment_new_page: [附表, 3]}",
       {"structure.attachment_new_page.1：应为字符串"}},
      {"structure: {headings: true}", {"structure.headings：未知字段（字段名是否写错？）"}},
  });
}

TEST(StructureSection, NumberingLevelErrors) {
  // Location prefix of the first item. The segment after it names which branch of the variant
  // failed, NumberingLevel or str.
  const std::string L = "structure.numbering_levels.0.";
  const std::string form_error = std::string(kFormChoices);
  struct Case {
    std::string item;
    Lines expected;
  };
  // The error order depends on the item. A mapping lists its NumberingLevel field errors first and
  // then the str error. A scalar, null or list lists the str error first and then the
  // NumberingLevel mapping error.
  const std::vector<Case> cases = {
      // An empty separator list is the only error, then the item is reported as not a text.
      {"{format: '1.1', separators: []}",
       {L + "NumberingLevel.separators：列表至少需要一项", L + "str：应为字符串"}},
      {"{form: '一', separators: [dunhao]}",
       {L + "NumberingLevel.format：缺少必填字段",
        L + "NumberingLevel.form：未知字段（字段名是否写错？）", L + "str：应为字符串"}},
      {"{format: '一'}", {L + "NumberingLevel.separators：缺少必填字段", L + "str：应为字符串"}},
      {"{format: '(一)', separators: [dunhao, comma]}",
       {L + "NumberingLevel.separators.1：应为 dunhao / dot / space / none 之一",
        L + "str：应为字符串"}},
      {"{format: '(一)', separators: null}",
       {L + "NumberingLevel.separators：应为列表", L + "str：应为字符串"}},
      // Unquoted 1.1 and 1 are numbers in YAML, not forms.
      {"{format: 1.1, separators: [dot]}",
       {L + "NumberingLevel.format：" + form_error, L + "str：应为字符串"}},
      {"{format: 1, separators: [dot]}",
       {L + "NumberingLevel.format：" + form_error, L + "str：应为字符串"}},
      {"{format: null, separators: [dot]}",
       {L + "NumberingLevel.format：" + form_error, L + "str：应为字符串"}},
      {"{}",
       {L + "NumberingLevel.format：缺少必填字段", L + "NumberingLevel.separators：缺少必填字段",
        L + "str：应为字符串"}},
      {"5", {L + "str：应为字符串", L + "NumberingLevel：应为映射"}},
      {"null", {L + "str：应为字符串", L + "NumberingLevel：应为映射"}},
      {"[一]", {L + "str：应为字符串", L + "NumberingLevel：应为映射"}},
  };
  for (const Case& c : cases) {
    const std::string yaml = "structure: {numbering_levels: [" + c.item + "]}";
    // The YAML text is streamed into the failure message, so a mismatch shows which case failed.
    EXPECT_EQ(error_lines(yaml), c.expected) << yaml;
  }
}

TEST(StructureSection, NumberingLevelKinds) {
  // Location of the second item. Index 1 is used because item 0, 一, is a valid string level.
  const std::vector<std::string> base = {"structure", "numbering_levels", "1"};
  auto at = [&base](std::initializer_list<std::string> tail) {
    std::vector<std::string> loc = base;
    loc.insert(loc.end(), tail);
    return loc;
  };
  // A good first item stays in place; only the second is reported.
  EXPECT_EQ(refused("structure: {numbering_levels: [一, {format: '1', separators: []}]}"),
            (std::vector<ValidationError>{
                {at({"NumberingLevel", "separators"}), "列表至少需要一项", K::EmptyList},
                {at({"str"}), "应为字符串", K::NotText}}));
  EXPECT_EQ(refused("structure: {numbering_levels: [一, {separators: [dot]}]}"),
            (std::vector<ValidationError>{
                {at({"NumberingLevel", "format"}), "缺少必填字段", K::MissingField},
                {at({"str"}), "应为字符串", K::NotText}}));
  // true is neither text nor a mapping, so it gets NotText and then NotRecord, the same scalar
  // order as in the table above.
  EXPECT_EQ(refused("structure: {numbering_levels: [一, true]}"),
            (std::vector<ValidationError>{{at({"str"}), "应为字符串", K::NotText},
                                          {at({"NumberingLevel"}), "应为映射", K::NotRecord}}));
}

// ---- headerfooter ----

TEST(HeaderFooterSection, DefaultsAndPolicies) {
  // headerfooter is a plain record, so an absent section and {} both equal
  // header_footer_default().
  EXPECT_EQ(valid_rules("{}").headerfooter, header_footer_default());
  EXPECT_EQ(valid_rules("headerfooter: {}").headerfooter, header_footer_default());

  const RuleSet footer = valid_rules("headerfooter: {footer: page_number_only}");
  // Only footer accepts page_number_only; setting it leaves the other three policies at ignore.
  EXPECT_EQ(footer.headerfooter.footer, "page_number_only");
  EXPECT_EQ(footer.headerfooter.header, "ignore");
  EXPECT_EQ(footer.headerfooter.page_number, "ignore");
  EXPECT_EQ(footer.headerfooter.toc, "ignore");

  // No rule joins the fields: a forbidden page number may still have to be a field.
  const RuleSet all = valid_rules(
      "headerfooter: {header: require, footer: forbid, page_number: forbid, toc: require,\n"
      "  page_number_must_be_field: true, toc_must_be_field: yes}");
  // The aggregate order is header, footer, page_number, toc, then the two must_be_field flags; yes
  // reads as true.
  EXPECT_EQ(all.headerfooter,
            (HeaderFooterRules{"require", "forbid", "forbid", "require", true, true}));
}

TEST(HeaderFooterSection, Errors) {
  // page_number and the other policies get the three-choice list, while footer's list adds
  // page_number_only.
  const std::string three = "应为 forbid / require / ignore 之一";
  const std::string four = "应为 forbid / require / page_number_only / ignore 之一";
  // The two boolean errors are listed in declared order, page_number_must_be_field first, even
  // though toc_must_be_field comes first in the file.
  expect_error_cases({
      {"headerfooter: null", {"headerfooter：应为映射"}},
      {"headerfooter: forbid", {"headerfooter：应为映射"}},
      {"headerfooter: {page_number: page_number_only}", {"headerfooter.page_number：" + three}},
      {"headerfooter: {header: Forbid}", {"headerfooter.header：" + three}},
      {"headerfooter: {toc: null}", {"headerfooter.toc：" + three}},
      {"headerfooter: {footer: none}", {"headerfooter.footer：" + four}},
      {"headerfooter: {toc_must_be_field: null, page_number_must_be_field: 3}",
       {"headerfooter.page_number_must_be_field：应为 true 或 false",
        "headerfooter.toc_must_be_field：应为 true 或 false"}},
      {"headerfooter: {headers: forbid}", {"headerfooter.headers：未知字段（字段名是否写错？）"}},
  });
}

// ---- cover ----

TEST(CoverSection, DefaultsAndFields) {
  // cover is a plain record whose aggregate order is must_be_blank, required_keywords, forbid.
  EXPECT_EQ(valid_rules("{}").cover, CoverRules{});
  const RuleSet rules = valid_rules("cover: {required_keywords: [技术标, 投标文件], forbid: true}");
  EXPECT_EQ(rules.cover, (CoverRules{false, {"技术标", "投标文件"}, true}));
  // must_be_blank set alone, with forbid false, is not a conflict.
  EXPECT_TRUE(valid_rules("cover: {must_be_blank: true, forbid: false}").cover.must_be_blank);
}

TEST(CoverSection, Errors) {
  // The conflict is reported at cover itself, because it belongs to the pair and not to either
  // field.
  const std::string conflict = "cover：「封面须空白」与「不得有封面」不能同时设";
  // yes and 1 both read as true, so the third case still conflicts.
  expect_error_cases({
      {"cover: null", {"cover：应为映射"}},
      {"cover: {must_be_blank: true, forbid: true}", {conflict}},
      {"cover: {must_be_blank: yes, forbid: 1}", {conflict}},
      // The undeclared key is reported before the conflict.
      {"cover: {must_be_blank: true, color: red, forbid: true}",
       {"cover.color：未知字段（字段名是否写错？）", conflict}},
      // A refused flag counts as false, so there is no conflict.
      {"cover: {must_be_blank: maybe, forbid: true}", {"cover.must_be_blank：应为 true 或 false"}},
      {"cover: {required_keywords: 技术标}", {"cover.required_keywords：应为列表"}},
  });
  // The conflict line carries kind BadValue, with the location holding only the section name.
  EXPECT_EQ(refused("cover: {must_be_blank: true, forbid: true}"),
            (std::vector<ValidationError>{
                {{"cover"}, "「封面须空白」与「不得有封面」不能同时设", K::BadValue}}));
}

}  // namespace
}  // namespace velqor::section_tests
