// Document properties, revisions, comments and local paths in field codes.
#include <chrono>

#include "build_speed.h"
#include "identity_fixture.h"
#include "peak_memory.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string core_xml(std::string_view content) {
  return std::string(
             R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
             R"(xmlns:dc="http://purl.org/dc/elements/1.1/">)") +
         std::string(content) + "</cp:coreProperties>";
}

std::string app_xml(std::string_view content) {
  return std::string(
             R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)") +
         std::string(content) + "</Properties>";
}

std::string property(std::string_view key, std::string_view label, std::string_view value) {
  return fmt::format(
      "identity.property.{0} | blocking | certain | docProps | 文档属性 | - | - | "
      "文件属性的「{1}」是 {2}，在 Word 里右键文件即可看到，属于身份痕迹，请在「文件 → 信息 → "
      "检查文档」中清除。 | 留空或与投标人无关 | {1} = {2}",
      key, label, value);
}

TEST(IdentityProperties, ReportsTheTenElements) {
  DocxBuilder doc;
  doc.core_props(
      core_xml("<dc:creator>张三</dc:creator><cp:lastModifiedBy> 张三 </cp:lastModifiedBy>"
               "<dc:Title>大写不算</dc:Title><x:title xmlns:x=\"urn:any\">任何命名空间</x:title>"
               "<dc:description>  </dc:description>"));
  doc.app_props(app_xml(
      "<Template>Normal.dotm</Template><Company>  </Company><Application>WPS Office</Application>"
      "<Manager>WPS</Manager><Company>WPS Office</Company>"));
  EXPECT_THAT(run_identity(doc, only("  check_doc_properties: true\n")),
              ElementsAre(property("creator", "作者", "张三"),
                          property("lastModifiedBy", "最后修改者", "张三"),
                          property("title", "标题", "任何命名空间"),
                          property("Company", "公司", "WPS Office")));
}

// What an unconfigured Office or Windows writes by itself says nothing about the bidder.
TEST(IdentityProperties, DefaultValuesAreNotTraces) {
  for (std::string_view value : {"Normal.dot", "Normal.dotx", "Microsoft", "Microsoft Corporation",
                                 "微软", "微软中国", "微软用户", "Windows 用户", "Windows User",
                                 "Administrator", "user", "Normal.dotm", "Normal_Wordconv.dotm"}) {
    DocxBuilder doc;
    doc.core_props(core_xml(fmt::format("<dc:creator>{}</dc:creator>", value)));
    doc.app_props(app_xml(fmt::format("<Company>{0}</Company><Template>{0}</Template>", value)));
    EXPECT_THAT(run_identity(doc, only("  check_doc_properties: true\n")), IsEmpty()) << value;
  }
}

// Office's _xHHHH_ escapes are decoded; line breaks and tabs read as one space, private-use
// glyphs are left out.
TEST(IdentityProperties, ValuesAreShownAsAReaderSeesThem) {
  DocxBuilder doc;
  doc.core_props(
      core_xml("<dc:description>第一行_x000d__x000a_第二行\t完\xEF\x80\xA0</dc:description>"
               "<dc:title>A_x005F_x000d_B_xD83D__xDE00_</dc:title>"));
  EXPECT_THAT(actual_texts(doc, only("  check_doc_properties: true\n")),
              ElementsAre("备注 = 第一行 第二行 完", "标题 = A_x000d_B\U0001F600"));
}

