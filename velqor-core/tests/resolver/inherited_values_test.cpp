// A value written once, in a style, the document defaults or a list level, and inherited by many
// styles, paragraphs and runs: every fold holds that one copy, so a style, paragraph or run costs
// what it sets itself, whatever the length of what it inherits; and what each inherits is what its
// layers say, through chains, stars, the document defaults and table styles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "docx_builder.h"
#include "peak_memory.h"
#include "resolver/cascade.h"
#include "resolver_fixture.h"
#include "sanitizer.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using resolver_test::Model;
using resolver_test::open_model;
using resolver_test::styles_xml;
using testdocx::DocxBuilder;

// Styles, paragraphs and runs inheriting one value, and its length: each copy of it adds a quarter
// mebibyte, so 300 copies stand far above what the folds may add.
constexpr int kInheritors = 300;
constexpr std::size_t kLongValueBytes = 1 << 18;
// What opening and folding such a document may add to the peak, the value included.
constexpr long kHeldOnceKib = 64 * 1024;

std::string long_value(char fill) { return "Ab" + std::string(kLongValueBytes - 2, fill); }

// The bytes a text of a fold views: copies of one value view different bytes.
template <class Text>
const char* bytes_of(const std::optional<Text>& text) {
  return text ? std::string_view(*text).data() : nullptr;
}

// Whether a fold's text is `want` (not printed: the texts are long).
template <class Text>
bool holds(const std::optional<Text>& text, const std::string& want) {
  return text && std::string_view(*text) == want;
}

enum class Kind { Paragraph, Character, Table };

struct InheritorsCase {
  const char* name;
  Kind kind;
  bool chain;  // each style based on the one before; else all on the first
};

// Styles S0 .. S(n-1) of the case's type: S0 writes the long font, colour and alignment, each
// other style a size of its own; each used by one paragraph (w:pStyle), run (w:rStyle) or
// one-cell table (w:tblStyle).
DocxBuilder inheritors(const InheritorsCase& c) {
  const char* type = c.kind == Kind::Paragraph   ? "paragraph"
                     : c.kind == Kind::Character ? "character"
                                                 : "table";
  std::string styles;
  std::string body;
  for (int k = 0; k < kInheritors; ++k) {
    const std::string id = "S" + std::to_string(k);
    styles += std::string("<w:style w:type=\"") + type + "\" w:styleId=\"" + id + "\">";
    if (k > 0) styles += "<w:basedOn w:val=\"S" + std::to_string(c.chain ? k - 1 : 0) + "\"/>";
    if (k == 0) {
      styles += "<w:pPr><w:jc w:val=\"" + long_value('j') +
                "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"" + long_value('f') +
                "\"/><w:color w:val=\"" + long_value('c') + "\"/></w:rPr>";
    } else {
      styles += "<w:rPr><w:sz w:val=\"" + std::to_string(20 + k) + "\"/></w:rPr>";
    }
    styles += "</w:style>";
    const std::string run =
        c.kind == Kind::Character
            ? "<w:r><w:rPr><w:rStyle w:val=\"" + id + "\"/></w:rPr><w:t>" + id + "</w:t></w:r>"
            : "<w:r><w:t>" + id + "</w:t></w:r>";
    const std::string paragraph =
        c.kind == Kind::Paragraph
            ? "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr>" + run + "</w:p>"
            : "<w:p>" + run + "</w:p>";
    body += c.kind == Kind::Table
                ? "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + id + "\"/></w:tblPr><w:tr><w:tc>" +
                      paragraph + "</w:tc></w:tr></w:tbl>"
                : paragraph;
  }
  DocxBuilder b;
  b.styles(styles_xml(styles)).body(body);
  return b;
}

