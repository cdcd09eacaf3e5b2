// Opening packages and reading their parts: a package at the entry limit, and a large main
// document part read as decoded text and as a parsed tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;

// The most entries a package may hold; the bench package holds exactly this many.
constexpr std::size_t kEntryLimit = 50000;
// The size the generated main document part reaches (it ends at the first paragraph past it).
constexpr std::size_t kLargePartBytes = 4u << 20;

const TempDir& bench_dir() {
  static const TempDir dir;
  return dir;
}

// A sound package padded with small stored entries up to the entry limit.
const std::string& many_entries_path() {
  static const std::string path = [] {
    DocxBuilder builder;
    builder.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p>)");
    std::vector<velqor::testdocx::ZipEntrySpec> entries = builder.entries();
    std::vector<velqor::testdocx::ZipEntrySpec> padding =
        velqor::testdocx::many_entries(kEntryLimit - entries.size());
    entries.insert(entries.end(), padding.begin(), padding.end());
    return bench_dir().write("many_entries.docx", velqor::testdocx::zip_bytes(entries));
  }();
  return path;
}

// A package whose word/document.xml is a few megabytes of paragraphs shaped like a bid's:
// properties, several runs with fonts and sizes, Chinese text with Latin standards numbers.
const std::string& large_part_path() {
  static const std::string path = [] {
    std::mt19937 rng(20240611);
    const char* words[] = {"技术", "方案", "项目", "施工", "组织", "设计", "质量",
                           "保证", "措施", "进度", "安全", "管理", "体系", "人员",
                           "设备", "材料", "验收", "标准", "规范", "服务"};
    const char* fonts[] = {"宋体", "黑体", "仿宋_GB2312", "Times New Roman"};
    std::string body;
    body.reserve(kLargePartBytes + 4096);
    while (body.size() < kLargePartBytes) {
      body +=
          "<w:p><w:pPr><w:spacing w:line=\"" + std::to_string(240 + rng() % 200) +
          "\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/><w:jc w:val=\"both\"/></w:pPr>";
      for (unsigned run = 0, runs = 1 + rng() % 4; run < runs; ++run) {
        const char* font = fonts[rng() % 4];
        body += std::string("<w:r><w:rPr><w:rFonts w:ascii=\"") + font + "\" w:eastAsia=\"" + font +
                "\"/><w:sz w:val=\"" + std::to_string(20 + 2 * (rng() % 6)) +
                "\"/></w:rPr><w:t xml:space=\"preserve\">";
        for (unsigned w = 0, n = 4 + rng() % 24; w < n; ++w) {
          body += words[rng() % 20];
          if (rng() % 9 == 0) body += " GB/T " + std::to_string(rng() % 50000) + "，";
        }
        body += "</w:t></w:r>";
      }
      body += "</w:p>";
    }
    DocxBuilder builder;
    builder.body(std::move(body));
    return builder.write(bench_dir(), "large_part.docx");
  }();
  return path;
}

velqor::DocxPackage open_or_skip(benchmark::State& state, const std::string& path) {
  velqor::Result<velqor::DocxPackage> package = velqor::open_docx_package(path);
  if (!package.ok()) {
    state.SkipWithError(package.error().c_str());
    return velqor::DocxPackage();
  }
  return std::move(package).value();
}

// Opening scans and indexes every entry of the central directory.
void BM_OpenManyEntries(benchmark::State& state) {
  const std::string& path = many_entries_path();
  for (auto _ : state) {
    velqor::DocxPackage package = open_or_skip(state, path);
    benchmark::DoNotOptimize(package.part_index.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntryLimit));
}
BENCHMARK(BM_OpenManyEntries)->Unit(benchmark::kMillisecond);

// One part of a package at the entry limit: finding it does not grow with the entries.
void BM_ReadPartAmongManyEntries(benchmark::State& state) {
  velqor::DocxPackage package = open_or_skip(state, many_entries_path());
  for (auto _ : state) {
    velqor::Result<std::string> bytes =
        velqor::read_part_bytes(package, velqor::PartName("word/document.xml"));
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadPartAmongManyEntries)->Unit(benchmark::kMicrosecond);

// Opening, then the main part inflated and decoded once.
void BM_LargePartText(benchmark::State& state) {
  const std::string& path = large_part_path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    velqor::DocxPackage package = open_or_skip(state, path);
    velqor::Result<std::string_view> text =
        velqor::part_text(package, velqor::PartName("word/document.xml"));
    if (!text.ok()) {
      state.SkipWithError(text.error().c_str());
      break;
    }
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LargePartText)->Unit(benchmark::kMillisecond);

// Opening, finding the standard parts, then the main part inflated, decoded and parsed once.
void BM_LargePartXml(benchmark::State& state) {
  const std::string& path = large_part_path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    velqor::DocxPackage package = open_or_skip(state, path);
    velqor::Result<velqor::DocumentParts> parts = velqor::collect_standard_parts(package);
    if (!parts.ok()) {
      state.SkipWithError(parts.error().c_str());
      break;
    }
    velqor::Result<const velqor::XmlDocument*> tree = velqor::part_xml(*parts, parts->main);
    if (!tree.ok()) {
      state.SkipWithError(tree.error().c_str());
      break;
    }
    bytes = velqor::part_text(package, parts->main)->size();
    benchmark::DoNotOptimize(*tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LargePartXml)->Unit(benchmark::kMillisecond);

}  // namespace