// A value is all the text inside its element, whatever elements and comments wrap or split it:
// a value written in pieces is reported, or ignored, as the whole it reads.
TEST(IdentityProperties, ValuesAreAllTheTextInside) {
  struct Case {
    std::string_view core;
    std::string_view app;
    std::vector<std::string> actual;
  };
  const Case cases[] = {
      {R"(<dc:creator><x:v xmlns:x="urn:any">张三建设集团</x:v></dc:creator>)",
       "",
       {"作者 = 张三建设集团"}},
      {"",
       R"(<Company><x:v xmlns:x="urn:any">某某建设集团有限公司</x:v></Company>)",
       {"公司 = 某某建设集团有限公司"}},
      {R"(<dc:creator>李<x:b xmlns:x="urn:any">四</x:b></dc:creator>)", "", {"作者 = 李四"}},
      {"<dc:creator>张<!-- 批注 -->三</dc:creator>", "", {"作者 = 张三"}},
      {R"(<dc:creator> <x:b xmlns:x="urn:any"> </x:b> </dc:creator>)",
       R"(<Company><x:v xmlns:x="urn:any"> W</x:v>PS </Company>)",
       {}},
      {R"(<cp:lastModifiedBy>Micro<x:b xmlns:x="urn:any">soft Office </x:b>Word</cp:lastModifiedBy>)",
       "",
       {}},
      // A run of line breaks goes on across the pieces: one space.
      {R"(<dc:title>第一行_x000d_<x:b xmlns:x="urn:any">_x000a_</x:b>_x000a_第二行</dc:title>)",
       "",
       {"标题 = 第一行 第二行"}},
  };
  for (const Case& c : cases) {
    DocxBuilder doc;
    doc.core_props(core_xml(c.core));
    doc.app_props(app_xml(c.app));
    EXPECT_EQ(actual_texts(doc, only("  check_doc_properties: true\n")), c.actual)
        << c.core << c.app;
  }
}

// A property element inside another, one of the ten or not, is a property of its own, and its text
// is part of the value of each one around it. Each value is cut for showing on its own.
TEST(IdentityProperties, NestedElementsEachReadAllTheirText) {
  DocxBuilder doc;
  doc.core_props(core_xml(
      "<dc:title>外<dc:subject>内</dc:subject>层</dc:title>"
      "<x:group xmlns:x=\"urn:any\"><dc:creator>张三<x:note>备注</x:note></dc:creator></x:group>"
      "<dc:description><dc:keywords>关键</dc:keywords></dc:description>"
      "<dc:category>某某公司<cp:lastModifiedBy>Normal</cp:lastModifiedBy></dc:category>"));
  EXPECT_THAT(actual_texts(doc, only("  check_doc_properties: true\n")),
              ElementsAre("标题 = 外内层", "主题 = 内", "作者 = 张三备注", "备注 = 关键",
                          "关键词 = 关键", "类别 = 某某公司Normal"));

  const std::string q999(999, 'Q');
  struct Case {
    std::string content;
    std::vector<std::string> actual;
  };
  const Case cases[] = {
      {"<dc:title> " + q999 + "<dc:subject>张三 </dc:subject></dc:title>",
       {"标题 = " + q999 + "张…", "主题 = 张三"}},
      {"<dc:title>" + q999 + "Q<dc:subject>  </dc:subject> </dc:title>", {"标题 = " + q999 + "Q"}},
      {"<dc:title>" + q999 + "Q<dc:subject> </dc:subject>\t Q</dc:title>",
       {"标题 = " + q999 + "Q…"}},
      {"<dc:title>" + q999 + "<dc:subject>" + q999 + "QQ</dc:subject></dc:title>",
       {"标题 = " + q999 + "Q…", "主题 = " + q999 + "Q…"}},
  };
  for (const Case& c : cases) {
    DocxBuilder cut;
    cut.core_props(core_xml(c.content));
    EXPECT_EQ(actual_texts(cut, only("  check_doc_properties: true\n")), c.actual)
        << c.content.substr(0, 40);
  }
}

