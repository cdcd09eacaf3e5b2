// Telephone numbers, e-mail and web addresses and local paths outside the paragraph text, in the
// places the keyword search reads, each finding naming its place.
#include "identity_fixture.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
constexpr std::string_view kRelCustom =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
constexpr std::string_view kRelTemplate =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate";
constexpr std::string_view kRelMergeSource =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/mailMergeSource";

std::string custom_properties(std::string_view properties) {
  return std::string(
             R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
             R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)") +
         std::string(properties) + "</Properties>";
}

std::string custom_property(int pid, std::string_view name, std::string_view value) {
  return fmt::format(
      R"(<property fmtid="{{D5CDD505-2E9C-101B-9397-08002B2CF9AE}}" pid="{}" name="{}">)"
      R"(<vt:lpwstr>{}</vt:lpwstr></property>)",
      pid, name, value);
}

std::string picture_with_alt(std::string_view alt) {
  return fmt::format(
      R"(<w:p><w:r><w:t>见下图</w:t></w:r><w:r><w:drawing><wp:inline>)"
      R"(<wp:docPr id="1" name="图片 1" descr="{}"/></wp:inline></w:drawing></w:r></w:p>)",
      alt);
}

std::string linked_paragraph(std::string_view id, std::string_view shown) {
  return fmt::format(R"(<w:p><w:hyperlink r:id="{}"><w:r><w:t>{}</w:t></w:r></w:hyperlink></w:p>)",
                     id, shown);
}

// A package holding a number, an address or a path in every place outside the paragraph text.
DocxBuilder traces_outside_the_text() {
  DocxBuilder doc;
  doc.body(
      // All the alt text holds is the picture's path, spaces and all.
      picture_with_alt(R"(C:\Users\Dr. Li\Desktop\现场照片 1.jpg)") +
      // An e-mail address only in a mailto: link, and a web address shown as the link's text
      // without its scheme (the paragraph's own finding, not the link's).
      linked_paragraph("rIdMail", "联系我们") + linked_paragraph("rIdSite", "www.xinghe.cn"));
  doc.relationship("word/document.xml", "rIdMail", std::string(kRelHyperlink),
                   "mailto:zhangsan@xinghe.cn?subject=%E6%8A%95%E6%A0%87", true);
  doc.relationship("word/document.xml", "rIdSite", std::string(kRelHyperlink),
                   "http://www.xinghe.cn/", true);
  doc.part("docProps/custom.xml",
           custom_properties(custom_property(2, "Owner", "li.si@xinghe.cn") +
                             custom_property(3, "Project", R"(D:\投标\Xinghe\技术标.docx)") +
                             custom_property(4, "联系电话", "0571 8888 6666")));
  doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
  doc.relationship("word/document.xml", "rIdPeople",
                   "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml");
  doc.part("word/people.xml",
           R"(<w15:people xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml">)"
           R"(<w15:person w15:author="张三"><w15:presenceInfo w15:providerId="AD" )"
           R"(w15:userId="S::zhangsan@xinghe.cn::5f1c"/></w15:person></w15:people>)");
  doc.app_props(
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
      R"(<HyperlinkBase>https://www.xinghe.cn/bids/</HyperlinkBase></Properties>)");
  doc.settings(testdocx::wrap_w(
      "w:settings",
      R"(<w:attachedTemplate r:id="rIdTpl"/><w:mailMerge><w:mainDocumentType w:val="formLetters"/>)"
      R"(<w:connectString w:val="Provider=Microsoft.ACE.OLEDB.12.0;User ID=Admin;)"
      R"(Data Source=C:\Users\zhangsan\Documents\客户.xlsx;Mode=Read"/>)"
      R"(<w:query w:val="SELECT * FROM `Sheet1$` WHERE 电话 = '13812345678'"/>)"
      R"(<w:dataSource r:id="rIdSource"/></w:mailMerge>)"));
  doc.relationship("word/settings.xml", "rIdTpl", std::string(kRelTemplate),
                   "file:///D:/Bids/Xinghe%20Group%20Bid.dotx", true);
  doc.relationship("word/settings.xml", "rIdSource", std::string(kRelMergeSource),
                   R"(file:///C:\Users\zhangsan\My%20Documents\客户.xlsx)", true);
  doc.part(
      "customXml/item1.xml",
      R"(<CoverPageProperties xmlns="http://schemas.microsoft.com/office/2006/coverPageProps">)"
      R"(<CompanyPhone>(0571) 8888-6666</CompanyPhone><CompanyEmail>bid@xinghe.cn</CompanyEmail>)"
      R"(</CoverPageProperties>)");
  return doc;
}

