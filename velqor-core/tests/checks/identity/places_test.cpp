// Telephone numbers, e-mail and web addresses and local paths outside the paragraph text, in the
// places the keyword search reads, each finding naming its place.
#include <algorithm>
#include <chrono>

#include "build_speed.h"
#include "identity_fixture.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
constexpr std::string_view kRelCustom =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
constexpr std::string_view kRelTemplate =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate";
constexpr std::string_view kRelMergeSource =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/mailMergeSource";
constexpr std::string_view kRelImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kRelOleObject =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";
constexpr std::string_view kRelSubdocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/subDocument";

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
                  R"(附加模板路径中出现本机路径：D:\Bids\Xinghe Group Bid.dotx)",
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
                  R"(附加模板路径中出现本机路径：D:\Bids\Xinghe Group Bid.dotx)",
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

// The folders every account shares (All Users, Public, Default, ProgramData, written with
// spaces or %20) name nobody, wherever a path to them stands; a real account's folder does.
TEST(IdentityPlaces, SharedFoldersNameNobody) {
  DocxBuilder doc;
  doc.body(picture_with_alt(R"(C:\Users\Public\Pictures\Sample Pictures\a.jpg)") +
           picture_with_alt(R"(C:\Documents%20and%20Settings\All%20Users\Documents\a.jpg)"));
  doc.part(
      "docProps/custom.xml",
      custom_properties(
          custom_property(2, "a", R"(C:\Users\Public\Documents\a.docx)") +
          custom_property(3, "b",
                          R"(C:\Users\Default\AppData\Roaming\Microsoft\Templates\Normal.dotm)") +
          custom_property(4, "c", "file:///C:/Documents%20and%20Settings/Default%20User/a.dot") +
          custom_property(5, "d", R"(C:\Users\zhangsan\Documents\a.docx)") +
          // The folder every account of a Mac shares.
          custom_property(7, "f", "/Users/Shared/Templates/a.dotx") +
          // Several file URLs in one text: the account's is shown as its own path.
          custom_property(6, "e",
                          "file:///C:/Windows/a file:///C:/Program%20Files/b "
                          "file:///D:/Users/lisi/c%20d.docx file:///C:/Windows/e")));
  doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
  doc.settings(testdocx::wrap_w(
      "w:settings",
      R"(<w:attachedTemplate r:id="rIdTpl"/><w:mailMerge><w:dataSource r:id="rIdSource"/>)"
      R"(</w:mailMerge>)"));
  doc.relationship("word/settings.xml", "rIdTpl", std::string(kRelTemplate),
                   R"(C:\Documents and Settings\All Users\Templates\Normal.dot)", true);
  doc.relationship("word/settings.xml", "rIdSource", std::string(kRelMergeSource),
                   "file:///C:/ProgramData/Microsoft/Windows/Templates/Normal.dotm", true);
  EXPECT_THAT(
      actual_texts(doc, only("  check_field_codes: true\n")),
      ElementsAre(R"(自定义文档属性「d」中出现本机路径：C:\Users\zhangsan\Documents\a.docx)",
                  R"(自定义文档属性「e」中出现本机路径：D:\Users\lisi\c d.docx)"));
}

// A drive path written with forward slashes is a drive path, as the template's target or in a
// property: a shared folder passes, a named account's path is shown from its drive. A URL's
// scheme is no drive.
TEST(IdentityPlaces, ForwardSlashDrivePaths) {
  struct Case {
    std::string_view template_target;
    std::string_view property;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"C:/Users/Public/Documents/投标模板.dotx", "C:/Users/Default/AppData/a.png", {}},
      {"C:/Users/zhangjg/Documents/投标模板.dotx",
       "D:/Users/lisi/Desktop/报价.xlsx",
       {"自定义文档属性「来源」中出现本机路径：D:/Users/lisi/Desktop/报价.xlsx",
        "附加模板路径中出现本机路径：C:/Users/zhangjg/Documents/投标模板.dotx"}},
      {"https://www.example.com/模板.dotx", "见 http://www.example.com/a.png", {}},
  };
  for (const Case& c : cases) {
    DocxBuilder doc;
    doc.part("docProps/custom.xml", custom_properties(custom_property(2, "来源", c.property)));
    doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
    doc.settings(testdocx::wrap_w("w:settings", R"(<w:attachedTemplate r:id="rIdTpl"/>)"));
    doc.relationship("word/settings.xml", "rIdTpl", std::string(kRelTemplate),
                     std::string(c.template_target), true);
    EXPECT_EQ(actual_texts(doc, only("  check_field_codes: true\n")), c.expected)
        << c.template_target;
  }
}

// A link whose shown text is its own address, its spaces written %20, gives one finding: the
// paragraph's.
TEST(IdentityPlaces, ALinkShowingItsAddressIsOneFinding) {
  constexpr std::string_view kEscaped =
      "http://office/14/howto/Wiki%20Pages/How%20to%20test%20private%20members.aspx";
  DocxBuilder doc;
  doc.body(linked_paragraph("rIdWiki", kEscaped));
  doc.relationship("word/document.xml", "rIdWiki", std::string(kRelHyperlink),
                   std::string(kEscaped), true);
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")),
              ElementsAre("网址：" + std::string(kEscaped)));
}

// What a finding shows of a value is the value whole: a link's target with its parentheses and
// the spaces its escapes stand for, a file URL as the path its writer would type, a path in a
// connection string up to the ";" ending its key; a value cut short ends in "…".
TEST(IdentityPlaces, ValuesShownWhole) {
  const std::string long_folder(90, 'a');
  DocxBuilder doc;
  doc.body(linked_paragraph("rIdLancet", "文献 1") + linked_paragraph("rIdSpace", "文献 2") +
           R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>)"
           R"( HYPERLINK "http://example.com/a(1)b c" \o "提示" </w:instrText></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>文献 3</w:t></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)" +
           picture_with_alt("D:\\" + long_folder + "\\logo.png"));
  doc.relationship(
      "word/document.xml", "rIdLancet", std::string(kRelHyperlink),
      "http://www.thelancet.com/journals/lanonc/article/PIIS1470-2045(13)70160-X/fulltext", true);
  doc.relationship("word/document.xml", "rIdSpace", std::string(kRelHyperlink),
                   "http://example.com/报告%20全文.pdf", true);
  doc.part("docProps/custom.xml", custom_properties(custom_property(
                                      2, "来源", "见 file:///C:/Users/zhangsan/a%20b.docx")));
  doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
  doc.settings(testdocx::wrap_w(
      "w:settings",
      R"(<w:mailMerge><w:connectString w:val="Provider=Microsoft.ACE.OLEDB.12.0;User ID=Admin;)"
      R"(Data Source=C:\Users\zhangsan\AppData\Local\Temp\OLKC34F.tmp;COLSETVERSION=12.00"/>)"
      R"(</w:mailMerge>)"));
  EXPECT_THAT(
      actual_texts(doc, only("  check_generic_patterns: true\n  check_field_codes: true\n")),
      ElementsAre(
          "超链接地址中出现网址：http://www.thelancet.com/journals/lanonc/article/"
          "PIIS1470-2045(13)70160-X/fulltext",
          "超链接地址中出现网址：http://example.com/报告 全文.pdf",
          "超链接地址中出现网址：http://example.com/a(1)b c",
          "图片的替代文字中出现本机路径：D:\\" + std::string(77, 'a') + "…",
          R"(自定义文档属性「来源」中出现本机路径：C:\Users\zhangsan\a b.docx)",
          R"(邮件合并数据源中出现本机路径：C:\Users\zhangsan\AppData\Local\Temp\OLKC34F.tmp)"));
}

// A finding in a header or footer names the story as Word shows it (and as the header and
// footer checks name it), whichever rule makes it: the even-page header is no default header.
TEST(IdentityPlaces, HeadersAndFootersNamedAsWordShowsThem) {
  DocxBuilder doc;
  doc.body(para("正文") + R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader1"/>)"
                          R"(<w:headerReference w:type="even" r:id="rIdHeader2"/>)"
                          R"(<w:footerReference w:type="first" r:id="rIdFooter1"/>)"
                          R"(<w:titlePg/></w:sectPr>)");
  doc.header(testdocx::header_xml(picture_with_alt(R"(C:\Users\zhangsan\a.png)")));
  doc.header(testdocx::header_xml(picture_with_alt(R"(C:\Users\zhangsan\b.png)")));
  doc.footer(testdocx::footer_xml(para("星河公司 电话 13812345678")));
  BuiltContext built =
      build_context(doc, only("  blacklist: [星河公司]\n  check_generic_patterns: true\n"
                              "  check_field_codes: true\n"));
  ASSERT_TRUE(built.context);
  const FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings);
  std::vector<std::string> where;
  for (const Finding& finding : *findings) {
    where.push_back(finding.rule_id.str() + " @ " + finding.location.location.str());
  }
  EXPECT_THAT(where, ::testing::UnorderedElementsAre("identity.blacklist @ 首页页脚 第1段",
                                                     "identity.pattern.mobile @ 首页页脚 第1段",
                                                     "identity.field_path @ 页眉 第1段",
                                                     "identity.field_path @ 偶数页页眉 第1段"));
}

// A document whose body, or whose default header, holds `paragraph`.
DocxBuilder with_paragraph_in(std::string_view paragraph, bool in_header) {
  const std::string section = R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader1"/>)"
                              R"(</w:sectPr>)";
  DocxBuilder doc;
  if (in_header) {
    doc.body(para("正文") + section);
    doc.header(testdocx::header_xml(paragraph));
  } else {
    doc.body(std::string(paragraph) + section);
    doc.header(testdocx::header_xml(para("页眉")));
  }
  return doc;
}

// The findings of the keyword 星河建设 and of local paths, as "{rule} | {severity} | {where} |
// {actual}".
std::vector<std::string> keyword_and_path_findings(const DocxBuilder& doc) {
  const BuiltContext built =
      build_context(doc, only("  blacklist: [星河建设]\n  check_field_codes: true\n"));
  if (!built.context) return {"the document did not open"};
  const FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"the check failed"};
  return testdocx::flat_all(*findings, "{rule} | {severity} | {where} | {actual}");
}