// A long value is shown by its first thousand characters, by each of the two hundred title
// elements around it.
TEST(IdentityProperties, LongValuesShownCut) {
  const std::string value(100'000, 'Q');
  const std::string shown = std::string(1000, 'Q') + "…";
  for (const int depth : {1, 200}) {
    std::string content;
    for (int i = 0; i < depth; ++i) content += "<dc:title>";
    content += value;
    for (int i = 0; i < depth; ++i) content += "</dc:title>";
    DocxBuilder doc;
    doc.core_props(core_xml(content));
    const std::vector<std::string> expected(depth, property("title", "标题", shown));
    EXPECT_EQ(run_identity(doc, only("  check_doc_properties: true\n")), expected) << depth;
  }
}

// Two megabytes of white space around a name, two hundred title elements deep: every element
// reports the name, and the text is read once, not once for each element around it. Memory and
// time stay those of the same text in one element.
TEST(IdentityProperties, LongNestedValuesReadOnce) {
  std::string spaces;
  while (spaces.size() < (1u << 20)) spaces += " \n\t\xE3\x80\x80_x000d_";  // U+3000
  const auto titles = [&](int depth) {
    std::string content;
    for (int i = 0; i < depth; ++i) content += "<dc:title>";
    content += spaces + "张三" + spaces;
    for (int i = 0; i < depth; ++i) content += "</dc:title>";
    DocxBuilder doc;
    doc.core_props(core_xml(content));
    return doc;
  };
  const std::string rules = only("  check_doc_properties: true\n");
  const auto timed = [&](const DocxBuilder& doc, std::vector<std::string>& texts) {
    const auto started = std::chrono::steady_clock::now();
    texts = actual_texts(doc, rules);
    return testdocx::since(started);
  };
  const DocxBuilder flat_doc = titles(1);
  const DocxBuilder deep_doc = titles(200);
  std::vector<std::string> flat_texts;
  std::vector<std::string> deep_texts;
  const std::chrono::milliseconds flat_took = timed(flat_doc, flat_texts);
  const std::chrono::milliseconds deep_took = timed(deep_doc, deep_texts);
  EXPECT_THAT(flat_texts, ElementsAre("标题 = 张三"));
  EXPECT_EQ(deep_texts, std::vector<std::string>(200, "标题 = 张三"));
  const std::chrono::milliseconds goal = flat_took + std::chrono::milliseconds(20);
  testdocx::report_time("a title 200 elements deep in 2 MB of white space", deep_took, goal);
  EXPECT_LT(deep_took, testdocx::goal_limit(goal));

  if (testdocx::kAddressSanitizer) return;
  const auto growth_of = [&](const DocxBuilder& doc) {
    return testdocx::peak_growth_kib([&] {
      if (actual_texts(doc, rules).empty()) ::_exit(1);
    });
  };
  const long flat_growth = growth_of(flat_doc);
  const long deep_growth = growth_of(deep_doc);
  ASSERT_GE(flat_growth, 0);
  ASSERT_GE(deep_growth, 0);
  EXPECT_LT(deep_growth, flat_growth + 16 * 1024) << deep_growth << " KiB against " << flat_growth;
}

TEST(IdentityProperties, PropertyOverrideAndBrokenPart) {
  DocxBuilder doc;
  doc.core_props(core_xml("<dc:creator>张三</dc:creator>"));
  BuiltContext built = build_context(doc, only("  check_doc_properties: true\n") +
                                              "severity_overrides: {identity.property: major}\n");
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].severity, Severity::Major);

  DocxBuilder broken;
  broken.core_props("<cp:coreProperties");
  const std::vector<std::string> out = run_identity(broken, only("  check_doc_properties: true\n"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_THAT(out[0], ::testing::StartsWith("ERROR: "));
}

constexpr std::string_view kRevisionMessage =
    "文档含未接受的修订，会暴露作者名与修改时间。请在「审阅 → 接受 → 接受所有修订」后重新提交。";

TEST(IdentityRevisions, CountAndSortedAuthors) {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:pPr><w:rPr><w:ins w:id="1" w:author="李四"/></w:rPr></w:pPr>)"
           R"(<w:ins w:id="2" w:author="张三"><w:r><w:t>加</w:t></w:r></w:ins>)"
           R"(<w:ins w:id="3" w:author="张三"><w:r><w:t>加</w:t></w:r></w:ins>)"
           R"(<w:del w:id="4" w:author="张三"><w:r><w:delText>删</w:delText></w:r></w:del>)"
           R"(<w:del w:id="5" w:author="李四"><w:r><w:delText>删</w:delText></w:r></w:del></w:p>)");
  EXPECT_THAT(run_identity(doc, only("  check_revisions: true\n")),
              ElementsAre(fmt::format("identity.revisions | blocking | certain | document | "
                                      "修订痕迹 | - | - | {} | 无未接受的修订 | "
                                      "5 处未接受的修订，作者：张三、李四",
                                      kRevisionMessage)));
}

