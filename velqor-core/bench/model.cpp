// The whole document model of a large generated bid: open, parse, build the style sheet, walk
// every story with outline levels, and resolve the effective properties of every paragraph and
// every run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "resolver/cascade.h"
#include "resolver/styles.h"
#include "story_bid.h"
#include "xml/xml_ns.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;
using velqor::testdocx::wrap_w;

// Styles as Word writes them for a Chinese bid: document defaults with theme fonts, a default
// paragraph style, headings based on it, a body style, a character style and a table style.
const char* const kStyles = R"(
  <w:docDefaults>
    <w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"
      w:hAnsiTheme="minorHAnsi" w:cstheme="minorBidi"/><w:kern w:val="2"/><w:sz w:val="21"/>
      <w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>
    <w:pPrDefault/>
  </w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>
    <w:pPr><w:widowControl w:val="0"/><w:jc w:val="both"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>
    <w:next w:val="Normal"/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="340" w:after="330"
    w:line="578" w:lineRule="auto"/><w:outlineLvl w:val="0"/></w:pPr>
    <w:rPr><w:b/><w:bCs/><w:kern w:val="44"/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>
    <w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="260" w:after="260" w:line="416"
    w:lineRule="auto"/><w:outlineLvl w:val="1"/></w:pPr>
    <w:rPr><w:rFonts w:asciiTheme="majorHAnsi" w:eastAsiaTheme="majorEastAsia"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="BodyText"><w:name w:val="Body Text"/><w:basedOn w:val="Normal"/>
    <w:pPr><w:spacing w:after="120" w:line="360" w:lineRule="auto"/></w:pPr>
    <w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="仿宋_GB2312"/><w:sz w:val="24"/></w:rPr></w:style>
  <w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/></w:style>
  <w:style w:type="character" w:styleId="Emphasis"><w:name w:val="Emphasis"/>
    <w:basedOn w:val="DefaultParagraphFont"/><w:rPr><w:i/><w:color w:val="1F3864"/></w:rPr></w:style>
  <w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>
    <w:tblPr><w:tblInd w:w="0" w:type="dxa"/></w:tblPr></w:style>
  <w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>
    <w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:sz w:val="21"/></w:rPr>
    <w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>)";

const char* const kNumbering = R"(
  <w:abstractNum w:abstractNumId="0">
    <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="chineseCounting"/><w:lvlText w:val="%1、"/>
      <w:pPr><w:ind w:left="420" w:hanging="420"/></w:pPr></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="（%2）"/>
      <w:pPr><w:ind w:left="840" w:hanging="420"/></w:pPr></w:lvl>
  </w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";

const char* const kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
  name="Office"><a:themeElements><a:fontScheme name="Office">
  <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/>
    <a:font script="Jpan" typeface="游ゴシック Light"/><a:font script="Hans" typeface="等线 Light"/></a:majorFont>
  <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>
    <a:font script="Jpan" typeface="游明朝"/><a:font script="Hans" typeface="等线"/></a:minorFont>
  </a:fontScheme></a:themeElements></a:theme>)";

// The styled story bid with Word's styles, numbering and theme: about 60 chapters make a bid of
// some 300 pages.
DocxBuilder large_bid(int chapters) {
  DocxBuilder builder;
  builder.body(velqor::storybid::story_body({chapters, true}));
  builder.styles(wrap_w("w:styles", kStyles));
  builder.numbering(wrap_w("w:numbering", kNumbering));
  builder.theme(kTheme);
  velqor::storybid::add_header_footer_notes(builder);
  return builder;
}

// One generated bid per size, written once and shared by the benchmarks.
struct GeneratedBid {
  TempDir dir;
  std::string path;
};

const std::string& bid_path(int chapters) {
  static std::map<int, std::unique_ptr<GeneratedBid>> bids;
  auto& slot = bids[chapters];
  if (!slot) {
    slot = std::make_unique<GeneratedBid>();
    slot->path = large_bid(chapters).write(slot->dir, "large-bid.docx");
  }
  return slot->path;
}

struct Counts {
  std::size_t paragraphs = 0;
  std::size_t runs = 0;
};

// What the check run does with the model, paragraph by paragraph: the paragraph's effective
// properties, and every run's, building the paragraph part of the run layers once (or, with
// `per_run_layers`, once per run as run_layers does).
Counts resolve_everything(const velqor::StyleSheet& sheet,
                          const std::vector<velqor::Paragraph>& paragraphs, bool per_run_layers) {
  Counts counts;
  std::int64_t checksum = 0;
  for (const velqor::Paragraph& p : paragraphs) {
    const auto props = velqor::resolve_paragraph_props(sheet, p);
    checksum += props.paragraph_props.line.value_or(0);
    checksum += velqor::outline_level(sheet, p).value_or(0);
    const auto& runs = velqor::paragraph_runs(p);
    std::vector<velqor::PropertyLayer> base;
    if (!per_run_layers) base = velqor::run_base_layers(props.layers);
    for (const velqor::RunRef& r : runs) {
      const velqor::XmlNode rpr = r.element.child(velqor::ns::w, "rPr");
      auto layers = per_run_layers
                        ? velqor::run_layers(sheet, p, rpr, velqor::kRunDirectLabel)
                        : velqor::run_layers_over(sheet, base, rpr, velqor::kRunDirectLabel);
      const auto eff = velqor::resolve_run_props(sheet.theme_fonts, std::move(layers));
      checksum +=
          eff.run_props.sz.value_or(0) + static_cast<std::int64_t>(eff.fonts.east_asia.size());
      ++counts.runs;
    }
    ++counts.paragraphs;
  }
  benchmark::DoNotOptimize(checksum);
  return counts;
}