// A paragraph that shows or holds what a file of the author's computer gives it keeps that file's
// path as an external relationship: a picture inserted with "link to file" (a DrawingML picture
// with or without the copy it shows, an old-style VML one), a linked object, a subdocument. The
// path and the keywords in it are found as in a link's target, in the body and in a header.
TEST(IdentityPlaces, FilesOfLinkedPicturesObjectsAndSubdocuments) {
  const std::string picture_target = R"(file:///D:\Users\liming\图片\星河建设logo.png)";
  const std::string picture_path = R"(D:\Users\liming\图片\星河建设logo.png)";
  struct Form {
    std::string_view paragraph;  // a paragraph that names the relationship rIdFile
    std::string_view type;       // the relationship's type
    std::string target;
    std::string_view place;  // as the findings name it
    std::string path;        // as the finding shows it
  };
  const Form forms[] = {
      {R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1"/><a:graphic>)"
       R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
       R"(<pic:blipFill><a:blip r:link="rIdFile"/></pic:blipFill></pic:pic></a:graphicData>)"
       R"(</a:graphic></wp:inline></w:drawing></w:r></w:p>)",
       kRelImage, picture_target, "链接图片的文件地址", picture_path},
      {R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1"/><a:graphic>)"
       R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
       R"(<pic:blipFill><a:blip r:embed="rIdCopy" r:link="rIdFile"/></pic:blipFill></pic:pic>)"
       R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)",
       kRelImage, picture_target, "链接图片的文件地址", picture_path},
      {R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:href="rIdFile" o:title=""/></v:shape>)"
       R"(</w:pict></w:r></w:p>)",
       kRelImage, picture_target, "链接图片的文件地址", picture_path},
      {R"(<w:p><w:r><w:object><v:shape><v:imagedata r:id="rIdCopy" o:title=""/></v:shape>)"
       R"(<o:OLEObject Type="Link" ProgID="Excel.Sheet.12" ShapeID="_x0000_i1025" )"
       R"(DrawAspect="Content" r:id="rIdFile" UpdateMode="Always"/></w:object></w:r></w:p>)",
       kRelOleObject,
       "file:///C:/Users/liming/Documents/%E6%98%9F%E6%B2%B3%E5%BB%BA%E8%AE%BE报价.xlsx",
       "链接对象的文件地址", R"(C:\Users\liming\Documents\星河建设报价.xlsx)"},
      {R"(<w:p><w:subDoc r:id="rIdFile"/></w:p>)", kRelSubdocument,
       R"(C:\Users\liming\Desktop\星河建设技术标.docx)", "子文档的文件地址",
       R"(C:\Users\liming\Desktop\星河建设技术标.docx)"},
  };
  for (const Form& form : forms) {
    for (const bool in_header : {false, true}) {
      DocxBuilder doc = with_paragraph_in(form.paragraph, in_header);
      const std::string part = in_header ? "word/header1.xml" : "word/document.xml";
      doc.relationship(part, "rIdFile", std::string(form.type), form.target, true);
      doc.relationship(part, "rIdCopy", std::string(kRelImage), "media/image1.png");
      const std::string where = in_header ? "页眉 第1段" : "正文 第1段";
      const std::string keyword = fmt::format("{}中出现“星河建设”", form.place);
      const std::string path = fmt::format("{}中出现本机路径：{}", form.place, form.path);
      EXPECT_THAT(keyword_and_path_findings(doc),
                  ElementsAre("identity.blacklist | blocking | " + where + " | " + keyword,
                              "identity.field_path | blocking | " + where + " | " + path))
          << form.paragraph << (in_header ? " in a header" : " in the body");
    }
  }
}

constexpr std::string_view kRelChart =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

// A paragraph that shows a chart (rIdChart).
std::string chart_paragraph() {
  return R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
         R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
         R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
}

// A chart whose data is drawn from the workbook rIdData names.
constexpr std::string_view kChartOfLinkedData =
    R"(<c:chart><c:plotArea/></c:chart><c:externalData r:id="rIdData">)"
    R"(<c:autoUpdate val="0"/></c:externalData>)";
// A chart whose bars are filled with the picture rIdData names.
constexpr std::string_view kChartOfPictureBars =
    R"(<c:chart><c:plotArea><c:barChart><c:ser><c:spPr><a:blipFill><a:blip r:embed="rIdData"/>)"
    R"(</a:blipFill></c:spPr></c:ser></c:barChart></c:plotArea></c:chart>)";

// The chart part rIdChart of `story` names, holding `content`, and its relationship rIdData.
void add_chart(DocxBuilder& doc, std::string_view story, std::string_view content,
               std::string_view type, std::string_view target, bool external) {
  doc.relationship(std::string(story), "rIdChart", std::string(kRelChart), "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
               std::string(content) + "</c:chartSpace>");
  doc.relationship("word/charts/chart1.xml", "rIdData", std::string(type), std::string(target),
                   external);
}

// A chart pasted with a link to its workbook or drawn with a picture from a file, a DrawingML or
// VML picture whose own relationship is a file, a shape's fill or line drawn from a file, and the
// page background's fill keep that file's path as an external relationship. The path and the
// keywords in it are found as in a link's target, once however many elements name the
// relationship, in the body and in a header.
TEST(IdentityPlaces, FilesOfLinkedChartsFillsAndVmlPictures) {
  const std::string picture_target = "file:///D:/Users/liming/图片/星河建设logo.png";
  const std::string picture_path = R"(D:\Users\liming\图片\星河建设logo.png)";
  struct Form {
    std::string_view name;
    std::string paragraph;   // a paragraph that names rIdFile of its story, or shows the chart
    std::string_view chart;  // the chart's content, naming rIdData; empty: no chart
    std::string_view place;  // as the findings name it
  };
  const Form forms[] = {
      {"a linked chart's workbook", chart_paragraph(), kChartOfLinkedData,
       "链接图表的数据文件地址"},
      {"a chart's picture", chart_paragraph(), kChartOfPictureBars, "链接图片的文件地址"},
      {"a DrawingML picture",
       R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1"/><a:graphic>)"
       R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
       R"(<pic:blipFill><a:blip r:embed="rIdFile"/></pic:blipFill></pic:pic></a:graphicData>)"
       R"(</a:graphic></wp:inline></w:drawing></w:r></w:p>)",
       "", "链接图片的文件地址"},
      {"a VML picture",
       R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id="rIdFile" o:title=""/></v:shape>)"
       R"(</w:pict></w:r></w:p>)",
       "", "链接图片的文件地址"},
      {"a shape's fill",
       R"(<w:p><w:r><w:pict><v:rect><v:fill r:id="rIdFile" type="frame"/></v:rect></w:pict>)"
       R"(</w:r></w:p>)",
       "", "链接图片的文件地址"},
      {"a shape's line",
       R"(<w:p><w:r><w:pict><v:rect><v:stroke r:id="rIdFile" filltype="pattern"/></v:rect>)"
       R"(</w:pict></w:r></w:p>)",
       "", "链接图片的文件地址"},
      // Named by three elements of two paragraphs: one finding per rule.
      {"a picture, its fill and its line",
       R"(<w:p><w:r><w:pict><v:shape><v:fill r:id="rIdFile"/><v:stroke r:id="rIdFile"/>)"
       R"(<v:imagedata r:id="rIdFile"/></v:shape></w:pict></w:r></w:p>)"
       R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id="rIdFile"/></v:shape></w:pict></w:r></w:p>)",
       "", "链接图片的文件地址"},
  };
  for (const Form& form : forms) {
    for (const bool in_header : {false, true}) {
      if (!form.chart.empty() && in_header) continue;
      DocxBuilder doc = with_paragraph_in(form.paragraph, in_header);
      const std::string part = in_header ? "word/header1.xml" : "word/document.xml";
      std::string path = picture_path;
      if (form.chart == kChartOfLinkedData) {
        add_chart(doc, part, form.chart, kRelOleObject,
                  R"(file:///C:\Users\liming\Desktop\星河建设报价.xlsx)", true);
        path = R"(C:\Users\liming\Desktop\星河建设报价.xlsx)";
      } else if (!form.chart.empty()) {
        add_chart(doc, part, form.chart, kRelImage, picture_target, true);
      } else {
        doc.relationship(part, "rIdFile", std::string(kRelImage), picture_target, true);
      }
      const std::string where = in_header ? "页眉 第1段" : "正文 第1段";
      EXPECT_THAT(
          keyword_and_path_findings(doc),
          ElementsAre(fmt::format("identity.blacklist | blocking | {} | {}中出现“星河建设”", where,
                                  form.place),
                      fmt::format("identity.field_path | blocking | {} | {}中出现本机路径：{}",
                                  where, form.place, path)))
          << form.name << (in_header ? " in a header" : " in the body");
    }
  }

  // The page background's picture.
  DocxBuilder background;
  background.document(testdocx::wrap_w(
      "w:document",
      R"(<w:background w:color="FFFFFF"><v:background id="_x0000_s1025" fillcolor="white">)"
      R"(<v:fill r:id="rIdFile" o:title="底图" type="frame"/></v:background></w:background>)"
      R"(<w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p></w:body>)"));
  background.relationship("word/document.xml", "rIdFile", std::string(kRelImage), picture_target,
                          true);
  EXPECT_THAT(
      actual_texts(background, only("  blacklist: [星河建设]\n  check_field_codes: true\n")),
      ElementsAre("链接图片的文件地址中出现“星河建设”",
                  "链接图片的文件地址中出现本机路径：" + picture_path));
}

// Links that name one relationship, and a chart shown twice, are each reported where they stand:
// a link's target at each link, but not where the paragraph shows the address as its text; a
// chart's labels at each paragraph that shows it; the workbook it links once.
TEST(IdentityPlaces, ManyElementsNamingOneRelationship) {
  const std::string site = "http://www.xinghe.cn/星河建设/";
  DocxBuilder doc;
  doc.body(linked_paragraph("rIdSite", "官网") + linked_paragraph("rIdSite", site) +
           chart_paragraph() + linked_paragraph("rIdSite", "官网") + chart_paragraph());
  doc.relationship("word/document.xml", "rIdSite", std::string(kRelHyperlink), site, true);
  add_chart(doc, "word/document.xml",
            R"(<c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>星河建设产值</a:t></a:r></a:p>)"
            R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart><c:externalData r:id="rIdData">)"
            R"(<c:autoUpdate val="0"/></c:externalData>)",
            kRelOleObject, R"(C:\Users\liming\产值.xlsx)", true);
  const BuiltContext built =
      build_context(doc, only("  blacklist: [星河建设]\n  check_field_codes: true\n"
                              "  check_generic_patterns: true\n"));
  ASSERT_TRUE(built.context);
  const FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings);
  EXPECT_THAT(
      testdocx::flat_all(*findings, "{where} | {actual}"),
      ElementsAre(
          "正文 第2段 | 出现“星河建设”", "正文 第2段 | 网址：http://www.xinghe.cn/",
          "正文 第1段 | 超链接地址中出现“星河建设”", "正文 第1段 | 超链接地址中出现网址：" + site,
          "正文 第2段 | 超链接地址中出现“星河建设”", "正文 第3段 | 图形里的文字中出现“星河建设”",
          R"(正文 第3段 | 链接图表的数据文件地址中出现本机路径：C:\Users\liming\产值.xlsx)",
          "正文 第4段 | 超链接地址中出现“星河建设”", "正文 第4段 | 超链接地址中出现网址：" + site,
          "正文 第5段 | 图形里的文字中出现“星河建设”"));

  // Each of many links to one long address shows the start of it, not all of it.
  const std::string long_site = "http://www.xinghe.cn/" + std::string(2000, 'a');
  DocxBuilder long_links;
  long_links.body(linked_paragraph("rIdLong", "官网") + linked_paragraph("rIdLong", "官网"));
  long_links.relationship("word/document.xml", "rIdLong", std::string(kRelHyperlink), long_site,
                          true);
  const std::string shown = "超链接地址中出现网址：" + long_site.substr(0, 1000) + "…";
  EXPECT_THAT(actual_texts(long_links, only("  check_generic_patterns: true\n")),
              ElementsAre(shown, shown));
}