// Every kind of tracked change counts, in every story: moves, formatting changes, table and
// section changes, in headers, footers and notes too.
TEST(IdentityRevisions, EveryKindInEveryStory) {
  DocxBuilder doc;
  doc.body(
      R"(<w:p><w:pPr><w:pPrChange w:id="1" w:author="甲"><w:pPr/></w:pPrChange></w:pPr>)"
      R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="2" w:author="甲"><w:rPr/></w:rPrChange></w:rPr>)"
      R"(<w:t>改格式</w:t></w:r></w:p>)"
      R"(<w:p><w:moveFromRangeStart w:id="3" w:author="乙" w:name="move1"/>)"
      R"(<w:moveFrom w:id="4" w:author="乙"><w:r><w:t>移走</w:t></w:r></w:moveFrom>)"
      R"(<w:moveFromRangeEnd w:id="3"/></w:p>)"
      R"(<w:p><w:moveToRangeStart w:id="5" w:author="乙" w:name="move1"/>)"
      R"(<w:moveTo w:id="6" w:author="乙"><w:r><w:t>移走</w:t></w:r></w:moveTo>)"
      R"(<w:moveToRangeEnd w:id="5"/></w:p>)"
      R"(<w:tbl><w:tblPr><w:tblPrChange w:id="7" w:author="丙"><w:tblPr/></w:tblPrChange></w:tblPr>)"
      R"(<w:tr><w:trPr><w:ins w:id="8" w:author="丙"/></w:trPr><w:tc><w:tcPr>)"
      R"(<w:tcPrChange w:id="9" w:author="丙"><w:tcPr/></w:tcPrChange></w:tcPr><w:p/></w:tc></w:tr></w:tbl>)"
      R"(<w:sectPr><w:sectPrChange w:id="10" w:author="丙"><w:sectPr/></w:sectPrChange></w:sectPr>)");
  doc.header(testdocx::wrap_w(
      "w:hdr", R"(<w:p><w:ins w:id="11" w:author="丁"><w:r><w:t>眉</w:t></w:r></w:ins></w:p>)"));
  doc.footer(testdocx::wrap_w(
      "w:ftr",
      R"(<w:p><w:del w:id="12" w:author="丁"><w:r><w:delText>脚</w:delText></w:r></w:del></w:p>)"));
  doc.footnotes(testdocx::wrap_w(
      "w:footnotes",
      R"(<w:footnote w:id="1"><w:p><w:r><w:rPr><w:rPrChange w:id="13" w:author="戊">)"
      R"(<w:rPr/></w:rPrChange></w:rPr><w:t>注</w:t></w:r></w:p></w:footnote>)"));
  // Eight changes of the body (the range markers of a move are not changes of their own) and one
  // in each of the header, the footer and the footnotes.
  EXPECT_THAT(actual_texts(doc, only("  check_revisions: true\n")),
              ElementsAre("11 处未接受的修订，作者：丁、丙、乙、戊、甲"));
}

