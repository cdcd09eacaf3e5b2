// check_harness as a person runs it from a terminal: what it prints of a document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "docx_builder.h"
#include "subprocess.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::DocxBuilder;
using testdocx::TempDir;

// A custom property whose name and value hold C1 controls (U+009B starts a terminal's control
// sequence) and a header whose part name holds NEL and DEL: the result names them, the controls
// written as escapes that read back as the same text.
TEST(CheckHarness, PrintsDelAndC1ControlsAsEscapes) {
  TempDir dir;
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文。</w:t></w:r></w:p>");
  doc.part(
      "docProps/custom.xml",
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
      R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="来源)"
      "\xC2\x9B"
      R"(2J"><vt:lpwstr>星河公司)"
      "\xC2\x9D"
      R"(号</vt:lpwstr></property></Properties>)");
  doc.relationship(
      "", "rIdCustom",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties",
      "docProps/custom.xml");
  doc.part("word/header1\xC2\x85\x7F.xml",
           testdocx::wrap_w("w:hdr", "<w:p><w:r><w:t>页眉写明星河。</w:t></w:r></w:p>"),
           "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  doc.relationship("word/document.xml", "rIdH1",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header",
                   "header1\xC2\x85\x7F.xml");
  const std::string document = doc.write(dir, "属性.docx");
  const testdocx::ProcessOutcome outcome =
      testdocx::run_process({VELQOR_CHECK_HARNESS, document, "--baseline",
                             (fs::path(dir.path()) / "out").string(), "--keyword", "星河"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  for (const std::string_view escaped :
       {R"("actual":"自定义文档属性「来源\u009b2J」中出现“星河”")", R"(星河公司\u009d号)",
        R"("part":"header1\u0085\u007f")"}) {
    EXPECT_NE(outcome.out.find(escaped), std::string::npos) << escaped << "\n" << outcome.out;
  }
  for (const std::string_view raw : {"\xC2\x85", "\xC2\x9B", "\xC2\x9D", "\x7F"}) {
    EXPECT_EQ(outcome.out.find(raw), std::string::npos) << outcome.out;
  }
  const nlohmann::json result = nlohmann::json::parse(outcome.out);
  EXPECT_NE(result.dump().find("自定义文档属性「来源\xC2\x9B"
                               "2J」中出现“星河”"),
            std::string::npos);
}

}  // namespace
}  // namespace velqor
