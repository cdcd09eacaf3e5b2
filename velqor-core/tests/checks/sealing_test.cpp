// The sealing group: signature parts, signature lines, seal-like picture names and the rsid hint,
// through whole check runs and, for part failures, through the group function alone.
#include "checks/sealing.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/scoping.h"
#include "loader/parts.h"
#include "para_fixture.h"

namespace velqor::sealing_test {
namespace {

using checks_para_test::run_group;
using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::flat_all;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kForbid = "sealing: {forbid_seal: true}\n";
constexpr const char* kRequire = "sealing: {require_seal: true}\n";
constexpr const char* kBody = "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";

// "rule | location | expected | actual | severity" of one finding.
constexpr std::string_view kSealingFindingText =
    "{rule} | {where} | {expected} | {actual} | {label}";

std::vector<std::string> check(const DocxBuilder& doc, std::string_view yaml) {
  return flat_all(run_group(doc, yaml, "sealing"), kSealingFindingText);
}

DocxBuilder with_body(std::string body = kBody) {
  DocxBuilder doc;
  doc.body(std::move(body));
  return doc;
}

// A VML picture (w:pict), optionally marked as a signature line.
std::string vml_picture(bool signature_line) {
  std::string xml = R"(<w:pict><v:shape id="s" style="width:192pt;height:96pt">)"
                    R"(<v:imagedata r:id="rIdImg" o:title=""/>)";
  if (signature_line) {
    xml += R"(<o:lock v:ext="edit" ungrouping="t" rotation="t" cropping="t" verticies="t"/>)"
           R"(<o:signatureline v:ext="edit" id="{11979195-DE54-414B-ABD6-5F63607C648B}" )"
           R"(provid="{00000000-0000-0000-0000-000000000000}" issignatureline="t"/>)";
  }
  return xml + "</v:shape></w:pict>";
}

// A DrawingML picture (w:drawing) whose extension list carries an Office 2013 signature line.
std::string drawing_signature_line() {
  return R"(<w:drawing><wp:inline><wp:docPr id="1" name="Signature"/>)"
         R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
         R"(<pic:pic><pic:blipFill><a:blip r:embed="rIdImg"><a:extLst><a:ext uri="{X}">)"
         R"(<a15:signatureLine xmlns:a15="http://schemas.microsoft.com/office/drawing/2012/main" )"
         R"(isSignatureLine="1" id="{1}" provId="{0}"/>)"
         R"(</a:ext></a:extLst></a:blip></pic:blipFill></pic:pic></a:graphicData></a:graphic>)"
         R"(</wp:inline></w:drawing>)";
}

// A paragraph of one run around the content.
std::string run_para(std::string_view content) {
  return "<w:p><w:r>" + std::string(content) + "</w:r></w:p>";
}

TEST(SealingGroup, DigitalSignatureParts) {
  DocxBuilder doc = with_body();
  doc.part("_xmlsignatures/origin.sigs", "")
      .part("_xmlsignatures/SIG1.xml", "<Signature/>")
      .part("_XmlSignatures/_rels/origin.sigs.rels", "<Relationships/>");
  EXPECT_THAT(check(doc, kForbid),
              ElementsAre("sealing.digital_signature | 数字签名 | 不得电子签章 | 包内含签名部件 3 "
                          "个 | 废标风险"));
  const std::vector<Finding> findings = run_group(doc, kForbid, "sealing");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求技术标不得电子签章，该文档带有数字签名部件。请在 Word "
            "中删除全部签名后另存。");
  EXPECT_EQ(findings[0].location, location_in_part("document", "数字签名", "数字签名"));
  EXPECT_TRUE(findings[0].certain);
  EXPECT_FALSE(findings[0].char_range);
}

TEST(SealingGroup, SignedOnlyWithAnOriginAndASignature) {
  const std::string two =
      "sealing.digital_signature | 数字签名 | 不得电子签章 | 包内含签名部件 2 个 | 废标风险";
  const std::string rels_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string expected;  // empty: not signed
  };
  // Word writes customXml items for its own data (the backstage's dates, a data-bound content
  // control's store); none of them is a signature.
  const std::string custom_xml_rels =
      R"(<Relationships xmlns=")" + rels_ns +
      R"("><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps" Target="itemProps1.xml"/></Relationships>)";
  const std::vector<Case> cases = {
      {"backstage store",
       {{"customXml/_rels/item1.xml.rels", custom_xml_rels},
        {"customXml/item1.xml",
         R"(<outs:outSpaceData xmlns:outs="http://schemas.microsoft.com/office/2009/outspace/metadata"/>)"}},
       ""},
      {"content-control store",
       {{"customXml/_rels/item1.xml.rels", custom_xml_rels},
        {"customXml/item1.xml", R"(<root xmlns="urn:example:bid"><company>x</company></root>)"}},
       ""},
      {"signature part without origin", {{"_xmlsignatures/sig1.xml", "<s/>"}}, ""},
      {"origin without signature", {{"_xmlsignatures/origin.sigs", ""}}, ""},
      {"a signature-like name elsewhere", {{"word/Signatures/sig1.xml", "<s/>"}}, ""},
      {"origin and signature",
       {{"_xmlsignatures/origin.sigs", ""}, {"_xmlsignatures/sig1.xml", "<s/>"}},
       two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc = with_body();
    for (const auto& [name, data] : c.parts) doc.part(name, data);
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(check(doc, kForbid), expected);
  }

  // Parts kept outside the usual folder are found by their relationships.
  DocxBuilder moved = with_body();
  moved
      .relationship("", "rIdSig",
                    "http://schemas.openxmlformats.org/package/2006/relationships/"
                    "digital-signature/origin",
                    "sign/origin.sigs")
      .relationship("sign/origin.sigs", "rId1",
                    "http://schemas.openxmlformats.org/package/2006/relationships/"
                    "digital-signature/signature",
                    "s1.xml")
      .part("sign/origin.sigs", "")
      .part("sign/s1.xml", "<s/>");
  EXPECT_THAT(check(moved, kForbid), ElementsAre(two));
}

// A package root may name its signature origin by many relationships; the origin's signatures
// are asked for once, not once for each relationship. The yardstick is the same package with the
// origin named once, counted in the same run, so that a slow machine or a sanitizer build slows
// both alike: the many relationships may cost as much as the signatures (the goal twice the time,
// the limit ten times that). Asked for once per relationship, the signatures took some two
// hundred times as long.
TEST(SealingGroup, OriginNamedManyTimesIsAskedOnce) {
  constexpr int kSignatures = 2'000;
  constexpr std::string_view kOrigin =
      "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
  constexpr std::string_view kSignature =
      "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature";
  const auto count_parts = [&](int origin_relationships, std::size_t& count) {
    DocxBuilder doc = with_body();
    for (int i = 0; i < origin_relationships; ++i) {
      doc.relationship("", "rIdO" + std::to_string(i), std::string(kOrigin), "sign/origin.sigs");
    }
    for (int i = 0; i < kSignatures; ++i) {
      const std::string name = "s" + std::to_string(i) + ".xml";
      doc.relationship("sign/origin.sigs", "rIdS" + std::to_string(i), std::string(kSignature),
                       name);
      doc.part("sign/" + name, "<s/>");
    }
    doc.part("sign/origin.sigs", "");
    const testdocx::OpenedDocx opened = testdocx::open_built(doc);
    if (!opened.parts) return std::chrono::nanoseconds(0);
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      count = count_signature_parts(*opened.parts);
      best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
  };
  std::size_t once_count = 0;
  std::size_t many_count = 0;
  const std::chrono::nanoseconds once = count_parts(1, once_count);
  const std::chrono::nanoseconds many = count_parts(1'000, many_count);
  // The origin and every signature, all kept outside the signature folder.
  EXPECT_EQ(once_count, 2'001u);
  EXPECT_EQ(many_count, 2'001u);
  EXPECT_LT(many, 20 * once) << "named once: " << once.count() << " ns";
}

TEST(SealingGroup, SignatureLines) {
  const std::string vml_fallback_of_drawing =
      R"(<mc:AlternateContent><mc:Choice Requires="wps">)" + drawing_signature_line() +
      "</mc:Choice><mc:Fallback>" + vml_picture(true) + "</mc:Fallback></mc:AlternateContent>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string one =
      "sealing.signature_line | 签名行 | 不得出现签名行 | 1 处签名行 | 废标风险";
  const std::vector<Case> cases = {
      {"VML signature line", run_para(vml_picture(true)), {one}},
      {"DrawingML signature line", run_para(drawing_signature_line()), {one}},
      {"w:signatureLine", run_para("<w:signatureLine/>"), {one}},
      {"both branches of one shape", run_para(vml_fallback_of_drawing), {one}},
      {"two shapes",
       run_para(vml_picture(true)) + run_para(drawing_signature_line()),
       {"sealing.signature_line | 签名行 | 不得出现签名行 | 2 处签名行 | 废标风险"}},
      {"plain picture", run_para(vml_picture(false)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(with_body(c.body), kForbid), c.expected);
  }
  const std::vector<Finding> findings =
      run_group(with_body(run_para(vml_picture(true))), kForbid, "sealing");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, "文档含 Word 签名行控件，属签章痕迹，请删除。");
  EXPECT_TRUE(findings[0].certain);
}

// Word shows one branch of an mc:AlternateContent, so a signature line written in every branch
// shows once. With many fallbacks and the choice last, each line is known as shown or not
// without reading its branch's siblings. The yardstick is the same branches with the choice
// first (found at once, whoever looks for it), counted in the same run, so that a slow machine
// or a sanitizer build slows both alike; the goal is about the same time, the limit ten times
// that. Each line looking for the choice among its branch's siblings took some 200 times as long.
TEST(SealingGroup, SignatureLinesInManyBranchesEachReadOnce) {
  constexpr int kFallbacks = 10'000;
  const auto counted = [&](bool choice_first, std::size_t& lines) {
    std::string fallbacks;
    for (int i = 0; i < kFallbacks; ++i) {
      fallbacks += "<mc:Fallback>" + vml_picture(true) + "</mc:Fallback>";
    }
    const std::string choice =
        R"(<mc:Choice Requires="wps">)" + drawing_signature_line() + "</mc:Choice>";
    const testdocx::OpenedDocx opened = testdocx::open_built(with_body(run_para(
        "<mc:AlternateContent>" + (choice_first ? choice + fallbacks : fallbacks + choice) +
        "</mc:AlternateContent>")));
    auto best = std::chrono::nanoseconds::max();
    if (!opened.parts) return best;
    Result<const XmlDocument*> main = part_xml(*opened.parts, opened.parts->main);
    EXPECT_TRUE(main.ok());
    if (!main) return best;
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      lines = count_signature_lines((*main)->root_element());
      best = std::min(best, std::chrono::nanoseconds(std::chrono::steady_clock::now() - start));
    }
    return best;
  };
  std::size_t first_lines = 0;
  std::size_t last_lines = 0;
  const std::chrono::nanoseconds first = counted(true, first_lines);
  const std::chrono::nanoseconds last = counted(false, last_lines);
  EXPECT_EQ(first_lines, 1u);
  EXPECT_EQ(last_lines, 1u);
  EXPECT_LT(last, 10 * first) << "the choice first: " << first.count() << " ns";
}

TEST(SealingGroup, SealLikePictureNames) {
  DocxBuilder doc = with_body();
  doc.part("word/media/Seal1.png", "x")
      .part("word/media/gzh.png", "x")
      .part("word/media/image1.png", "x")
      .part("word/seal.png", "x")
      .part("word/media/公章.png", "x")
      .part("word/media/Y\u0130NZHANG.png", "x")
      .part("word/media/STAMP.jpeg", "x");
  EXPECT_THAT(check(doc, kForbid),
              ElementsAre("sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：STAMP.jpeg | 需人工复核",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：Seal1.png | 需人工复核",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：Y\u0130NZHANG.png | 需人工复核",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：gzh.png | 需人工复核",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：公章.png | 需人工复核"));
  const std::vector<Finding> findings = run_group(doc, kForbid, "sealing");
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].message, "该图片的文件名像是印章。程序看不出图片内容，请人工确认后删除。");
  EXPECT_FALSE(findings[0].certain);
}

TEST(SealingGroup, RequireSeal) {
  const std::string missing =
      "sealing.missing | 签章缺失 | 必须加盖电子印章并签字 | 未发现数字签名部件或签名行 | "
      "需人工复核";
  DocxBuilder picture_only = with_body();
  picture_only.part("word/media/seal.png", "x");
  const std::vector<Finding> findings = run_group(picture_only, kRequire, "sealing");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0], kSealingFindingText), missing);
  EXPECT_EQ(findings[0].message,
            "招标文件要求明标部分加盖投标人电子印章与法定代表人签章，但文档里没有可识别的签名结构"
            "。电子印章常以图片形式存在，程序判不了，请人工逐处核对签章位置。");
  EXPECT_FALSE(findings[0].certain);

  EXPECT_THAT(check(with_body(run_para(vml_picture(true))), kRequire), IsEmpty());
  DocxBuilder signed_doc = with_body();
  signed_doc.part("_xmlsignatures/origin.sigs", "").part("_xmlsignatures/sig1.xml", "<s/>");
  EXPECT_THAT(check(signed_doc, kRequire), IsEmpty());

  EXPECT_THAT(check(picture_only, "sealing: {require_seal: true, forbid_seal: true}\n"),
              ElementsAre("sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：seal.png | 需人工复核",
                          missing));
}