// A part that two stories name (here a header that the footnotes relationship names too) is
// read once; the parts are told apart by name in one step, however many header parts a package
// holds (telling each from every one before it would take some 4 s here).
TEST(IdentityRevisions, EachStoryPartReadOnce) {
  DocxBuilder shared;
  shared.body(para("正文"));
  shared.header(testdocx::wrap_w(
      "w:hdr", R"(<w:p><w:ins w:id="1" w:author="丁"><w:r><w:t>眉</w:t></w:r></w:ins></w:p>)"));
  shared.relationship("word/document.xml", "rIdNotes",
                      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "footnotes",
                      "header1.xml");
  EXPECT_THAT(actual_texts(shared, only("  check_revisions: true\n")),
              ElementsAre("1 处未接受的修订，作者：丁"));

  constexpr int kHeaders = 45000;
  constexpr std::chrono::milliseconds kGoal{200};
  DocxBuilder many;
  many.body(para("正文"));
  for (int i = 0; i < kHeaders; ++i) {
    many.header(testdocx::wrap_w(
        "w:hdr", R"(<w:p><w:ins w:id="1" w:author="张三"><w:r><w:t>眉</w:t></w:r></w:ins></w:p>)"));
  }
  BuiltContext built = build_context(many, only("  check_revisions: true\n"));
  ASSERT_TRUE(built.context);
  const auto started = std::chrono::steady_clock::now();
  FindingsResult findings = check_identity(*built.context);
  const auto took = testdocx::since(started);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ(findings->front().actual, "45000 处未接受的修订，作者：张三");
  testdocx::report_time("the authors of 45,000 header parts", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

TEST(IdentityRevisions, AuthorTexts) {
  DocxBuilder unsigned_doc;
  unsigned_doc.body(R"(<w:p><w:ins w:id="1"><w:r><w:t>加</w:t></w:r></w:ins></w:p>)");
  EXPECT_THAT(actual_texts(unsigned_doc, only("  check_revisions: true\n")),
              ElementsAre("1 处未接受的修订，作者：未署名"));

  DocxBuilder seven;
  std::string body = "<w:p>";
  for (std::string_view name : {"G", "F", "E", "D", "C", "B", "A", "A", ""}) {
    body += fmt::format(R"(<w:ins w:id="1" w:author="{}"><w:r><w:t>x</w:t></w:r></w:ins>)", name);
  }
  seven.body(body + "</w:p>");
  EXPECT_THAT(actual_texts(seven, only("  check_revisions: true\n")),
              ElementsAre("9 处未接受的修订，作者：A、B、C、D、E"));

  DocxBuilder clean;
  clean.body(para("正文"));
  EXPECT_THAT(actual_texts(clean, only("  check_revisions: true\n")), IsEmpty());
}

TEST(IdentityComments, CountsCommentsAndAuthors) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.comments(testdocx::wrap_w(
      "w:comments",
      R"(<w:comment w:id="0" w:author="王五"><w:p><w:r><w:t>改</w:t></w:r></w:p></w:comment>)"
      R"(<w:comment w:id="1" w:author="王五"><w:p><w:r><w:t>再改</w:t></w:r></w:p></w:comment>)"));
  EXPECT_THAT(
      run_identity(doc, only("  check_comments: true\n")),
      ElementsAre("identity.comments | blocking | certain | comments | 遗留批注 | - | - | "
                  "文档含编制过程遗留的批注，批注作者名和内容里经常有公司名与人名。请在「审阅 → "
                  "删除 → 删除文档中的所有批注」后重新提交。 | 无遗留批注 | 2 条批注，作者：王五"));

  DocxBuilder empty_part;
  empty_part.body(para("正文"));
  empty_part.comments(testdocx::wrap_w("w:comments", ""));
  EXPECT_THAT(run_identity(empty_part, only("  check_comments: true\n")), IsEmpty());
  DocxBuilder no_part;
  no_part.body(para("正文"));
  EXPECT_THAT(run_identity(no_part, only("  check_comments: true\n")), IsEmpty());
}

TEST(IdentityFieldPaths, LocalPathsInFieldCodes) {
  const std::string long_name(100, 'a');
  DocxBuilder doc;
  doc.body(field_p(R"(INCLUDEPICTURE "C:\Users\zhangsan\Desktop\logo.png" \* MERGEFORMAT)") +
           field_p(" PAGE ") + field_p(R"(LINK Excel "\\server\share\报价.xlsx")") +
           // A citation's JSON doubles its backslashes; two of them are no network share.
           field_p(R"(ADDIN ZOTERO_ITEM CSL_CITATION {"title":"Koh \\&amp; Abbas"})") +
           field_p("HYPERLINK /Users/li/x.docx") +
           field_p("INCLUDEPICTURE \"D:\\" + long_name + "\""));
  std::vector<std::string> out = run_identity(doc, only("  check_field_codes: true\n"));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0],
            "identity.field_path | blocking | certain | document | 正文 第1段 | - | - | "
            "域代码里带着编制人电脑的文件路径，路径中常含用户名或公司名。请将该处改为普通图片或"
            "文本（选中后按 Ctrl+Shift+F9 取消域链接）。 | 域代码不含本机路径 | "
            R"(C:\Users\zhangsan\Desktop\logo.png)");
  EXPECT_THAT(actual_texts(doc, only("  check_field_codes: true\n")),
              ElementsAre(R"(C:\Users\zhangsan\Desktop\logo.png)", R"(\\server\share\报价.xlsx)",
                          "/Users/li/x.docx", "D:\\" + std::string(77, 'a') + "…"));
}