// The text of a chart shown many times, by one paragraph and by another, is reported at each
// paragraph as a search of each element would report it: each keyword, each pattern and a path
// once, in the order the chart holds them, each pattern at its first match the paragraph's own
// text does not show.
TEST(IdentityPlaces, AChartShownManyTimesReportsItsTextOncePerParagraph) {
  DocxBuilder doc;
  const std::string chart = chart_paragraph();
  const std::string drawing = chart.substr(5, chart.size() - 5 - 6);  // without <w:p> and </w:p>
  doc.body("<w:p><w:r><w:t>邮箱 a@xinghe.cn</w:t></w:r>" + drawing + drawing + "</w:p>" + chart);
  const auto label = [](std::string_view text) {
    return R"(<a:p><a:r><a:t>)" + std::string(text) + "</a:t></a:r></a:p>";
  };
  add_chart(doc, "word/document.xml",
            R"(<c:chart><c:title><c:tx><c:rich>)" + label("a@xinghe.cn") +
                label("b@xinghe.cn 星河建设") + label(R"(D:\投标\星河\标书.docx)") +
                label("c@xinghe.cn") + R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
            kRelImage, "media/none.png", false);
  const BuiltContext built =
      build_context(doc, only("  blacklist: [星河建设]\n  check_field_codes: true\n"
                              "  check_generic_patterns: true\n"));
  ASSERT_TRUE(built.context);
  const FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings);
  EXPECT_THAT(
      testdocx::flat_all(*findings, "{where} | {actual}"),
      ElementsAre("正文 第1段 | 邮箱：a@xinghe.cn", "正文 第1段 | 图形里的文字中出现“星河建设”",
                  "正文 第1段 | 图形里的文字中出现邮箱：b@xinghe.cn",
                  R"(正文 第1段 | 图形里的文字中出现本机路径：D:\投标\星河\标书.docx)",
                  "正文 第2段 | 图形里的文字中出现邮箱：a@xinghe.cn",
                  "正文 第2段 | 图形里的文字中出现“星河建设”",
                  R"(正文 第2段 | 图形里的文字中出现本机路径：D:\投标\星河\标书.docx)"));
}

// A bar chart of one series: its name, categories and values as written in `series`.
std::string bar_chart(std::string_view series) {
  return R"(<c:chart><c:plotArea><c:barChart><c:ser><c:idx val="0"/><c:order val="0"/>)" +
         std::string(series) + "</c:ser></c:barChart></c:plotArea></c:chart>";
}

// A chart's series name and categories written out in the chart (not drawn from a workbook)
// show in its legend and on its axis as the texts it caches do, and are searched as those are.
// Its values are numbers, written out or cached: no label's text.
TEST(IdentityPlaces, AChartsLiteralTextsSearchedAsItsCachedOnes) {
  struct Case {
    std::string_view name;
    std::string_view series;  // holds 星河 where it is a label's text
    bool found;
  };
  const Case cases[] = {
      {"a series name written out", R"(<c:tx><c:v>星河产值</c:v></c:tx>)", true},
      {"categories written out",
       R"(<c:cat><c:strLit><c:ptCount val="2"/><c:pt idx="0"><c:v>一月</c:v></c:pt>)"
       R"(<c:pt idx="1"><c:v>星河项目部</c:v></c:pt></c:strLit></c:cat>)",
       true},
      {"categories cached",
       R"(<c:cat><c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0">)"
       R"(<c:v>星河项目部</c:v></c:pt></c:strCache></c:strRef></c:cat>)",
       true},
      {"values written out",
       R"(<c:val><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val="1"/>)"
       R"(<c:pt idx="0"><c:v>2023</c:v></c:pt></c:numLit></c:val>)",
       false},
      {"values cached",
       R"(<c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode>)"
       R"(<c:ptCount val="1"/><c:pt idx="0"><c:v>2023</c:v></c:pt></c:numCache></c:numRef>)"
       R"(</c:val>)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(chart_paragraph());
    add_chart(doc, "word/document.xml", bar_chart(c.series), kRelImage, "media/none.png", false);
    const std::vector<std::string> found = actual_texts(doc, only("  blacklist: [星河, '2023']\n"));
    if (c.found) {
      EXPECT_THAT(found, ElementsAre("图形里的文字中出现“星河”"));
    } else {
      EXPECT_THAT(found, IsEmpty());
    }
  }

  // A keyword in the title, the series name and the categories of a chart shown twice in one
  // paragraph is that paragraph's finding once; an address in the categories is found, after the
  // keyword, in the order the chart holds them.
  DocxBuilder doc;
  const std::string chart = chart_paragraph();
  const std::string drawing = chart.substr(5, chart.size() - 5 - 6);  // without <w:p> and </w:p>
  doc.body("<w:p>" + drawing + drawing + "</w:p>");
  add_chart(
      doc, "word/document.xml",
      R"(<c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>星河</a:t></a:r></a:p></c:rich>)"
      R"(</c:tx></c:title><c:plotArea><c:barChart><c:ser><c:tx><c:v>星河</c:v></c:tx>)"
      R"(<c:cat><c:strLit><c:pt idx="0"><c:v>星河</c:v></c:pt><c:pt idx="1">)"
      R"(<c:v>a@xinghe.cn</c:v></c:pt></c:strLit></c:cat></c:ser><c:ser><c:tx><c:v>星河</c:v>)"
      R"(</c:tx></c:ser></c:barChart></c:plotArea></c:chart>)",
      kRelImage, "media/none.png", false);
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [星河]\n  check_generic_patterns: true\n")),
              ElementsAre("图形里的文字中出现“星河”", "图形里的文字中出现邮箱：a@xinghe.cn"));
}

// A paragraph that writes out every address of a chart it shows many times settles each address
// once: the chart's text is not searched again at each element.
TEST(IdentityPlaces, AChartShownManyTimesBesideTheAddressesItHolds) {
  constexpr int kAddresses = 2000;
  constexpr int kElements = 2000;
  std::string addresses;
  std::string labels;
  for (int i = 0; i < kAddresses; ++i) {
    const std::string address = fmt::format("u{}@x{}.cn", i, i);
    addresses += address + " ";
    labels += R"(<a:p><a:r><a:t>)" + address + "</a:t></a:r></a:p>";
  }
  const std::string chart = chart_paragraph();
  const std::string drawing = chart.substr(5, chart.size() - 5 - 6);
  std::string shown = "<w:p><w:r><w:t>" + addresses + "</w:t></w:r>";
  for (int i = 0; i < kElements; ++i) shown += drawing;
  DocxBuilder doc;
  doc.body(shown + "</w:p>");
  add_chart(doc, "word/document.xml",
            R"(<c:chart><c:title><c:tx><c:rich>)" + labels +
                R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
            kRelImage, "media/none.png", false);
  const BuiltContext built = build_context(doc, only("  check_generic_patterns: true\n"));
  ASSERT_TRUE(built.context);
  const auto started = std::chrono::steady_clock::now();
  const FindingsResult findings = check_identity(*built.context);
  const std::chrono::milliseconds took = testdocx::since(started);
  ASSERT_TRUE(findings);
  EXPECT_THAT(testdocx::flat_all(*findings, "{where} | {actual}"),
              ElementsAre("正文 第1段 | 邮箱：u0@x0.cn"));
  constexpr std::chrono::milliseconds kGoal(1000);
  testdocx::report_time("a chart shown 2,000 times beside its 2,000 addresses", took, kGoal);
  EXPECT_LE(took, testdocx::goal_limit(kGoal));
}

// The elements of a paragraph that name an address: a link, an alt text, a HYPERLINK field and a
// WordArt text, each naming www.a.cn.
struct AddressElement {
  std::string_view name;
  std::string_view element;
  std::string_view place;
};
constexpr AddressElement kAddressElements[] = {
    {"a link", R"(<w:hyperlink r:id="rIdA"/>)", "超链接地址"},
    {"an alt text",
     R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1" descr="www.a.cn"/>)"
     R"(</wp:inline></w:drawing></w:r>)",
     "图片的替代文字"},
    {"a HYPERLINK field",
     R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">)"
     R"( HYPERLINK "http://www.a.cn/" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/>)"
     R"(</w:r>)",
     "超链接地址"},
    {"a WordArt text",
     R"(<w:r><w:pict><v:shape id="WordArt1" type="#_x0000_t136"><v:textpath string="www.a.cn"/>)"
     R"(</v:shape></w:pict></w:r>)",
     "水印或艺术字"},
};

