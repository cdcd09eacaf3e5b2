// Hostile basedOn chains: a styles part that chains tens of thousands of styles, used by
// thousands of paragraphs, is resolved in time linear in styles and paragraphs; and the folds
// kept per style answer exactly what walking each paragraph's chains answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "build_speed.h"
#include "docx_builder.h"
#include "peak_memory.h"
#include "resolver/cascade.h"
#include "resolver/numbering.h"
#include "resolver_fixture.h"
#include "sanitizer.h"
#include "wml_text.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using resolver_test::Model;
using resolver_test::open_model;
using resolver_test::styles_xml;
using testdocx::DocxBuilder;
using testdocx::varied_letters;

// The goal for each of these: well under a second (build_speed.h gives the limit); walking every
// paragraph's chain again takes many times longer.
constexpr std::chrono::milliseconds kGoal{1000};

constexpr int kChainStyles = 20000;
constexpr int kParagraphs = 2000;

std::string id_of(int i) { return "P" + std::to_string(i); }

// Styles P0 .. P(n-1), each based on the one before; P0 on `root_based_on` (none when empty).
// The root announces outline level 3, list numbering and a font size; a style in the middle is
// a heading.
std::string chain_styles(int n, const std::string& root_based_on) {
  std::string xml;
  xml.reserve(static_cast<std::size_t>(n) * 100);
  for (int i = 0; i < n; ++i) {
    xml += "<w:style w:type=\"paragraph\" w:styleId=\"" + id_of(i) + "\"><w:name w:val=\"" +
           (i == n / 2 ? std::string("heading 4") : "Chain " + std::to_string(i)) + "\"/>";
    const std::string based_on = i == 0 ? root_based_on : id_of(i - 1);
    if (!based_on.empty()) xml += "<w:basedOn w:val=\"" + based_on + "\"/>";
    if (i == 0) {
      xml +=
          "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"2\"/></w:pPr>"
          "<w:rPr><w:sz w:val=\"28\"/></w:rPr>";
    }
    xml += "</w:style>";
  }
  return xml;
}

// Paragraphs whose w:pStyle is style(k), each with a run whose w:rStyle is that style too.
template <class StyleOf>
std::string paragraphs_using(StyleOf style) {
  std::string body;
  for (int k = 0; k < kParagraphs; ++k) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"" + style(k) +
            "\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"" + style(k) + "\"/></w:rPr><w:t>p" +
            std::to_string(k) + "</w:t></w:r></w:p>";
  }
  return body;
}

constexpr const char* kListNumbering = R"(
  <w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:pPr><w:ind w:left="420"/></w:pPr></w:lvl>
  </w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";

// The root style's size reaches the runs, and its list numbering the paragraph (through the
// folded operations, which do not build a layer per style of the chain).
void expect_root_formatting(const StyleSheet& sheet, const Paragraph& p) {
  EXPECT_EQ(folded_paragraph_props(sheet, p).num_id, 1);
  const XmlNode rpr = paragraph_runs(p).front().element.child(ns::w, "rPr");
  EXPECT_EQ(folded_run_props(sheet, p, rpr).run_props.sz, 28);
  EXPECT_EQ(folded_first_run_props(sheet, p).run_props.sz, 28);
}

