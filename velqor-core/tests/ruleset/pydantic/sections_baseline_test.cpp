// The program's baseline rule set for an anonymous bid must validate as it stands.
#include <fstream>
#include <sstream>

#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// Reads the named file from VELQOR_TEST_DATA_DIR in binary mode. A missing file only records a
// failure and returns an empty string, which the caller's assertion then stops on.
std::string read_test_file(const std::string& name) {
  std::ifstream in(std::string(VELQOR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BaselineRules, ValidatesWithoutError) {
  const std::string yaml = read_test_file("baseline.yaml");
  ASSERT_FALSE(yaml.empty());
  // error_lines must be empty, showing that the file produces no validation errors at all.
  EXPECT_EQ(error_lines(yaml), Lines{});

  const RuleSet rules = valid_rules(yaml);
  EXPECT_EQ(rules.meta.project, "（通用基线·暗标）");
  EXPECT_EQ(rules.meta.mode, "暗标");
  EXPECT_EQ(rules.meta.created, "");
  EXPECT_TRUE(rules.blacklist.empty());
  EXPECT_TRUE(rules.identity.blacklist.empty());

  ASSERT_TRUE(rules.page);
  EXPECT_EQ(rules.page->size, "A4");
  EXPECT_EQ(rules.page->orientation, "portrait");
  ASSERT_TRUE(rules.page->margin);
  // The same twip value that PageSection derives from a bare 2.5.
  EXPECT_EQ(rules.page->margin->top, 1417.3228346456694);
  EXPECT_EQ(rules.page->margin->right, 1417.3228346456694);
  EXPECT_NEAR(rules.page->margin->tolerance, 28.35, 0.01);

  // Scopes keep their order from the file, with body last.
  ASSERT_EQ(rules.scopes.size(), 5u);
  const std::vector<std::string> names = {"heading1", "heading2", "heading3", "table", "body"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(rules.scopes[i].first, names[i]);
  const StyleRule& body = rules.scopes[4].second;
  ASSERT_TRUE(body.font && body.paragraph);
  EXPECT_EQ(body.font->size, 10.5);
  ASSERT_TRUE(body.paragraph->spacing);
  EXPECT_EQ(body.paragraph->spacing->before, 0.0);

  EXPECT_FALSE(rules.structure);
  EXPECT_EQ(rules.headerfooter,
            (HeaderFooterRules{"forbid", "forbid", "forbid", "forbid", false, false}));
  EXPECT_EQ(rules.cover, (CoverRules{true, {}, false}));
  EXPECT_EQ(rules.sealing, (SealingRules{true, false, true}));
  EXPECT_TRUE(rules.layout.require_grayscale_images);
  EXPECT_EQ(rules.layout.figures_placement, "ignore");
  EXPECT_EQ(rules.punctuation, (PunctuationRules{true, false, true, true, false, {}}));
  EXPECT_EQ(rules.table, TableRules{});
  IdentityRules identity;
  // The identity section must equal a default-constructed IdentityRules, its blacklist included.
  EXPECT_EQ(rules.identity, identity);
  // Severity overrides are kept as an ordered list of key and level pairs, in file order.
  EXPECT_EQ(rules.severity_overrides,
            (std::vector<SeverityOverride>{{"identity.blacklist", "blocking"},
                                           {"identity.property", "blocking"},
                                           {"identity.pattern", "review"},
                                           {"headerfooter", "blocking"},
                                           {"sealing", "blocking"},
                                           {"font.hidden", "blocking"},
                                           {"font.eastasia", "major"},
                                           {"page", "major"},
                                           {"paragraph", "major"},
                                           {"punctuation", "minor"},
                                           {"structure", "minor"}}));
}

}  // namespace
}  // namespace velqor::section_tests
