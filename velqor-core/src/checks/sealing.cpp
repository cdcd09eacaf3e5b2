#include "checks/sealing.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Office 2013 DrawingML extensions (prefix a15), where some writers put a signature line.
constexpr std::string_view kDrawing2012Namespace =
    "http://schemas.microsoft.com/office/drawing/2012/main";

// How a package holds a digital signature (Open Packaging Conventions): the package root points
// at a signature origin part, which points at one signature part per signature. Word keeps them
// in the _xmlsignatures folder.
constexpr std::string_view kSignatureFolder = "_xmlsignatures/";
constexpr std::string_view kRelTypeSignatureOrigin =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
constexpr std::string_view kRelTypeSignature =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature";
constexpr std::string_view kOriginContentType =
    "application/vnd.openxmlformats-package.digital-signature-origin";
constexpr std::string_view kSignatureContentType =
    "application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml";

// Seal-like picture names: the English and Chinese words, the pinyin abbreviation of 公章, and
// yinzhang with the Turkish i forms that case folding alone would not reach.
const LinearPattern SEAL_NAME_RE(R"((?i)seal|stamp|印章|公章|签章|gzh|y[iı\x{130}]nzhang)");

constexpr std::string_view kMediaPrefix = "word/media/";

// The shape a VML o:signatureline marks: its nearest VML ancestor; none outside VML.
XmlNode vml_shape_of(XmlNode element) {
  for (XmlNode node = element.parent(); node; node = node.parent()) {
    if (node.is_element() && node.namespace_uri() == ns::v) return node;
  }
  return {};
}

// The shape a DrawingML signature line belongs to: the nearest picture, Word shape or drawing
// anchor around it; the element itself when there is none.
XmlNode drawing_shape_of(XmlNode element) {
  for (XmlNode node = element.parent(); node; node = node.parent()) {
    if (node.is(ns::pic, "pic") || node.is(ns::wps, "wsp") || node.is(ns::wp, "inline") ||
        node.is(ns::wp, "anchor")) {
      return node;
    }
  }
  return element;
}

bool in_signature_folder(std::string_view name) {
  // No character outside ASCII lower-cases into the letters of the folder's name.
  return ascii_lower(name).find(kSignatureFolder) != std::string::npos;
}

// The existing parts the source's relationships of this type point to; none when they cannot be
// read.
std::vector<PartName> related_parts(const DocxPackage& package, const PartName& source,
                                    std::string_view type) {
  Result<std::vector<PartName>> targets = rel_targets_by_type(package, source, type);
  return targets ? std::move(*targets) : std::vector<PartName>{};
}

std::size_t count_rsids(XmlNode settings_root) {
  const XmlChildRange rsids = settings_root.child(ns::w, "rsids").children(ns::w, "rsid");
  return static_cast<std::size_t>(std::distance(rsids.begin(), rsids.end()));
}

// The part name after its last "/".
std::string_view file_name_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::size_t count_signature_parts(const DocumentParts& parts) {
  const DocxPackage& package = *parts.package;
  // The origin and signature parts by relationship, by content type, or, in a package that lost
  // both, by Word's names (origin.sigs, sig1.xml).
  std::unordered_set<std::string> origins;
  std::unordered_set<std::string> signatures;
  // Many package relationships may name one origin: each origin's signatures are asked for once.
  for (const PartName& origin : related_parts(package, PartName(), kRelTypeSignatureOrigin)) {
    if (!origins.insert(origin.str()).second) continue;
    for (const PartName& signature : related_parts(package, origin, kRelTypeSignature)) {
      signatures.insert(signature.str());
    }
  }
  std::size_t in_folder = 0;
  for (const auto& [name, entry] : package.part_index) {
    const std::string_view type = content_type_of(package, name);
    const bool folder = in_signature_folder(name);
    const std::string lower = ascii_lower(name);
    if (folder) ++in_folder;
    if (type == kOriginContentType || (folder && lower.ends_with(".sigs"))) {
      origins.insert(name.str());
    } else if (type == kSignatureContentType ||
               (folder && lower.ends_with(".xml") && lower.find("/_rels/") == std::string::npos)) {
      signatures.insert(name.str());
    }
  }
  if (origins.empty() || signatures.empty()) return 0;
  // Every part of the signature folder, with origin and signature parts kept elsewhere.
  std::size_t count = in_folder;
  for (const auto* set : {&origins, &signatures}) {
    for (const std::string& name : *set) {
      if (!in_signature_folder(name)) ++count;
    }
  }
  return count;
}

std::optional<std::string_view> next_seal_like_media(SealLikeMedia& state) {
  while (state.next != state.end) {
    const std::string_view name = state.next->first;
    ++state.next;
    // Only the ASCII prefix is compared, so lower-casing its bytes is the whole lower-casing.
    if (name.size() < kMediaPrefix.size() ||
        ascii_lower(name.substr(0, kMediaPrefix.size())) != kMediaPrefix) {
      continue;
    }
    if (SEAL_NAME_RE.get().found_in(name)) return name;
  }
  return std::nullopt;
}