TEST(HostileChain, LongChainUsedByManyParagraphs) {
  // Half the paragraphs use the chain's last style, the others styles spread along the chain.
  DocxBuilder b;
  b.styles(styles_xml(chain_styles(kChainStyles, "")))
      .numbering(testdocx::wrap_w("w:numbering", kListNumbering))
      .body(paragraphs_using([](int k) {
        return k % 2 ? id_of(kChainStyles - 1) : id_of(k * (kChainStyles / kParagraphs));
      }));
  const auto started = std::chrono::steady_clock::now();
  Model m = open_model(b);  // the walk asks every paragraph's outline level
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kParagraphs));
  for (int k = 0; k < kParagraphs; ++k) {
    const int style = k % 2 ? kChainStyles - 1 : k * (kChainStyles / kParagraphs);
    // Below the heading in the middle of the chain the root's w:outlineLvl 2 gives level 3.
    const std::optional<std::uint32_t> want = style < kChainStyles / 2 ? 3u : 4u;
    const Paragraph& p = m.paragraphs[static_cast<std::size_t>(k)];
    ASSERT_EQ(outline_level(*m.sheet, p), want) << k;
    expect_root_formatting(*m.sheet, p);
  }
  EXPECT_EQ(based_on_chain(*m.sheet, id_of(kChainStyles - 1)).size(),
            static_cast<std::size_t>(kChainStyles));
  EXPECT_TRUE(recorded_based_on_cycles(m.sheet->styles).empty());
  const auto took = testdocx::since(started);
  testdocx::report_time("a chain of 20,000 styles walked for 2,000 paragraphs", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

TEST(HostileChain, LongCycleUsedByManyParagraphs) {
  // The chain's root is based on its last style: one cycle of every style, entered anywhere.
  DocxBuilder b;
  b.styles(styles_xml(chain_styles(kChainStyles, id_of(kChainStyles - 1))))
      .body(paragraphs_using([](int k) { return id_of(k * (kChainStyles / kParagraphs)); }));
  const auto started = std::chrono::steady_clock::now();
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kParagraphs));
  for (int k = 0; k < kParagraphs; ++k) {
    const int style = k * (kChainStyles / kParagraphs);
    // The walk goes once around from the paragraph's style: the nearest source before the
    // paragraph's style going back wins (the heading in the middle, or the root's level 3).
    const std::optional<std::uint32_t> want =
        style == kChainStyles / 2 || style > kChainStyles / 2 ? 4u : 3u;
    const Paragraph& p = m.paragraphs[static_cast<std::size_t>(k)];
    ASSERT_EQ(outline_level(*m.sheet, p), want) << k;
    expect_root_formatting(*m.sheet, p);
  }
  const auto cycles = recorded_based_on_cycles(m.sheet->styles);
  ASSERT_EQ(cycles.size(), 1u);  // every member's walk rotates to the same list
  ASSERT_EQ(cycles[0].size(), static_cast<std::size_t>(kChainStyles));
  EXPECT_EQ(cycles[0].front(), "P0");
  EXPECT_EQ(cycles[0][1], "P1");  // rotated to start at the smallest id
  const auto took = testdocx::since(started);
  testdocx::report_time("a cycle of 20,000 styles walked for 2,000 paragraphs", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

// 6,000 paragraphs without a style of their own, each with its own indent so that no two share
// a fold, under `styles` (the content of w:styles), which give every paragraph outline level 2 and
// runs of size 28. Returns the time taken, once the package is written and opened, to build the
// style sheet, walk the stories (asking each outline level) and resolve every paragraph.
constexpr int kUnstyledParagraphs = 6000;

std::chrono::milliseconds resolve_all_under(const std::string& styles) {
  std::string body;
  for (int k = 0; k < kUnstyledParagraphs; ++k) {
    body += "<w:p><w:pPr><w:ind w:left=\"" + std::to_string(k) +
            "\"/></w:pPr><w:r><w:t>p</w:t></w:r></w:p>";
  }
  DocxBuilder b;
  b.styles(styles_xml(styles)).body(body);
  Model m;
  m.opened = testdocx::open_built(b);
  if (!m.opened.parts) return {};
  const auto started = std::chrono::steady_clock::now();
  resolver_test::resolve_opened(m);
  if (!m.sheet) return {};
  const StyleSheet& sheet = *m.sheet;
  EXPECT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kUnstyledParagraphs));
  if (m.paragraphs.empty()) return {};
  for (const Paragraph& p : m.paragraphs) {
    EXPECT_EQ(outline_level(sheet, p), 2u);
    EXPECT_EQ(folded_paragraph_props(sheet, p).outline_lvl, 1);
    EXPECT_EQ(folded_first_run_props(sheet, p).run_props.sz, 28);
  }
  EXPECT_EQ(paragraph_layers(sheet, m.paragraphs.back()).size(), 4u);
  return testdocx::since(started);
}

constexpr std::size_t kShortText = 1000;
constexpr std::size_t kLongId = 1000000;
constexpr std::size_t kLongComment = 16000000;

