// Packages of many or many-times-named headers cannot make the walk exhaust memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/walker.h"
#include "model_fixture.h"

namespace velqor {
namespace {

using model_test::open_built;
using testdocx::DocxBuilder;
using testdocx::wrap_w;

constexpr const char* kHeaderType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

TEST(WalkAllStories, ManyHeaderPartsStopAtTheRecordCap) {
  std::string header_body;
  for (int i = 0; i < 100; ++i) header_body += "<w:p><w:r><w:t>页眉</w:t></w:r></w:p>";
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  for (int i = 0; i < 3; ++i) builder.header(wrap_w("w:hdr", header_body));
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

TEST(WalkAllStories, AHeaderNamedAThousandTimesIsWalkedOnce) {
  // One paragraph of many runs in the body, named as a header by a thousand relationships, and
  // a header named by a thousand more: each part gives its records once.
  std::string runs;
  for (int i = 0; i < 1000; ++i) runs += "<w:r><w:t>字</w:t></w:r>";
  DocxBuilder builder;
  builder.body("<w:p>" + runs + "</w:p>");
  builder.header(wrap_w("w:hdr", "<w:p><w:r><w:t>页眉</w:t></w:r></w:p><w:p/>"));
  for (int i = 0; i < 1000; ++i) {
    builder.relationship("word/document.xml", "rIdMain" + std::to_string(i), kHeaderType,
                         "document.xml");
    builder.relationship("word/document.xml", "rIdCopy" + std::to_string(i), kHeaderType,
                         "header1.xml");
  }
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto all = walk_all_stories(*doc.parts, heading_level_closure);
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> where;
  for (const Paragraph& p : *all) where.push_back(paragraph_location(p));
  EXPECT_EQ(where, (std::vector<std::string>{"正文 第1段", "页眉 第1段", "页眉 第2段"}));
}

}  // namespace
}  // namespace velqor