TEST(SealingGroup, RsidHint) {
  auto settings = [](std::string_view rsids) {
    return testdocx::wrap_w(
        "w:settings", "<w:zoom w:percent=\"100\"/><w:rsids>" + std::string(rsids) + "</w:rsids>");
  };
  const char* rules = "sealing: {report_rsid: true}\n";
  DocxBuilder one = with_body();
  one.settings(settings(R"(<w:rsidRoot w:val="00A1"/><w:rsid w:val="00A1"/>)"));
  EXPECT_THAT(check(one, rules), IsEmpty());
  EXPECT_THAT(check(with_body(), rules), IsEmpty());  // no settings part

  DocxBuilder two = with_body();
  two.settings(
      settings(R"(<w:rsidRoot w:val="00A1"/><w:rsid w:val="00A1"/><w:rsid w:val="00B2"/>)"));
  const std::vector<Finding> findings = run_group(two, rules, "sealing");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].rule_id, "sealing.rsid");
  EXPECT_EQ(findings[0].message,
            "Word 保存文件时会自动记下编辑记录编号（rsid），本文档里有 2 "
            "个。同一台电脑、同一个模板写出来的文件，这些编号会有一部分相同，评标方理论上能据此看"
            "出几份文件是否出自同一来源。这是 Word "
            "的正常行为，本工具只提醒、不处理；是否需要处理请咨询招标代理机构。");
  EXPECT_EQ(findings[0].location.location, "修订会话标识 rsid");
  // A hint: what was found and what is left to the bidder.
  EXPECT_EQ(findings[0].expected, "仅作提醒，是否清除请咨询招标代理机构");
  EXPECT_EQ(findings[0].actual, "记有 2 个修订会话标识（rsid）");
  EXPECT_FALSE(findings[0].certain);
  EXPECT_EQ(findings[0].severity, Severity::Review);
}