// A long style id and a long comment (which no property reads), each either where every
// paragraph has it (the default paragraph style's id, the document defaults' run properties)
// or in a style no paragraph uses: the same package size either way.
std::string styles_with_long_texts(bool shared_id, bool shared_comment) {
  const std::string long_comment = "<!--" + varied_letters(kLongComment) + "-->";
  const std::string short_comment = "<!--" + varied_letters(kShortText) + "-->";
  const std::string long_id(kLongId, 'S');
  const std::string short_id(kShortText, 'T');
  return "<w:docDefaults><w:rPrDefault><w:rPr>" + (shared_comment ? long_comment : short_comment) +
         "</w:rPr></w:rPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"" +
         (shared_id ? long_id : short_id) +
         "\"><w:name w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"
         "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"" +
         (shared_id ? short_id : long_id) + "\"><w:name w:val=\"Unused\"/><w:rPr>" +
         (shared_comment ? short_comment : long_comment) + "</w:rPr></w:style>";
}

TEST(HostileChain, LongTextsEveryParagraphSharesAreNotReadPerParagraph) {
  // The default style's id or the document defaults' text, a thousand times longer than the
  // other: the work per paragraph does not grow with it.
  struct Case {
    std::string_view name;
    bool shared_id;
    bool shared_comment;
  };
  const Case cases[] = {{"the default style's id", true, false},
                        {"the document defaults", false, true}};
  const auto unshared = resolve_all_under(styles_with_long_texts(false, false));
  const auto yardstick = std::max(unshared, std::chrono::milliseconds(10));
  for (const Case& c : cases) {
    const auto shared = resolve_all_under(styles_with_long_texts(c.shared_id, c.shared_comment));
    EXPECT_LT(shared.count(), 10 * yardstick.count())
        << c.name << ": " << shared.count() << " ms, in an unused style " << unshared.count()
        << " ms";
  }
}

// Styles along one long chain into a cycle, each used by a paragraph: the walk from each ends in
// the cycle and is recorded, as long as the chain behind its style. The records hold the walks'
// styles only when they are asked for, so the walk's memory does not grow with the paragraphs
// times the chain's length (some 630 MiB here).
TEST(HostileChain, WalksIntoOneCycleRecordedWithoutCopies) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  // P0 is based on itself, each other style on the one before.
  DocxBuilder b;
  b.styles(styles_xml(chain_styles(kChainStyles, id_of(0)))).body(paragraphs_using([](int k) {
    return id_of(k * (kChainStyles / kParagraphs));
  }));
  const long growth = testdocx::peak_growth_kib([&] {
    const Model m = open_model(b);  // the walk asks every paragraph's outline level
    if (m.paragraphs.size() != static_cast<std::size_t>(kParagraphs)) ::_exit(1);
    for (const Paragraph& p : m.paragraphs) folded_paragraph_props(*m.sheet, p);
  });
  ASSERT_GE(growth, 0) << "the walk failed";
  EXPECT_LT(growth, 64 * 1024) << growth << " KiB";
}

