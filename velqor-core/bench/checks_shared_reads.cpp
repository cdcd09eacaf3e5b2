// What many relationships, runs or elements share, and what nests deep: a signature origin named
// by many package relationships, runs inside nested simple fields of a footer, Pages elements
// nested in the extended properties, drawings nested in a header's drawing. Each is read once,
// so ten times the relationships, runs or nesting cost about ten times as much at most, and
// usually far less.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checked_bid.h"
#include "checks/layout/decorations.h"
#include "checks/sealing.h"
#include "checks/structure/structure.h"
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

}  // namespace
