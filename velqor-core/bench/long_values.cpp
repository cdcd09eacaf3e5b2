// The whole check run, outputs written, on documents whose every finding could carry a long text
// of the document: a header part named by thousands of characters whose thousand paragraphs each
// give a finding, and a default paragraph style (or a table style) whose one long value every
// paragraph (or table) inherits; a header or footer a section names, of a long name or a long
// table style, a list's long bullet and one long content type of many parts; and documents where a
// long value written once is inherited by thousands of styles, paragraphs and runs: a base style's
// font under a chain or a star of 2,000 styles, the document defaults' font under 3,000 paragraphs
// and runs of properties of their own, a table style's long id named by a table of 3,000 rows (in
// the body or in a header); a long line rule those 20,000 paragraphs of their own formats inherit
// from the document defaults or the default style, and one paragraph of a long w:pPr under
// thousands of runs, and runs of their own sizes under a colour and a theme font reference in long
// white space and more long fonts than a short list keeps. Ten times the name or the value (or the
// runs under one value) should cost little more time, memory or output than once.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "docx_builder.h"
#include "long_values.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"

namespace {

namespace fs = std::filesystem;
using velqor::testdocx::DocxBuilder;
using velqor::testdocx::wrap_w;

velqor::testdocx::TempDir& work_folder() {
  static velqor::testdocx::TempDir folder;
  return folder;
}

double peak_mib() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024.0 : 0;
}