// A recorded walk runs from the root of its chain, rotated to start at the smallest id; walks
// are recorded in the order first asked, each once.
TEST(HostileChain, WalksIntoACycleListedRootFirst) {
  DocxBuilder b;
  b.styles(styles_xml(R"(
      <w:style w:type="paragraph" w:styleId="M"><w:basedOn w:val="K"/></w:style>
      <w:style w:type="paragraph" w:styleId="K"><w:basedOn w:val="M"/></w:style>
      <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="M"/></w:style>
      <w:style w:type="paragraph" w:styleId="C"><w:basedOn w:val="B"/></w:style>)"))
      .body(R"(<w:p><w:pPr><w:pStyle w:val="C"/></w:pPr></w:p>
          <w:p><w:pPr><w:pStyle w:val="K"/></w:pPr></w:p>
          <w:p><w:pPr><w:pStyle w:val="B"/></w:pPr></w:p>
          <w:p><w:pPr><w:pStyle w:val="M"/></w:pPr></w:p>
          <w:p><w:pPr><w:pStyle w:val="C"/></w:pPr></w:p>)");
  const Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  using Ids = std::vector<std::string>;
  EXPECT_EQ(recorded_based_on_cycles(m.sheet->styles),
            (std::vector<Ids>{{"B", "C", "K", "M"}, {"K", "M"}, {"B", "K", "M"}}));
}

// ---- The folds kept per style against walking every chain -----------------------------------

std::optional<std::uint32_t> level_from(std::uint32_t v) {
  return v <= 8 ? std::optional<std::uint32_t>(v + 1) : std::nullopt;
}

// A paragraph's outline level straight from its chains and its folded properties.
std::optional<std::uint32_t> walked_outline_level(const StyleSheet& sheet, const Paragraph& p) {
  const XmlNode ppr = p.node ? p.node.child(ns::w, "pPr") : XmlNode();
  const Style* style = nullptr;
  if (XmlNode ref = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (auto val = ref.attribute(ns::w, "val")) style = style_by_id(sheet, val);
  }
  if (!style) style = default_style_of_type(sheet.styles, "paragraph");
  if (style) {
    if (auto n = style_heading_level(*style)) return n;
  }
  std::optional<std::uint32_t> level;
  if (style) {
    for (const Style* s : based_on_chain(sheet, std::string_view(style->id))) {
      if (auto n = style_heading_level(*s)) {
        level = n;
      } else if (auto v = read_outline_lvl(s->node.child(ns::w, "pPr"))) {
        level = level_from(*v);
      }
    }
  }
  const ParagraphProps props = resolve_paragraph_props(sheet, p).paragraph_props;
  if (auto lvl = numbering_level(sheet.numbering, props.num_id, props.ilvl)) {
    if (auto v = read_outline_lvl(lvl->child(ns::w, "pPr"))) level = level_from(*v);
  }
  if (auto v = read_outline_lvl(ppr)) level = level_from(*v);
  return level;
}

// Opens the package and walks it with the chain-walking outline level.
Model open_walked(const DocxBuilder& builder) {
  Model m;
  m.opened = testdocx::open_built(builder);
  m.sheet = std::make_unique<StyleSheet>(std::move(build_style_sheet(*m.opened.parts)).value());
  const StyleSheet& sheet = *m.sheet;
  m.paragraphs = std::move(walk_all_stories(*m.opened.parts, [&sheet](const Paragraph& p) {
                   return walked_outline_level(sheet, p);
                 })).value();
  return m;
}

constexpr const char* kLevelNumbering = R"(
  <w:abstractNum w:abstractNumId="0">
    <w:lvl w:ilvl="0"><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:lvl>
    <w:lvl w:ilvl="1"><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:lvl>
    <w:lvl w:ilvl="2"><w:pPr><w:ind w:left="420"/></w:pPr></w:lvl>
  </w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";

struct RandomDocument {
  std::string styles;  // the w:styles element
  DocxBuilder builder;
};

constexpr const char* kHostileTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
    R"(<a:fontScheme><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/></a:majorFont>)"
    R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface="等线"/></a:minorFont>)"
    R"(</a:fontScheme></a:themeElements></a:theme>)";

