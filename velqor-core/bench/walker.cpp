// Story walk of a large generated bid: every story walked, every paragraph's runs and text built.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;
using velqor::testdocx::wrap_w;

// Size of the generated bid: chapters × sections, each section with body paragraphs, a table
// and, every third section, a paragraph anchoring a text box (DrawingML with a VML fallback).
constexpr int kChapters = 200;
constexpr int kSectionsPerChapter = 5;
constexpr int kBodyParagraphsPerSection = 8;
constexpr int kTableRows = 4;
constexpr int kTableColumns = 3;

std::string run(std::string_view text, bool bold = false) {
  std::string r = "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>";
  if (bold) r += "<w:b/>";
  r += "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">";
  r += text;
  r += "</w:t></w:r>";
  return r;
}

std::string heading(int level, const std::string& title) {
  return "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>" +
         run(title) + "</w:p>";
}

std::string body_paragraph(int n) {
  std::string p = "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:ind w:firstLine=\"480\"/></w:pPr>";
  p += run("本项目施工组织设计依据招标文件第" + std::to_string(n) + "条要求编制，");
  p += run("确保工程质量达到 GB 50300-2013 标准，", true);
  p += "<w:hyperlink w:anchor=\"_Toc" + std::to_string(n) + "\">" + run("详见附件") + "</w:hyperlink>";
  if (n % 7 == 0) {
    p += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         run("12") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  }
  p += run("并按进度计划组织人员、机械和材料进场。");
  p += "<w:r><w:tab/><w:t>完</w:t></w:r>";
  p += "</w:p>";
  return p;
}

std::string table(int n) {
  std::string t =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
      "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\"/></w:tblPr><w:tblGrid>"
      "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  for (int r = 0; r < kTableRows; ++r) {
    t += "<w:tr>";
    for (int c = 0; c < kTableColumns; ++c) {
      t += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
           run("表" + std::to_string(n) + " 第" + std::to_string(r) + "行 第" + std::to_string(c) +
               "列 数量 120 台") +
           "</w:p></w:tc>";
    }
    t += "</w:tr>";
  }
  t += "</w:tbl>";
  return t;
}

std::string textbox_paragraph(int n) {
  const std::string inner = "<w:p>" + run("文本框说明 " + std::to_string(n)) + "</w:p><w:p>" +
                            run("施工现场平面布置") + "</w:p>";
  return "<w:p>" + run("如下图所示：") +
         "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
         "<a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
         inner +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
         inner + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
                 "</mc:AlternateContent></w:r></w:p>";
}

DocxBuilder large_bid() {
  std::string body;
  int n = 0;
  for (int chapter = 1; chapter <= kChapters; ++chapter) {
    body += heading(1, "第" + std::to_string(chapter) + "章 施工方案与技术措施");
    for (int section = 1; section <= kSectionsPerChapter; ++section) {
      body += heading(2, std::to_string(chapter) + "." + std::to_string(section) + " 分项工程");
      for (int i = 0; i < kBodyParagraphsPerSection; ++i) body += body_paragraph(++n);
      body += table(n);
      if (section % 3 == 0) body += textbox_paragraph(n);
    }
  }
  DocxBuilder builder;
  builder.body(body);
  builder.header(wrap_w("w:hdr", "<w:p>" + run("技术标") + "</w:p>"));
  builder.footer(wrap_w("w:ftr", "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                                 "<w:instrText> PAGE </w:instrText></w:r><w:r>"
                                 "<w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"));
  std::string notes;
  for (int i = 1; i <= 50; ++i) {
    notes += "<w:footnote w:id=\"" + std::to_string(i) + "\"><w:p>" + run("脚注 " + std::to_string(i)) +
             "</w:p></w:footnote>";
  }
  builder.footnotes(wrap_w("w:footnotes", notes));
  return builder;
}

// The opened bid, shared by the benchmarks; its trees are parsed by the first walk.
struct OpenedBid {
  TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::string path;
};

OpenedBid& opened_bid() {
  static OpenedBid bid;
  static const bool opened = [] {
    bid.path = large_bid().write(bid.dir, "large-bid.docx");
    auto package = velqor::open_docx_package(bid.path);
    if (!package.ok()) return false;
    bid.package = std::make_unique<velqor::DocxPackage>(std::move(package).value());
    auto parts = velqor::collect_standard_parts(*bid.package);
    if (!parts.ok()) return false;
    bid.parts = std::make_unique<velqor::DocumentParts>(std::move(parts).value());
    return true;
  }();
  (void)opened;
  return bid;
}

std::size_t walk_and_read(const velqor::DocumentParts& parts, benchmark::State& state) {
  auto records = velqor::walk_all_stories(parts, velqor::heading_level_closure);
  if (!records.ok()) {
    state.SkipWithError(records.error().c_str());
    return 0;
  }
  std::size_t chars = 0;
  for (const velqor::Paragraph& p : *records) {
    chars += velqor::paragraph_runs(p).size();
    chars += velqor::paragraph_text(p).text.size();
  }
  benchmark::DoNotOptimize(chars);
  return records->size();
}

// Walk and text with every part already parsed: the cost the check run adds per document.
void BM_WalkAllStoriesWithText(benchmark::State& state) {
  OpenedBid& bid = opened_bid();
  if (!bid.parts) {
    state.SkipWithError("the generated bid did not open");
    return;
  }
  std::size_t paragraphs = walk_and_read(*bid.parts, state);  // parses the parts once
  for (auto _ : state) paragraphs = walk_and_read(*bid.parts, state);
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
  state.counters["paragraphs/s"] = benchmark::Counter(
      static_cast<double>(paragraphs) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAllStoriesWithText)->Unit(benchmark::kMillisecond);

// Opening, parsing, walking and reading every paragraph, from the file.
void BM_OpenParseWalkWithText(benchmark::State& state) {
  OpenedBid& bid = opened_bid();
  std::size_t paragraphs = 0;
  for (auto _ : state) {
    auto package = velqor::open_docx_package(bid.path);
    if (!package.ok()) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    auto parts = velqor::collect_standard_parts(*package);
    if (!parts.ok()) {
      state.SkipWithError(parts.error().c_str());
      return;
    }
    paragraphs = walk_and_read(*parts, state);
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
}
BENCHMARK(BM_OpenParseWalkWithText)->Unit(benchmark::kMillisecond);

}  // namespace