// A paragraph that writes out the address its elements name: each element's finding is the
// paragraph's own, and whether the paragraph shows the address is settled once for the
// paragraph, not once per element. The next paragraph, which does not show it, reports it at its
// element. A hundred times the elements took a hundred times as long when each looked through the
// paragraph's text again; the yardstick is the same paragraph with few elements, timed in the same
// run, and the many may take ten times its time and half a second more.
TEST(IdentityPlaces, ManyElementsNamingAnAddressTheParagraphShows) {
  const std::string letters = std::string(200'000, 'w') + " www.a.cn";
  for (const AddressElement& kind : kAddressElements) {
    SCOPED_TRACE(kind.name);
    const auto check = [&](int elements, std::vector<std::string>& found) {
      std::string named;
      for (int i = 0; i < elements; ++i) named += kind.element;
      DocxBuilder doc;
      doc.body("<w:p><w:r><w:t>" + letters + "</w:t></w:r>" + named + "</w:p><w:p>" +
               std::string(kind.element) + "</w:p>");
      doc.relationship("word/document.xml", "rIdA", std::string(kRelHyperlink), "http://www.a.cn/",
                       true);
      const BuiltContext built = build_context(doc, only("  check_generic_patterns: true\n"));
      EXPECT_TRUE(built.context);
      if (!built.context) return std::chrono::milliseconds(0);
      const auto started = std::chrono::steady_clock::now();
      const FindingsResult findings = check_identity(*built.context);
      const std::chrono::milliseconds took = testdocx::since(started);
      EXPECT_TRUE(findings);
      if (findings) found = testdocx::flat_all(*findings, "{where} | {actual}");
      return took;
    };
    std::vector<std::string> after_few;
    std::vector<std::string> after_many;
    const std::chrono::milliseconds few = check(30, after_few);
    const std::chrono::milliseconds many = check(3000, after_many);
    const std::string at_next = "正文 第2段 | " + std::string(kind.place) + "中出现网址：" +
                                (kind.place == "超链接地址" ? "http://www.a.cn/" : "www.a.cn");
    EXPECT_THAT(after_few, ElementsAre("正文 第1段 | 网址：www.a.cn", at_next));
    EXPECT_THAT(after_many, ElementsAre("正文 第1段 | 网址：www.a.cn", at_next));
    EXPECT_LT(many, 10 * few + std::chrono::milliseconds(500)) << "few: " << few.count() << " ms";
  }
}

// Many elements of a paragraph, each naming an address of its own that the paragraph writes out
// after a long run of letters: each is the paragraph's own finding, and an address the paragraph
// does not write out is the element's. The addresses come one element at a time; past the first
// few, the paragraph's text is looked up in an index of it rather than read again for each.
// Timed as above: a hundred times the elements against few, in the same run.
TEST(IdentityPlaces, ManyAddressesThatTheParagraphWritesOut) {
  const auto check = [](int count, std::vector<std::string>& found) {
    std::string addresses;
    std::string pictures;
    for (int i = 0; i <= count; ++i) {
      const std::string address = fmt::format("www.a{}.cn", i);
      // The last address is the one the paragraph does not write out.
      if (i < count) addresses += " " + address;
      pictures +=
          fmt::format(R"(<w:r><w:drawing><wp:inline><wp:docPr id="{}" name="图片" descr="{}"/>)"
                      R"(</wp:inline></w:drawing></w:r>)",
                      i + 1, address);
    }
    DocxBuilder doc;
    doc.body("<w:p><w:r><w:t>" + std::string(200'000, 'w') + addresses + "</w:t></w:r>" + pictures +
             "</w:p>");
    const BuiltContext built = build_context(doc, only("  check_generic_patterns: true\n"));
    EXPECT_TRUE(built.context);
    if (!built.context) return std::chrono::milliseconds(0);
    const auto started = std::chrono::steady_clock::now();
    const FindingsResult findings = check_identity(*built.context);
    const std::chrono::milliseconds took = testdocx::since(started);
    EXPECT_TRUE(findings);
    if (findings) found = testdocx::flat_all(*findings, "{where} | {actual}");
    return took;
  };
  std::vector<std::string> after_few;
  std::vector<std::string> after_many;
  const std::chrono::milliseconds few = check(30, after_few);
  const std::chrono::milliseconds many = check(3000, after_many);
  EXPECT_THAT(after_few, ElementsAre("正文 第1段 | 网址：www.a0.cn",
                                     "正文 第1段 | 图片的替代文字中出现网址：www.a30.cn"));
  EXPECT_THAT(after_many, ElementsAre("正文 第1段 | 网址：www.a0.cn",
                                      "正文 第1段 | 图片的替代文字中出现网址：www.a3000.cn"));
  EXPECT_LT(many, 10 * few + std::chrono::milliseconds(500)) << "few: " << few.count() << " ms";
}

// Past the first few addresses a paragraph is asked about, it is looked up in an index of its
// text, in both its forms: an address it writes out with an escape for a letter is shown, one it
// does not write out is the element's finding, as before the index.
TEST(IdentityPlaces, AddressesLookedUpInAParagraphsIndex) {
  std::string text = "网址";
  std::string pictures;
  const auto picture = [&](std::string_view alt) {
    pictures +=
        fmt::format(R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片" descr="{}"/>)"
                    R"(</wp:inline></w:drawing></w:r>)",
                    alt);
  };
  for (int i = 0; i < 12; ++i) {
    text += fmt::format(" www.a{}.cn", i);
    picture(fmt::format("www.a{}.cn", i));
  }
  text += " www.b.cn/%41";
  picture("http://www.b.cn/A");
  picture("www.a3.cn/x");
  picture("www.c.cn");
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>" + text + "</w:t></w:r>" + pictures + "</w:p>");
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")),
              ElementsAre("网址：www.a0.cn", "图片的替代文字中出现网址：www.a3.cn/x"));
}

// A chart's text holding many addresses, shown by a paragraph that writes every one of them out
// after a long run of letters: which of them the paragraph shows is found in one pass over its
// text, not by a search of the text for each. Timed as the elements above: a hundred times the
// addresses against few, in the same run.
TEST(IdentityPlaces, AChartsAddressesThatTheParagraphWritesOut) {
  const auto check = [](int count, std::vector<std::string>& found) {
    std::string addresses;
    std::string labels;
    for (int i = 0; i < count; ++i) {
      const std::string address = fmt::format("u{}@x{}.cn", i, i);
      addresses += " " + address;
      labels += R"(<a:p><a:r><a:t>)" + address + "</a:t></a:r></a:p>";
    }
    // The last label is the one address the paragraph does not write out.
    labels += R"(<a:p><a:r><a:t>v@y.cn</a:t></a:r></a:p>)";
    DocxBuilder doc;
    doc.body("<w:p><w:r><w:t>" + std::string(200'000, 'u') + addresses + "</w:t></w:r>" +
             chart_paragraph().substr(5));
    add_chart(doc, "word/document.xml",
              R"(<c:chart><c:title><c:tx><c:rich>)" + labels +
                  R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
              kRelImage, "media/none.png", false);
    const BuiltContext built = build_context(doc, only("  check_generic_patterns: true\n"));
    EXPECT_TRUE(built.context);
    if (!built.context) return std::chrono::milliseconds(0);
    const auto started = std::chrono::steady_clock::now();
    const FindingsResult findings = check_identity(*built.context);
    const std::chrono::milliseconds took = testdocx::since(started);
    EXPECT_TRUE(findings);
    if (findings) found = testdocx::flat_all(*findings, "{where} | {actual}");
    return took;
  };
  std::vector<std::string> after_few;
  std::vector<std::string> after_many;
  const std::chrono::milliseconds few = check(20, after_few);
  const std::chrono::milliseconds many = check(2000, after_many);
  EXPECT_THAT(after_few, ElementsAre("正文 第1段 | 邮箱：u0@x0.cn",
                                     "正文 第1段 | 图形里的文字中出现邮箱：v@y.cn"));
  EXPECT_THAT(after_many, ElementsAre("正文 第1段 | 邮箱：u0@x0.cn",
                                      "正文 第1段 | 图形里的文字中出现邮箱：v@y.cn"));
  EXPECT_LT(many, 10 * few + std::chrono::milliseconds(500)) << "few: " << few.count() << " ms";
}

// A chart's addresses past the first 256 KiB of them are asked about one at a time: those the
// paragraph writes out are shown all the same, and the first it does not is the finding.
TEST(IdentityPlaces, AChartsAddressesPastWhatIsReadAtOnce) {
  std::string text = "网址 www.a.cn";
  std::string labels = R"(<a:p><a:r><a:t>www.a.cn</a:t></a:r></a:p>)";
  for (int i = 0; i < 40; ++i) {
    const std::string address = fmt::format("www.a.cn/{}/{}", i, std::string(8000, 'x'));
    text += " " + address;
    labels += R"(<a:p><a:r><a:t>)" + address + "</a:t></a:r></a:p>";
  }
  labels += R"(<a:p><a:r><a:t>www.c.cn</a:t></a:r></a:p>)";
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>" + text + "</w:t></w:r>" + chart_paragraph().substr(5));
  add_chart(doc, "word/document.xml",
            R"(<c:chart><c:title><c:tx><c:rich>)" + labels +
                R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
            kRelImage, "media/none.png", false);
  EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")),
              ElementsAre("网址：www.a.cn", "图形里的文字中出现网址：www.c.cn"));
}

// Which of a chart's addresses a paragraph shows: one address standing inside another the
// paragraph writes out, an address written without its scheme and closing slash, or with an
// escape for a letter; the first the paragraph does not show is the chart's finding. The first
// address of each is shown, so that the others are looked for too.
TEST(IdentityPlaces, WhichOfAChartsAddressesTheParagraphShows) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> labels;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one inside another",
       "联系 xu1@x.cn",
       {"xu1@x.cn", "u1@x.cn", "u2@x.cn", "u3@x.cn"},
       {"邮箱：xu1@x.cn", "图形里的文字中出现邮箱：u2@x.cn"}},
      {"all written out, in another order",
       "b@y.cn 与 a@y.cn 与 c@y.cn",
       {"a@y.cn", "c@y.cn", "b@y.cn"},
       {"邮箱：b@y.cn"}},
      {"none written out",
       "联系 c@y.cn",
       {"a@y.cn", "b@y.cn"},
       {"邮箱：c@y.cn", "图形里的文字中出现邮箱：a@y.cn"}},
      {"without the scheme",
       "官网 www.a.cn/x 与 www.c.cn",
       {"http://www.a.cn/x/", "https://www.c.cn/", "https://www.b.cn/"},
       {"网址：www.a.cn/x", "图形里的文字中出现网址：https://www.b.cn/"}},
      {"an escaped letter",
       "官网 www.a.cn/%41 与 www.a.cn/%42",
       {"http://www.a.cn/A", "http://www.a.cn/B", "http://www.a.cn/C"},
       {"网址：www.a.cn/%41", "图形里的文字中出现网址：http://www.a.cn/C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string labels;
    for (std::string_view label : c.labels) {
      labels += R"(<a:p><a:r><a:t>)" + std::string(label) + "</a:t></a:r></a:p>";
    }
    DocxBuilder doc;
    doc.body("<w:p><w:r><w:t>" + std::string(c.text) + "</w:t></w:r>" +
             chart_paragraph().substr(5));
    add_chart(doc, "word/document.xml",
              R"(<c:chart><c:title><c:tx><c:rich>)" + labels +
                  R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
              kRelImage, "media/none.png", false);
    EXPECT_THAT(actual_texts(doc, only("  check_generic_patterns: true\n")),
                ::testing::ElementsAreArray(c.expected));
  }
}