std::uintmax_t folder_bytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// Runs the check of `path` with `rules`, writing both outputs, and reports the findings,
// the bytes written (outputs and the compact result) and the process's peak memory (the run's own
// when the benchmark runs alone).
void time_run(benchmark::State& state, const std::string& path,
              const velqor::RuleFileResult& rules) {
  if (!rules) return state.SkipWithError("rule text");
  velqor::SilentProgress sink;
  std::size_t findings = 0;
  std::uintmax_t written = 0;
  int round = 0;
  for (auto _ : state) {
    const fs::path output = fs::path(work_folder().path()) / ("out-" + std::to_string(round++));
    auto run = velqor::run_check_pipeline(path, *rules, output, 0, std::nullopt, sink);
    if (!run) {
      state.SkipWithError(velqor::fmt_run_error(run.error()).c_str());
      break;
    }
    const std::string result = velqor::compact_json(velqor::check_result_json(*run));
    findings = run->findings.size();
    state.PauseTiming();
    written = folder_bytes(output) + result.size();
    fs::remove_all(output);
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["output MB"] = static_cast<double>(written) / 1e6;
  state.counters["peak MiB"] = peak_mib();
}

// The same with the rules of a rule text.
void time_run(benchmark::State& state, const std::string& path, std::string_view rules_yaml) {
  time_run(state, path, velqor::rule_set_from_yaml(rules_yaml));
}

// ---- A long part name ---------------------------------------------------------------------------

constexpr std::string_view kKeywordRules = "identity:\n  blacklist: [自测关键词]\n";

// One header part named by `chars` characters, of `paragraphs` paragraphs that each hold the
// keyword.
const std::string& long_named_header(int chars, int paragraphs) {
  static std::map<std::pair<int, int>, std::string> paths;
  if (auto found = paths.find({chars, paragraphs}); found != paths.end()) return found->second;
  std::string content;
  for (int i = 0; i < paragraphs; ++i) content += "<w:p><w:r><w:t>页眉自测关键词</w:t></w:r></w:p>";
  const std::string name = std::string(static_cast<std::size_t>(chars), 'h') + ".xml";
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>")
      .part("word/" + name, wrap_w("w:hdr", content),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml")
      .relationship("word/document.xml", "rIdLong",
                    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header",
                    name);
  const std::string file = "part-" + std::to_string(chars) + "-" + std::to_string(paragraphs);
  return paths.emplace(std::pair{chars, paragraphs}, doc.write(work_folder(), file + ".docx"))
      .first->second;
}

// Args: the characters of the header part's name, its paragraphs.
void BM_LongPartNameRun(benchmark::State& state) {
  time_run(state,
           long_named_header(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
           kKeywordRules);
}
BENCHMARK(BM_LongPartNameRun)
    ->Args({6'000, 1'000})
    ->Args({60'000, 1'000})
    ->Args({60'000, 100'000})
    ->Unit(benchmark::kMillisecond);

// ---- A long value in a style --------------------------------------------------------------------

constexpr std::string_view kStyleRules = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      ascii: Times New Roman
      require_black: true
      forbid_decorations: true
      forbid_highlight: true
    paragraph:
      alignment: both
      forbid_shading: true
table:
  alignment: center
  border_format: {style: single}
)";

// Where the long value stands: w:pPr and w:rPr of the default paragraph style, or w:tblPr of the
// table style every table names.
struct ValueForm {
  const char* paragraph_style;
  const char* table_style;
};

// Indexed by the first argument; {} is the value.
constexpr ValueForm kForms[] = {
    {R"(<w:rPr><w:color w:val="{}"/></w:rPr>)", ""},                                  // 0 colour
    {R"(<w:rPr><w:rFonts w:ascii="{}" w:hAnsi="{}" w:eastAsia="{}"/></w:rPr>)", ""},  // 1 fonts
    {R"(<w:rPr><w:highlight w:val="{}"/><w:shd w:val="clear" w:fill="{}"/></w:rPr>)",
     ""},                                                                            // 2 highlight
    {R"(<w:pPr><w:jc w:val="{}"/><w:shd w:val="clear" w:fill="{}"/></w:pPr>)", ""},  // 3 paragraph
    {"", R"(<w:jc w:val="{}"/><w:tblBorders><w:top w:val="{}" w:sz="4"/></w:tblBorders>)"},  // 4
};

std::string with_value(std::string_view form, const std::string& value) {
  std::string out;
  for (std::size_t at = 0; at < form.size(); ++at) {
    if (form.substr(at, 2) == "{}") {
      out += value;
      ++at;
    } else {
      out += form[at];
    }
  }
  return out;
}

// 3,000 paragraphs (form 4: 3,000 one-cell tables) inheriting a value of `chars` characters.
const std::string& long_style_value(int form, int chars) {
  static std::map<std::pair<int, int>, std::string> paths;
  if (auto found = paths.find({form, chars}); found != paths.end()) return found->second;
  const std::string value = "ab" + std::string(static_cast<std::size_t>(chars) - 2, 'c');
  const std::string styles = wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)" +
          with_value(kForms[form].paragraph_style, value) +
          R"(</w:style><w:style w:type="table" w:styleId="T"><w:name w:val="T"/><w:tblPr>)" +
          with_value(kForms[form].table_style, value) + "</w:tblPr></w:style>");
  const std::string paragraph = "<w:p><w:r><w:t>这是正文内容 text 123</w:t></w:r></w:p>";
  const std::string table = R"(<w:tbl><w:tblPr><w:tblStyle w:val="T"/></w:tblPr><w:tr><w:tc>)" +
                            paragraph + "</w:tc></w:tr></w:tbl>" + paragraph;
  std::string body;
  for (int i = 0; i < 3000; ++i) body += form == 4 ? table : paragraph;
  DocxBuilder doc;
  doc.styles(styles).body(body);
  const std::string name = "value-" + std::to_string(form) + "-" + std::to_string(chars) + ".docx";
  return paths.emplace(std::pair{form, chars}, doc.write(work_folder(), name)).first->second;
}

// Args: the form (kForms) and the characters of the value.
void BM_LongStyleValueRun(benchmark::State& state) {
  time_run(state,
           long_style_value(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
           kStyleRules);
}
BENCHMARK(BM_LongStyleValueRun)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond);

// ---- A long inherited line rule, a long justification of figures -------------------------------

