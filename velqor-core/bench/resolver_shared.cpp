// What many elements or paragraphs share in the style sheet and the drawings: a gradient fill
// holding shapes nested in each other, a long default paragraph style id, long document
// defaults; a list level, its w:pPr or the document defaults' w:pPr of many children, and a
// paragraph style whose name starts with much white space, under paragraphs of their own
// formatting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "resolver/cascade.h"
#include "resolver/drawing_color.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace {

using namespace velqor;

// One drawing of `depth` Word shapes nested in each other's gradient fill, the innermost fill
// holding 20,000 stops. The time should not grow with the depth.
void BM_NestedGradientShapes(benchmark::State& state) {
  const auto depth = static_cast<int>(state.range(0));
  std::string inner;
  for (int i = 0; i < 20000; ++i) inner += R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)";
  for (int i = 0; i < depth; ++i) {
    inner = "<wps:wsp><wps:spPr><a:gradFill>" + inner + "</a:gradFill></wps:spPr></wps:wsp>";
  }
  std::string text =
      R"(<w:p xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
      R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
      R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">)"
      R"(<w:r><w:drawing><a:graphic><a:graphicData>)" +
      inner + "</a:graphicData></a:graphic></w:drawing></w:r></w:p>";
  Result<XmlDocument> tree = parse_xml_owned(std::move(text));
  if (!tree.ok()) {
    state.SkipWithError(tree.error().c_str());
    return;
  }
  const ThemeColors theme;
  std::size_t records = 0;
  for (auto _ : state) {
    std::vector<ShapeColor> out;
    std::uint64_t counter = 0;
    shape_colors(tree->root_element(), theme, out, counter);
    records = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_NestedGradientShapes)->Arg(8)->Arg(80)->Unit(benchmark::kMillisecond);

// A package written once per benchmark argument and opened on every iteration, so that each
// iteration starts with a fresh style sheet and empty memos.
struct WrittenBid {
  velqor::testdocx::TempDir dir;
  std::string path;
};

