// The identity group over a long generated bid: keywords and every number pattern in every
// paragraph, place names, revisions and field codes (the paragraph scan is the hot path).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "checked_bid.h"
#include "checks/identity/identity.h"
#include "checks/identity/patterns.h"
#include "ruleset/services.h"
#include "text/pystr.h"

namespace {

const char* const kRules = R"(
identity:
  blacklist: [某某建设集团有限公司, 某某集团, 张三, 李四, 王五]
  check_generic_patterns: true
  check_proprietary_codes: true
  place_names: [北京市]
  check_image_exif: false
)";

// Keywords alone, for comparison with the pattern scan.
const char* const kKeywordsOnly = R"(
identity:
  blacklist: [某某建设集团有限公司, 某某集团, 张三, 李四, 王五]
  check_generic_patterns: false
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)";

// Place names alone: three backtracking patterns over the body.
const char* const kPlaceNamesOnly = R"(
identity:
  place_names: [北京市]
  check_generic_patterns: false
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)";

// The baseline's pattern and path switches without keywords: the number patterns over the
// paragraphs, and the patterns and local paths over every place outside the paragraph text
// (each paragraph's pictures, links and fields, the package's properties and stores).
const char* const kPatternsAndPaths = R"(
identity:
  check_generic_patterns: true
  check_field_codes: true
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_image_exif: false
  review_all_images: false
)";

void run_identity(benchmark::State& state, const char* rules) {
  velqor::bidgen::time_group_on_bid(state, rules, velqor::check_identity);
}

void BM_CheckIdentity(benchmark::State& state) { run_identity(state, kRules); }
void BM_IdentityKeywordsOnly(benchmark::State& state) { run_identity(state, kKeywordsOnly); }
void BM_IdentityPlaceNamesOnly(benchmark::State& state) { run_identity(state, kPlaceNamesOnly); }
void BM_IdentityPatternsAndPaths(benchmark::State& state) {
  run_identity(state, kPatternsAndPaths);
}
// The e-mail entry's search in paragraphs that hold an "@": Chinese text runs up to the address
// (its letters are address characters), and an "@" without one stands before it.
void BM_IdentityEmailSearch(benchmark::State& state) {
  const velqor::identity::PatternEntry* email = nullptr;
  for (const velqor::identity::PatternEntry& entry : velqor::identity::generic_patterns()) {
    if (entry.key == "email") email = &entry;
  }
  std::string text;
  for (int k = 0; k < state.range(0); ++k) {
    text += "本工程施工组织设计依据招标文件编制，项目经理张三，电话13812345678，";
  }
  text += "请勿使用@符号，邮箱zhangsan@example.com。";
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::identity::first_reported_match(*email, text));
  }
}