// Every paragraph's and first run's folded values: the long values as S0 wrote them, each held
// once by all folds, and each inheritor's own size.
void expect_inherited_once(const InheritorsCase& c, const Model& m) {
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kInheritors)) << c.name;
  std::set<const char*> fonts, slots, colours, alignments;
  for (int k = 0; k < kInheritors; ++k) {
    const Paragraph& p = m.paragraphs[static_cast<std::size_t>(k)];
    const EffectiveRunProps run = folded_first_run_props(*m.sheet, p);
    ASSERT_TRUE(holds(run.run_props.east_asia, long_value('f'))) << c.name << " " << k;
    ASSERT_TRUE(std::string_view(run.fonts.east_asia) == long_value('f')) << c.name << " " << k;
    ASSERT_TRUE(holds(run.run_props.color, long_value('c'))) << c.name << " " << k;
    EXPECT_EQ(run.run_props.sz, k == 0 ? std::optional<std::int64_t>(21) : 20 + k) << c.name;
    fonts.insert(bytes_of(run.run_props.east_asia));
    slots.insert(std::string_view(run.fonts.east_asia).data());
    colours.insert(bytes_of(run.run_props.color));
    if (c.kind != Kind::Character) {
      const ParagraphProps paragraph = folded_paragraph_props(*m.sheet, p);
      ASSERT_TRUE(holds(paragraph.jc, long_value('j'))) << c.name << " " << k;
      alignments.insert(bytes_of(paragraph.jc));
    }
  }
  EXPECT_EQ(fonts.size(), 1u) << c.name;
  EXPECT_EQ(slots, fonts) << c.name;
  EXPECT_EQ(colours.size(), 1u) << c.name;
  EXPECT_LE(alignments.size(), 1u) << c.name;
}

const InheritorsCase kInheritorsCases[] = {
    {"paragraph chain", Kind::Paragraph, true}, {"paragraph star", Kind::Paragraph, false},
    {"character chain", Kind::Character, true}, {"character star", Kind::Character, false},
    {"table chain", Kind::Table, true},         {"table star", Kind::Table, false},
};

TEST(InheritedValues, AStylesValueIsHeldOnceByEveryStyleBasedOnIt) {
  for (const InheritorsCase& c : kInheritorsCases) {
    const Model m = open_model(inheritors(c));
    ASSERT_TRUE(m.sheet) << c.name;
    expect_inherited_once(c, m);
  }
}

// The same in memory: once each style that set anything held its own copy of the fold below it,
// some 900 MiB here (460 MiB for character styles).
TEST(InheritedValues, StylesBasedOnALongValueCostWhatTheySet) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  for (const InheritorsCase& c : kInheritorsCases) {
    const DocxBuilder b = inheritors(c);
    const long growth = testdocx::peak_growth_kib([&] {
      const Model m = open_model(b);
      if (m.paragraphs.size() != static_cast<std::size_t>(kInheritors)) ::_exit(1);
      for (const Paragraph& p : m.paragraphs) {
        folded_paragraph_props(*m.sheet, p);
        folded_first_run_props(*m.sheet, p);
      }
    });
    ASSERT_GE(growth, 0) << c.name << ": the walk failed";
    EXPECT_LT(growth, kHeldOnceKib) << c.name << ": " << growth << " KiB";
  }
}

// Document defaults with a long complex-script font, colour, alignment and fill, under
// paragraphs and runs whose own properties all differ (no two share a fold).
DocxBuilder long_defaults() {
  const std::string styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:cs=\"" +
                             long_value('s') + "\"/><w:color w:val=\"" + long_value('c') +
                             "\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>" + "<w:jc w:val=\"" +
                             long_value('j') + "\"/><w:shd w:val=\"clear\" w:fill=\"" +
                             long_value('d') + "\"/></w:pPr></w:pPrDefault></w:docDefaults>";
  std::string body;
  for (int k = 0; k < kInheritors; ++k) {
    const std::string n = std::to_string(k);
    body += "<w:p><w:pPr><w:ind w:left=\"" + std::to_string(k + 1) +
            "\"/></w:pPr><w:r><w:rPr><w:kern w:val=\"" + n + "\"/></w:rPr><w:t>a" + n +
            "</w:t></w:r><w:r><w:rPr><w:spacing w:val=\"" + n +
            "\"/></w:rPr><w:t>b</w:t></w:r></w:p>";
  }
  DocxBuilder b;
  b.styles(styles_xml(styles)).body(body);
  return b;
}