// A bid opened, parsed, given its style sheet and walked with outline levels. The sheet and the
// paragraphs point into the parts, and the outline closure into the sheet: all kept in place.
struct OpenedModel {
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::unique_ptr<velqor::StyleSheet> sheet;
  std::vector<velqor::Paragraph> paragraphs;
};

// The model of the bid at `path`, or none after telling `state` why it could not be built.
std::optional<OpenedModel> open_model(const std::string& path, benchmark::State& state) {
  OpenedModel model;
  auto package = velqor::open_docx_package(path);
  if (!package.ok()) {
    state.SkipWithError(package.error().c_str());
    return std::nullopt;
  }
  model.package = std::make_unique<velqor::DocxPackage>(std::move(package).value());
  auto parts = velqor::collect_standard_parts(*model.package);
  if (!parts.ok()) {
    state.SkipWithError(parts.error().c_str());
    return std::nullopt;
  }
  model.parts = std::make_unique<velqor::DocumentParts>(std::move(parts).value());
  auto sheet = velqor::build_style_sheet(*model.parts);
  if (!sheet.ok()) {
    state.SkipWithError(sheet.error().c_str());
    return std::nullopt;
  }
  model.sheet = std::make_unique<velqor::StyleSheet>(std::move(sheet).value());
  auto paragraphs =
      velqor::walk_all_stories(*model.parts, velqor::outline_level_closure(*model.sheet));
  if (!paragraphs.ok()) {
    state.SkipWithError(paragraphs.error().c_str());
    return std::nullopt;
  }
  model.paragraphs = std::move(paragraphs).value();
  return model;
}

// Open, parse, build the style sheet, walk with outline levels, resolve every paragraph and run.
void run_whole_model(benchmark::State& state, bool per_run_layers) {
  const std::string& path = bid_path(static_cast<int>(state.range(0)));
  Counts counts;
  for (auto _ : state) {
    auto model = open_model(path, state);
    if (!model) return;
    counts = resolve_everything(*model->sheet, model->paragraphs, per_run_layers);
  }
  state.counters["paragraphs"] = static_cast<double>(counts.paragraphs);
  state.counters["runs"] = static_cast<double>(counts.runs);
}

// The resolution alone, over a model opened and walked once.
void BM_ResolveOnly(benchmark::State& state) {
  auto model = open_model(bid_path(static_cast<int>(state.range(0))), state);
  if (!model) return;
  Counts counts;
  for (auto _ : state) counts = resolve_everything(*model->sheet, model->paragraphs, false);
  state.counters["runs"] = static_cast<double>(counts.runs);
}
BENCHMARK(BM_ResolveOnly)->Arg(60)->Unit(benchmark::kMillisecond);

// The folded values the check groups ask for, a paragraph's and each of its runs', over a fresh
// style sheet each time: paragraphs and runs of one format share their folds.
void BM_FoldedOnly(benchmark::State& state) {
  auto model = open_model(bid_path(static_cast<int>(state.range(0))), state);
  if (!model) return;
  std::size_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = velqor::build_style_sheet(*model->parts);
    state.ResumeTiming();
    if (!sheet.ok()) return state.SkipWithError(sheet.error().c_str());
    std::int64_t checksum = 0;
    runs = 0;
    for (const velqor::Paragraph& p : model->paragraphs) {
      checksum += velqor::folded_paragraph_props(*sheet, p).line.value_or(0);
      for (const velqor::RunRef& r : velqor::paragraph_runs(p)) {
        const auto eff = velqor::folded_run_props(*sheet, p, r.element.child(velqor::ns::w, "rPr"));
        checksum += eff.run_props.sz.value_or(0);
        ++runs;
      }
    }
    benchmark::DoNotOptimize(checksum);
  }
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_FoldedOnly)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_WholeModel(benchmark::State& state) { run_whole_model(state, false); }
void BM_WholeModelRunLayersPerRun(benchmark::State& state) { run_whole_model(state, true); }
// 60 chapters: some 300 pages; 200 chapters: the walker benchmark's bid.
BENCHMARK(BM_WholeModel)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeModelRunLayersPerRun)->Arg(60)->Unit(benchmark::kMillisecond);

// ---- Walks into a cycle ------------------------------------------------------------------------

// The argument's number of styles, each based on the one before and the first on itself, each
// used by a paragraph: every paragraph's walk ends in the cycle and is recorded once, its styles
// listed only when asked for. Open, style sheet and the walk with outline levels.
void BM_WalksIntoOneCycle(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<GeneratedBid>> documents;
  std::unique_ptr<GeneratedBid>& slot = documents[state.range(0)];
  if (!slot) {
    std::string styles;
    std::string body;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const std::string id = "S" + std::to_string(i);
      styles += R"(<w:style w:type="paragraph" w:styleId=")" + id + R"("><w:basedOn w:val="S)" +
                std::to_string(i == 0 ? 0 : i - 1) + R"("/></w:style>)";
      body +=
          R"(<w:p><w:pPr><w:pStyle w:val=")" + id + R"("/></w:pPr><w:r><w:t>段</w:t></w:r></w:p>)";
    }
    DocxBuilder builder;
    builder.styles(wrap_w("w:styles", styles)).body(body);
    slot = std::make_unique<GeneratedBid>();
    slot->path = builder.write(slot->dir, "cycle.docx");
  }
  for (auto _ : state) {
    auto model = open_model(slot->path, state);
    if (!model) return;
    benchmark::DoNotOptimize(model->paragraphs.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalksIntoOneCycle)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
