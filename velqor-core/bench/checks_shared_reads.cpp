// What many relationships, runs or elements share, and what nests deep: a signature origin named
// by many package relationships, runs inside nested simple fields of a footer, Pages elements
// nested in the extended properties, drawings nested in a header's drawing, the branches of one
// mc:AlternateContent. Each is read once, so ten times the relationships, runs, nesting or
// branches cost about ten times as much at most, and usually far less.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checked_bid.h"
#include "checks/images/pictures.h"
#include "checks/layout/decorations.h"
#include "checks/sealing.h"
#include "checks/structure/structure.h"
#include "loader/parts.h"
#include "ruleset/services.h"
#include "wml_text.h"

namespace {

using velqor::bidgen::CheckedBid;
using velqor::testdocx::DocxBuilder;

std::unique_ptr<CheckedBid> open_doc(const DocxBuilder& doc, const char* rules,
                                     benchmark::State& state) {
  std::string error;
  velqor::RuleFileResult rule_set = velqor::rule_set_from_yaml(rules);
  auto bid = velqor::bidgen::open_checked_docx(doc, rule_set, error);
  if (!bid) state.SkipWithError(error.c_str());
  return bid;
}

DocxBuilder with_body() {
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:sectPr/>");
  return doc;
}

// range(0) package relationships naming one signature origin, whose own relationships name
// range(1) signatures.
void BM_SignatureOriginNamedManyTimes(benchmark::State& state) {
  DocxBuilder doc = with_body();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    doc.relationship("", "rIdO" + std::to_string(i),
                     "http://schemas.openxmlformats.org/package/2006/relationships/"
                     "digital-signature/origin",
                     "_xmlsignatures/origin.sigs");
  }
  for (std::int64_t i = 0; i < state.range(1); ++i) {
    const std::string name = "sig" + std::to_string(i) + ".xml";
    doc.relationship("_xmlsignatures/origin.sigs", "rIdS" + std::to_string(i),
                     "http://schemas.openxmlformats.org/package/2006/relationships/"
                     "digital-signature/signature",
                     name);
    doc.part("_xmlsignatures/" + name, "<s/>");
  }
  doc.part("_xmlsignatures/origin.sigs", "");
  auto bid = open_doc(doc, "{}", state);
  if (!bid) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::count_signature_parts(*bid->parts));
  }
}
BENCHMARK(BM_SignatureOriginNamedManyTimes)
    ->Args({1'000, 10'000})
    ->Args({10'000, 10'000})
    ->Unit(benchmark::kMillisecond);

std::string simple_field(const std::string& instruction, const std::string& content) {
  return "<w:fldSimple w:instr=\"" + instruction + "\">" + content + "</w:fldSimple>";
}

// A footer paragraph of range(1) runs inside range(0) nested simple fields: the outermost a
// PAGE field, the others with instructions of range(2) letters that name no field. The whole
// structure group under a footer that may show only its page number.
void BM_FooterRunsInNestedSimpleFields(benchmark::State& state) {
  std::string content;
  for (std::int64_t i = 0; i < state.range(1); ++i) content += "<w:r><w:t>7</w:t></w:r>";
  const std::string letters(static_cast<std::size_t>(state.range(2)), 'A');
  for (std::int64_t i = 1; i < state.range(0); ++i) content = simple_field(letters, content);
  DocxBuilder doc = with_body();
  doc.footer(velqor::testdocx::footer_xml(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" +
                                          simple_field(" PAGE ", content) + "</w:p>"));
  auto bid = open_doc(doc, "headerfooter: {footer: page_number_only}\n", state);
  if (!bid) return;
  for (auto _ : state) {
    auto findings = velqor::check_structure(*bid->context);
    if (!findings || !findings->empty()) return state.SkipWithError("findings");
  }
}
BENCHMARK(BM_FooterRunsInNestedSimpleFields)
    ->Args({250, 1'000, 1'000})
    ->Args({250, 10'000, 1'000})
    ->Args({250, 1'000, 10'000})
    ->Args({250, 100'000, 1'000})
    ->Unit(benchmark::kMillisecond);

// range(0) Pages elements of the extended properties, each inside the one before and each with
// a letter after it, around range(1) digits: none is a count. The page-count check.
void BM_NestedPageCounts(benchmark::State& state) {
  std::string content = std::string(static_cast<std::size_t>(state.range(1)), '7') + "x";
  for (std::int64_t i = 0; i < state.range(0); ++i) content = "<Pages>" + content + "</Pages>x";
  DocxBuilder doc = with_body();
  doc.app_props(
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)" +
      content + "</Properties>");
  auto bid = open_doc(doc, "structure: {pages: {max: 30}}\n", state);
  if (!bid) return;
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    if (!velqor::check_page_count(*bid->context, findings) || findings.size() != 1) {
      return state.SkipWithError("findings");
    }
  }
}
BENCHMARK(BM_NestedPageCounts)
    ->Args({25, 1'000'000})
    ->Args({250, 1'000'000})
    ->Unit(benchmark::kMillisecond);

