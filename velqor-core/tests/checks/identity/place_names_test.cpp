// Place names after address cues and province-plus-city names in the body.
#include <chrono>
#include <string>

#include "build_speed.h"
#include "identity_fixture.h"
#include "text/pystr.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct PlaceCase {
  const char* text;
  const char* allow;  // the place_names list in YAML flow form
  std::vector<std::string> actual;
};

TEST(IdentityPlaceNames, TableOfCases) {
  const std::vector<PlaceCase> cases = {
      {"公司位于北京市海淀区中关村", "[]", {"地名：北京市、海淀区"}},
      // A chain may not begin with a district, a town or a street.
      {"注册地：海淀区", "[]", {}},
      {"位于新疆维吾尔自治区乌鲁木齐市", "[]", {"地名：新疆维吾尔自治区、乌鲁木齐市"}},
      // A two-character district ends a chain unrecorded.
      {"地址：北京市城区", "[]", {"地名：北京市"}},
      // A city word is passed over and the chain goes on.
      {"位于中心城市朝阳区", "[]", {"地名：朝阳区"}},
      {"我们在河北省石家庄市施工", "[]", {"地名：河北省、石家庄市"}},
      {"河北省和山西省", "[]", {}},
      {"位于乌鲁木齐市天山区", "[天山区]", {"地名：乌鲁木齐市"}},
      {"位于乌鲁木齐市天山区", "[乌鲁木齐市天山区]", {}},
      {"位于乌鲁木齐市天山区", "['']", {}},
      {"总部：北京市，注册地：北京市，办公地点：上海市", "[]", {"地名：北京市、上海市"}},
      {"位于甲市，地址：乙县，所在地：丙旗，住所：丁自治州，坐落于戊盟，坐落在己地区，总部：庚省",
       "[]",
       {"地名：甲市、乙县、丙旗、丁自治州、戊盟等"}},
      {"位于的地方", "[]", {}},
  };
  for (const PlaceCase& c : cases) {
    DocxBuilder doc;
    doc.body(para(c.text));
    EXPECT_EQ(actual_texts(doc, only(std::string("  place_names: ") + c.allow + "\n")), c.actual)
        << c.text << " / " << c.allow;
  }
}

constexpr std::string_view kPlaceMessage =
    "文中出现地名，请确认它不是投标人的所在地或注册地（项目所在地可以出现，可加进允许清单）。";

TEST(IdentityPlaceNames, BodyOnlyOncePerParagraph) {
  DocxBuilder doc;
  doc.body(
      para("位于北京市") + para("位于北京市") +
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>位于杭州市</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)");
  doc.header(testdocx::wrap_w("w:hdr", para("位于上海市")));
  doc.comments(testdocx::wrap_w(
      "w:comments",
      R"(<w:comment w:id="0"><w:p><w:r><w:t>位于广州市</w:t></w:r></w:p></w:comment>)"));
  const auto found = [](std::string_view where, std::string_view names) {
    return fmt::format(
        "identity.place_name | review | uncertain | document | {} | - | - | {} | "
        "不出现投标人所在地 | 地名：{}",
        where, kPlaceMessage, names);
  };
  EXPECT_THAT(run_identity(doc, only("  place_names: []\n")),
              ElementsAre(found("正文 第1段", "北京市"), found("正文 第2段", "北京市"),
                          found("正文 表格内 第3段", "杭州市")));
  // Absent list: no scan at all.
  EXPECT_THAT(run_identity(doc, kAllOff), IsEmpty());
}

// Sixty-four thousand different names chained after one cue: each is taken once and found
// once, whatever the names before it (against every name before it would take half a minute
// here), and the finding lists the first.
TEST(IdentityPlaceNames, ManyNamesAfterOneCue) {
  constexpr std::chrono::milliseconds kGoal{1000};
  // Forty characters that neither end a name nor stop a chain.
  const std::u32string chars = utf8_decode(
      "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥金木水火土日月星山川河湖海江云风雨雪");
  ASSERT_EQ(chars.size(), 40u);
  std::string text = "地址：";
  for (char32_t first : chars) {
    for (char32_t second : chars) {
      for (char32_t third : chars) {
        for (char32_t c : {first, second, third}) utf8_append(text, c);
        text += "市";
      }
    }
  }
  DocxBuilder doc;
  doc.body(para(text));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THAT(actual_texts(doc, only("  place_names: []\n")),
              ElementsAre("地名：甲甲甲市、甲甲乙市、甲甲丙市、甲甲丁市、甲甲戊市等"));
  const auto took = testdocx::since(started);
  testdocx::report_time("64,000 place names after one cue", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

}  // namespace
}  // namespace velqor::identity_test