// Checks the identity of the document under `rules`, once per run; false when it cannot be
// opened (the run is skipped).
bool time_identity(benchmark::State& state, const velqor::testdocx::DocxBuilder& doc,
                   const char* rules) {
  std::string error;
  velqor::RuleFileResult rule_set = velqor::rule_set_from_yaml(rules);
  auto bid = velqor::bidgen::open_checked_docx(doc, rule_set, error);
  if (!bid) {
    state.SkipWithError(error.c_str());
    return false;
  }
  for (auto _ : state) {
    auto findings = velqor::check_identity(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
  return true;
}

// The same with the patterns and paths switched on.
bool time_patterns_and_paths(benchmark::State& state, const velqor::testdocx::DocxBuilder& doc) {
  return time_identity(state, doc, kPatternsAndPaths);
}

// One custom property, 来源, holding `value`.
void add_custom_property(velqor::testdocx::DocxBuilder& doc, const std::string& value) {
  doc.part(
      "docProps/custom.xml",
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
      R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="来源">)"
      "<vt:lpwstr>" +
          value + "</vt:lpwstr></property></Properties>");
  doc.relationship(
      "", "rIdCustom",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties",
      "docProps/custom.xml");
}

// The one-page bid with a long text in one place outside the paragraph text, searched for local
// paths: `repeated` written over and over to `bytes`, a custom property's value or the hyperlink
// base (one address, whose path runs to its end).
void time_many_paths(benchmark::State& state, std::string_view repeated, bool hyperlink_base) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string value;
  while (value.size() < static_cast<std::size_t>(state.range(0)) * 1024) value += repeated;
  if (hyperlink_base) {
    doc.app_props(
        R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
        "<HyperlinkBase>" +
        value + "</HyperlinkBase></Properties>");
  } else {
    add_custom_property(doc, value);
  }
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

// Kilobytes of text as the argument; the time grows with the text's length. File URLs of system
// folders in a property (none names the author), and drive paths in the hyperlink base.
void BM_IdentityManyFileAddresses(benchmark::State& state) {
  time_many_paths(state, "file:///C:/Windows/a ", false);
}
void BM_IdentityManyPathsInOneAddress(benchmark::State& state) {
  time_many_paths(state, R"(C:\Windows\a )", true);
}

// Paragraphs each holding a link, all to one 100 KB address: the address is searched once, and
// what it holds reported at each link. The argument is the number of links; the time grows with
// it, not with it times the address's length.
void BM_IdentityManyLinksToOneAddress(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string body;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    body += R"(<w:p><w:hyperlink r:id="rIdLong"><w:r><w:t>官网</w:t></w:r></w:hyperlink></w:p>)";
  }
  doc.body(body);
  doc.relationship("word/document.xml", "rIdLong",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                   "http://www.xinghe.cn/" + std::string(100 * 1024, 'a'), true);
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One paragraph showing a chart range(0) times, whose title holds 2,000 different e-mail
// addresses; with range(1) != 0 the paragraph's own text writes out every one of them. The chart's
// text is searched once; at each element only what the paragraph has not reported yet is looked
// at, so the time grows with the elements plus the addresses, not with their product.
void BM_IdentityChartShownManyTimes(benchmark::State& state) {
  constexpr int kAddresses = 2000;
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string addresses;
  std::string labels;
  for (int i = 0; i < kAddresses; ++i) {
    const std::string address = "u" + std::to_string(i) + "@x" + std::to_string(i) + ".cn";
    addresses += address + " ";
    labels += "<a:p><a:r><a:t>" + address + "</a:t></a:r></a:p>";
  }
  std::string body = "<w:p>";
  if (state.range(1) != 0) body += "<w:r><w:t>" + addresses + "</w:t></w:r>";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    body += R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
            R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
            R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
            R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
  }
  doc.body(body + "</w:p>");
  doc.relationship("word/document.xml", "rIdChart",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                   "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:title>)"
           R"(<c:tx><c:rich>)" +
               labels + "</c:rich></c:tx></c:title><c:plotArea/></c:chart></c:chartSpace>");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// range(0) paragraphs, each showing a chart whose categories are of two levels, with a text box
// drawn on it, and an Office 2016 chart, each of the three parts holding range(1) different
// e-mail addresses (the chart's inner categories, the text box's lines, the Office 2016 chart's
// categories). With range(2) != 0 each of the three parts cannot be read. Each part is read and
// walked once, however many paragraphs show it: the time grows with the paragraphs plus the
// labels, not with their product.
void BM_IdentityChartPartsShownByManyParagraphs(benchmark::State& state) {
  const bool broken = state.range(2) != 0;
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string categories;
  std::string lines;
  std::string points;
  for (std::int64_t i = 0; i < state.range(1); ++i) {
    const std::string address = "u" + std::to_string(i) + "@x" + std::to_string(i) + ".cn";
    categories += R"(<c:pt idx=")" + std::to_string(i) + R"("><c:v>)" + address + "</c:v></c:pt>";
    lines += "<a:p><a:r><a:t>" + address + "</a:t></a:r></a:p>";
    points += R"(<cx:pt idx=")" + std::to_string(i) + R"(">)" + address + "</cx:pt>";
  }
  const std::string paragraph =
      R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
      R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:r>)"
      R"(<mc:AlternateContent><mc:Choice Requires="cx1"><w:drawing><wp:inline>)"
      R"(<wp:docPr id="2" name="图表 2"/><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.microsoft.com/office/drawing/2014/chartex">)"
      R"(<cx:chart xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex" )"
      R"(r:id="rIdChartEx"/></a:graphicData></a:graphic></wp:inline></w:drawing></mc:Choice>)"
      R"(<mc:Fallback/></mc:AlternateContent></w:r></w:p>)";
  std::string body;
  for (std::int64_t i = 0; i < state.range(0); ++i) body += paragraph;
  doc.body(body);
  const std::string damage = broken ? "<broken x=>" : "";
  doc.relationship("word/document.xml", "rIdChart",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                   "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<c:chart><c:plotArea><c:barChart><c:ser><c:cat><c:multiLvlStrRef>)"
           R"(<c:multiLvlStrCache><c:lvl>)" +
               categories +
               R"(</c:lvl><c:lvl><c:pt idx="0"><c:v>一季度</c:v></c:pt></c:lvl>)"
               R"(</c:multiLvlStrCache></c:multiLvlStrRef></c:cat></c:ser></c:barChart>)"
               R"(</c:plotArea></c:chart><c:userShapes r:id="rIdShapes"/>)" +
               damage + "</c:chartSpace>");
  doc.relationship(
      "word/charts/chart1.xml", "rIdShapes",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartUserShapes",
      "../drawings/drawing1.xml");
  doc.part("word/drawings/drawing1.xml",
           R"(<c:userShapes xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
           R"(xmlns:cdr="http://schemas.openxmlformats.org/drawingml/2006/chartDrawing">)"
           R"(<cdr:relSizeAnchor><cdr:sp><cdr:txBody>)" +
               lines + "</cdr:txBody></cdr:sp></cdr:relSizeAnchor>" + damage + "</c:userShapes>");
  doc.relationship("word/document.xml", "rIdChartEx",
                   "http://schemas.microsoft.com/office/2014/relationships/chartEx",
                   "charts/chartEx1.xml");
  doc.part("word/charts/chartEx1.xml",
           R"(<cx:chartSpace xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex">)"
           R"(<cx:chartData><cx:data id="0"><cx:strDim type="cat"><cx:lvl>)" +
               points + "</cx:lvl></cx:strDim></cx:data></cx:chartData>" + damage +
               "</cx:chartSpace>");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One paragraph of range(1) letters and then www.a.cn, holding range(0) links to http://www.a.cn/:
// the paragraph shows the address, so each link's finding is the paragraph's own. Whether it
// shows it is settled once for the paragraph, not once per link: the time grows with the links
// plus the letters, not with their product.
void BM_IdentityLinksToAnAddressTheParagraphShows(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string body = "<w:p><w:r><w:t>" +
                     std::string(static_cast<std::size_t>(state.range(1)), 'w') +
                     " www.a.cn</w:t></w:r>";
  for (std::int64_t i = 0; i < state.range(0); ++i) body += R"(<w:hyperlink r:id="rIdA"/>)";
  doc.body(body + "</w:p>");
  doc.relationship("word/document.xml", "rIdA",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                   "http://www.a.cn/", true);
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One paragraph of range(0) letters a, holding a link to http:// and half as many letters a and
// then 0b.cn/: the paragraph nearly shows the address at every position. Whether it shows it is
// settled in time proportional to the two texts: ten times both take ten times the time, not a
// hundred.
void BM_IdentityLinkToAnAddressNearlyShown(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  const auto letters = static_cast<std::size_t>(state.range(0));
  doc.body("<w:p><w:r><w:t>" + std::string(letters, 'a') +
           R"(</w:t></w:r><w:hyperlink r:id="rIdA"/></w:p>)");
  doc.relationship("word/document.xml", "rIdA",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                   "http://" + std::string(letters / 2, 'a') + "0b.cn/", true);
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One paragraph of range(1) letters and then range(0) different web addresses, each the alt text
// of a picture in the paragraph: each alt text's finding is the paragraph's own. Past the first
// few, the addresses are looked up in an index of the paragraph's text, not by reading it again
// for each: the time grows with the pictures plus the letters, not with their product.
void BM_IdentityAltTextsTheParagraphWritesOut(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string addresses;
  std::string pictures;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string address = "www.a" + std::to_string(i) + ".cn";
    addresses += " " + address;
    pictures += R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="p" descr=")" + address +
                R"("/></wp:inline></w:drawing></w:r>)";
  }
  doc.body("<w:p><w:r><w:t>" + std::string(static_cast<std::size_t>(state.range(1)), 'w') +
           addresses + "</w:t></w:r>" + pictures + "</w:p>");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A chart whose title holds range(0) different e-mail addresses, shown by a paragraph that writes
// every one of them out after range(1) letters. Which of them the paragraph shows is found in one
// pass over its text: the time grows with the addresses plus the letters, not with their product.
void BM_IdentityChartAddressesTheParagraphWritesOut(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string addresses;
  std::string labels;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string address = "u" + std::to_string(i) + "@x" + std::to_string(i) + ".cn";
    addresses += " " + address;
    labels += "<a:p><a:r><a:t>" + address + "</a:t></a:r></a:p>";
  }
  doc.body("<w:p><w:r><w:t>" + std::string(static_cast<std::size_t>(state.range(1)), 'u') +
           addresses +
           R"(</w:t></w:r><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
           R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
           R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)");
  doc.relationship("word/document.xml", "rIdChart",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                   "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:title>)"
           R"(<c:tx><c:rich>)" +
               labels + "</c:rich></c:tx></c:title><c:plotArea/></c:chart></c:chartSpace>");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Classic Mac paths into the folder every account shares (none names the author), each after
// words its volume's name could begin with: looked at one by one in a property; in the hyperlink
// base the first runs to the end and the others stand inside it.
void BM_IdentityManyMacPaths(benchmark::State& state) {
  time_many_paths(state, "a b c d e f g h i j k l Macintosh HD:Users:Shared:a ", false);
}
void BM_IdentityManyMacPathsInOneAddress(benchmark::State& state) {
  time_many_paths(state, "a b c d e f g h i j k l Macintosh HD:Users:Shared:a ", true);
}

// One custom property holding a web address whose path is `path`.
void time_one_address(benchmark::State& state, const std::string& path) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  const std::string value = "http://a.cn/" + path;
  add_custom_property(doc, value);
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

// The argument is how many times one mark is written as the address's path: an apostrophe is one
// of the address's separators and may stand in a classic Mac path's volume's name, a dot is
// neither. The time of either grows with the text's length alone, the apostrophes' close to the
// dots'.
void BM_IdentityApostrophesInOneAddress(benchmark::State& state) {
  time_one_address(state, std::string(static_cast<std::size_t>(state.range(0)), '\''));
}
void BM_IdentityDotsInOneAddress(benchmark::State& state) {
  time_one_address(state, std::string(static_cast<std::size_t>(state.range(0)), '.'));
}
// Apostrophes up to a home folder whose account's name runs on as long as the argument says,
// with no colon after it: whether a Mac path begins after each apostrophe is told by one match
// of the home folder, not one each.
void BM_IdentityLongAccountAfterApostrophes(benchmark::State& state) {
  time_one_address(state, std::string(255, '\'') + ":Users:" +
                              std::string(static_cast<std::size_t>(state.range(0)), 'a'));
}

// ---- What many elements share, worked on once -------------------------------------------------

// The same, with range(0) as the items processed.
bool time_identity_of(benchmark::State& state, const velqor::testdocx::DocxBuilder& doc,
                      const char* rules) {
  if (!time_identity(state, doc, rules)) return false;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  return true;
}

// The argument's number of header parts, each with a tracked insertion: every story part is
// searched for its authors once, the parts told apart by name.
void BM_IdentityRevisionsInManyHeaderParts(benchmark::State& state) {
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    doc.header(velqor::testdocx::wrap_w(
        "w:hdr",
        R"(<w:p><w:ins w:id="1" w:author="张三"><w:r><w:t>页眉</w:t></w:r></w:ins></w:p>)"));
  }
  time_identity_of(state, doc, R"(
identity:
  check_revisions: true
  check_generic_patterns: false
  check_doc_properties: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)");
}