// Every run of every paragraph.
template <class Visit>
void for_each_run(const Model& m, Visit visit) {
  for (const Paragraph& p : m.paragraphs) {
    for (const RunRef& run : paragraph_runs(p)) visit(p, run.element.child(ns::w, "rPr"));
  }
}

TEST(InheritedValues, TheDocumentDefaultsAreHeldOnceByEveryParagraphAndRun) {
  const Model m = open_model(long_defaults());
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kInheritors));
  std::set<const char*> alignments, fills, fonts, slots, colours;
  for (const Paragraph& p : m.paragraphs) {
    const ParagraphProps paragraph = folded_paragraph_props(*m.sheet, p);
    ASSERT_TRUE(holds(paragraph.jc, long_value('j')));
    ASSERT_TRUE(holds(paragraph.shd_fill, long_value('d')));
    ASSERT_TRUE(paragraph.ind_left);
    alignments.insert(bytes_of(paragraph.jc));
    fills.insert(bytes_of(paragraph.shd_fill));
  }
  for_each_run(m, [&](const Paragraph& p, XmlNode rpr) {
    const EffectiveRunProps run = folded_run_props(*m.sheet, p, rpr);
    ASSERT_TRUE(holds(run.run_props.cs, long_value('s')));
    ASSERT_TRUE(std::string_view(run.fonts.cs) == long_value('s'));
    ASSERT_TRUE(holds(run.run_props.color, long_value('c')));
    fonts.insert(bytes_of(run.run_props.cs));
    slots.insert(std::string_view(run.fonts.cs).data());
    colours.insert(bytes_of(run.run_props.color));
  });
  EXPECT_EQ(alignments.size(), 1u);
  EXPECT_EQ(fills.size(), 1u);
  EXPECT_EQ(fonts.size(), 1u);
  EXPECT_EQ(slots, fonts);
  EXPECT_EQ(colours.size(), 1u);
}

// The same in memory: once each paragraph's and each run's fold held its own copy, some 700 MiB
// here.
TEST(InheritedValues, ParagraphsAndRunsUnderLongDefaultsCostWhatTheySet) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  const DocxBuilder b = long_defaults();
  const long growth = testdocx::peak_growth_kib([&] {
    const Model m = open_model(b);
    if (m.paragraphs.size() != static_cast<std::size_t>(kInheritors)) ::_exit(1);
    for (const Paragraph& p : m.paragraphs) folded_paragraph_props(*m.sheet, p);
    for_each_run(m, [&](const Paragraph& p, XmlNode rpr) { folded_run_props(*m.sheet, p, rpr); });
  });
  ASSERT_GE(growth, 0) << "the walk failed";
  EXPECT_LT(growth, kHeldOnceKib) << growth << " KiB";
}

// A list level with a long alignment and fill, under paragraphs of the list whose own properties
// all differ (no two share a fold).
DocxBuilder long_list_level() {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:pPr><w:jc w:val=\"" +
      long_value('j') + "\"/><w:shd w:val=\"clear\" w:fill=\"" + long_value('d') +
      "\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/>"
      "</w:num>";
  std::string body;
  for (int k = 0; k < kInheritors; ++k) {
    body += "<w:p><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"" +
            std::to_string(k + 1) + "\"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>";
  }
  DocxBuilder b;
  b.numbering(testdocx::wrap_w("w:numbering", numbering)).body(body);
  return b;
}