// Opens the package, builds its style sheet, walks it with outline levels and folds every
// paragraph's properties and its first run's, as the checks do.
void resolve_bid(benchmark::State& state, const std::string& path) {
  std::size_t paragraphs = 0;
  for (auto _ : state) {
    Result<DocxPackage> package = open_docx_package(path);
    if (!package.ok()) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    Result<DocumentParts> parts = collect_standard_parts(*package);
    Result<StyleSheet> sheet = build_style_sheet(*parts);
    const StyleSheet& styles = *sheet;
    Result<std::vector<Paragraph>> walked = walk_all_stories(
        *parts, [&styles](const Paragraph& p) { return outline_level(styles, p); });
    std::int64_t checksum = 0;
    for (const Paragraph& p : *walked) {
      checksum += folded_paragraph_props(styles, p).outline_lvl.value_or(0);
      checksum += folded_first_run_props(styles, p).run_props.sz.value_or(0);
    }
    benchmark::DoNotOptimize(checksum);
    paragraphs = walked->size();
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
}

// 10,000 paragraphs without a style of their own, each with its own indent and kerning so that
// no two share a fold, under `styles` (the content of w:styles).
const std::string& bid_with_styles(const std::string& name, const std::string& styles) {
  static std::map<std::string, std::unique_ptr<WrittenBid>> bids;
  auto& slot = bids[name];
  if (!slot) {
    std::string body;
    for (int k = 0; k < 10000; ++k) {
      const std::string n = std::to_string(k);
      body += "<w:p><w:pPr><w:ind w:left=\"" + n + "\"/></w:pPr><w:r><w:rPr><w:kern w:val=\"" + n +
              "\"/></w:rPr><w:t>中文</w:t></w:r></w:p>";
    }
    velqor::testdocx::DocxBuilder builder;
    builder.body(body).styles(velqor::testdocx::wrap_w("w:styles", styles));
    slot = std::make_unique<WrittenBid>();
    slot->path = builder.write(slot->dir, "bid.docx");
  }
  return slot->path;
}

// The default paragraph style's id is this long. The time should not grow with it.
void BM_LongDefaultStyleId(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string styles = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"" +
                             std::string(length, 'S') +
                             "\"><w:name w:val=\"Normal\"/><w:rPr><w:sz w:val=\"28\"/></w:rPr>"
                             "</w:style>";
  resolve_bid(state, bid_with_styles("style id " + std::to_string(length), styles));
}
BENCHMARK(BM_LongDefaultStyleId)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The document defaults name a complex-script font this long (no check reads it). The time should
// not grow with it.
void BM_LongDocumentDefaults(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:cs=\"" +
                             std::string(length, 'C') +
                             "\"/></w:rPr></w:rPrDefault></w:docDefaults>";
  resolve_bid(state, bid_with_styles("defaults " + std::to_string(length), styles));
}
BENCHMARK(BM_LongDocumentDefaults)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 10,000 paragraphs of list 1 (level 0) and of style Item, each with its own first-line indent
// and kerning so that no two share a fold, under `styles` and `numbering` (the content of
// w:styles and w:numbering).
const std::string& list_bid(const std::string& name, const std::string& styles,
                            const std::string& numbering) {
  static std::map<std::string, std::unique_ptr<WrittenBid>> bids;
  auto& slot = bids[name];
  if (!slot) {
    std::string body;
    for (int k = 0; k < 10000; ++k) {
      const std::string n = std::to_string(k);
      body +=
          "<w:p><w:pPr><w:pStyle w:val=\"Item\"/><w:numPr><w:ilvl w:val=\"0\"/>"
          "<w:numId w:val=\"1\"/></w:numPr><w:ind w:firstLine=\"" +
          n + "\"/></w:pPr><w:r><w:rPr><w:kern w:val=\"" + n +
          "\"/></w:rPr><w:t>中文</w:t></w:r></w:p>";
    }
    velqor::testdocx::DocxBuilder builder;
    builder.body(body)
        .styles(velqor::testdocx::wrap_w("w:styles", styles))
        .numbering(velqor::testdocx::wrap_w("w:numbering", numbering));
    slot = std::make_unique<WrittenBid>();
    slot->path = builder.write(slot->dir, "bid.docx");
  }
  return slot->path;
}

// Elements no reader of formatting looks at, each a little different so that the package passes
// the zip-bomb guard.
std::string filler_children(std::int64_t count) {
  std::string xml;
  for (std::int64_t i = 0; i < count; ++i) {
    xml += "<w:legacy w:legacySpace=\"" + std::to_string(i) + "\"/>";
  }
  return xml;
}

// List 1's level 0, with `level_children` before its w:pPr and `ppr_children` before what the
// w:pPr sets.
std::string list_numbering(const std::string& level_children, const std::string& ppr_children) {
  return "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\">" + level_children +
         "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr>" + ppr_children +
         "<w:ind w:left=\"420\" w:hanging=\"420\"/><w:outlineLvl w:val=\"2\"/></w:pPr></w:lvl>"
         "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>";
}

// Style Item, named `name`, and document defaults whose w:pPr holds `defaults_children` first.
std::string item_styles(const std::string& name, const std::string& defaults_children) {
  return "<w:docDefaults><w:pPrDefault><w:pPr>" + defaults_children +
         "<w:spacing w:after=\"120\"/></w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Item\"><w:name w:val=\"" +
         name + "\"/></w:style>";
}

// The paragraphs' list level has this many children before its w:pPr. The time should not grow
// with them.
void BM_WideListLevel(benchmark::State& state) {
  const std::string wide = filler_children(state.range(0));
  resolve_bid(state, list_bid("level " + std::to_string(state.range(0)), item_styles("Item", ""),
                              list_numbering(wide, "")));
}
BENCHMARK(BM_WideListLevel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The level's w:pPr has this many children before what it sets.
void BM_WideListLevelProperties(benchmark::State& state) {
  const std::string wide = filler_children(state.range(0));
  resolve_bid(state, list_bid("level pPr " + std::to_string(state.range(0)),
                              item_styles("Item", ""), list_numbering("", wide)));
}
BENCHMARK(BM_WideListLevelProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The document defaults' w:pPr has this many children before what it sets.
void BM_WideDocumentDefaultsProperties(benchmark::State& state) {
  const std::string wide = filler_children(state.range(0));
  resolve_bid(state, list_bid("defaults pPr " + std::to_string(state.range(0)),
                              item_styles("Item", wide), list_numbering("", "")));
}
BENCHMARK(BM_WideDocumentDefaultsProperties)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The paragraphs' style's name starts with this many spaces.
void BM_SpacedStyleName(benchmark::State& state) {
  const auto spaces = static_cast<std::size_t>(state.range(0));
  resolve_bid(state, list_bid("name " + std::to_string(spaces),
                              item_styles(std::string(spaces, ' ') + "Item 1", ""),
                              list_numbering("", "")));
}
BENCHMARK(BM_SpacedStyleName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