// A header's drawing of range(0) wp:anchor elements, each directly inside the one before, around
// range(1) wp:docPr elements whose names of range(2) letters P mark no watermark (each P starts a
// search for a marker). The page decorations step.
void BM_WatermarkInNestedDrawings(benchmark::State& state) {
  std::string drawing;
  for (std::int64_t i = 0; i < state.range(0); ++i) drawing += "<wp:anchor>";
  const std::string name(static_cast<std::size_t>(state.range(2)), 'P');
  for (std::int64_t i = 0; i < state.range(1); ++i) {
    drawing += R"(<wp:docPr id="1" name=")" + name + R"("/>)";
  }
  for (std::int64_t i = 0; i < state.range(0); ++i) drawing += "</wp:anchor>";
  DocxBuilder doc = with_body();
  doc.header(
      velqor::testdocx::header_xml("<w:p><w:r><w:drawing>" + drawing + "</w:drawing></w:r></w:p>"));
  auto bid = open_doc(doc, "layout: {forbid_page_background: true}\n", state);
  if (!bid) return;
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    if (!velqor::check_page_decorations(*bid->context, findings) || !findings.empty()) {
      return state.SkipWithError("findings");
    }
  }
}
BENCHMARK(BM_WatermarkInNestedDrawings)
    ->Args({24, 200'000, 1})
    ->Args({240, 200'000, 1})
    ->Args({24, 1, 9'000'000})
    ->Args({240, 1, 9'000'000})
    ->Unit(benchmark::kMillisecond);

// The branches of one mc:AlternateContent: range(1) fallbacks and no choice, so Word shows the
// first fallback. Each is empty (range(0) 0), holds a VML picture (1) or a VML signature line
// (2), in a run of one body paragraph; a numbering part's picture bullet holds the same branches.
std::string many_branches(std::int64_t kind, std::int64_t count) {
  std::string inner;
  if (kind == 1) {
    inner = R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdPic"/></v:shape></w:pict></w:r>)";
  } else if (kind == 2) {
    inner = R"(<w:r><w:pict><v:shape><o:signatureline v:ext="edit" issignatureline="t"/>)"
            R"(</v:shape></w:pict></w:r>)";
  }
  const std::string branch =
      inner.empty() ? "<mc:Fallback/>" : "<mc:Fallback>" + inner + "</mc:Fallback>";
  std::string branches = "<mc:AlternateContent>";
  for (std::int64_t i = 0; i < count; ++i) branches += branch;
  return branches + "</mc:AlternateContent>";
}

std::unique_ptr<CheckedBid> branches_doc(benchmark::State& state) {
  constexpr std::string_view kImage =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  const std::string branches = many_branches(state.range(0), state.range(1));
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r>" + branches + "</w:p><w:sectPr/>");
  doc.numbering(velqor::testdocx::wrap_w(
      "w:numbering", R"(<w:numPicBullet w:numPicBulletId="1">)" + branches + "</w:numPicBullet>"));
  doc.relationship("word/document.xml", "rIdPic", std::string(kImage), "media/p.png")
      .relationship("word/numbering.xml", "rIdPic", std::string(kImage), "media/p.png")
      .part("word/media/p.png", "p");
  return open_doc(doc, "{}", state);
}

// The pictures the paragraphs show, as the colour and EXIF checks ask for them: the walk of the
// paragraphs' elements that the identity and cover checks make too.
void BM_ShownPicturesInManyBranches(benchmark::State& state) {
  auto bid = branches_doc(state);
  if (!bid) return;
  const velqor::CheckContext& context = *bid->context;
  for (auto _ : state) {
    velqor::PictureSession session;
    const std::size_t listed =
        session.shown(context.style_sheet, context.parts, context.paragraphs).distinct.size();
    if (listed != (state.range(0) == 1 ? 1u : 0u)) return state.SkipWithError("pictures");
  }
}
BENCHMARK(BM_ShownPicturesInManyBranches)
    ->ArgsProduct({{0, 1}, {2'000, 20'000}})
    ->Unit(benchmark::kMillisecond);

// The picture bullets of the numbering part, its VML pictures asked about one by one.
void BM_PictureBulletInManyBranches(benchmark::State& state) {
  auto bid = branches_doc(state);
  if (!bid) return;
  for (auto _ : state) {
    auto bullets = velqor::picture_bullets(*bid->parts);
    if (!bullets || bullets->size() != 1) return state.SkipWithError("bullets");
  }
}
BENCHMARK(BM_PictureBulletInManyBranches)
    ->ArgsProduct({{1}, {2'000, 20'000}})
    ->Unit(benchmark::kMillisecond);

// The signature lines of the main part, each asked about on its own.
void BM_SignatureLinesInManyBranches(benchmark::State& state) {
  auto bid = branches_doc(state);
  if (!bid) return;
  auto main = velqor::part_xml(*bid->parts, bid->parts->main);
  if (!main) return state.SkipWithError(main.error().c_str());
  for (auto _ : state) {
    if (velqor::count_signature_lines((*main)->root_element()) != 1) {
      return state.SkipWithError("lines");
    }
  }
}
BENCHMARK(BM_SignatureLinesInManyBranches)
    ->ArgsProduct({{2}, {2'000, 20'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