std::size_t count_signature_lines(XmlNode root) {
  std::size_t lines = 0;
  std::unordered_set<XmlNodeId> shapes;
  wml::UnshownBranches unshown;
  // Every name sought is thirteen letters long: elements of other lengths are passed by length.
  constexpr std::size_t kNameLength = std::string_view("signatureLine").size();
  for (XmlNode element : root.descendant_elements()) {
    if (element.local_name().size() != kNameLength) continue;
    if (element.is(ns::w, "signatureLine")) {
      ++lines;
      continue;
    }
    // Word writes the VML form; the DrawingML form appears in newer writers' mc:Choice branch,
    // with the VML form as its fallback, so one signature line shows up once.
    XmlNode shape;
    if (element.is(ns::o, "signatureline")) {
      shape = vml_shape_of(element);
    } else if (element.is(kDrawing2012Namespace, "signatureLine")) {
      shape = drawing_shape_of(element);
    } else {
      continue;
    }
    if (!shape || unshown.contains(element)) continue;
    shapes.insert(shape.id());
  }
  return lines + shapes.size();
}

FindingsResult check_sealing(const CheckContext& context) {
  const SealingRules& rules = context.rules.sealing;
  const DocumentParts& parts = context.parts;
  if (Result<void, RunError> ready = patterns_ready({&SEAL_NAME_RE}); !ready) {
    return unexpected(ready.error());
  }

  const std::size_t signature_parts = count_signature_parts(parts);
  Result<const XmlDocument*> main = part_xml(parts, parts.main);
  if (!main) return unexpected(RunError::message(main.error()));
  const std::size_t signature_lines = count_signature_lines((*main)->root_element());
  std::vector<std::string_view> seal_media;
  SealLikeMedia media = seal_like_media(*parts.package);
  while (std::optional<std::string_view> name = next_seal_like_media(media)) {
    seal_media.push_back(*name);
  }

  std::vector<Finding> findings;
  if (rules.forbid_seal) {
    if (signature_parts >= 1) {
      findings.push_back(finding_with_values(
          finding_new(context, "sealing.digital_signature", Severity::Blocking,
                      document_location("数字签名"),
                      "招标文件要求技术标不得电子签章，该文档带有数字签名部件。请在 Word "
                      "中删除全部签名后另存。"),
          "不得电子签章", fmt::format("包内含签名部件 {} 个", signature_parts)));
    }
    if (signature_lines >= 1) {
      findings.push_back(finding_with_values(
          finding_new(context, "sealing.signature_line", Severity::Blocking,
                      document_location("签名行"), "文档含 Word 签名行控件，属签章痕迹，请删除。"),
          "不得出现签名行", fmt::format("{} 处签名行", signature_lines)));
    }
    for (std::string_view name : seal_media) {
      Finding finding = finding_with_values(
          finding_new(context, "sealing.seal_image", Severity::Review,
                      document_location("疑似印章图片"),
                      "该图片的文件名像是印章。程序看不出图片内容，请人工确认后删除。"),
          "不得加盖任何反映投标人身份的章",
          fmt::format("图片部件名疑似印章：{}", file_name_of(name)));
      finding.certain = false;
      findings.push_back(std::move(finding));
    }
  }
  if (rules.require_seal && signature_parts == 0 && signature_lines == 0) {
    Finding finding = finding_with_values(
        finding_new(context, "sealing.missing", Severity::Review, document_location("签章缺失"),
                    "招标文件要求明标部分加盖投标人电子印章与法定代表人签章，但文档里没有可识别的"
                    "签名结构。电子印章常以图片形式存在，程序判不了，请人工逐处核对签章位置。"),
        "必须加盖电子印章并签字", "未发现数字签名部件或签名行");
    finding.certain = false;
    findings.push_back(std::move(finding));
  }
  if (rules.report_rsid && parts.settings) {
    Result<const XmlDocument*> settings = part_xml(parts, *parts.settings);
    if (!settings) return unexpected(RunError::message(settings.error()));
    const std::size_t rsids = count_rsids((*settings)->root_element());
    if (rsids >= 2) {
      Finding finding = finding_new(
          context, "sealing.rsid", Severity::Review, document_location("修订会话标识 rsid"),
          fmt::format("Word 保存文件时会自动记下编辑记录编号（rsid），本文档里有 {} "
                      "个。同一台电脑、同一个模板写出来的文件，这些编号会有一部分相同，评标方理论"
                      "上能据此看出几份文件是否出自同一来源。这是 Word "
                      "的正常行为，本工具只提醒、不处理；是否需要处理请咨询招标代理机构。",
                      rsids));
      // A hint, not a fault: what was found and what is left to the bidder.
      finding = finding_with_values(std::move(finding), "仅作提醒，是否清除请咨询招标代理机构",
                                    fmt::format("记有 {} 个修订会话标识（rsid）", rsids));
      finding.certain = false;
      findings.push_back(std::move(finding));
    }
  }
  return findings;
}

}  // namespace velqor