// Random styles and paragraphs: basedOn by id or name, to itself, to nothing; cycles with and
// without a way in; outline levels, heading names and numbering at every source.
RandomDocument random_document(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kStyles = 10;
  auto style_ref = [&]() -> std::string {
    switch (pick(6)) {
      case 0:
        return "Missing";
      case 1:
        return "";
      case 2:
        return "Name " + std::to_string(pick(kStyles));
      default:
        return "S" + std::to_string(pick(kStyles));
    }
  };
  auto ppr = [&] {
    std::string xml = "<w:pPr>";
    if (pick(3) == 0) {
      xml += "<w:numPr>";
      if (pick(4) != 0) xml += "<w:ilvl w:val=\"" + std::to_string(pick(3)) + "\"/>";
      if (pick(4) != 0) xml += "<w:numId w:val=\"" + std::to_string(pick(2)) + "\"/>";
      xml += "</w:numPr>";
    }
    if (pick(3) == 0) xml += "<w:outlineLvl w:val=\"" + std::to_string(pick(11)) + "\"/>";
    if (pick(3) == 0) xml += "<w:ind w:left=\"" + std::to_string(pick(4) * 210) + "\"/>";
    return xml + "</w:pPr>";
  };
  // Fonts named, emptied or by theme; toggles on and off; sizes.
  auto rpr = [&](const std::string& r_style) {
    static const char* const kFonts[] = {"",
                                         R"(<w:rFonts w:eastAsia="黑体"/>)",
                                         R"(<w:rFonts w:eastAsia=""/>)",
                                         R"(<w:rFonts w:asciiTheme="minorHAnsi"/>)",
                                         R"(<w:rFonts w:ascii="Arial" w:eastAsia="宋体"/>)",
                                         R"(<w:rFonts w:ascii=""/>)"};
    static const char* const kToggles[] = {"", "<w:b/>", R"(<w:b w:val="0"/>)", "<w:i/><w:b/>",
                                           R"(<w:i w:val="false"/>)"};
    std::string xml = "<w:rPr>" + r_style + kFonts[pick(6)] + kToggles[pick(5)];
    if (pick(3) == 0) xml += "<w:sz w:val=\"" + std::to_string(18 + 2 * pick(4)) + "\"/>";
    return xml + "</w:rPr>";
  };
  std::string styles;
  const int default_style = pick(kStyles + 2);
  for (int i = 0; i < kStyles; ++i) {
    const bool table_style = i >= kStyles - 3;
    const bool character_style = i < 3;
    styles +=
        std::string("<w:style w:type=\"") +
        (table_style       ? "table"
         : character_style ? "character"
                           : "paragraph") +
        "\" w:styleId=\"S" + std::to_string(i) + "\"" +
        (i == default_style ? " w:default=\"1\"" : "") + "><w:name w:val=\"" +
        (pick(4) == 0 ? "heading " + std::to_string(1 + pick(9)) : "Name " + std::to_string(i)) +
        "\"/>";
    if (pick(5) != 0) styles += "<w:basedOn w:val=\"" + style_ref() + "\"/>";
    styles += ppr() + rpr("");
    if (table_style && pick(2) == 0) {
      styles += "<w:tblStylePr w:type=\"firstRow\">" + ppr() + rpr("") + "</w:tblStylePr>";
    }
    styles += "</w:style>";
  }
  auto paragraph = [&](int k) {
    std::string xml = "<w:p><w:pPr>";
    if (pick(4) != 0) xml += "<w:pStyle w:val=\"" + style_ref() + "\"/>";
    // The direct w:pPr's children, a paragraph mark's w:rPr and the end tag.
    xml += ppr().substr(7);
    if (pick(2)) xml.insert(xml.size() - 8, rpr(""));
    for (int run = pick(3); run >= 0; --run) {
      const std::string r_style = pick(2) ? "<w:rStyle w:val=\"" + style_ref() + "\"/>" : "";
      xml +=
          "<w:r>" + (pick(4) ? rpr(r_style) : "") + "<w:t>q" + std::to_string(k) + "</w:t></w:r>";
    }
    return xml + "</w:p>";
  };
  std::string body;
  for (int k = 0; k < 12; ++k) {
    if (pick(3) == 0) {
      body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + style_ref() +
              "\"/><w:tblLook w:firstRow=\"" + std::to_string(pick(2)) +
              "\"/></w:tblPr><w:tr><w:tc>" + paragraph(k) + "</w:tc></w:tr><w:tr><w:tc>" +
              paragraph(100 + k) + "</w:tc></w:tr></w:tbl>";
    } else {
      body += paragraph(k);
    }
  }
  RandomDocument doc{styles_xml(styles), DocxBuilder()};
  doc.builder.styles(doc.styles)
      .numbering(testdocx::wrap_w("w:numbering", kLevelNumbering))
      .theme(kHostileTheme)
      .body(body);
  return doc;
}

// based_on_chain as a walk with a set of visited ids, recording cycles into `cycles`.
std::vector<std::string> walked_chain(const StyleTable& table, std::optional<std::string_view> key,
                                      std::vector<std::vector<std::string>>& cycles) {
  std::vector<std::string> walk;
  std::set<std::string> visited;
  for (const Style* s = style_by_id(table, key); s; s = style_by_id(table, s->based_on)) {
    if (!visited.insert(s->id).second) {
      std::vector<std::string> ids(walk.rbegin(), walk.rend());
      std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
      if (std::find(cycles.begin(), cycles.end(), ids) == cycles.end()) cycles.push_back(ids);
      break;
    }
    walk.push_back(s->id);
  }
  return {walk.rbegin(), walk.rend()};
}

