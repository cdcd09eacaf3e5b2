// The shared fixture of the command tests: an application state in a temporary folder and a
// dispatcher whose progress reports are recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "docx_builder.h"
#include "ruleset/baseline.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testdocx::DocxBuilder;
using testdocx::TempDir;

// One progress report as the command made it.
struct ProgressReport {
  double fraction;
  std::string text;
  std::optional<std::uint32_t> file_index;
  std::optional<std::uint32_t> file_total;
};

inline const Catalog& shared_catalog() {
  static const Catalog catalog = [] {
    auto loaded = load_embedded_catalog();
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? std::move(*loaded) : Catalog{};
  }();
  return catalog;
}

// A body paragraph whose run is set in 黑体: the baseline wants 宋体 for body text.
inline std::string heiti_body() {
  return R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsia="宋体"/></w:rPr><w:t>工程概述</w:t></w:r></w:p>)"
         R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr>)"
         R"(<w:t>本工程采用分段流水施工，确保工期与质量。</w:t></w:r></w:p>)";
}

// `paragraphs` body paragraphs that each name the keyword 自测关键词 once: as many findings of
// one rule when the keyword is typed.
inline std::string keyword_body(std::size_t paragraphs) {
  std::string body;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    body += "<w:p><w:r><w:t>第 " + std::to_string(i + 1) + " 段提到自测关键词。</w:t></w:r></w:p>";
  }
  return body;
}

class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    state.catalog = shared_catalog();
    state.settings.settings_file = fs::path(dir.path()) / "cfg" / "settings.json";
    state.settings.cache_dir = fs::path(dir.path()) / "cache";
    state.settings.default_output_dir = fs::path(dir.path()) / "docs" / "技术标检查结果";
  }
  CommandOutcome run(std::string_view command,
                     const ordered_json& payload = ordered_json::object()) {
    return dispatch_command(
        state, command, payload,
        [this](double f, std::string_view text, std::optional<std::uint32_t> index,
               std::optional<std::uint32_t> total) {
          progress.emplace_back(f, std::string(text));
          reports.push_back({f, std::string(text), index, total});
        });
  }
  TempDir dir;
  AppState state;
  std::vector<std::pair<double, std::string>> progress;
  std::vector<ProgressReport> reports;
};

}  // namespace velqor::desktop
