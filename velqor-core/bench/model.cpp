// The whole document model of a large generated bid: open, parse, build the style sheet, walk
// every story with outline levels, and resolve the effective properties of every paragraph and
// every run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "resolver/cascade.h"
#include "resolver/styles.h"
#include "xml_ns.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;
using velqor::testdocx::wrap_w;

// Shape of the generated bid: per chapter, sections of body paragraphs, a table and, every
// third section, a text box. About 60 chapters make a bid of some 300 pages.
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

std::string styled_run(std::string_view text) {
  return "<w:r><w:rPr><w:rStyle w:val=\"Emphasis\"/></w:rPr><w:t>" + std::string(text) +
         "</w:t></w:r>";
}

std::string heading(int level, const std::string& title) {
  return "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>" +
         run(title) + "</w:p>";
}

std::string body_paragraph(int n) {
  std::string p = "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:ind w:firstLine=\"480\"/>";
  if (n % 5 == 0) p += "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";
  p += "</w:pPr>";
  p += run("本项目施工组织设计依据招标文件第" + std::to_string(n) + "条要求编制，");
  p += run("确保工程质量达到 GB 50300-2013 标准，", true);
  p += "<w:hyperlink w:anchor=\"_Toc" + std::to_string(n) + "\">" + styled_run("详见附件") +
       "</w:hyperlink>";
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

const char* const kTheme = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
  name="Office"><a:themeElements><a:fontScheme name="Office">
  <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/>
    <a:font script="Jpan" typeface="游ゴシック Light"/><a:font script="Hans" typeface="等线 Light"/></a:majorFont>
  <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>
    <a:font script="Jpan" typeface="游明朝"/><a:font script="Hans" typeface="等线"/></a:minorFont>
  </a:fontScheme></a:themeElements></a:theme>)";

DocxBuilder large_bid(int chapters) {
  std::string body;
  int n = 0;
  for (int chapter = 1; chapter <= chapters; ++chapter) {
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
  builder.styles(wrap_w("w:styles", kStyles));
  builder.numbering(wrap_w("w:numbering", kNumbering));
  builder.theme(kTheme);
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
      checksum += eff.run_props.sz.value_or(0) + static_cast<std::int64_t>(eff.fonts.east_asia.size());
      ++counts.runs;
    }
    ++counts.paragraphs;
  }
  benchmark::DoNotOptimize(checksum);
  return counts;
}

// Open, parse, build the style sheet, walk with outline levels, resolve every paragraph and run.
void run_whole_model(benchmark::State& state, bool per_run_layers) {
  const std::string& path = bid_path(static_cast<int>(state.range(0)));
  Counts counts;
  for (auto _ : state) {
    auto package = velqor::open_docx_package(path);
    if (!package.ok()) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    auto parts = velqor::collect_standard_parts(*package);
    if (!parts.ok()) {
      state.SkipWithError(parts.error().c_str());
      return;
    }
    auto sheet = velqor::build_style_sheet(*parts);
    if (!sheet.ok()) {
      state.SkipWithError(sheet.error().c_str());
      return;
    }
    auto paragraphs = velqor::walk_all_stories(*parts, velqor::outline_level_closure(*sheet));
    if (!paragraphs.ok()) {
      state.SkipWithError(paragraphs.error().c_str());
      return;
    }
    counts = resolve_everything(*sheet, *paragraphs, per_run_layers);
  }
  state.counters["paragraphs"] = static_cast<double>(counts.paragraphs);
  state.counters["runs"] = static_cast<double>(counts.runs);
}

// The resolution alone, over a model opened and walked once.
void BM_ResolveOnly(benchmark::State& state) {
  const std::string& path = bid_path(static_cast<int>(state.range(0)));
  auto package = velqor::open_docx_package(path);
  if (!package.ok()) {
    state.SkipWithError(package.error().c_str());
    return;
  }
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts.ok()) {
    state.SkipWithError(parts.error().c_str());
    return;
  }
  auto sheet = velqor::build_style_sheet(*parts);
  if (!sheet.ok()) {
    state.SkipWithError(sheet.error().c_str());
    return;
  }
  auto paragraphs = velqor::walk_all_stories(*parts, velqor::outline_level_closure(*sheet));
  if (!paragraphs.ok()) {
    state.SkipWithError(paragraphs.error().c_str());
    return;
  }
  Counts counts;
  for (auto _ : state) counts = resolve_everything(*sheet, *paragraphs, false);
  state.counters["runs"] = static_cast<double>(counts.runs);
}
BENCHMARK(BM_ResolveOnly)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_WholeModel(benchmark::State& state) { run_whole_model(state, false); }
void BM_WholeModelRunLayersPerRun(benchmark::State& state) { run_whole_model(state, true); }
// 60 chapters: some 300 pages; 200 chapters: the walker benchmark's bid.
BENCHMARK(BM_WholeModel)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeModelRunLayersPerRun)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