TEST(InheritedValues, AListLevelIsHeldOnceByEveryParagraphOfTheList) {
  const Model m = open_model(long_list_level());
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kInheritors));
  std::set<const char*> alignments, fills;
  std::int64_t left = 0;
  for (const Paragraph& p : m.paragraphs) {
    const ParagraphProps folded = folded_paragraph_props(*m.sheet, p);
    const ParagraphProps layered = resolve_paragraph_props(*m.sheet, p).paragraph_props;
    for (const ParagraphProps* paragraph : {&folded, &layered}) {
      ASSERT_TRUE(holds(paragraph->jc, long_value('j')));
      ASSERT_TRUE(holds(paragraph->shd_fill, long_value('d')));
      EXPECT_EQ(paragraph->ind_left, left + 1);
      alignments.insert(bytes_of(paragraph->jc));
      fills.insert(bytes_of(paragraph->shd_fill));
    }
    ++left;
  }
  EXPECT_EQ(alignments.size(), 1u);
  EXPECT_EQ(fills.size(), 1u);
}

// ---- What each inherits
// --------------------------------------------------------------------------

// Every text of the records, from the document defaults, a theme, a chain of table styles with
// first-row formatting, a chain of paragraph styles and one of character styles, and a run's own
// formatting: each layer overrides some of the lower ones, and a font's name and theme font travel
// together.
constexpr const char* kCascadeStyles = R"(
  <w:docDefaults>
    <w:rPrDefault><w:rPr><w:rFonts w:ascii="DefAscii" w:hAnsi="DefHAnsi" w:eastAsia="DefEA"
      w:cs="DefCS" w:hint="eastAsia"/><w:color w:val="111111"/><w:highlight w:val="yellow"/>
      <w:em w:val="dot"/><w:shd w:val="clear" w:fill="EEEEEE"/><w:u w:val="single"/></w:rPr>
    </w:rPrDefault>
    <w:pPrDefault><w:pPr><w:jc w:val="both"/><w:spacing w:line="360" w:lineRule="auto"/>
      <w:shd w:val="clear" w:fill="DDDDDD"/></w:pPr></w:pPrDefault>
  </w:docDefaults>
  <w:style w:type="table" w:styleId="TBase"><w:name w:val="TBase"/>
    <w:rPr><w:color w:val="222222"/></w:rPr><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
  <w:style w:type="table" w:styleId="TGrid"><w:name w:val="TGrid"/><w:basedOn w:val="TBase"/>
    <w:rPr><w:rFonts w:asciiTheme="majorHAnsi"/></w:rPr>
    <w:tblStylePr w:type="firstRow"><w:rPr><w:u w:val="double"/></w:rPr>
      <w:pPr><w:spacing w:lineRule="exact"/></w:pPr></w:tblStylePr></w:style>
  <w:style w:type="paragraph" w:styleId="PBase"><w:name w:val="PBase"/>
    <w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia"/><w:highlight w:val="green"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="PMid"><w:name w:val="PMid"/><w:basedOn w:val="PBase"/>
    <w:rPr><w:rFonts w:eastAsia="宋体"/></w:rPr><w:pPr><w:jc w:val="right"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="PTop"><w:name w:val="PTop"/><w:basedOn w:val="PMid"/>
    <w:rPr><w:rFonts w:hint="default"/><w:em w:val="comma"/><w:color w:val="333333"/></w:rPr>
  </w:style>
  <w:style w:type="paragraph" w:styleId="PTheme"><w:name w:val="PTheme"/><w:basedOn w:val="PMid"/>
    <w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia" w:cstheme="minorBidi"/>
    </w:rPr></w:style>
  <w:style w:type="character" w:styleId="CBase"><w:name w:val="CBase"/>
    <w:rPr><w:rFonts w:cs="CharCS"/><w:shd w:val="clear" w:fill="CCCCCC"/></w:rPr></w:style>
  <w:style w:type="character" w:styleId="CTop"><w:name w:val="CTop"/><w:basedOn w:val="CBase"/>
    <w:rPr><w:u w:val="wave"/></w:rPr></w:style>)";

constexpr const char* kCascadeTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>
  <a:fontScheme><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/></a:majorFont>
  <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface="等线"/><a:cs typeface="Arial"/>
  </a:minorFont></a:fontScheme></a:themeElements></a:theme>)";

