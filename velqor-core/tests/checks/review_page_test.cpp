// Page-setup texts of lengths that truncate to zero from below.
#include <cmath>
#include <string>
#include <vector>

#include "checks/common/labels.h"
#include "checks/page.h"
#include "para_fixture.h"

namespace velqor::checks_para_test {
namespace {

// "-0.5" truncates to the integer 0, which has no sign: the texts say "0.00 厘米".
TEST(PageReview, NegativeFractionTruncatesToUnsignedZero) {
  // Both attributes hold zero-valued text with a minus sign, and each must read back as a zero
  // whose sign bit is clear, because a negative zero would print as "-0.00" in the texts checked
  // below.
  auto tree = parse_xml_owned(std::string("<w:r xmlns:w=\"") + testdocx::kW +
                              "\"><w:x w:a=\"-0.5\" w:b=\"-0\"/></w:r>");
  ASSERT_TRUE(tree.ok());
  const XmlNode x = tree->root_element().first_element_child();
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::optional<double> value = read_twips_attribute(x, name);
    ASSERT_TRUE(value.has_value());
    // EXPECT_EQ alone would pass for -0.0, since -0.0 == 0.0; only the signbit check tells the two
    // zeros apart.
    EXPECT_EQ(*value, 0.0);
    EXPECT_FALSE(std::signbit(*value));
  }

  DocxBuilder doc;
  // Top (-0.5) and gutter (-0.9) both read as 0, so top misses the 72pt (2.54 cm) rule and gutter
  // misses the 1 cm minimum, each reporting 0.00 厘米.
  doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:sectPr>)"
           R"(<w:pgMar w:top="-0.5" w:gutter="-0.9"/></w:sectPr>)");
  EXPECT_EQ(flat_all(run_group(doc, "page: {margin: {top: 72pt}, gutter_range: {min: 1cm}}\n",
                               "page")),
            (std::vector<std::string>{
                "page.margin.top | 第 1 节的上页边距不符，请在页面设置中改为2.54 厘米。 | "
                "2.54 厘米 | 0.00 厘米",
                "page.gutter | 第 1 节的装订线应为 ≥ 1.00 厘米，请在「布局 → 页边距 → 装订线」中修改。 | "
                "≥ 1.00 厘米 | 0.00 厘米"}));
}

}  // namespace
}  // namespace velqor::checks_para_test