constexpr std::string_view kLineSpacingRules = R"(
scopes:
  body:
    match: {}
    paragraph:
      line_spacing: {rule: exact, value: 28}
)";

// 3,000 paragraphs of the default style, whose w:lineRule is `chars` spaces.
const std::string& spaces_line_rule(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  const std::string styles = wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
      R"(<w:pPr><w:spacing w:line="240" w:lineRule=")" +
          std::string(static_cast<std::size_t>(chars), ' ') + R"("/></w:pPr></w:style>)");
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "<w:p><w:r><w:t>中文内容</w:t></w:r></w:p>";
  DocxBuilder doc;
  doc.styles(styles).body(body);
  const std::string name = "line-rule-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, doc.write(work_folder(), name)).first->second;
}

// Arg: the spaces of the line rule.
void BM_LongLineRuleRun(benchmark::State& state) {
  time_run(state, spaces_line_rule(static_cast<int>(state.range(0))), kLineSpacingRules);
}
BENCHMARK(BM_LongLineRuleRun)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

constexpr std::string_view kSingleSpacingRules = R"(
scopes:
  body:
    match: {}
    paragraph:
      line_spacing: {rule: auto, value: 1}
)";

// 20,000 paragraphs of their own formats under a line rule of `letters` letters, in the default
// paragraph style (`in_style` 1) or the document defaults (0).
const std::string& inherited_line_rule(int in_style, int letters) {
  static std::map<std::pair<int, int>, std::string> paths;
  if (auto found = paths.find({in_style, letters}); found != paths.end()) return found->second;
  const DocxBuilder doc = velqor::testdocx::own_formats_under_line_rule(
      in_style == 0, static_cast<std::size_t>(letters), 20'000);
  const std::string name =
      "inherited-rule-" + std::to_string(in_style) + "-" + std::to_string(letters) + ".docx";
  return paths.emplace(std::pair{in_style, letters}, doc.write(work_folder(), name)).first->second;
}

// Args: in the default style (1) or the document defaults (0), the letters of the line rule.
void BM_InheritedLineRuleRun(benchmark::State& state) {
  time_run(state,
           inherited_line_rule(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
           kSingleSpacingRules);
}
BENCHMARK(BM_InheritedLineRuleRun)
    ->ArgsProduct({{0, 1}, {800'000, 8'000'000}})
    ->Unit(benchmark::kMillisecond);

// ---- Runs of their own formats under long values -----------------------------------------------

constexpr std::string_view kColourAndFontRules = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      require_black: true
)";

// 20,000 runs of their own formats under long values of `chars` characters.
const std::string& own_runs_under_long_values(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  const DocxBuilder doc =
      velqor::testdocx::own_runs_under_long_values(static_cast<std::size_t>(chars), 20'000);
  const std::string name = "own-runs-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, doc.write(work_folder(), name)).first->second;
}

// Arg: the characters of the white space around the colour and of each font.
void BM_OwnRunsUnderLongValuesRun(benchmark::State& state) {
  time_run(state, own_runs_under_long_values(static_cast<int>(state.range(0))),
           kColourAndFontRules);
}
BENCHMARK(BM_OwnRunsUnderLongValuesRun)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// ---- A long paragraph format under many runs ----------------------------------------------------

constexpr std::string_view kFontRules = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      size: 小四
)";

// One paragraph of `runs` runs under a w:pPr of `letters` letters.
const std::string& runs_under_long_paragraph_format(int letters, int runs) {
  static std::map<std::pair<int, int>, std::string> paths;
  if (auto found = paths.find({letters, runs}); found != paths.end()) return found->second;
  const DocxBuilder doc =
      velqor::testdocx::runs_under_long_paragraph_format(static_cast<std::size_t>(letters), runs);
  const std::string name =
      "paragraph-format-" + std::to_string(letters) + "-" + std::to_string(runs) + ".docx";
  return paths.emplace(std::pair{letters, runs}, doc.write(work_folder(), name)).first->second;
}

// Args: the letters of the paragraph's w:pPr, its runs.
void BM_LongParagraphFormatRuns(benchmark::State& state) {
  time_run(state,
           runs_under_long_paragraph_format(static_cast<int>(state.range(0)),
                                            static_cast<int>(state.range(1))),
           kFontRules);
}
BENCHMARK(BM_LongParagraphFormatRuns)
    ->Args({2'000'000, 2'000})
    ->Args({2'000'000, 20'000})
    ->Unit(benchmark::kMillisecond);

constexpr std::string_view kFigureRules = "layout:\n  require_centered_figures: true\n";

// 3,000 paragraphs each holding an embedded object, of the default style, whose w:jc is `chars`
// characters.
const std::string& long_figure_justification(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  const std::string styles = wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
      R"(<w:pPr><w:jc w:val="ab)" +
          std::string(static_cast<std::size_t>(chars) - 2, 'c') + R"("/></w:pPr></w:style>)");
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "<w:p><w:r><w:object/></w:r></w:p>";
  DocxBuilder doc;
  doc.styles(styles).body(body);
  const std::string name = "figure-jc-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, doc.write(work_folder(), name)).first->second;
}

// Arg: the characters of the justification.
void BM_LongFigureJustificationRun(benchmark::State& state) {
  time_run(state, long_figure_justification(static_cast<int>(state.range(0))), kFigureRules);
}
BENCHMARK(BM_LongFigureJustificationRun)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// ---- A long main part name ----------------------------------------------------------------------

// 200,000 empty paragraphs in a main part named by `chars` characters.
const std::string& long_named_main(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  std::string body;
  for (int i = 0; i < 200'000; ++i) body += "<w:p/>";
  DocxBuilder doc;
  doc.body(body);
  // Every mention of the main part (its entry, its relationships part, the package's relationship
  // and its content type) names it anew.
  const std::string name = std::string(static_cast<std::size_t>(chars), 'd') + ".xml";
  std::vector<velqor::testdocx::ZipEntrySpec> entries = doc.entries();
  for (velqor::testdocx::ZipEntrySpec& entry : entries) {
    for (std::string* text : {&entry.name, &entry.data}) {
      for (std::size_t at = text->find("document.xml"); at != std::string::npos;
           at = text->find("document.xml", at + name.size())) {
        text->replace(at, 12, name);
      }
    }
  }
  const std::string file = "main-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, work_folder().write(file, velqor::testdocx::zip_bytes(entries)))
      .first->second;
}

// Arg: the characters of the main part's name. The embedded baseline rules.
void BM_LongMainPartNameRun(benchmark::State& state) {
  time_run(state, long_named_main(static_cast<int>(state.range(0))),
           velqor::load_baseline_rule_set());
}
BENCHMARK(BM_LongMainPartNameRun)->Arg(6'500)->Arg(65'000)->Unit(benchmark::kMillisecond);

// ---- A header or footer a section names, of a long name or a long table style ------------------

constexpr std::string_view kHeaderRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr std::string_view kFooterRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr std::string_view kWordprocessing = "application/vnd.openxmlformats-officedocument.";

// The page-number-only footer: every footer paragraph of other text gives a finding.
constexpr std::string_view kFooterRules =
    "headerfooter: {header: ignore, footer: page_number_only, page_number: ignore, toc: ignore}\n";

// A document whose one section shows, on its first page, a header (`footer` false) or footer
// named by `chars` characters, of 1,000 paragraphs; with `table_style`, the paragraphs are the
// rows of a table whose style id is `chars` characters and the part keeps a short name. The
// section names the story (首页页眉), so that its paragraphs' locations are renamed.
const std::string& named_story(bool footer, bool table_style, int chars) {
  static std::map<std::tuple<bool, bool, int>, std::string> paths;
  const auto key = std::tuple{footer, table_style, chars};
  if (auto found = paths.find(key); found != paths.end()) return found->second;
  const std::string value(static_cast<std::size_t>(chars), footer ? 'f' : 'h');
  std::string content;
  for (int i = 0; i < 1000; ++i) {
    const std::string paragraph = "<w:p><w:r><w:t>页眉页脚文字</w:t></w:r></w:p>";
    content += table_style ? "<w:tr><w:tc>" + paragraph + "</w:tc></w:tr>" : paragraph;
  }
  if (table_style) {
    content = R"(<w:tbl><w:tblPr><w:tblStyle w:val=")" + value + R"("/></w:tblPr>)" + content +
              "</w:tbl><w:p/>";
  }
  const std::string name =
      table_style ? std::string(footer ? "footer9.xml" : "header9.xml") : value + ".xml";
  const std::string_view kind = footer ? "footer" : "header";
  DocxBuilder doc;
  doc.body(std::string("<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:sectPr><w:") + std::string(kind) +
           R"(Reference w:type="first" r:id="rIdStory"/><w:titlePg/></w:sectPr>)")
      .part("word/" + name, wrap_w(footer ? "w:ftr" : "w:hdr", content),
            std::string(kWordprocessing) + "wordprocessingml." + std::string(kind) + "+xml")
      .relationship("word/document.xml", "rIdStory",
                    std::string(footer ? kFooterRelationship : kHeaderRelationship), name);
  const std::string file =
      std::string(kind) + (table_style ? "-style-" : "-name-") + std::to_string(chars) + ".docx";
  return paths.emplace(key, doc.write(work_folder(), file)).first->second;
}

// Args: footer (1) or header (0), a long table style (1) or part name (0), the characters.
void BM_NamedStoryRun(benchmark::State& state) {
  const bool footer = state.range(0) != 0;
  const std::string& path =
      named_story(footer, state.range(1) != 0, static_cast<int>(state.range(2)));
  if (footer) {
    time_run(state, path, kFooterRules);
  } else {
    time_run(state, path, velqor::load_baseline_rule_set());
  }
}
BENCHMARK(BM_NamedStoryRun)
    ->Args({0, 0, 6'000})
    ->Args({0, 0, 60'000})
    ->Args({1, 0, 6'000})
    ->Args({1, 0, 60'000})
    ->Args({0, 1, 10'000})
    ->Args({0, 1, 100'000})
    ->Unit(benchmark::kMillisecond);

// ---- A long list bullet -------------------------------------------------------------------------

constexpr std::string_view kSymbolRules = "punctuation: {special_symbols: ['★']}\n";

// 3,000 paragraphs of one bulleted list level whose bullet is `chars` characters.
const std::string& long_bullet(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  std::string bullet;
  for (int i = 0; i < chars; ++i) bullet += "●";
  std::string body;
  for (int i = 0; i < 3000; ++i) {
    body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
            R"(<w:r><w:t>要点</w:t></w:r></w:p>)";
  }
  DocxBuilder doc;
  doc.numbering(wrap_w("w:numbering", R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">)"
                                      R"(<w:numFmt w:val="bullet"/><w:lvlText w:val=")" +
                                          bullet +
                                          R"("/></w:lvl></w:abstractNum><w:num w:numId="1">)"
                                          R"(<w:abstractNumId w:val="0"/></w:num>)"))
      .body(body);
  const std::string name = "bullet-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, doc.write(work_folder(), name)).first->second;
}

// Arg: the characters of the bullet.
void BM_LongBulletRun(benchmark::State& state) {
  time_run(state, long_bullet(static_cast<int>(state.range(0))), kSymbolRules);
}
BENCHMARK(BM_LongBulletRun)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// ---- A long content type ------------------------------------------------------------------------

// 20,000 small parts of one extension whose Default content type is `chars` characters.
const std::string& long_content_type(int chars) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(chars); found != paths.end()) return found->second;
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  for (int i = 0; i < 20'000; ++i) doc.part("word/media/m" + std::to_string(i) + ".zz", "x");
  doc.part("[Content_Types].xml",
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" )"
           R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Default Extension="zz" ContentType="application/)" +
               std::string(static_cast<std::size_t>(chars), 'z') +
               R"("/><Override PartName="/word/document.xml" ContentType=")" +
               std::string(kWordprocessing) + R"(wordprocessingml.document.main+xml"/></Types>)");
  const std::string name = "content-type-" + std::to_string(chars) + ".docx";
  return paths.emplace(chars, doc.write(work_folder(), name)).first->second;
}

// Arg: the characters of the content type. The embedded baseline rules (the sealing check reads
// every part's content type).
void BM_LongContentTypeRun(benchmark::State& state) {
  time_run(state, long_content_type(static_cast<int>(state.range(0))),
           velqor::load_baseline_rule_set());
}
BENCHMARK(BM_LongContentTypeRun)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// ---- A long value inherited by thousands -------------------------------------------------------

// `chars` CJK characters.
std::string cjk_text(int chars) {
  std::string text;
  text.reserve(static_cast<std::size_t>(chars) * 3);
  for (int i = 0; i < chars; ++i) {
    const int c = 0x4E00 + i % 2000;
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// Who inherits the value: indexed by the first argument of BM_InheritedValueRun.
enum class Heirs {
  ParagraphChain,  // 2,000 paragraph styles, each based on the one before, each used once
  ParagraphStar,   // 2,000 paragraph styles all based on the first
  CharacterChain,  // the same of character styles, each used by a run
  CharacterStar,
  TableChain,  // the same of table styles, each used by a one-cell table
  TableStar,
  Defaults,       // the document defaults' complex-script font; 3,000 paragraphs and runs
  TableId,        // a table style's id; a table of 3,000 rows names it
  HeaderTableId,  // the same table in the first-page header
};

constexpr int kHeirStyles = 2'000;
constexpr int kHeirParagraphs = 3'000;
constexpr std::string_view kHeirRun = "<w:r><w:t>这是正文内容 text 123</w:t></w:r>";

// The styles and the body of a chain or star of styles whose first writes `value` as its East
// Asian font; each other style writes a size and (a paragraph or table style) an indent of its own.
std::pair<std::string, std::string> style_heirs(Heirs heirs, const std::string& value) {
  const bool chain = heirs == Heirs::ParagraphChain || heirs == Heirs::CharacterChain ||
                     heirs == Heirs::TableChain;
  const char* type = heirs <= Heirs::ParagraphStar   ? "paragraph"
                     : heirs <= Heirs::CharacterStar ? "character"
                                                     : "table";
  std::string styles;
  std::string body;
  for (int k = 0; k < kHeirStyles; ++k) {
    const std::string id = "S" + std::to_string(k);
    styles += std::string("<w:style w:type=\"") + type + "\" w:styleId=\"" + id +
              "\"><w:name w:val=\"style " + std::to_string(k) + "\"/>";
    if (k > 0) styles += "<w:basedOn w:val=\"S" + std::to_string(chain ? k - 1 : 0) + "\"/>";
    if (k == 0) {
      styles += "<w:rPr><w:rFonts w:eastAsia=\"" + value + "\"/><w:sz w:val=\"20\"/></w:rPr>";
    } else if (std::string_view(type) == "character") {
      styles += "<w:rPr><w:sz w:val=\"" + std::to_string(20 + k % 8) + "\"/><w:kern w:val=\"" +
                std::to_string(k) + "\"/></w:rPr>";
    } else {
      styles += "<w:rPr><w:sz w:val=\"" + std::to_string(20 + k % 8) +
                "\"/></w:rPr><w:pPr><w:ind w:left=\"" + std::to_string(k) + "\"/></w:pPr>";
    }
    styles += "</w:style>";
    if (std::string_view(type) == "paragraph") {
      body +=
          "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr>" + std::string(kHeirRun) + "</w:p>";
    } else if (std::string_view(type) == "character") {
      body += "<w:p><w:r><w:rPr><w:rStyle w:val=\"" + id +
              "\"/></w:rPr><w:t>这是正文内容 text 123</w:t></w:r></w:p>";
    } else {
      body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + id +
              "\"/><w:tblLook w:firstRow=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
              "</w:tblGrid><w:tr><w:tc><w:p>" +
              std::string(kHeirRun) + "</w:p></w:tc></w:tr></w:tbl><w:p/>";
    }
  }
  return {styles, body};
}

// A table of kHeirParagraphs rows, each of its own indent and kerning, of the table style `id`.
std::string heir_table(const std::string& id) {
  std::string rows;
  for (int k = 0; k < kHeirParagraphs; ++k) {
    const std::string n = std::to_string(k);
    rows += "<w:tr><w:tc><w:p><w:pPr><w:ind w:left=\"" + n +
            "\"/></w:pPr><w:r><w:rPr><w:kern w:val=\"" + n + "\"/></w:rPr><w:t>表格内容 " + n +
            "</w:t></w:r></w:p></w:tc></w:tr>";
  }
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + id +
         "\"/><w:tblLook w:firstRow=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
         "</w:tblGrid>" +
         rows + "</w:tbl><w:p/>";
}

// The document where `heirs` inherit a value of `chars` characters (CJK ones, but ASCII in an id).
const std::string& inherited_value_bid(Heirs heirs, int chars) {
  static std::map<std::pair<int, int>, std::string> paths;
  const std::pair key{static_cast<int>(heirs), chars};
  if (auto found = paths.find(key); found != paths.end()) return found->second;
  DocxBuilder doc;
  std::string styles = R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal">)"
                       R"(<w:name w:val="Normal"/></w:style>)";
  if (heirs <= Heirs::TableStar) {
    auto [own, body] = style_heirs(heirs, cjk_text(chars));
    styles += own;
    doc.body(body);
  } else if (heirs == Heirs::Defaults) {
    styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:cs=\"" + cjk_text(chars) +
             "\"/></w:rPr></w:rPrDefault></w:docDefaults>" + styles;
    std::string body;
    for (int k = 0; k < kHeirParagraphs; ++k) {
      const std::string n = std::to_string(k);
      body += "<w:p><w:pPr><w:ind w:left=\"" + n + "\"/></w:pPr><w:r><w:rPr><w:kern w:val=\"" + n +
              "\"/></w:rPr><w:t>这是正文内容 text 123</w:t></w:r></w:p>";
    }
    doc.body(body);
  } else {
    const std::string id(static_cast<std::size_t>(chars), 'T');
    styles += "<w:style w:type=\"table\" w:styleId=\"" + id +
              "\"><w:name w:val=\"grid\"/><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>";
    if (heirs == Heirs::TableId) {
      doc.body(heir_table(id));
    } else {
      doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:sectPr>)"
               R"(<w:headerReference w:type="first" r:id="rIdHeader1"/><w:titlePg/></w:sectPr>)");
      doc.header(wrap_w("w:hdr", heir_table(id)));
    }
  }
  doc.styles(wrap_w("w:styles", styles));
  const std::string name =
      "heirs-" + std::to_string(key.first) + "-" + std::to_string(chars) + ".docx";
  return paths.emplace(key, doc.write(work_folder(), name)).first->second;
}

// Args: who inherits (Heirs) and the characters of the value. The embedded baseline rules, as
// `check_harness --baseline --limit 0` runs them. Run each in a process of its own for its peak.
void BM_InheritedValueRun(benchmark::State& state) {
  time_run(
      state,
      inherited_value_bid(static_cast<Heirs>(state.range(0)), static_cast<int>(state.range(1))),
      velqor::load_baseline_rule_set());
}
BENCHMARK(BM_InheritedValueRun)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {10'000, 100'000}})
    ->ArgsProduct({{7, 8}, {100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