// Folders every account of the computer shares, and Windows' and the programs' own, name
// nobody: a picture or a template linked from one is no trace. The next path of the same field
// is still looked at, and a path in a named account's folder is reported.
TEST(IdentityFieldPaths, SharedFoldersNameNobody) {
  DocxBuilder doc;
  doc.body(field_p(R"(INCLUDEPICTURE "C:\\Users\\Public\\Pictures\\logo.png" \* MERGEFORMAT)") +
           field_p(R"(INCLUDETEXT "C:\\ProgramData\\Microsoft\\Windows\\Templates\\a.docx")") +
           field_p(R"(LINK Excel "C:\Documents and Settings\All Users\报价.xlsx")") +
           field_p(R"(INCLUDEPICTURE "C:\Program Files\Microsoft Office\logo.png")") +
           field_p(R"(LINK Excel.Sheet.12 "C:\Users\Default\a.xlsx" "C:\Users\zhangsan\b.xlsx")") +
           field_p(R"(INCLUDEPICTURE "C:\\Users\\zhangsan\\Pictures\\logo.png")"));
  EXPECT_THAT(
      actual_texts(doc, only("  check_field_codes: true\n")),
      ElementsAre(R"(C:\Users\zhangsan\b.xlsx)", R"(C:\\Users\\zhangsan\\Pictures\\logo.png)"));
}

// A quoted path is judged and shown whole, spaces and all: the rest of a shared folder's path
// after its first space (Office's clip art, with the instruction's doubled backslashes) is no
// network share, and a named account's path shows the account.
TEST(IdentityFieldPaths, QuotedPathsJudgedWhole) {
  struct Case {
    std::string_view code;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"(INCLUDEPICTURE "C:\\Program Files\\Microsoft Office\\Clipart\\Pub60Cor\\j0149.wmf" \* MERGEFORMATINET)",
       {}},
      {R"(INCLUDEPICTURE "C:\\Program Files (x86)\\Microsoft Office\\Clipart\\Pub60Cor\\j0149.wmf")",
       {}},
      {R"(INCLUDETEXT "C:\\Documents and Settings\\All Users\\Documents\\说明.docx")", {}},
      {R"(INCLUDEPICTURE "C:\\Users\\Public\\Pictures\\Sample Pictures\\Desert\\a.jpg")", {}},
      {R"(INCLUDETEXT "C:\\Users\\Zhang San\\Documents\\投标.docx")",
       {R"(C:\\Users\\Zhang San\\Documents\\投标.docx)"}},
      {R"(INCLUDEPICTURE "C:\\Documents and Settings\\zhangsan\\My Documents\\a.jpg" \d)",
       {R"(C:\\Documents and Settings\\zhangsan\\My Documents\\a.jpg)"}},
      // After a shared folder's quoted path, the next quoted path is still looked at.
      {R"(LINK Excel.Sheet.12 "C:\\Users\\Public\\My Data\\a.xlsx" "D:\\报价 汇总\\b.xlsx")",
       {R"(D:\\报价 汇总\\b.xlsx)"}},
  };
  for (const Case& c : cases) {
    DocxBuilder doc;
    doc.body(field_p(c.code));
    EXPECT_EQ(actual_texts(doc, only("  check_field_codes: true\n")), c.expected) << c.code;
  }
}

// A drive path written with forward slashes is a drive path: a shared folder passes, a named
// account's path is shown from its drive. A URL's scheme ("http:/") is no drive.
TEST(IdentityFieldPaths, ForwardSlashDrivePaths) {
  DocxBuilder doc;
  doc.body(field_p(R"(INCLUDEPICTURE "C:/Users/Public/Pictures/a.jpg")") +
           field_p(R"(INCLUDEPICTURE "file:///C:/Program%20Files/Microsoft%20Office/a.wmf")") +
           field_p(R"(HYPERLINK "http://www.example.com/a.htm")") +
           field_p(R"(INCLUDETEXT "D:/Users/lisi/Desktop/报价.docx")"));
  EXPECT_THAT(actual_texts(doc, only("  check_field_codes: true\n")),
              ElementsAre("D:/Users/lisi/Desktop/报价.docx"));
}

// Former fault: the escaped ampersand of a citation field's JSON data read as a network share.
TEST(IdentityFieldPaths, EscapesInFieldDataAreNoPaths) {
  DocxBuilder doc;
  doc.body(
      field_p(R"( ADDIN ZOTERO_ITEM CSL_CITATION {"title":"Roads \\&amp; Bridges","page":"3"} )"));
  EXPECT_THAT(run_identity(doc, only("  check_field_codes: true\n")), ::testing::IsEmpty());
}

}  // namespace
}  // namespace velqor::identity_test