TEST(IdentityPlaces, PatternsAndPathsOutsideTheParagraphText) {
  const DocxBuilder doc = traces_outside_the_text();
  EXPECT_THAT(
      actual_texts(doc, only("  check_generic_patterns: true\n  check_field_codes: true\n")),
      ElementsAre("网址：www.xinghe.cn",  // the paragraph's text
                  R"(图片的替代文字中出现本机路径：C:\Users\Dr. Li\Desktop\现场照片 1.jpg)",
                  "超链接地址中出现邮箱：zhangsan@xinghe.cn",
                  "自定义文档属性「Owner」中出现邮箱：li.si@xinghe.cn",
                  R"(自定义文档属性「Project」中出现本机路径：D:\投标\Xinghe\技术标.docx)",
                  "自定义文档属性「联系电话」中出现座机号：0571 8888 6666",
                  "审阅者名单（people.xml）中出现邮箱：zhangsan@xinghe.cn",
                  "附加模板路径中出现本机路径：D:/Bids/Xinghe Group Bid.dotx",
                  // The data source's whole path, then what its connection and query hold.
                  R"(邮件合并数据源中出现本机路径：C:\Users\zhangsan\My Documents\客户.xlsx)",
                  "邮件合并数据源中出现手机号：13812345678",
                  "超链接基础地址中出现网址：https://www.xinghe.cn/bids/",
                  "自定义 XML 数据（customXml/item1.xml）中出现座机号：(0571) 8888-6666",
                  "自定义 XML 数据（customXml/item1.xml）中出现邮箱：bid@xinghe.cn"));
}

TEST(IdentityPlaces, FindingsNameTheirPlace) {
  const DocxBuilder doc = traces_outside_the_text();
  const std::vector<std::string> findings =
      run_identity(doc, only("  check_generic_patterns: true\n  check_field_codes: true\n"));
  EXPECT_THAT(findings,
              ::testing::Contains(
                  "identity.pattern.email | review | uncertain | document | 正文 第2段 | - | - | "
                  "超链接地址中出现邮箱，邮箱域名通常就是公司域名，必须删除。 | 不出现可溯源信息 | "
                  "超链接地址中出现邮箱：zhangsan@xinghe.cn"));
  EXPECT_THAT(findings,
              ::testing::Contains(
                  "identity.field_path | blocking | certain | docProps | 自定义文档属性 | - | - | "
                  "自定义文档属性「Project」中带着编制人电脑的文件路径，路径中常含用户名或公司名，"
                  "请删除或改为不含本机路径的内容。 | 不含本机路径 | "
                  R"(自定义文档属性「Project」中出现本机路径：D:\投标\Xinghe\技术标.docx)"));
  EXPECT_THAT(findings,
              ::testing::Contains(::testing::StartsWith(
                  "identity.pattern.url | review | uncertain | docProps | 超链接基础地址 | ")));
  EXPECT_THAT(findings, ::testing::Contains(::testing::StartsWith(
                            "identity.field_path | blocking | certain | settings | 邮件合并 | ")));
}

// Each switch brings its own kind: keywords alone, patterns alone, paths alone.
TEST(IdentityPlaces, EachSwitchLooksForItsOwn) {
  const DocxBuilder doc = traces_outside_the_text();
  EXPECT_THAT(
      actual_texts(doc, only("  check_field_codes: true\n")),
      ElementsAre(R"(图片的替代文字中出现本机路径：C:\Users\Dr. Li\Desktop\现场照片 1.jpg)",
                  R"(自定义文档属性「Project」中出现本机路径：D:\投标\Xinghe\技术标.docx)",
                  "附加模板路径中出现本机路径：D:/Bids/Xinghe Group Bid.dotx",
                  R"(邮件合并数据源中出现本机路径：C:\Users\zhangsan\My Documents\客户.xlsx)"));
  // A typed keyword is found in a path with its escapes decoded, and in the mail merge.
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [Xinghe Group, 客户.xlsx]\n")),
              ElementsAre("附加模板路径中出现“Xinghe Group”", "邮件合并数据源中出现“客户.xlsx”"));
  EXPECT_THAT(actual_texts(doc, kAllOff), IsEmpty());
}