TEST(SealingGroup, OverridesReachOnlyTheBlockingDefaults) {
  DocxBuilder doc = with_body(run_para(vml_picture(true)));
  doc.part("_xmlsignatures/origin.sigs", "")
      .part("_xmlsignatures/sig1.xml", "<s/>")
      .part("word/media/seal.png", "x");
  EXPECT_THAT(check(doc, "sealing: {forbid_seal: true}\nseverity_overrides: {sealing: minor}\n"),
              ElementsAre("sealing.digital_signature | 数字签名 | 不得电子签章 | 包内含签名部件 2 "
                          "个 | 轻微",
                          "sealing.signature_line | 签名行 | 不得出现签名行 | 1 处签名行 | 轻微",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：seal.png | 需人工复核"));
}

// The group alone over a package whose parts the context builder never parsed.
FindingsResult run_alone(const DocxBuilder& doc, std::string_view yaml) {
  const testdocx::OpenedDocx opened = testdocx::open_built(doc);
  if (!opened.parts) return unexpected(RunError::message("open"));
  RuleFileResult rules = rule_set_from_yaml(yaml);
  if (!rules) return unexpected(RunError::message("rules"));
  const CheckContext context{StyleSheet{}, {}, {}, *opened.parts, *rules, std::nullopt};
  return check_sealing(context);
}

TEST(SealingGroup, UnreadablePartsFailTheGroup) {
  DocxBuilder broken_main;
  broken_main.document("<w:document xmlns:w=\"" + std::string(testdocx::kW) + "\"><w:body>");
  FindingsResult failed = run_alone(broken_main, "sealing: {}\n");
  ASSERT_FALSE(failed.ok());
  // The group's own failure, not one of the steps before it.
  EXPECT_NE(failed.error().text.rfind("word/document.xml"), std::string::npos);
  EXPECT_EQ(failed.error().text.rfind("parts: ", 0), std::string::npos) << failed.error().text;

  DocxBuilder broken_settings = with_body();
  broken_settings.settings("<w:settings>");
  EXPECT_TRUE(run_alone(broken_settings, "sealing: {forbid_seal: true}\n").ok());
  EXPECT_FALSE(run_alone(broken_settings, "sealing: {report_rsid: true}\n").ok());

  FindingsResult clean = run_alone(with_body(), "sealing: {}\n");
  ASSERT_TRUE(clean.ok()) << clean.error().text;
  EXPECT_THAT(*clean, IsEmpty());
}

TEST(SealingBaseline, SignedPackageSealPictureAndRsids) {
  DocxBuilder doc = with_body();
  doc.part("_xmlsignatures/origin.sigs", "")
      .part("_xmlsignatures/sig1.xml", "<s/>")
      .part("word/media/公章1.png", "x")
      .settings(testdocx::wrap_w("w:settings",
                                 R"(<w:rsids><w:rsid w:val="00A1"/><w:rsid w:val="00B2"/>)"
                                 R"(<w:rsid w:val="00C3"/></w:rsids>)"));
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  std::vector<std::string> seen;
  for (const Finding& finding : testdocx::findings_of(run->summary.findings, "sealing")) {
    seen.push_back(flat(finding, kSealingFindingText));
  }
  EXPECT_THAT(seen,
              ElementsAre("sealing.digital_signature | 数字签名 | 不得电子签章 | "
                          "包内含签名部件 2 个 | 废标风险",
                          "sealing.seal_image | 疑似印章图片 | 不得加盖任何反映投标人身份的章 | "
                          "图片部件名疑似印章：公章1.png | 需人工复核",
                          "sealing.rsid | 修订会话标识 rsid | 仅作提醒，是否清除请咨询招标代理机构 "
                          "| 记有 3 个修订会话标识（rsid） | 需人工复核"));
}

}  // namespace
}  // namespace velqor::sealing_test
