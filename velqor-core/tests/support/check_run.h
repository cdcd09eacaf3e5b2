// Runs the whole check run on a builder-made .docx with a YAML rule text, for the golden tests of
// the check groups. Header-only: a test area that includes it lists velqor_pipeline in its
// link.txt (the support library itself links only the archive writer).
//
// Typical use:
//
//   #include "check_run.h"
//   using namespace velqor::testdocx;
//
//   DocxBuilder doc;
//   doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p>)");
//   auto run = run_check(doc, "page: {size: A4}\n");
//   ASSERT_TRUE(run.ok()) << run.error();
//   EXPECT_THAT(rule_ids(run->summary.findings), ElementsAre("page.size"));
//   EXPECT_EQ(run->result["counts"]["major"], 1);
//
// Without `write_outputs` nothing is written (the fast path); with it the commented copy and the
// workbook go to a temporary folder that lives as long as the returned CheckRun.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "docx_builder.h"
#include "finding_text.h"
#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "result.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"

namespace velqor::testdocx {

// What a sink saw: one "display done/total" line per progress report.
class RecordingProgress final : public velqor::ProgressSink {
 public:
  std::vector<std::string> reports;
  void progress(std::string_view display, std::size_t done, std::size_t total) override {
    reports.push_back(std::string(display) + " " + std::to_string(done) + "/" +
                      std::to_string(total));
  }
  bool is_cancelled() override { return false; }
};

struct CheckRunOptions {
  std::size_t anchor_limit = 15;  // the desktop program's default
  bool write_outputs = false;     // write the commented copy and workbook to a temporary folder
  std::string file_name = "bid.docx";
};

// The outcome of one run.
struct CheckRun {
  velqor::RunSummary summary;
  nlohmann::ordered_json result;      // the compact check result the self-test prints
  std::vector<std::string> progress;  // "字体 1/9" ... "表格 9/9"
  std::shared_ptr<TempDir> folder;    // holds the document and any outputs
  std::string docx_path;              // the checked document
};

// Runs the check on the document with an already validated rule set. The error is the run's
// error in the words the desktop program shows.
inline velqor::Result<CheckRun> run_check(const DocxBuilder& doc, const velqor::RuleSet& rules,
                                          const CheckRunOptions& options = {}) {
  CheckRun run;
  run.folder = std::make_shared<TempDir>();
  run.docx_path = doc.write(*run.folder, options.file_name);
  std::optional<std::filesystem::path> output;
  if (options.write_outputs) output = std::filesystem::path(run.folder->path()) / "out";
  RecordingProgress sink;
  auto summary = velqor::run_check_pipeline(run.docx_path, rules, output, options.anchor_limit,
                                            std::nullopt, sink);
  if (!summary) return velqor::fail(velqor::fmt_run_error(summary.error()));
  run.summary = std::move(*summary);
  run.result = velqor::check_result_json(run.summary);
  run.progress = std::move(sink.reports);
  return run;
}

// Runs the check on the document with the rule set of a YAML text; a rule text that does not
// load is an error with the loader's message.
inline velqor::Result<CheckRun> run_check(const DocxBuilder& doc, std::string_view rules_yaml,
                                          const CheckRunOptions& options = {}) {
  velqor::RuleFileResult rules = velqor::rule_set_from_yaml(rules_yaml);
  if (!rules) return velqor::fail("rule text: " + velqor::fmt_rule_file_error(rules.error()));
  return run_check(doc, *rules, options);
}

// Runs the check on the document with the embedded baseline rule set.
inline velqor::Result<CheckRun> run_check_baseline(const DocxBuilder& doc,
                                                   const CheckRunOptions& options = {}) {
  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (!rules) return velqor::fail("baseline: " + velqor::fmt_rule_file_error(rules.error()));
  return run_check(doc, *rules, options);
}

// The findings whose rule id is `rule_id` or starts with `rule_id` followed by a dot.
inline std::vector<velqor::Finding> findings_of(const std::vector<velqor::Finding>& findings,
                                                std::string_view rule_id) {
  std::vector<velqor::Finding> kept;
  for (const velqor::Finding& finding : findings) {
    const std::string_view id = finding.rule_id;
    if (id == rule_id || (id.size() > rule_id.size() && id.substr(0, rule_id.size()) == rule_id &&
                          id[rule_id.size()] == '.')) {
      kept.push_back(finding);
    }
  }
  return kept;
}

}  // namespace velqor::testdocx