// Windows' and the programs' folders, and Office's template folder of an account Windows named
// by itself, say nothing about the author; the same folder of a named account does.
TEST(IdentityPlaces, PathsThatNameNothingOfTheAuthor) {
  DocxBuilder doc;
  doc.body(picture_with_alt(R"(C:\Program Files\Microsoft Office\root\Templates\2052\简历.dotx)") +
           picture_with_alt(R"(D:\Windows\Web\Wallpaper\img0.jpg)") +
           picture_with_alt("说明见 D:\\照片\\logo.png 一图"));
  doc.settings(testdocx::wrap_w("w:settings", R"(<w:attachedTemplate r:id="rIdTpl"/>)"));
  doc.relationship(
      "word/settings.xml", "rIdTpl", std::string(kRelTemplate),
      R"(file:///C:\Users\Administrator\AppData\Roaming\Microsoft\Templates\Normal.dotm)", true);
  EXPECT_THAT(actual_texts(doc, only("  check_field_codes: true\n")),
              ElementsAre(R"(图片的替代文字中出现本机路径：D:\照片\logo.png)"));

  DocxBuilder named;
  named.settings(testdocx::wrap_w("w:settings", R"(<w:attachedTemplate r:id="rIdTpl"/>)"));
  named.relationship("word/settings.xml", "rIdTpl", std::string(kRelTemplate),
                     R"(file:///C:\Users\zhangsan\AppData\Roaming\Microsoft\Templates\Normal.dotm)",
                     true);
  EXPECT_THAT(
      actual_texts(named, only("  check_field_codes: true\n")),
      ElementsAre(
          R"(附加模板路径中出现本机路径：C:\Users\zhangsan\AppData\Roaming\Microsoft\Templates\Normal.dotm)"));
}

// A data store's namespace names and schema locations are names, not addresses anyone visits
// (SharePoint's content-type schema is full of them); a typed keyword there is still found.
TEST(IdentityPlaces, SchemaNamesAreNoAddresses) {
  DocxBuilder doc;
  doc.part(
      "customXml/item1.xml",
      R"(<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
      R"(targetNamespace="http://schemas.xinghe.cn/bid"><xsd:import namespace="http://x.cn/a" )"
      R"(schemaLocation="http://x.cn/a.xsd"/></xsd:schema>)");
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n  blacklist: [xinghe]\n")),
              ElementsAre("自定义 XML 数据（customXml/item1.xml）中出现“xinghe”"));
}

// A HYPERLINK field's target and a link's target both go through the same decoding; escapes that
// are no typed text stay as written. A local path in a field instruction is the field-code
// check's own finding, made once.
TEST(IdentityPlaces, EscapesInAddresses) {
  DocxBuilder doc;
  doc.body(
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">)"
      R"( HYPERLINK "file:///C:\\Users\\li%20si\\%E6%8A%95%E6%A0%87.docx" </w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>附件</w:t></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)" +
      linked_paragraph("rIdOdd", "附件二"));
  doc.relationship("word/document.xml", "rIdOdd", std::string(kRelHyperlink),
                   "http://example.com/%FF%0Ali%20si", true);
  EXPECT_THAT(
      actual_texts(doc, only("  blacklist: [li si, 投标, ÿ]\n  check_field_codes: true\n")),
      ElementsAre("超链接地址中出现“li si”", "超链接地址中出现“投标”", "超链接地址中出现“li si”",
                  R"(C:\\Users\\li%20si\\%E6%8A%95%E6%A0%87.docx)"));
}

}  // namespace
}  // namespace velqor::identity_test
