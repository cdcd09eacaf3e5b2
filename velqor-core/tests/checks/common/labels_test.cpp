// Lengths and labels the check groups print: centimetre texts, orientation labels and length
// attributes read from the document.
#include "checks/common/labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "docx_builder.h"
#include "xml/xml.h"

namespace velqor {
namespace {

// twips ÷ 20 ÷ 72 × 2.54 with two decimals, the decimals rounded from the binary value: 1800
// twips are 3.175 cm on paper but 3.17499… as a double.
TEST(CentimetreText, TwipsAsCentimetresWithTwoDecimals) {
  const struct {
    double twips;
    std::string_view text;
  } cases[] = {
      {0, "0.00 厘米"},      {113, "0.20 厘米"},    {240, "0.42 厘米"},    {567, "1.00 厘米"},
      {1440, "2.54 厘米"},   {1800, "3.17 厘米"},   {9072, "16.00 厘米"},  {9185, "16.20 厘米"},
      {11906, "21.00 厘米"}, {12240, "21.59 厘米"}, {16838, "29.70 厘米"}, {-567, "-1.00 厘米"},
  };
  for (const auto& c : cases) EXPECT_EQ(centimetre_text(c.twips), c.text) << c.twips;
}

// A value far beyond any page is printed whole, every digit, never in exponent form.
TEST(CentimetreText, HugeValueInFull) {
  EXPECT_EQ(centimetre_text(1e300),
            "17638888888888890047360913117842682949067752808246436503052944380113566472546483693"
            "79200054731552763498122474652113151972156454373025963400948569565360148723422633031"
            "35929279278536993326847841143141761283925341072283885240408690623049580824403740549"
            "9837530195449827255958214356373345042481241128960.00 厘米");
}

TEST(Labels, Orientation) {
  EXPECT_EQ(orientation_label("portrait"), "纵向");
  EXPECT_EQ(orientation_label("landscape"), "横向");
  EXPECT_EQ(orientation_label("Landscape"), "Landscape");
}

TEST(Labels, TwipsAttributes) {
  auto tree = parse_xml_owned(std::string("<w:r xmlns:w=\"") + testdocx::kW +
                              "\"><w:x w:a=\" 1_000.5 \" w:b=\"nan\" w:c=\"-7.9\" d=\"5\"/></w:r>");
  ASSERT_TRUE(tree.ok());
  const XmlNode x = tree->root_element().first_element_child();
  EXPECT_EQ(read_twips_attribute(x, "a"), 1000.0);
  EXPECT_EQ(read_twips_attribute(x, "b"), std::nullopt);
  EXPECT_EQ(read_twips_attribute(x, "c"), -7.0);
  EXPECT_EQ(read_twips_attribute(x, "d"), std::nullopt);  // no namespace: not read
  EXPECT_EQ(read_twips_attribute(XmlNode(), "a"), std::nullopt);
}

}  // namespace
}  // namespace velqor