// What a story's elements name in the package itself is no file of the author's computer, and a
// web address names no local path: a picture, a fill and a chart's workbook kept in the package
// give nothing, whatever their names hold.
TEST(IdentityPlaces, LinkedFilesKeptInThePackageOrOnTheWeb) {
  const std::string_view shapes =
      R"(<w:p><w:r><w:pict><v:shape><v:fill r:id="rIdFill"/><v:imagedata r:id="rIdPicture"/>)"
      R"(</v:shape></w:pict></w:r><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1"/>)"
      R"(<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rIdPicture"/>)"
      R"(</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
  DocxBuilder doc;
  doc.body(std::string(shapes) + chart_paragraph());
  doc.relationship("word/document.xml", "rIdPicture", std::string(kRelImage),
                   "media/星河建设logo.png");
  doc.relationship("word/document.xml", "rIdFill", std::string(kRelImage),
                   "http://www.xinghe.cn/Users/a.png", true);
  add_chart(doc, "word/document.xml", kChartOfLinkedData, kRelOleObject,
            "../embeddings/星河建设报价.xlsx", false);
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [星河建设]\n  check_field_codes: true\n")),
              IsEmpty());
}

// A linked picture is still none the program looks at (it is not in the package), and an
// embedded object's relationship is a part of the package, whatever its target says.
TEST(IdentityPlaces, LinkedPicturesAreNoPicturesToReview) {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:href="rIdFile"/></v:shape></w:pict></w:r>)"
           R"(<w:r><w:object><o:OLEObject Type="Embed" ProgID="Excel.Sheet.12" r:id="rIdOle"/>)"
           R"(</w:object></w:r></w:p>)");
  doc.relationship("word/document.xml", "rIdFile", std::string(kRelImage),
                   "file:///D:/Users/liming/a.png", true);
  doc.relationship("word/document.xml", "rIdOle", std::string(kRelOleObject),
                   "file:///D:/Users/liming/b.xlsx", true);
  EXPECT_THAT(actual_texts(doc, only("  check_field_codes: true\n  review_all_images: true\n"
                                     "  check_image_exif: true\n")),
              ElementsAre(R"(链接图片的文件地址中出现本机路径：D:\Users\liming\a.png)"));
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

// The places a local path is looked for in.
enum class PathPlace : std::uint8_t {
  Link,            // a hyperlink's target
  HyperlinkField,  // a HYPERLINK field's instruction
  PictureField,    // an INCLUDEPICTURE field's instruction
  Property,        // a custom property
  AltText,         // a picture's alt text
  Template,        // the attached template
  HyperlinkBase,   // the hyperlink base
  MergeSource,     // the mail merge's data source
  DataStore,       // a customXml data store
  FieldCode,       // a field's whole instruction, as typed
};

DocxBuilder with_value_at(PathPlace place, std::string_view value) {
  DocxBuilder doc;
  const std::string target(value);
  switch (place) {
    case PathPlace::Link:
      doc.body(linked_paragraph("rIdLink", "登录页"));
      doc.relationship("word/document.xml", "rIdLink", std::string(kRelHyperlink), target, true);
      break;
    case PathPlace::HyperlinkField:
      doc.body(field_p(fmt::format(R"( HYPERLINK "{}" )", value)));
      break;
    case PathPlace::PictureField:
      doc.body(field_p(fmt::format(R"( INCLUDEPICTURE "{}" \* MERGEFORMATINET )", value)));
      break;
    case PathPlace::Property:
      doc.part("docProps/custom.xml", custom_properties(custom_property(2, "来源", value)));
      doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
      break;
    case PathPlace::AltText:
      doc.body(picture_with_alt(value));
      break;
    case PathPlace::Template:
      doc.settings(testdocx::wrap_w("w:settings", R"(<w:attachedTemplate r:id="rIdTpl"/>)"));
      doc.relationship("word/settings.xml", "rIdTpl", std::string(kRelTemplate), target, true);
      break;
    case PathPlace::HyperlinkBase:
      doc.app_props(
          R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
          "<HyperlinkBase>" +
          target + "</HyperlinkBase></Properties>");
      break;
    case PathPlace::MergeSource:
      doc.settings(testdocx::wrap_w(
          "w:settings", R"(<w:mailMerge><w:dataSource r:id="rIdSource"/></w:mailMerge>)"));
      doc.relationship("word/settings.xml", "rIdSource", std::string(kRelMergeSource), target,
                       true);
      break;
    case PathPlace::DataStore:
      doc.part("customXml/item1.xml",
               R"(<Cover xmlns="urn:example:cover"><Source>)" + target + "</Source></Cover>");
      break;
    case PathPlace::FieldCode:
      doc.body(field_p(value));
      break;
  }
  return doc;
}

// A path after a web address's host is a folder of a server, not of the author's computer: the
// address is a web address to review, wherever it stands. A drive path, a file URL of a drive and
// a network share stay local paths, shown whole.
TEST(IdentityPlaces, WebAddressesHoldNoLocalPath) {
  struct Case {
    PathPlace place;
    std::string_view value;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Web addresses.
      {PathPlace::Link,
       "http://portal.example.cn/Users/Login.aspx",
       {"超链接地址中出现网址：http://portal.example.cn/Users/Login.aspx"}},
      {PathPlace::HyperlinkField,
       "https://docs.example.com/api/Users/GetUser",
       {"超链接地址中出现网址：https://docs.example.com/api/Users/GetUser"}},
      {PathPlace::Property,
       "https://www.example.gov.cn/Users/Public/notice.html",
       {"自定义文档属性「来源」中出现网址：https://www.example.gov.cn/Users/Public/notice.html"}},
      {PathPlace::Link,
       "http://files.example.cn/share/C:/Users/a/b.pdf",
       {"超链接地址中出现网址：http://files.example.cn/share/C:/Users/a/b.pdf"}},
      {PathPlace::Template,
       "https://templates.example.cn/Users/shared/模板.dotx",
       {"附加模板路径中出现网址：https://templates.example.cn/Users/shared/模板.dotx"}},
      {PathPlace::PictureField, "http://img.example.cn/Users/logo.png", {}},
      {PathPlace::AltText,
       "见 www.example.cn/Users/zhang/a.png",
       {"图片的替代文字中出现网址：www.example.cn/Users/zhang/a.png"}},
      {PathPlace::HyperlinkBase,
       "http://intranet.example.cn/Users/bids/",
       {"超链接基础地址中出现网址：http://intranet.example.cn/Users/bids/"}},
      {PathPlace::MergeSource,
       "https://data.example.cn/Users/客户%20名单.xlsx",
       {"邮件合并数据源中出现网址：https://data.example.cn/Users/客户 名单.xlsx"}},
      {PathPlace::DataStore, "ftp://ftp.example.cn/Users/zhang/a.docx", {}},
      // Local paths.
      {PathPlace::Link,
       "file:///C:/Users/zhangjg/投标/方案.docx",
       {R"(超链接地址中出现本机路径：C:\Users\zhangjg\投标\方案.docx)"}},
      {PathPlace::HyperlinkField,
       R"(C:\Users\lisi\Desktop\报价.xlsx)",
       {R"(C:\Users\lisi\Desktop\报价.xlsx)"}},
      {PathPlace::PictureField, "file:///C:/Users/zhangjg/logo.png", {"C:/Users/zhangjg/logo.png"}},
      {PathPlace::Property,
       "D:/Users/wangwu/Documents/投标.docx",
       {"自定义文档属性「来源」中出现本机路径：D:/Users/wangwu/Documents/投标.docx"}},
      {PathPlace::AltText,
       R"(\\fileserver\bids\Users\logo.png)",
       {R"(图片的替代文字中出现本机路径：\\fileserver\bids\Users\logo.png)"}},
      {PathPlace::Template,
       "file:///C:/Users/zhangjg/AppData/Roaming/Microsoft/Templates/投标.dotx",
       {R"(附加模板路径中出现本机路径：C:\Users\zhangjg\AppData\Roaming\Microsoft\Templates\投标.dotx)"}},
      {PathPlace::HyperlinkBase,
       R"(\\fileserver\bids\)",
       {R"(超链接基础地址中出现本机路径：\\fileserver\bids\)"}},
      {PathPlace::MergeSource,
       R"(D:\Users\wangwu\客户.xlsx)",
       {R"(邮件合并数据源中出现本机路径：D:\Users\wangwu\客户.xlsx)"}},
      {PathPlace::DataStore,
       R"(C:\Users\lisi\Desktop\封面.docx)",
       {R"(自定义 XML 数据（customXml/item1.xml）中出现本机路径：C:\Users\lisi\Desktop\封面.docx)"}},
      // A web address ends where the Chinese sentence goes on; a path after it is a path.
      {PathPlace::Property,
       R"(下载 https://www.example.cn/Users/a.pdf，原件 C:\Users\lisi\a.pdf)",
       {"自定义文档属性「来源」中出现网址：https://www.example.cn/Users/a.pdf",
        R"(自定义文档属性「来源」中出现本机路径：C:\Users\lisi\a.pdf)"}},
  };
  for (const Case& c : cases) {
    const DocxBuilder doc = with_value_at(c.place, c.value);
    EXPECT_EQ(
        actual_texts(doc, only("  check_generic_patterns: true\n  check_field_codes: true\n")),
        c.expected)
        << static_cast<int>(c.place) << " " << c.value;
  }
}

// The text before a local path as the finding of each place shows it; a field code's finding
// shows the path alone.
std::string path_shown_at(PathPlace place, std::string_view path) {
  switch (place) {
    case PathPlace::Property:
      return fmt::format("自定义文档属性「来源」中出现本机路径：{}", path);
    case PathPlace::AltText:
      return fmt::format("图片的替代文字中出现本机路径：{}", path);
    case PathPlace::DataStore:
      return fmt::format("自定义 XML 数据（customXml/item1.xml）中出现本机路径：{}", path);
    case PathPlace::Link:
      return fmt::format("超链接地址中出现本机路径：{}", path);
    case PathPlace::Template:
      return fmt::format("附加模板路径中出现本机路径：{}", path);
    case PathPlace::HyperlinkBase:
      return fmt::format("超链接基础地址中出现本机路径：{}", path);
    case PathPlace::MergeSource:
      return fmt::format("邮件合并数据源中出现本机路径：{}", path);
    default:
      return std::string(path);
  }
}

// The findings of the local-path search alone, as "{rule} | {severity} | {actual}".
std::vector<std::string> flat_rules_and_paths(const DocxBuilder& doc) {
  const BuiltContext built = build_context(doc, only("  check_field_codes: true\n"));
  if (!built.context) return {"the document did not open"};
  const FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"the check failed"};
  return testdocx::flat_all(*findings, "{rule} | {severity} | {actual}");
}

