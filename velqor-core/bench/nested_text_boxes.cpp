// Text boxes nested in text boxes, each box's paragraph a paragraph of its own inside the one
// that holds it: the pictures the paragraphs show, the figures they count, and a header's WordArt
// text, at range(1) boxes deep. range(0) is the kind of box: 0 VML (w:pict/v:shape/v:textbox),
// 1 a Word shape (wps:txbx), 2 w:txbxContent straight in the run. Each element of the story should
// be read once however deep it sits, so eight times the depth should take about the same time.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "checked_bid.h"
#include "checks/images/pictures.h"
#include "checks/layout/figures.h"
#include "checks/structure/structure.h"
#include "text_boxes.h"
#include "wml_text.h"

namespace {

using velqor::testdocx::TextBoxKind;

TextBoxKind kind_of(std::int64_t arg) {
  return arg == 0 ? TextBoxKind::vml : arg == 1 ? TextBoxKind::drawing : TextBoxKind::bare;
}

// A document whose body paragraph holds range(1) text boxes of kind range(0) one inside the
// other, the innermost paragraph holding `inner`, checked under `rules`; opened once per
// arguments.
const velqor::bidgen::CheckedBid* nested_document(benchmark::State& state, const std::string& name,
                                                  const std::string& inner, const char* rules,
                                                  bool in_header) {
  static std::map<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>,
                  std::unique_ptr<velqor::bidgen::CheckedBid>>
      opened;
  auto& bid = opened[{name, {state.range(0), state.range(1)}}];
  if (!bid) {
    velqor::testdocx::DocxBuilder doc;
    const std::string boxes = velqor::testdocx::nested_text_boxes(
        kind_of(state.range(0)), static_cast<int>(state.range(1)), inner);
    // A paragraph of body text first, so that the figures after it are pooled at the end.
    doc.body("<w:p><w:r><w:t>本工程施工组织设计依据招标文件及现行规范编制而成。</w:t></w:r></w:p>" +
             (in_header ? std::string() : boxes));
    if (in_header) doc.header(velqor::testdocx::header_xml(boxes));
    doc.relationship("word/document.xml", "rIdA",
                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                     "media/a.png");
    std::string error;
    velqor::RuleFileResult rule_set = velqor::rule_set_from_yaml(rules);
    bid = velqor::bidgen::open_checked_docx(doc, rule_set, error);
    if (!bid) state.SkipWithError(error.c_str());
  }
  return bid.get();
}

// 40,000 pictures, half of them without a relationship id, a quarter VML.
std::string forty_thousand_pictures() {
  std::string pictures;
  for (int i = 0; i < 40'000; ++i) {
    switch (i % 4) {
      case 0:
        pictures += R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdA"/></v:shape></w:pict></w:r>)";
        break;
      case 1:
        pictures += R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic>)"
                    R"(<pic:blipFill><a:blip r:embed="rIdA"/></pic:blipFill></pic:pic>)"
                    R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
        break;
      default:
        pictures += R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic>)"
                    R"(<pic:blipFill><a:blip/></pic:blipFill></pic:pic>)"
                    R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
        break;
    }
  }
  return pictures;
}

// The pictures the paragraphs show, as the colour and EXIF checks ask for them.
void BM_ShownPicturesDeepInTextBoxes(benchmark::State& state) {
  const auto* bid = nested_document(state, "shown", forty_thousand_pictures(), "{}", false);
  if (!bid) return;
  const velqor::CheckContext& context = *bid->context;
  std::size_t listed = 0;
  for (auto _ : state) {
    velqor::PictureSession session;
    listed = session.shown(context.style_sheet, context.parts, context.paragraphs).distinct.size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_ShownPicturesDeepInTextBoxes)
    ->ArgsProduct({{0}, {5, 40}})
    ->ArgsProduct({{1}, {3, 24}})
    ->ArgsProduct({{2}, {10, 80}})
    ->Unit(benchmark::kMillisecond);

// The figures of the body, each paragraph around a picture counting it, all after the text.
void BM_FigurePositionsDeepInTextBoxes(benchmark::State& state) {
  const auto* bid = nested_document(state, "figures", forty_thousand_pictures(),
                                    "layout: {figures_placement: in_chapter}\n", false);
  if (!bid) return;
  std::size_t findings = 0;
  for (auto _ : state) {
    std::vector<velqor::Finding> found;
    (void)velqor::check_figure_placement(*bid->context, found);
    findings = found.size();
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_FigurePositionsDeepInTextBoxes)
    ->ArgsProduct({{0}, {5, 40}})
    ->ArgsProduct({{1}, {3, 24}})
    ->ArgsProduct({{2}, {10, 80}})
    ->Unit(benchmark::kMillisecond);

// A header's WordArt of 3 MB in the innermost box, under a rule that forbids headers (the whole
// structure group runs).
void BM_HeaderWordArtDeepInTextBoxes(benchmark::State& state) {
  const std::string wordart = R"(<w:r><w:pict><v:shape type="#_x0000_t136"><v:textpath string=")" +
                              std::string(3'000'000, 'x') + R"("/></v:shape></w:pict></w:r>)";
  const auto* bid =
      nested_document(state, "wordart", wordart, "headerfooter: {header: forbid}\n", true);
  if (!bid) return;
  std::size_t findings = 0;
  for (auto _ : state) {
    velqor::FindingsResult result = velqor::check_structure(*bid->context);
    findings = result ? result->size() : 0;
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_HeaderWordArtDeepInTextBoxes)
    ->ArgsProduct({{0}, {5, 40}})
    ->ArgsProduct({{2}, {8, 80}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