// One paragraph of the argument's number of identity-card numbers, each a credit code passed
// over for the next: the paragraph is checked as UTF-8 once, not once per number.
void BM_IdentityNumbersPassedOver(benchmark::State& state) {
  std::string text = "编号：";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += " 11010519491231002X";
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
  time_identity_of(state, doc, R"(
identity:
  check_generic_patterns: true
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)");
}

// One paragraph chaining the argument's number of different place names after one cue: each
// name is taken and looked up once.
void BM_IdentityPlaceNamesChained(benchmark::State& state) {
  const std::u32string chars = velqor::utf8_decode(
      "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥金木水火土日月星山川河湖海江云风雨雪");
  std::string text = "地址：";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    for (std::int64_t digit : {i / 1600 % 40, i / 40 % 40, i % 40}) {
      velqor::utf8_append(text, chars[static_cast<std::size_t>(digit)]);
    }
    text += "市";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
  time_identity_of(state, doc, kPlaceNamesOnly);
}

// The document properties alone.
const char* const kPropertiesOnly = R"(
identity:
  check_doc_properties: true
  check_generic_patterns: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)";

// `text` inside the argument's number of `open` elements, each inside the one before.
std::string nested_in(const benchmark::State& state, std::string_view open, std::string_view close,
                      const std::string& text) {
  std::string nested;
  for (std::int64_t i = 0; i < state.range(0); ++i) nested += open;
  nested += text;
  for (std::int64_t i = 0; i < state.range(0); ++i) nested += close;
  return nested;
}