// A web address ends where an address's characters end (a curly quote, a backslash, Chinese
// punctuation, a Han character glued to an ASCII letter) or where a local path follows one of its
// separators: the path after it in the same text stays a blocking finding, shown whole, in free
// text (a property, an alt text, a content-control store) and in a field code. Written as a web
// address, a server's folder is still none, however the address is typed, its host and folders
// named in Chinese too.
TEST(IdentityPlaces, LocalPathsAfterWebAddresses) {
  struct Case {
    std::string_view text;
    std::string_view path;  // empty: no local path
  };
  const Case cases[] = {
      // Former faults: paths lost after a web address that ran on into them.
      {R"(见“http://www.xinghe.cn/a”和“D:\Users\lisi\a.docx”)", R"(D:\Users\lisi\a.docx)"},
      {R"(来源http://www.xinghe.cn/1.png原图C:\Users\zhangsan\1.png)",
       R"(C:\Users\zhangsan\1.png)"},
      {R"(http://www.xinghe.cn/a,C:\Users\zhangsan\a.docx)", R"(C:\Users\zhangsan\a.docx)"},
      {"(http://www.xinghe.cn/a)D:/Users/lisi/a.docx", "D:/Users/lisi/a.docx"},
      {R"(网址www.xinghe.cn/a;路径\\fileserver\投标部\张三\a.docx)",
       R"(\\fileserver\投标部\张三\a.docx)"},
      // Whatever stands between them.
      {R"(http://www.xinghe.cn/a;\\fileserver\投标部\a.docx)", R"(\\fileserver\投标部\a.docx)"},
      {"登录portal.xinghe.cn/Users/Login.aspx后见/Users/zhangsan/投标.docx",
       "/Users/zhangsan/投标.docx"},
      {R"(https://pan.xinghe.cn/s?file=D:\Users\lisi\报价.xlsx)", R"(D:\Users\lisi\报价.xlsx)"},
      {"见www.xinghe.cn/a、D:/Users/lisi/a.docx", "D:/Users/lisi/a.docx"},
      // Web addresses: a server's folders, a query or a session id that looks like a path.
      {R"(http:\\www.xinghe.cn\a)", ""},
      {R"(http:\\\\www.xinghe.cn\\a\\b)", ""},  // as a field code doubles its backslashes
      {"portal.xinghe.cn/Users/Login.aspx", ""},
      {"见portal.xinghe.cn:8080/Users/Login.aspx，请登录", ""},
      {"https://www.xinghe.cn/login;jsessionid=5F1C?next=/Users/profile", ""},
      {"http://files.xinghe.cn/share/C:/Users/zhangsan/b.pdf", ""},
      {"HTTP://WWW.XINGHE.CN/Users/a.pdf（官网）", ""},
      // Former faults: a host or a folder named in Chinese taken for the address's end.
      {"http://星河建设.中国/Users/a", ""},
      {"http://www.xinghe.cn/文件/Users/a.pdf", ""},
      {"HYPERLINK http://www.xinghe.cn/文件/Users/a.pdf", ""},
      {"www.星河建设.中国/Users/a", ""},
      {"见https://星河建设.中国/投标-文件/Users/张三/a.pdf，请下载", ""},
      // What ends an address named in Chinese: white space, Chinese punctuation, a quote, a drive
      // or a share right after a Han character.
      {R"(http://星河建设.中国/文件 C:\Users\lisi\a.docx)", R"(C:\Users\lisi\a.docx)"},
      {"见http://星河建设.中国/文件，/Users/lisi/a.docx", "/Users/lisi/a.docx"},
      {"见“http://星河建设.中国/文件”和/Users/lisi/a.docx", "/Users/lisi/a.docx"},
      {"http://www.xinghe.cn/文件D:/Users/lisi/a.docx", "D:/Users/lisi/a.docx"},
      {R"(http://www.xinghe.cn/文件\\fileserver\投标部\a.docx)", R"(\\fileserver\投标部\a.docx)"},
      // After an address's marks other than its separators, a word in Chinese is still the
      // address's own.
      {"http://www.xinghe.cn/s?q=投标/Users/a", ""},
      {"http://www.xinghe.cn/a#投标/Users/a", ""},
      {"http://www.xinghe.cn/s?q=投标+文件/Users/a", ""},
  };
  constexpr PathPlace kPlaces[] = {PathPlace::Property, PathPlace::AltText, PathPlace::DataStore,
                                   PathPlace::PictureField, PathPlace::FieldCode};
  for (const Case& c : cases) {
    for (const PathPlace place : kPlaces) {
      std::vector<std::string> expected;
      if (!c.path.empty()) {
        expected.push_back("identity.field_path | blocking | " + path_shown_at(place, c.path));
      }
      EXPECT_EQ(flat_rules_and_paths(with_value_at(place, c.text)), expected)
          << static_cast<int>(place) << " " << c.text;
    }
  }
  // Former faults: a word in Chinese after one of the address's separators taken for a name of
  // the address, which then ran on into the path. Where the address opens a field's quoted
  // argument, all the quotes hold is that one address (as in a link's target below).
  for (const std::string_view text : {"(http://www.xinghe.cn/a)见/Users/zhangsan/a.docx",
                                      "http://www.xinghe.cn/a,另见/Users/zhangsan/a.docx",
                                      "http://www.xinghe.cn/a;原件/Users/zhangsan/a.docx",
                                      "'http://www.xinghe.cn/a'及/Users/zhangsan/a.docx"}) {
    for (const PathPlace place :
         {PathPlace::Property, PathPlace::AltText, PathPlace::DataStore, PathPlace::FieldCode}) {
      EXPECT_THAT(flat_rules_and_paths(with_value_at(place, text)),
                  ElementsAre("identity.field_path | blocking | " +
                              path_shown_at(place, "/Users/zhangsan/a.docx")))
          << static_cast<int>(place) << " " << text;
    }
  }

  // A link's target, the template, the hyperlink base and the mail-merge source are one address
  // each, named in Chinese too.
  constexpr PathPlace kOneAddress[] = {PathPlace::Link, PathPlace::Template,
                                       PathPlace::HyperlinkBase, PathPlace::MergeSource};
  for (const std::string_view address :
       {"http://星河建设.中国/Users/a", "http://www.xinghe.cn/文件/Users/a.pdf"}) {
    for (const PathPlace place : kOneAddress) {
      EXPECT_THAT(actual_texts(with_value_at(place, address), only("  check_field_codes: true\n")),
                  IsEmpty())
          << static_cast<int>(place) << " " << address;
    }
  }
}

// A classic Mac path (Word for Mac attaches a template as Macintosh%20HD:Users:jkr:…) names its
// account as /Users/jkr/… does: a blocking finding in every place, shown from its volume's name,
// with its escapes decoded where a place's address is. The folder every account shares names
// nobody, and colons elsewhere make no such path: a web address's own, a time, a drive's letter,
// a note's label, a folder of a path already found. A time, a ratio, a date or a version before
// the volume's name is none of it. A volume's name is up to 255 characters long, each of up to
// four bytes.
TEST(IdentityPlaces, ClassicMacPaths) {
  struct Case {
    std::string_view text;
    std::string_view decoded;  // as a link's, a template's or a data source's address shows it
    std::string_view raw;      // as any other place shows it; empty: no local path
  };
  constexpr std::string_view kFourBytes = "𠀀";
  std::string longest_name;
  for (int i = 0; i < 255; ++i) longest_name += kFourBytes;
  const std::string shown_name = longest_name.substr(0, 80 * kFourBytes.size()) + "…";
  const std::string longest_shared = longest_name + ":Users:Shared:a.docx";
  const std::string shorter_shared =
      longest_name.substr(kFourBytes.size()) + ":Users:Shared:a.docx";
  const std::string longest_named = longest_name + ":Users:zhangsan:a.docx";
  const Case cases[] = {
      {"Macintosh HD:Users:zhangsan:Documents:投标.docx",
       "Macintosh HD:Users:zhangsan:Documents:投标.docx",
       "Macintosh HD:Users:zhangsan:Documents:投标.docx"},
      {"Macintosh%20HD:Users:zhangsan:Desktop:报价.xlsx",
       "Macintosh HD:Users:zhangsan:Desktop:报价.xlsx",
       "Macintosh%20HD:Users:zhangsan:Desktop:报价.xlsx"},
      {"Macintosh%20HD:Users:jkr:Library:Application%20Support:Microsoft:Office:User%20Templates:"
       "My%20Templates:list-not-parsed-correctly.dotx",
       "Macintosh HD:Users:jkr:Library:Application Support:Microsoft:Office:User Templat…",
       "Macintosh%20HD:Users:jkr:Library:Application%20Support:Microsoft:Office:User%20T…"},
      {"Data:Users:lisi:Pictures:logo.png", "Data:Users:lisi:Pictures:logo.png",
       "Data:Users:lisi:Pictures:logo.png"},
      {"我的硬盘:Users:lisi:a.png", "我的硬盘:Users:lisi:a.png", "我的硬盘:Users:lisi:a.png"},
      {"Li's Disk:Users:lisi:a.png", "Li's Disk:Users:lisi:a.png", "Li's Disk:Users:lisi:a.png"},
      {longest_named, shown_name, shown_name},
      // Former faults: a number of a time, a ratio, a date or a version before the volume's name
      // taken for a folder of another path, the path lost.
      {"更新时间 2024-05-01 10:30 Macintosh HD:Users:zhangsan:投标.docx",
       "Macintosh HD:Users:zhangsan:投标.docx", "Macintosh HD:Users:zhangsan:投标.docx"},
      {"Saved 10:30 AM Macintosh HD:Users:zhangsan:a.docx", "Macintosh HD:Users:zhangsan:a.docx",
       "Macintosh HD:Users:zhangsan:a.docx"},
      {"版本 v1.2/2024 Macintosh HD:Users:zhangsan:投标.docx",
       "Macintosh HD:Users:zhangsan:投标.docx", "Macintosh HD:Users:zhangsan:投标.docx"},
      {"比例1:2 Macintosh HD:Users:zhangsan:投标.docx", "Macintosh HD:Users:zhangsan:投标.docx",
       "Macintosh HD:Users:zhangsan:投标.docx"},
      {"12:30:15 pm Data:Users:zhangsan:a.docx", "Data:Users:zhangsan:a.docx",
       "Data:Users:zhangsan:a.docx"},
      // The folder every account shares.
      {"Macintosh HD:Users:Shared:投标模板.dotx", "", ""},
      {"Macintosh%20HD:Users:Shared:a.dotx", "", ""},
      {shorter_shared, "", ""},
      // Former fault: the colon after a name of 255 characters of four bytes each not read.
      {longest_shared, "", ""},
      // Colons of something else.
      {"https://www.xinghe.cn/a:Users:zhangsan:b.pdf", "", ""},
      {"smb://fileserver/bids:Users:zhangsan:a.docx", "", ""},
      {"12:30:Users:zhangsan:a.docx", "", ""},
      {"C:Users:zhangsan:a.docx", "", ""},
      {"注：Users:zhangsan:a.docx", "", ""},
      {"注:Users:zhangsan:a.docx", "", ""},
      {R"(C:\Windows\My Disk:Users:zhangsan:a.docx)", "", ""},
      {R"(C:\Windows\a.dll;Macintosh HD:Users:zhangsan:a.docx)", "", ""},
      {R"(C:\Windows\2024 Macintosh HD:Users:zhangsan:a.docx)", "", ""},
      {"10:30 a:Users:zhangsan:a.docx", "", ""},
      {"12:30 AM:Users:zhangsan:a.docx", "", ""},
  };
  constexpr PathPlace kAllPlaces[] = {PathPlace::Link,          PathPlace::HyperlinkField,
                                      PathPlace::PictureField,  PathPlace::Property,
                                      PathPlace::AltText,       PathPlace::Template,
                                      PathPlace::HyperlinkBase, PathPlace::MergeSource,
                                      PathPlace::DataStore,     PathPlace::FieldCode};
  for (const Case& c : cases) {
    for (const PathPlace place : kAllPlaces) {
      const bool address = place == PathPlace::Link || place == PathPlace::Template ||
                           place == PathPlace::HyperlinkBase || place == PathPlace::MergeSource;
      const std::string_view path = address ? c.decoded : c.raw;
      std::vector<std::string> expected;
      if (!path.empty()) {
        expected.push_back("identity.field_path | blocking | " + path_shown_at(place, path));
      }
      EXPECT_EQ(flat_rules_and_paths(with_value_at(place, c.text)), expected)
          << static_cast<int>(place) << " " << c.text;
    }
  }
}

