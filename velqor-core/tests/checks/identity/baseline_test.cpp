// The identity group under the embedded baseline rule set, through a whole check run.
#include "check_run.h"
#include "identity_fixture.h"
#include "picture_writers.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using namespace velqor::test_pictures;

// A document carrying one trace of each kind the identity group reports under the baseline rules;
// the expected list pins both the text of each finding and their order.
TEST(IdentityBaseline, ReportsEveryKindOfTrace) {
  DocxBuilder doc;
  // The author in the core properties yields the creator finding, reported at docProps rather than
  // in the body.
  doc.core_props(
      R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
      R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>张三</dc:creator></cp:coreProperties>)");
  // Body paragraphs count from 1: two patterns, a revision, a field and a drawing, so the field
  // path lands at 第4段 and both picture findings at 第5段. The "5-16" span is in characters: "联系电话："
  // is five, so the eleven-digit number runs from 5 to 16; the eighteen-character ID number
  // likewise runs from 5 to 23.
  doc.body(
      para("联系电话：13812345678") + para("身份证号：11010119900307123x") +
      R"(<w:p><w:ins w:id="1" w:author="张三"><w:r><w:t>新增内容</w:t></w:r></w:ins></w:p>)"
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
      R"(<w:r><w:instrText xml:space="preserve">INCLUDEPICTURE "C:\Users\zhangsan\logo.png"</w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><a:blip r:embed="rIdCamera"/></w:drawing></w:r></w:p>)");
  doc.comments(testdocx::wrap_w(
      "w:comments",
      R"(<w:comment w:id="0" w:author="王五"><w:p><w:r><w:t>请改</w:t></w:r></w:p></w:comment>)"));
  // rIdCamera ties the blip in the fifth paragraph to the picture part below; without it that
  // paragraph would point at no image.
  doc.relationship("word/document.xml", "rIdCamera",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                   "media/image1.png");
  // The eXIf chunk carries a make block naming Canon, which the EXIF finding reports as
  // Make=Canon.
  doc.part("word/media/image1.png",
           kPngSignature + png_ihdr(1, 1, 8, 0) + png_chunk("eXIf", exif_make_block("Canon")) +
               png_idat(std::string(1, '\x80'), 1) + png_chunk("IEND", ""));

  // Runs the whole check, not just the identity group, so the findings are filtered by group
  // below.
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  std::vector<std::string> identity;
  for (const Finding& finding : testdocx::findings_of(run->summary.findings, "identity")) {
    // Flattens each finding into one " | "-joined line in the field order kIdentityFindingText
    // sets.
    identity.push_back(flat(finding, kIdentityFindingText));
  }
  EXPECT_THAT(
      identity,
      ElementsAre(
          "identity.property.creator | blocking | certain | docProps | 文档属性 | - | - | "
          "文件属性的「作者」是 张三，在 Word 里右键文件即可看到，属于身份痕迹，"
          "请在「文件 → 信息 → 检查文档」中清除。 | 留空或与投标人无关 | 作者 = 张三",
          "identity.pattern.mobile | review | uncertain | document | 正文 第1段 | 0 | 5-16 | "
          "确认是否为本单位联系电话，是则删除。 | 不出现可溯源信息 | 手机号：13812345678",
          "identity.pattern.id_card | review | uncertain | document | 正文 第2段 | 0 | 5-23 | "
          "身份证号属个人信息，且指向具体人员，必须删除。 | 不出现可溯源信息 | "
          "疑似身份证号：11010119900307123x",
          "identity.revisions | blocking | certain | document | 修订痕迹 | - | - | "
          "文档含未接受的修订，会暴露作者名与修改时间。请在「审阅 → 接受 → "
          "接受所有修订」后重新提交。 | "
          "无未接受的修订 | 1 处未接受的修订，作者：张三",
          "identity.comments | blocking | certain | comments | 遗留批注 | - | - | "
          "文档含编制过程遗留的批注，批注作者名和内容里经常有公司名与人名。请在「审阅 → 删除 → "
          "删除文档中的所有批注」后重新提交。 | 无遗留批注 | 1 条批注，作者：王五",
          "identity.field_path | blocking | certain | document | 正文 第4段 | - | - | "
          "域代码里带着编制人电脑的文件路径，路径中常含用户名或公司名。请将该处改为普通图片或文本"
          "（选中后按 Ctrl+Shift+F9 取消域链接）。 | 域代码不含本机路径 | "
          R"(C:\Users\zhangsan\logo.png)",
          "identity.image_exif | major | certain | document | 正文 第5段 | - | - | "
          "图片的 EXIF "
          "元数据里带着拍摄设备、软件或作者信息，可被用于溯源。请用画图/预览另存一次以清除"
          "元数据。 | 图片不含 EXIF 元数据 | Make=Canon",
          "identity.image_review | review | uncertain | document | 正文 第5段 | - | - | "
          "本文档共有 1 张图片，程序看不懂图片内容。请逐张翻看，确认没有公司 logo、公章、人员姓名，"
          "以及带公司名称的照片或截图。 | 图片中没有公司 logo、公章、人员姓名或公司名称 | "
          "共 1 张图片待人工翻看"));
}

}  // namespace
}  // namespace velqor::identity_test