// Everything the kept folds answer about a package, against walking each chain.
void expect_kept_answers_as_walked(const DocxBuilder& b, const std::string& what) {
  Model kept = open_model(b);
  Model walked = open_walked(b);
  ASSERT_TRUE(kept.sheet) << what;
  ASSERT_EQ(kept.paragraphs.size(), walked.paragraphs.size()) << what;
  // The walk recorded the same cycles in the same order.
  EXPECT_EQ(recorded_based_on_cycles(kept.sheet->styles),
            recorded_based_on_cycles(walked.sheet->styles))
      << what;
  for (std::size_t i = 0; i < kept.paragraphs.size(); ++i) {
    const Paragraph& p = kept.paragraphs[i];
    const Paragraph& q = walked.paragraphs[i];
    EXPECT_EQ(outline_level(*kept.sheet, p), walked_outline_level(*walked.sheet, q))
        << what << " paragraph " << i;
    EXPECT_EQ(paragraph_location(p), paragraph_location(q)) << what;
    EXPECT_EQ(folded_paragraph_props(*kept.sheet, p),
              resolve_paragraph_props(*walked.sheet, q).paragraph_props)
        << what;
    const EffectiveRunProps first = folded_first_run_props(*kept.sheet, p);
    const EffectiveRunProps walked_first = first_run_props(*walked.sheet, q);
    EXPECT_EQ(first.run_props, walked_first.run_props) << what;
    EXPECT_EQ(first.fonts, walked_first.fonts) << what;
    const std::vector<RunRef>& runs = paragraph_runs(p);
    ASSERT_EQ(runs.size(), paragraph_runs(q).size()) << what;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const XmlNode r = runs[k].element.child(ns::w, "rPr");
      const XmlNode walked_r = paragraph_runs(q)[k].element.child(ns::w, "rPr");
      const EffectiveRunProps folded = folded_run_props(*kept.sheet, p, r);
      const EffectiveRunProps layered =
          resolve_run_props(*walked.sheet, run_layers(*walked.sheet, q, walked_r, kRunDirectLabel));
      EXPECT_EQ(folded.run_props, layered.run_props) << what;
      EXPECT_EQ(folded.fonts, layered.fonts) << what;
      EXPECT_TRUE(folded.layers.empty());
    }
  }
  EXPECT_EQ(recorded_based_on_cycles(kept.sheet->styles),
            recorded_based_on_cycles(walked.sheet->styles))
      << what;
}

TEST(HostileChain, KeptFoldsRecordCyclesInWalkOrder) {
  // The outline level walks the default style for an unknown w:pStyle, and the paragraph's
  // style before its table's; a run's character style comes last.
  DocxBuilder b;
  b.styles(styles_xml(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="D"><w:basedOn w:val="D"/></w:style>
      <w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/>
        <w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style>
      <w:style w:type="table" w:styleId="T"><w:basedOn w:val="U"/>
        <w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>
      <w:style w:type="table" w:styleId="U"><w:basedOn w:val="T"/></w:style>
      <w:style w:type="character" w:styleId="C"><w:basedOn w:val="E"/></w:style>
      <w:style w:type="character" w:styleId="E"><w:basedOn w:val="C"/>
        <w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr></w:style>)"))
      .body(R"(<w:p><w:pPr><w:pStyle w:val="Unknown"/></w:pPr><w:r><w:t>u</w:t></w:r></w:p>
          <w:tbl><w:tblPr><w:tblStyle w:val="T"/><w:tblLook w:firstRow="1"/></w:tblPr>
          <w:tr><w:tc><w:p><w:pPr><w:pStyle w:val="B"/></w:pPr>
            <w:r><w:rPr><w:rStyle w:val="C"/></w:rPr><w:t>t</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)");
  expect_kept_answers_as_walked(b, "cycles");
}

TEST(HostileChain, KeptFoldsAnswerAsChainWalks) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const RandomDocument doc = random_document(rng);
    expect_kept_answers_as_walked(doc.builder, "seed " + std::to_string(seed));

    // Chains asked of a fresh table in random order, by id and by name, against a plain walk.
    Result<XmlDocument> tree = parse_xml_owned(doc.styles);
    ASSERT_TRUE(tree.ok());
    const StyleTable table = read_styles_xml(tree->root_element());
    std::vector<std::vector<std::string>> cycles;
    for (int ask = 0; ask < 25; ++ask) {
      const int i = static_cast<int>(rng() % 10u);
      const std::string key = (ask % 3 ? "S" : "Name ") + std::to_string(i);
      std::vector<std::string> ids;
      for (const Style* s : based_on_chain(table, key)) ids.push_back(s->id);
      EXPECT_EQ(ids, walked_chain(table, key, cycles)) << seed << " " << key;
    }
    EXPECT_EQ(recorded_based_on_cycles(table), cycles) << seed;
  }
}

}  // namespace
}  // namespace velqor
