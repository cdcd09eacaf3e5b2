/*
 * Tests the identity section: its defaults when absent, how each field is read, which bool
 * spellings the switches accept, and how errors are located. The top-level blacklist feeds
 * identity.blacklist, so several tests look at both.
 */
#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// With no identity section, the top-level blacklist is copied in with duplicates dropped, in
// first-seen order. Every other field keeps its default, and place_names stays absent.
TEST(IdentitySection, AbsentGivesDefaultsAndTheTopLevelKeywordsOnce) {
  const RuleSet rules = valid_rules("blacklist: [甲公司, 甲公司, 乙]");
  IdentityRules expected;
  expected.blacklist = {"甲公司", "乙"};
  EXPECT_EQ(rules.identity, expected);
  EXPECT_TRUE(rules.identity.review_all_images);
  EXPECT_FALSE(rules.identity.check_proprietary_codes);
  EXPECT_EQ(rules.identity.cross_check_with, "");
  EXPECT_FALSE(rules.identity.place_names);
}

// Each switch here is turned off by a different false spelling: no, off, 0, 0.0, 'false', false
// and 'N'. The blacklist keeps its empty and repeated entries.
TEST(IdentitySection, EveryFieldRead) {
  const RuleSet rules = valid_rules(
      "identity:\n"
      "  blacklist: [甲, '', 甲]\n"
      "  check_doc_properties: no\n"
      "  check_generic_patterns: off\n"
      "  check_revisions: 0\n"
      "  check_comments: 0.0\n"
      "  check_field_codes: 'false'\n"
      "  check_image_exif: false\n"
      "  review_all_images: 'N'\n"
      "  cross_check_with: ' ~/其他.docx '\n"
      "  check_proprietary_codes: yes\n"
      "  place_names: [北京, 上海]\n");
  const IdentityRules& id = rules.identity;
  EXPECT_EQ(id.blacklist, (std::vector<std::string>{"甲", "", "甲"}));
  EXPECT_FALSE(id.check_doc_properties || id.check_generic_patterns || id.check_revisions ||
               id.check_comments || id.check_field_codes || id.check_image_exif ||
               id.review_all_images);
  EXPECT_EQ(id.cross_check_with, " ~/其他.docx ");  // as written: no trimming, no expansion
  EXPECT_TRUE(id.check_proprietary_codes);
  EXPECT_EQ(id.place_names, (std::vector<std::string>{"北京", "上海"}));
}

TEST(IdentitySection, SwitchesAcceptTheBoolSpellings) {
  // 1.0 is a YAML float equal to 1, and the quoted 'True' is a string matched without regard to
  // case.
  for (std::string_view word : {"yes", "on", "1", "1.0", "'True'"}) {
    const std::string yaml = "identity: {check_proprietary_codes: " + std::string(word) + "}";
    EXPECT_TRUE(valid_rules(yaml).identity.check_proprietary_codes) << word;
  }
}

// Null leaves place_names absent, while an empty list gives a list that is present but empty.
TEST(IdentitySection, PlaceNamesTellAbsentFromEmpty) {
  EXPECT_FALSE(valid_rules("identity: {place_names: null}").identity.place_names);
  const RuleSet empty = valid_rules("identity: {place_names: []}");
  ASSERT_TRUE(empty.identity.place_names);
  EXPECT_TRUE(empty.identity.place_names->empty());
}

// Non-string list elements are located by index. The unknown key check_exif is listed after the
// field error, although it is written first.
TEST(IdentitySection, Errors) {
  expect_error_cases({
      {"identity: null", {"identity：应为映射"}},
      {"identity: [a]", {"identity：应为映射"}},
      {"identity: {check_revisions: 2}", {"identity.check_revisions：应为 true 或 false"}},
      {"identity: {check_comments: null}", {"identity.check_comments：应为 true 或 false"}},
      {"identity: {cross_check_with: null}", {"identity.cross_check_with：应为字符串"}},
      {"identity: {cross_check_with: 5}", {"identity.cross_check_with：应为字符串"}},
      {"identity: {place_names: 北京}", {"identity.place_names：应为列表"}},
      {"identity: {place_names: [北京, 1]}", {"identity.place_names.1：应为字符串"}},
      {"identity: {blacklist: null}", {"identity.blacklist：应为列表"}},
      {"identity: {blacklist: [a, 1, b]}", {"identity.blacklist.1：应为字符串"}},
      {"identity: {check_exif: true, check_revisions: maybe}",
       {"identity.check_revisions：应为 true 或 false",
        "identity.check_exif：未知字段（字段名是否写错？）"}},
  });
}

}  // namespace
}  // namespace velqor::section_tests
