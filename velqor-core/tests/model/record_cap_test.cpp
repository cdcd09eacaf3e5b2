// A package that names one header many times cannot make the walk exhaust memory.
#include <gtest/gtest.h>

#include <string>

#include "model/walker.h"
#include "model_fixture.h"

namespace velqor {
namespace {

using model_test::open_built;
using testdocx::DocxBuilder;
using testdocx::wrap_w;

constexpr const char* kHeaderType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

TEST(WalkAllStories, RepeatedHeaderRelationshipsStopAtTheRecordCap) {
  std::string header_body;
  for (int i = 0; i < 100; ++i) header_body += "<w:p><w:r><w:t>页眉</w:t></w:r></w:p>";
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  builder.header(wrap_w("w:hdr", header_body));
  // Two more relationships to the same header part: it is walked once per relationship.
  builder.relationship("word/document.xml", "rIdCopy1", kHeaderType, "header1.xml");
  builder.relationship("word/document.xml", "rIdCopy2", kHeaderType, "header1.xml");
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);

  auto all = walk_all_stories(*doc.parts, heading_level_closure, 301);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->size(), 301u);

  auto capped = walk_all_stories(*doc.parts, heading_level_closure, 300);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(),
            "文档段落数超过上限 300，疑似人为构造，拒绝处理。请在 Word 中打开它并另存为 "
            ".docx，再检查另存的文件。");
}

}  // namespace
}  // namespace velqor
