// Throughput of the XML part reader on a large generated main document part.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "xml/xml.h"

namespace {

// About 20 MB of WordprocessingML shaped like a long bid: paragraphs with properties, runs with
// fonts and sizes, CJK and Latin text, random revision ids so the text does not repeat.
const std::string& generated_document() {
  // The lambda runs once, on the first call, and its text is kept for the whole process. Each
  // benchmark calls this before its timed loop, so building the text is never measured.
  static const std::string doc = [] {
    // A fixed seed makes the generated text identical on every run, so throughput figures from
    // different runs stay comparable.
    std::mt19937 rng(20240601);
    // Captures `rng` by reference, so every call advances the same generator as the rest of the
    // document; hex(8) yields eight uppercase hex digits.
    auto hex = [&](int digits) {
      static const char* k = "0123456789ABCDEF";
      std::string s;
      for (int i = 0; i < digits; ++i) s += k[rng() % 16];
      return s;
    };
    const char* words[] = {"技术", "方案", "项目", "施工", "组织", "设计", "质量",
                           "保证", "措施", "进度", "安全", "管理", "体系", "人员",
                           "设备", "材料", "验收", "标准", "规范", "服务"};
    const char* fonts[] = {"宋体", "黑体", "仿宋_GB2312", "Times New Roman", "楷体"};
    std::string s;
    // Reserving one MiB past the loop's stop threshold gives room for the last paragraph and the
    // closing tags.
    s.reserve(21 << 20);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    s += "<w:document "
         "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
         "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
         "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
         "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
         "mc:Ignorable=\"w14 wp14\"><w:body>";
    // Stops at the first paragraph boundary at or past 20 << 20 bytes (20,971,520), so the final
    // size slightly exceeds that before the trailer is added.
    while (s.size() < (20u << 20)) {
      s += "<w:p w14:paraId=\"" + hex(8) + "\" w14:textId=\"" + hex(8) + "\" w:rsidR=\"00" +
           hex(6) + "\" w:rsidRDefault=\"00" + hex(6) + "\"><w:pPr>";
      // About one paragraph in five gets a style, with val 1, 2 or 3.
      if (rng() % 5 == 0) s += "<w:pStyle w:val=\"" + std::to_string(1 + rng() % 3) + "\"/>";
      // Line spacing falls in 240..439 and the first-line indent in 400..699.
      s += "<w:spacing w:line=\"" + std::to_string(240 + rng() % 200) +
           "\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\" w:firstLine=\"" +
           std::to_string(400 + rng() % 300) + "\"/><w:jc w:val=\"both\"/></w:pPr>";
      // Each paragraph gets 1 to 5 runs.
      int runs = 1 + static_cast<int>(rng() % 5);
      for (int r = 0; r < runs; ++r) {
        // The modulus matches the five entries of `fonts`.
        const char* font = fonts[rng() % 5];
        s += "<w:r w:rsidRPr=\"00" + hex(6) + "\"><w:rPr><w:rFonts w:ascii=\"" + font +
             "\" w:eastAsia=\"" + font + "\" w:hAnsi=\"" + font + "\" w:hint=\"eastAsia\"/>";
        if (rng() % 4 == 0) s += "<w:b/><w:bCs/>";
        // Sizes are even values from 20 to 30.
        s += "<w:sz w:val=\"" + std::to_string(20 + 2 * (rng() % 6)) +
             "\"/><w:szCs w:val=\"24\"/></w:rPr><w:t";
        // About a third of the runs carry xml:space, which exercises attribute handling on w:t.
        if (rng() % 3 == 0) s += " xml:space=\"preserve\"";
        s += ">";
        // Each run holds 3 to 32 words.
        int n = 3 + static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
          s += words[rng() % 20];
          if (rng() % 7 == 0) s += "，";
          if (rng() % 11 == 0)
            s += " GB/T " + std::to_string(rng() % 50000) + "-20" + std::to_string(10 + rng() % 15);
          // An escaped ampersand is rare, so the parser's entity decoding is exercised now and
          // then without dominating the text.
          if (rng() % 53 == 0) s += " &amp; ";
        }
        s += "</w:t></w:r>";
      }
      s += "</w:p>";
    }
    s += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
         "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" "
         "w:gutter=\"0\"/></w:sectPr>"
         "</w:body></w:document>";
    return s;
  }();
  return doc;
}

// Times a full parse of the whole text, including the destruction of each tree at the end of its
// iteration.
void BM_ParseXmlLimited(benchmark::State& state) {
  const std::string& doc = generated_document();
  for (auto _ : state) {
    velqor::Result<velqor::XmlDocument> r = velqor::parse_xml_limited(doc);
    // Marks the benchmark as failed with the parser's message, so a failed parse does not report a
    // throughput.
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  // Bytes are iterations times the document size, so the report shows bytes per second comparable
  // with the other benchmarks.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ParseXmlLimited)->Unit(benchmark::kMillisecond);

// Times only decode_xml_bytes on the same text, without building a tree.
void BM_DecodeUtf8(benchmark::State& state) {
  const std::string& doc = generated_document();
  for (auto _ : state) {
    auto r = velqor::decode_xml_bytes(doc);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);

void BM_WalkParagraphs(benchmark::State& state) {
  const std::string& doc = generated_document();
  // The tree is built once outside the timed loop, so only the navigation is measured.
  velqor::Result<velqor::XmlDocument> tree = velqor::parse_xml_limited(doc);
  if (!tree) {
    state.SkipWithError(tree.error().c_str());
    return;
  }
  for (auto _ : state) {
    // Summing lengths gives the walk a result that DoNotOptimize can keep alive.
    std::size_t chars = 0;
    velqor::XmlNode body = tree->root_element().child(velqor::ns::w, "body");
    for (velqor::XmlNode p : body.children(velqor::ns::w, "p"))
      for (velqor::XmlNode r : p.children(velqor::ns::w, "r")) {
        // Reads w:rPr/w:sz@w:val of each run; the size text counts only when the attribute is
        // found.
        if (auto sz = r.child(velqor::ns::w, "rPr")
                          .child(velqor::ns::w, "sz")
                          .attribute(velqor::ns::w, "val"))
          chars += sz->size();
        chars += r.child(velqor::ns::w, "t").text_content().size();
      }
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_WalkParagraphs)->Unit(benchmark::kMillisecond);

// Arg: namespace declarations on a root element. What is in scope on its child, and the prefix
// of a URI no prefix binds (every declaration looked at).
void BM_NamespacesInScope(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  // The root declares a default namespace urn:d plus `count` prefixed ones, p0..p(count-1), bound
  // to urn:0..urn:(count-1).
  std::string text = "<r xmlns='urn:d'";
  for (int i = 0; i < count; ++i)
    text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  // The only child declares nothing, so everything in scope on it comes from the root.
  text += "><c/></r>";
  velqor::Result<velqor::XmlDocument> tree = velqor::parse_xml_limited(text);
  if (!tree) return state.SkipWithError(tree.error().c_str());
  const velqor::XmlNode child = tree->root_element().first_element_child();
  for (auto _ : state) {
    std::vector<velqor::XmlNamespaceBinding> in_scope = child.namespaces_in_scope();
    benchmark::DoNotOptimize(in_scope.data());
    // urn:d is bound only as the default namespace, never to a prefix.
    benchmark::DoNotOptimize(child.prefix_for_namespace("urn:d"));
  }
}
// The two arguments differ tenfold, so the timings show how the cost grows with the number of
// declarations.
BENCHMARK(BM_NamespacesInScope)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