// Where a classic Mac path's volume's name begins in a longer text: after a mark or a quote no
// name holds, after the space Chinese text puts before a Latin word, after a web address's
// separator; after a slash it is a folder of a server's path.
TEST(IdentityPlaces, ClassicMacPathsInText) {
  struct InText {
    std::string_view text;
    std::string_view path;  // empty: no local path
  };
  const InText in_text[] = {
      {"见 Macintosh HD:Users:zhangsan:a.docx", "Macintosh HD:Users:zhangsan:a.docx"},
      {"路径：Macintosh HD:Users:zhangsan:a.docx", "Macintosh HD:Users:zhangsan:a.docx"},
      {"见“Macintosh HD:Users:zhangsan:a.docx”", "Macintosh HD:Users:zhangsan:a.docx"},
      {"Data Source=Macintosh HD:Users:zhangsan:a.xlsx", "Macintosh HD:Users:zhangsan:a.xlsx"},
      {"(http://www.xinghe.cn/a)Macintosh HD:Users:zhangsan:a.docx",
       "Macintosh HD:Users:zhangsan:a.docx"},
      {"http://www.xinghe.cn/a,Data:Users:zhangsan:a.docx", "Data:Users:zhangsan:a.docx"},
      {"登录 portal.xinghe.cn/a:Users:zhangsan:b", ""},
      {"afp://mac.local/Macintosh HD:Users:zhangsan:a.docx", ""},
  };
  constexpr PathPlace kTextPlaces[] = {PathPlace::Property, PathPlace::AltText,
                                       PathPlace::DataStore, PathPlace::PictureField,
                                       PathPlace::FieldCode};
  for (const InText& c : in_text) {
    for (const PathPlace place : kTextPlaces) {
      std::vector<std::string> expected;
      if (!c.path.empty()) {
        expected.push_back("identity.field_path | blocking | " + path_shown_at(place, c.path));
      }
      EXPECT_EQ(flat_rules_and_paths(with_value_at(place, c.text)), expected)
          << static_cast<int>(place) << " " << c.text;
    }
  }

  // The colons of a web address are its own, and a path after it is a path; where the address
  // opens a field's quoted argument, all the quotes hold is that one address.
  constexpr std::string_view kAfterAddress =
      "http://www.xinghe.cn/a:Users:zhangsan:b.pdf 及 Macintosh HD:Users:lisi:c.pdf";
  for (const PathPlace place :
       {PathPlace::Property, PathPlace::AltText, PathPlace::DataStore, PathPlace::FieldCode}) {
    EXPECT_THAT(flat_rules_and_paths(with_value_at(place, kAfterAddress)),
                ElementsAre("identity.field_path | blocking | " +
                            path_shown_at(place, "Macintosh HD:Users:lisi:c.pdf")))
        << static_cast<int>(place);
  }
  EXPECT_THAT(flat_rules_and_paths(with_value_at(PathPlace::PictureField, kAfterAddress)),
              IsEmpty());
}

// The keyword of a field that names a file is no part of a volume's name when the path after it
// is not quoted: what is left of the name is judged alone. A word that is no such keyword (a
// piece of an instruction one run holds may begin with the name) stays a part of it.
TEST(IdentityPlaces, FieldKeywordsAreNoVolumeNames) {
  struct Case {
    std::string_view code;
    std::string_view path;  // empty: no local path
  };
  const Case cases[] = {
      // Former faults: the keyword and a drive's letter or a note's label taken for a name.
      {"INCLUDEPICTURE Z:Users:wang:a.png", ""},
      {"HYPERLINK X:Users:wang:a", ""},
      {"INCLUDETEXT 注:Users:zhangsan:a", ""},
      {" INCLUDEPICTURE  Z:Users:wang:a.png \\d ", ""},
      // Former fault: the keyword shown as the first word of the name.
      {"INCLUDETEXT Macintosh HD:Users:zhangsan:投标.docx",
       "Macintosh HD:Users:zhangsan:投标.docx"},
      {" includepicture Macintosh HD:Users:zhangsan:a.png \\d ",
       "Macintosh HD:Users:zhangsan:a.png"},
      // No keyword of a field that names a file.
      {"Backup HD:Users:zhangsan:a.png", "Backup HD:Users:zhangsan:a.png"},
      {"INCLUDEPICTUREX HD:Users:zhangsan:a.png", "INCLUDEPICTUREX HD:Users:zhangsan:a.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    if (!c.path.empty()) {
      expected.push_back("identity.field_path | blocking | " + std::string(c.path));
    }
    EXPECT_EQ(flat_rules_and_paths(with_value_at(PathPlace::FieldCode, c.code)), expected)
        << c.code;
  }
}

// Every apostrophe of an address is one of its separators and may stand in a classic Mac path's
// volume's name: what stands ahead of them is read once for all, not once for each, and the
// path after them is found. The yardstick is the same length of dots, timed in the same run, so
// that a slow machine or a sanitizer build slows both alike; the apostrophes may take ten times
// as long, the goal's three with room to spare. Read once per apostrophe, they took seventeen.
TEST(IdentityPlaces, ApostrophesInAnAddressReadOnce) {
  const auto search = [](char mark, std::vector<std::string>& found) {
    const std::string text =
        "http://a.cn/" + std::string(2'000'000, mark) + ",Data:Users:zhangsan:a.docx";
    const BuiltContext built = build_context(with_value_at(PathPlace::Property, text),
                                             only("  check_field_codes: true\n"));
    EXPECT_TRUE(built.context);
    if (!built.context) return std::chrono::milliseconds(0);
    const auto start = std::chrono::steady_clock::now();
    const FindingsResult findings = check_identity(*built.context);
    const auto took = testdocx::since(start);
    EXPECT_TRUE(findings);
    if (findings) found = testdocx::flat_all(*findings, "{rule} | {severity} | {actual}");
    return took;
  };
  std::vector<std::string> after_dots;
  std::vector<std::string> after_apostrophes;
  const std::chrono::milliseconds dots = search('.', after_dots);
  const std::chrono::milliseconds apostrophes = search('\'', after_apostrophes);
  const std::string path = "identity.field_path | blocking | " +
                           path_shown_at(PathPlace::Property, "Data:Users:zhangsan:a.docx");
  EXPECT_THAT(after_dots, ElementsAre(path));
  EXPECT_THAT(after_apostrophes, ElementsAre(path));
  EXPECT_LT(apostrophes, 10 * dots) << "dots: " << dots.count() << " ms";
}

// A classic Mac path is shown whole, spaces and all, where the place's text is the path or a
// field quotes it (anywhere but in a field's bare instruction), and up to the end of its value in
// a data source's connection string.
TEST(IdentityPlaces, ClassicMacPathsShownWhole) {
  constexpr std::string_view kSpaced = "Macintosh HD:Users:zhangsan:Pictures:现场 照片.jpg";
  for (const PathPlace place :
       {PathPlace::Link, PathPlace::HyperlinkField, PathPlace::PictureField, PathPlace::Property,
        PathPlace::AltText, PathPlace::Template, PathPlace::HyperlinkBase, PathPlace::MergeSource,
        PathPlace::DataStore}) {
    EXPECT_THAT(flat_rules_and_paths(with_value_at(place, kSpaced)),
                ElementsAre("identity.field_path | blocking | " + path_shown_at(place, kSpaced)))
        << static_cast<int>(place);
  }
  // A data source's connection string, where the path ends with its value.
  DocxBuilder connection;
  connection.settings(testdocx::wrap_w(
      "w:settings",
      R"(<w:mailMerge><w:connectString w:val="Provider=Microsoft.ACE.OLEDB.12.0;User ID=Admin;)"
      R"(Data Source=Macintosh HD:Users:zhangsan:客户 名单.xlsx;Mode=Read"/></w:mailMerge>)"));
  EXPECT_THAT(
      flat_rules_and_paths(connection),
      ElementsAre("identity.field_path | blocking | "
                  "邮件合并数据源中出现本机路径：Macintosh HD:Users:zhangsan:客户 名单.xlsx"));
}

// A custom property is a child of the properties' root, and its value all the text inside it. A
// property element deeper down is part of the value of the one it is in: the text is searched
// once, however deep the elements around it, not again for each of them.
TEST(IdentityPlaces, CustomPropertiesAreTheRootsChildren) {
  DocxBuilder doc;
  doc.part("docProps/custom.xml",
           custom_properties(R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" )"
                             R"(pid="2" name="外"><vt:lpwstr>星河 </vt:lpwstr>)" +
                             custom_property(3, "内", "li@xinghe.cn") + "</property>" +
                             custom_property(4, "后", "0571 8888 6666")));
  doc.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [星河]\n  check_generic_patterns: true\n")),
              ElementsAre("自定义文档属性「外」中出现“星河”",
                          "自定义文档属性「外」中出现邮箱：li@xinghe.cn",
                          "自定义文档属性「后」中出现座机号：0571 8888 6666"));

  std::string nested = "li@xinghe.cn";
  for (int i = 0; i < 200; ++i) {
    nested = R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="p">)" +
             nested + "</property>";
  }
  DocxBuilder deep;
  deep.part("docProps/custom.xml", custom_properties(nested));
  deep.relationship("", "rIdCustom", std::string(kRelCustom), "docProps/custom.xml");
  EXPECT_THAT(actual_texts(deep, only("  check_generic_patterns: true\n")),
              ElementsAre("自定义文档属性「p」中出现邮箱：li@xinghe.cn"));
}

