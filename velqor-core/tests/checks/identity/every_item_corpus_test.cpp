// Every item of the catalog ticked with its default parameters, in both tender modes, over the
// real-world documents: each group runs and the run ends in a summary or a finished message.
#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "check_run.h"
#include "files.h"
#include "identity_fixture.h"
#include "rulegen/rulegen.h"

namespace velqor::identity_test {
namespace {

nlohmann::ordered_json every_item_payload(const Catalog& catalog, std::string_view mode) {
  nlohmann::ordered_json items = nlohmann::ordered_json::object();
  for (const CatalogCategory& category : catalog.categories) {
    for (const CatalogItem& item : category.items) {
      items[item.id] = {{"params", nlohmann::ordered_json::object()}};
    }
  }
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["mode"] = std::string(mode);
  payload["items"] = std::move(items);
  payload["blacklist"] = nlohmann::ordered_json::array({"自测关键词", "有限公司"});
  return payload;
}

TEST(EveryCatalogItem, RunsOnTheCorpus) {
  const auto corpus = testdocx::corpus_docx_files();
  if (!corpus) GTEST_SKIP() << "no corpus";
  const std::vector<std::filesystem::path>& files = *corpus;

  auto catalog = load_embedded_catalog();
  ASSERT_TRUE(catalog.ok());
  ASSERT_FALSE(files.empty());

  std::vector<nlohmann::ordered_json> payloads = {every_item_payload(*catalog, "暗标"),
                                                  every_item_payload(*catalog, "明标")};
  // The cross-check is off by default; one more pass compares every document with a real one.
  payloads.push_back(every_item_payload(*catalog, "暗标"));
  payloads.back()["items"]["identity.cross_check"]["params"]["value"] = files.front().string();
  std::vector<RuleSet> rule_sets;
  for (const nlohmann::ordered_json& payload : payloads) {
    RulegenResult rules = generate_rules(*catalog, payload);
    ASSERT_TRUE(rules.ok()) << payload["mode"] << ": " << fmt_rulegen_error(rules.error());
    rule_sets.push_back(std::move(*rules));
  }
  ASSERT_TRUE(rule_sets[0].identity.place_names.has_value());
  ASSERT_EQ(rule_sets[2].identity.cross_check_with, files.front().string());
  std::size_t summaries = 0;
  for (const auto& file : files) {
    for (const RuleSet& rules : rule_sets) {
      testdocx::RecordingProgress sink;
      auto summary = run_check_pipeline(file, rules, std::nullopt, 15, std::nullopt, sink);
      if (summary.ok()) {
        ++summaries;
      } else {
        // A document the model refuses ends with a finished message, never an empty one.
        EXPECT_FALSE(fmt_run_error(summary.error()).empty()) << file;
      }
    }
  }
  EXPECT_GT(summaries, files.size());  // most documents are readable
}

}  // namespace
}  // namespace velqor::identity_test