constexpr const char* kCascadeBody = R"(
  <w:p><w:pPr><w:pStyle w:val="PTop"/></w:pPr>
    <w:r><w:rPr><w:rStyle w:val="CTop"/><w:color w:val="444444"/></w:rPr><w:t>styled</w:t></w:r>
  </w:p>
  <w:p><w:pPr><w:pStyle w:val="PTheme"/></w:pPr><w:r><w:t>themed</w:t></w:r></w:p>
  <w:tbl><w:tblPr><w:tblStyle w:val="TGrid"/><w:tblLook w:firstRow="1"/></w:tblPr>
    <w:tr><w:tc><w:p><w:r><w:t>first row</w:t></w:r></w:p></w:tc></w:tr>
    <w:tr><w:tc><w:p><w:r><w:t>second row</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
  <w:p><w:r><w:t>plain</w:t></w:r></w:p>)";

using Text = std::optional<std::string>;

// The texts of a paragraph's and its first run's effective properties.
struct InheritedTexts {
  std::string east_asia, ascii, h_ansi, cs;  // resolved font slots
  Text hint, color, highlight, em, run_fill, u, r_style, ascii_theme;
  Text jc, line_rule, paragraph_fill, p_style;
  bool operator==(const InheritedTexts&) const = default;
};

template <class T>
Text text_of(const std::optional<T>& text) {
  return text ? Text(std::string(std::string_view(*text))) : std::nullopt;
}

InheritedTexts texts_of(const EffectiveRunProps& run, const ParagraphProps& paragraph) {
  const RunProps& r = run.run_props;
  return {std::string(std::string_view(run.fonts.east_asia)),
          std::string(std::string_view(run.fonts.ascii)),
          std::string(std::string_view(run.fonts.h_ansi)),
          std::string(std::string_view(run.fonts.cs)),
          text_of(run.fonts.hint),
          text_of(r.color),
          text_of(r.highlight),
          text_of(r.em),
          text_of(r.shd_fill),
          text_of(r.u),
          text_of(r.r_style),
          text_of(r.ascii_theme),
          text_of(paragraph.jc),
          text_of(paragraph.line_rule),
          text_of(paragraph.shd_fill),
          text_of(paragraph.p_style)};
}

std::ostream& operator<<(std::ostream& out, const InheritedTexts& t) {
  auto show = [&](const Text& text) { out << (text ? *text : "(unset)") << " | "; };
  out << t.east_asia << " | " << t.ascii << " | " << t.h_ansi << " | " << t.cs << " | ";
  for (const Text* text : {&t.hint, &t.color, &t.highlight, &t.em, &t.run_fill, &t.u, &t.r_style,
                           &t.ascii_theme, &t.jc, &t.line_rule, &t.paragraph_fill, &t.p_style}) {
    show(*text);
  }
  return out;
}