// A chart whose text is `depth` DrawingML paragraphs, each inside the one before, around a run
// of `letters` letters and an address, shown in one paragraph.
DocxBuilder chart_of_nested_paragraphs(int depth, int letters) {
  DocxBuilder doc;
  doc.body(chart_paragraph());
  std::string text = "<a:r><a:t>" + std::string(static_cast<std::size_t>(letters), 'w') +
                     " li@xinghe.cn</a:t></a:r>";
  for (int i = 0; i < depth; ++i) text = "<a:p>" + text + "</a:p>";
  add_chart(doc, "word/document.xml",
            "<c:chart><c:title><c:tx><c:rich>" + text +
                "</c:rich></c:tx></c:title><c:plotArea/></c:chart>",
            kRelImage, "media/none.png", false);
  return doc;
}

// The best of three times of the identity group over `doc`, and its findings' actual texts.
std::chrono::nanoseconds time_identity(const DocxBuilder& doc, std::string_view yaml,
                                       std::vector<std::string>& actual) {
  BuiltContext built = build_context(doc, yaml);
  if (!built.context) return std::chrono::nanoseconds(0);
  auto best = std::chrono::nanoseconds::max();
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const FindingsResult findings = check_identity(*built.context);
    best = std::min(best, std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(findings.ok());
    actual.clear();
    if (findings) {
      for (const Finding& finding : *findings) actual.push_back(finding.actual);
    }
  }
  return best;
}

// A DrawingML paragraph's text is that of the runs it holds itself: a paragraph nested in it has
// its own, in the order the paragraphs begin. Each run is read once, however deep the paragraphs
// around it. The yardstick is the same text in one paragraph, timed in the same run, so that a
// slow machine or a sanitizer build slows both alike; the goal is twice its time at most. Read
// again for each paragraph around it, two hundred deep took some hundred times as long.
TEST(IdentityPlaces, NestedChartParagraphsReadOnce) {
  DocxBuilder doc;
  doc.body(chart_paragraph());
  add_chart(doc, "word/document.xml",
            R"(<c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>星河 a@</a:t></a:r>)"
            R"(<a:p><a:r><a:t>李四</a:t></a:r></a:p><a:r><a:t>xinghe.cn</a:t></a:r></a:p>)"
            R"(</c:rich></c:tx></c:title><c:plotArea/></c:chart>)",
            kRelImage, "media/none.png", false);
  EXPECT_THAT(
      actual_texts(doc, only("  blacklist: [星河, 李四]\n  check_generic_patterns: true\n")),
      ElementsAre("图形里的文字中出现“星河”", "图形里的文字中出现邮箱：a@xinghe.cn",
                  "图形里的文字中出现“李四”"));

  constexpr int kLetters = 100'000;
  const std::string yaml = only("  check_generic_patterns: true\n");
  std::vector<std::string> alone;
  std::vector<std::string> nested;
  const std::chrono::nanoseconds yardstick =
      time_identity(chart_of_nested_paragraphs(1, kLetters), yaml, alone);
  const std::chrono::nanoseconds took =
      time_identity(chart_of_nested_paragraphs(200, kLetters), yaml, nested);
  EXPECT_THAT(alone, ElementsAre("图形里的文字中出现邮箱：li@xinghe.cn"));
  EXPECT_THAT(nested, ElementsAre("图形里的文字中出现邮箱：li@xinghe.cn"));
  EXPECT_LT(took, 20 * yardstick) << "one paragraph: " << yardstick.count() << " ns";
}

// A paragraph of one letter and a link to an address of half as many of them and a few others:
// whether the paragraph shows the address is settled in time proportional to the two texts, in
// both its forms (with an escape in the paragraph, its escapes decoded too). The yardstick is an
// address of as many letters that the paragraph does not hold at all, timed in the same run, so
// that a slow machine or a sanitizer build slows both alike; the near miss may take ten times as
// long and a few milliseconds more. Compared at each position where the address's first letter
// stands, it took some three hundred times as long.
TEST(IdentityPlaces, AnAddressNearlyShownSettledInLinearTime) {
  constexpr std::size_t kLetters = 200'000;
  for (const std::string_view tail : {"", " %41"}) {
    SCOPED_TRACE(tail);
    const auto linked = [&](char letter) {
      DocxBuilder doc;
      doc.body("<w:p><w:r><w:t>" + std::string(kLetters, 'a') + std::string(tail) +
               R"(</w:t></w:r><w:hyperlink r:id="rIdA"/></w:p>)");
      doc.relationship("word/document.xml", "rIdA", std::string(kRelHyperlink),
                       "http://" + std::string(kLetters / 2, letter) + "0b.cn/", true);
      return doc;
    };
    const std::string yaml = only("  check_generic_patterns: true\n");
    std::vector<std::string> apart;
    std::vector<std::string> near;
    const std::chrono::nanoseconds yardstick = time_identity(linked('b'), yaml, apart);
    const std::chrono::nanoseconds took = time_identity(linked('a'), yaml, near);
    EXPECT_THAT(apart, ElementsAre(StartsWith("超链接地址中出现网址：http://bbbb")));
    EXPECT_THAT(near, ElementsAre(StartsWith("超链接地址中出现网址：http://aaaa")));
    EXPECT_LT(took, 10 * yardstick + std::chrono::milliseconds(20))
        << "apart: " << yardstick.count() << " ns";
  }
}

// A paragraph of one run holding a text box's content, `inner`.
std::string boxed_paragraph(std::string_view inner) {
  return "<w:p><w:r><w:txbxContent>" + std::string(inner) + "</w:txbxContent></w:r></w:p>";
}

// An inline picture whose alt text is `alt`, in a run.
std::string alt_picture(std::string_view alt) {
  return fmt::format(R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="图" descr="{}"/>)"
                     R"(</wp:inline></w:drawing></w:r>)",
                     alt);
}

// Each element is the finding of the paragraph it lies in, once, however deep the text boxes
// around it: the paragraphs around its text box have records of their own and report only their
// own elements, the ones after the text box too. A branch of mc:AlternateContent that Word does
// not show is no place, nor are the paragraphs of a text box inside it; the text box of the
// branch it shows is.
TEST(IdentityPlaces, ElementsOfNestedTextBoxesAndUnshownBranches) {
  const std::string innermost =
      R"(<w:p><w:r><w:pict><v:shape><v:textpath string="丙一"/></v:shape></w:pict></w:r></w:p>)";
  const std::string middle =
      R"(<w:p><w:r><w:pict><v:shape alt="乙一"><v:textbox><w:txbxContent>)" + innermost +
      R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r>)" + alt_picture("乙二") + "</w:p>";
  const std::string alternate =
      R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:inline>)"
      R"(<wp:docPr id="3" name="框" descr="甲三"/><a:graphic><a:graphicData><wps:wsp><wps:txbx>)"
      R"(<w:txbxContent>)" +
      para("框中") + R"(<w:p>)" + alt_picture("戊") +
      R"(</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:inline>)"
      R"(</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape alt="甲四"><v:textbox>)"
      R"(<w:txbxContent><w:p><w:r><w:pict><v:shape alt="丁"/></w:pict></w:r></w:p>)"
      R"(</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)";
  DocxBuilder doc;
  doc.body(R"(<w:p>)" + alt_picture("甲一") +
           R"(<w:r><w:pict><v:shape alt="甲二"><v:textbox><w:txbxContent>)" + middle +
           R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r>)" + alternate + "</w:p>" +
           R"(<w:p>)" + alt_picture("己") + "</w:p>");
  BuiltContext built = build_context(
      doc, only("  blacklist: [甲一, 甲二, 甲三, 甲四, 乙一, 乙二, 丙一, 丁, 戊, 己]\n"));
  ASSERT_TRUE(built.context);
  const FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings);
  EXPECT_THAT(testdocx::flat_all(*findings, "{where} | {actual}"),
              ElementsAre("正文 第1段 | 图片的替代文字中出现“甲一”",
                          "正文 第1段 | 图片的替代文字中出现“甲二”",
                          "正文 第1段 | 图片的替代文字中出现“甲三”",
                          "正文 文本框内 第2段 | 图片的替代文字中出现“乙一”",
                          "正文 文本框内 第2段 | 图片的替代文字中出现“乙二”",
                          "正文 文本框内 第3段 | 水印或艺术字中出现“丙一”",
                          "正文 文本框内 第5段 | 图片的替代文字中出现“戊”",
                          "正文 第6段 | 图片的替代文字中出现“己”"));
}

// A paragraph in the innermost of many text boxes, its elements deep in smart tags: each element
// is read once, not again by every paragraph around its text box, nor walked back up from. The
// yardstick is the same elements one box and two tags deep, timed in the same run; sixty boxes
// and thirty times the tags may take thirty times its time. Walked up from each element by each
// paragraph around it, it took some ninety times as long.
TEST(IdentityPlaces, ElementsDeepInNestedTextBoxesReadOnce) {
  const auto nested = [](int boxes, int tags) {
    std::string inner = "<w:p>";
    for (int i = 0; i < tags; ++i) inner += R"(<w:smartTag w:element="place">)";
    inner += R"(<w:r><w:pict><v:shape alt="甲">)";
    for (int i = 0; i < 20'000; ++i) inner += "<v:fill/>";
    inner += "</v:shape></w:pict></w:r>";
    for (int i = 0; i < tags; ++i) inner += "</w:smartTag>";
    inner += "</w:p>";
    for (int i = 0; i < boxes; ++i) inner = boxed_paragraph(inner);
    DocxBuilder doc;
    doc.body(inner);
    return doc;
  };
  const std::string yaml = only("  blacklist: [甲]\n");
  std::vector<std::string> shallow;
  std::vector<std::string> deep;
  const std::chrono::nanoseconds yardstick = time_identity(nested(1, 2), yaml, shallow);
  const std::chrono::nanoseconds took = time_identity(nested(60, 60), yaml, deep);
  EXPECT_THAT(shallow, ElementsAre("图片的替代文字中出现“甲”"));
  EXPECT_THAT(deep, ElementsAre("图片的替代文字中出现“甲”"));
  EXPECT_LT(took, 30 * yardstick) << "one box deep: " << yardstick.count()
                                  << " ns, sixty: " << took.count() << " ns";
}

}  // namespace
}  // namespace velqor::identity_test
