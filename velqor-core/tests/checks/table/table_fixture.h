// Shared helpers of the table group tests: tables and style sheets from small XML pieces, a whole
// check run with a YAML rule text, and findings flattened to comparable texts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_run.h"
#include "checks/common/context.h"
#include "docx_builder.h"
#include "finding_text.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor::checks_table_test {

using testdocx::DocxBuilder;

// An A4 page with 2.5 cm left and right margins: a text width of 9072 twips (16.00 cm).
inline constexpr const char* kA4Section =
    R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1417" w:bottom="1440" w:left="1417" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>)";

// A cell holding one paragraph of text, with optional cell properties.
inline std::string cell(std::string_view text, std::string_view tc_pr = "") {
  std::string out = "<w:tc>";
  if (!tc_pr.empty()) out += "<w:tcPr>" + std::string(tc_pr) + "</w:tcPr>";
  out += "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p></w:tc>";
  return out;
}

// A row of the given cells, with optional row properties.
inline std::string row(const std::vector<std::string>& cells, std::string_view tr_pr = "") {
  std::string out = "<w:tr>";
  if (!tr_pr.empty()) out += "<w:trPr>" + std::string(tr_pr) + "</w:trPr>";
  for (const std::string& c : cells) out += c;
  return out + "</w:tr>";
}

// A table with the given table properties (inside w:tblPr; none when empty) and rows.
inline std::string table(std::string_view tbl_pr, const std::vector<std::string>& rows,
                         std::string_view grid = "") {
  std::string out = "<w:tbl>";
  if (!tbl_pr.empty()) out += "<w:tblPr>" + std::string(tbl_pr) + "</w:tblPr>";
  if (!grid.empty()) out += "<w:tblGrid>" + std::string(grid) + "</w:tblGrid>";
  for (const std::string& r : rows) out += r;
  return out + "</w:tbl>";
}

// A table of one row with one cell of text, with the given table properties.
inline std::string simple_table(std::string_view tbl_pr, std::string_view text = "单元格") {
  return table(tbl_pr, {row({cell(text)})});
}

// A styles part holding the given w:style elements.
inline std::string styles_xml(std::string_view styles) {
  return testdocx::wrap_w("w:styles", styles);
}

// A style sheet holding the given w:style elements, with the tree they live in.
struct Sheet {
  XmlDocument tree;
  StyleSheet sheet;
};

inline Sheet sheet_of(std::string_view styles) {
  Result<XmlDocument> tree = parse_xml_owned(styles_xml(styles));
  EXPECT_TRUE(tree.ok());
  Sheet out;
  if (!tree.ok()) return out;
  out.tree = std::move(*tree);
  out.sheet.styles = read_styles_xml(out.tree.root_element());
  return out;
}

// "rule id | message | expected | actual" of one finding.
using testdocx::flat;
using testdocx::flat_all;

// The table findings of a whole run, in check order; `table_rules` is the YAML flow mapping of
// the table section, `extra` any further top-level YAML.
inline std::vector<Finding> run_tables(const DocxBuilder& doc, std::string_view table_rules,
                                       std::string_view extra = "") {
  const std::string yaml = "table: " + std::string(table_rules) + "\n" + std::string(extra);
  auto run = testdocx::run_check(doc, yaml);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  return testdocx::findings_of(run->summary.findings, "table");
}

// The flattened table findings of a document made of `body` (closed by an A4 section) and an
// optional styles part.
inline std::vector<std::string> check(std::string_view table_rules, const std::string& body,
                                      std::string_view styles = "") {
  DocxBuilder doc;
  doc.body(body + kA4Section);
  if (!styles.empty()) doc.styles(styles_xml(styles));
  return flat_all(run_tables(doc, table_rules));
}

}  // namespace velqor::checks_table_test