// The identity group's properties alone over core properties holding `content`.
void time_core_properties(benchmark::State& state, const std::string& content) {
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  doc.core_props(
      R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
      R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:x="urn:any">)" +
      content + "</cp:coreProperties>");
  time_identity_of(state, doc, kPropertiesOnly);
}

// A megabyte of a title's text inside the argument's number of title elements, each inside the
// one before: each element's value is all of it, but the text is read once, not once for each
// element around it, and each finding holds only the start of it. The time stays that of the
// megabyte, however deep.
void BM_IdentityNestedPropertyElements(benchmark::State& state) {
  time_core_properties(state,
                       nested_in(state, "<dc:title>", "</dc:title>", std::string(1 << 20, 'Q')));
}

// The same elements around a name between two half megabytes of white space, written in small
// wrapped pieces: every element reads past the white space to the name, yet each piece is read
// once.
void BM_IdentityNestedPropertyWhiteSpace(benchmark::State& state) {
  std::string pieces;
  while (pieces.size() < (1 << 19)) pieces += "<x:b> \n</x:b>\t";
  time_core_properties(
      state, nested_in(state, "<dc:title>", "</dc:title>", pieces + "<x:b>张</x:b>三" + pieces));
}

// A megabyte of a custom property's value inside the argument's number of property elements,
// each inside the one before: the value is searched once.
void BM_IdentityNestedCustomProperties(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string value;
  while (value.size() < (1 << 20)) value += "a1 ";
  doc.part(
      "docProps/custom.xml",
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties">)" +
          nested_in(state, R"(<property pid="2" name="p">)", "</property>", value) +
          "</Properties>");
  doc.relationship(
      "", "rIdCustom",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties",
      "docProps/custom.xml");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A chart whose text is a megabyte in the argument's number of DrawingML paragraphs, each inside
// the one before: each run of text is searched once, in the paragraph that holds it.
void BM_IdentityNestedChartParagraphs(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 1;
  velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
  std::string text;
  for (std::uint32_t seed = 1; text.size() < (1 << 20);) {
    seed = seed * 1103515245U + 12345U;
    text += "abcdefghij "[(seed >> 16) % 11];
  }
  doc.body(R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
           R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
           R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)");
  doc.relationship("word/document.xml", "rIdChart",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                   "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:title>)"
           R"(<c:tx><c:rich>)" +
               nested_in(state, "<a:p>", "</a:p>", "<a:r><a:t>" + text + "</a:t></a:r>") +
               "</c:rich></c:tx></c:title><c:plotArea/></c:chart></c:chartSpace>");
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A hundred thousand VML fills, without ids, in one paragraph: the argument's number of text
// boxes deep (each a w:txbxContent in a run of a paragraph of its own), or of smart tags deep.
// Each fill is read once, by the paragraph it lies in, and none is walked back up from.
constexpr int kDeepFills = 100'000;

void time_deep_fills(benchmark::State& state, int boxes, int tags) {
  std::string inner = "<w:p>";
  for (int i = 0; i < tags; ++i) inner += "<w:smartTag>";
  for (int i = 0; i < kDeepFills; ++i) inner += "<v:fill/>";
  for (int i = 0; i < tags; ++i) inner += "</w:smartTag>";
  inner += "</w:p>";
  for (int i = 0; i < boxes; ++i) {
    inner = "<w:p><w:r><w:t>x</w:t><w:txbxContent>" + inner + "</w:txbxContent></w:r></w:p>";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(inner);
  if (!time_patterns_and_paths(state, doc)) return;
  state.SetItemsProcessed(state.iterations() * kDeepFills);
}

void BM_IdentityFillsInNestedTextBoxes(benchmark::State& state) {
  time_deep_fills(state, static_cast<int>(state.range(0)), 0);
}
void BM_IdentityFillsDeepInSmartTags(benchmark::State& state) {
  time_deep_fills(state, 0, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_CheckIdentity)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityManyLinksToOneAddress)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityChartShownManyTimes)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityChartPartsShownByManyParagraphs)
    ->Args({1000, 2000, 0})
    ->Args({10000, 2000, 0})
    ->Args({1000, 20000, 0})
    ->Args({10000, 2000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityLinksToAnAddressTheParagraphShows)
    ->Args({1000, 100000})
    ->Args({10000, 100000})
    ->Args({1000, 1000000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityLinkToAnAddressNearlyShown)
    ->Arg(200'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityAltTextsTheParagraphWritesOut)
    ->Args({1000, 100000})
    ->Args({10000, 100000})
    ->Args({1000, 1000000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityChartAddressesTheParagraphWritesOut)
    ->Args({1000, 100000})
    ->Args({10000, 100000})
    ->Args({1000, 1000000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityKeywordsOnly)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityPlaceNamesOnly)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityPatternsAndPaths)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityEmailSearch)->Arg(1)->Arg(40);
BENCHMARK(BM_IdentityManyFileAddresses)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityManyPathsInOneAddress)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityManyMacPaths)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityManyMacPathsInOneAddress)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityApostrophesInOneAddress)
    ->Arg(1'000'000)
    ->Arg(8'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityDotsInOneAddress)
    ->Arg(1'000'000)
    ->Arg(8'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityLongAccountAfterApostrophes)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityRevisionsInManyHeaderParts)
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNumbersPassedOver)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityPlaceNamesChained)->Arg(6400)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNestedPropertyElements)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNestedPropertyWhiteSpace)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNestedCustomProperties)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNestedChartParagraphs)->Arg(24)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityFillsInNestedTextBoxes)->Arg(8)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityFillsDeepInSmartTags)->Arg(24)->Arg(240)->Unit(benchmark::kMillisecond);

}  // namespace