TEST(InheritedValues, EveryTextIsWhatItsLayersSay) {
  struct Case {
    const char* paragraph;
    InheritedTexts want;
  };
  const Case cases[] = {
      // East Asian font from PMid (its explicit name drops PBase's theme font), hint, emphasis
      // from PTop, fill and complex-script font from CBase, underline from CTop, the colour the
      // run's own.
      {"styled",
       {"宋体", "DefAscii", "DefHAnsi", "CharCS", "default", "444444", "green", "comma", "CCCCCC",
        "wave", "CTop", std::nullopt, "right", "auto", "DDDDDD", "PTop"}},
      // Theme fonts named over explicit names below them.
      {"themed",
       {"等线", "DefAscii", "DefHAnsi", "Arial", "eastAsia", "111111", "green", "dot", "EEEEEE",
        "single", std::nullopt, std::nullopt, "right", "auto", "DDDDDD", "PTheme"}},
      // The table style chain and its first-row formatting.
      {"first row",
       {"DefEA", "Cambria", "DefHAnsi", "DefCS", "eastAsia", "222222", "yellow", "dot", "EEEEEE",
        "double", std::nullopt, "majorHAnsi", "center", "exact", "DDDDDD", std::nullopt}},
      {"second row",
       {"DefEA", "Cambria", "DefHAnsi", "DefCS", "eastAsia", "222222", "yellow", "dot", "EEEEEE",
        "single", std::nullopt, "majorHAnsi", "center", "auto", "DDDDDD", std::nullopt}},
      {"plain",
       {"DefEA", "DefAscii", "DefHAnsi", "DefCS", "eastAsia", "111111", "yellow", "dot", "EEEEEE",
        "single", std::nullopt, std::nullopt, "both", "auto", "DDDDDD", std::nullopt}},
  };
  DocxBuilder b;
  b.styles(styles_xml(kCascadeStyles)).theme(kCascadeTheme).body(kCascadeBody);
  const Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  for (const Case& c : cases) {
    const Paragraph& p = m.para(c.paragraph);
    EXPECT_EQ(texts_of(folded_first_run_props(*m.sheet, p), folded_paragraph_props(*m.sheet, p)),
              c.want)
        << c.paragraph;
    EXPECT_EQ(texts_of(first_run_props(*m.sheet, p),
                       resolve_paragraph_props(*m.sheet, p).paragraph_props),
              c.want)
        << c.paragraph << " (layers)";
  }
}

// Tables of different styles, one nested in another, one style named by a long id: each
// paragraph finds its own table's style, also from the records of a second walk and from a
// record made by hand.
TEST(InheritedValues, EachTableParagraphFindsItsOwnTableStyle) {
  const std::string long_id = "T" + std::string(100'000, 'x');
  auto table_style = [](const std::string& id, int size) {
    return "<w:style w:type=\"table\" w:styleId=\"" + id + "\"><w:rPr><w:sz w:val=\"" +
           std::to_string(size) + "\"/></w:rPr></w:style>";
  };
  auto table = [](const std::string& id, const std::string& cells) {
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + id + "\"/></w:tblPr><w:tr>" + cells +
           "</w:tr></w:tbl>";
  };
  auto cell = [](const std::string& text) {
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
  };
  DocxBuilder b;
  b.styles(
       styles_xml(table_style(long_id, 30) + table_style("Short", 32) + table_style("Inner", 34)))
      .body(table(long_id, cell("long 1") + cell("long 2")) +
            table("Short", cell("short 1") + "<w:tc>" + table("Inner", cell("inner")) +
                               "<w:p><w:r><w:t>short 2</w:t></w:r></w:p></w:tc>") +
            table(long_id, cell("long 3")) + table("Missing", cell("missing")) +
            "<w:p><w:r><w:t>body</w:t></w:r></w:p>");
  const std::pair<const char*, std::int64_t> sizes[] = {
      {"long 1", 30},  {"long 2", 30}, {"short 1", 32}, {"inner", 34},
      {"short 2", 32}, {"long 3", 30}, {"missing", 21}, {"body", 21}};
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  for (int walk = 0; walk < 2; ++walk) {
    for (const auto& [text, size] : sizes) {
      const Paragraph& p = m.para(text);
      EXPECT_EQ(folded_first_run_props(*m.sheet, p).run_props.sz, size) << text << " " << walk;
      EXPECT_EQ(first_run_props(*m.sheet, p).run_props.sz, size) << text << " " << walk;
    }
    // The second walk's records view their ids in a store of their own.
    Result<std::vector<Paragraph>> again =
        walk_all_stories(*m.opened.parts, outline_level_closure(*m.sheet));
    ASSERT_TRUE(again.ok());
    m.paragraphs = std::move(again).value();
  }
  Paragraph by_hand = m.para("long 1");
  const std::string short_id = "Short";
  by_hand.table_style = short_id;
  by_hand.texts = nullptr;
  EXPECT_EQ(folded_first_run_props(*m.sheet, by_hand).run_props.sz, 32);
}

}  // namespace
}  // namespace velqor
