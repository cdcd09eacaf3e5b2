// What many elements or paragraphs share in the style sheet and the drawings: a gradient fill
// holding shapes nested in each other.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "resolver/drawing_color.h"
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

}  // namespace
