// Pictures: identifying EXIF fields (camera, software, author, GPS), or that a picture's metadata
// was left unread, and a count of every picture for a person to look through, since the program
// cannot see what a picture shows.
#include <optional>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "checks/images/pictures.h"
#include "loader/parts.h"

namespace velqor::identity {

namespace {

// The first characters of the joined EXIF fields shown in the finding.
constexpr std::size_t kExifShownChars = 120;

Finding exif_finding(const CheckContext& context, const Paragraph& paragraph,
                     const ExifFieldList& fields) {
  std::string joined;
  for (const std::string& field : fields) {
    if (!joined.empty()) joined += "；";
    joined += field;
  }
  Finding finding =
      finding_new(context, "identity.image_exif", Severity::Major, finding_location(paragraph),
                  "图片的 EXIF 元数据里带着拍摄设备、软件或作者信息，可被用于溯源。"
                  "请用画图/预览另存一次以清除元数据。");
  return finding_with_values(std::move(finding), "图片不含 EXIF 元数据",
                             shown_prefix(joined, kExifShownChars));
}

// A picture whose metadata the run did not read: nothing can be said of its fields, so a person
// must look.
Finding unread_exif_finding(const CheckContext& context, const Paragraph& paragraph,
                            std::string_view part_name) {
  const std::size_t slash = part_name.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
  Finding finding = finding_new(
      context, "identity.image_exif.unread", Severity::Review, finding_location(paragraph),
      "这张图片的元数据超出了一次检查读取图片元数据的上限（单张图片或整份文档的上限），程序没有读取"
      "它的 EXIF 元数据，不能确认其中是否带着拍摄设备、软件或作者信息。请人工确认，或用画图/预览"
      "另存一次以清除元数据。");
  finding = finding_with_values(std::move(finding), "图片不含 EXIF 元数据",
                                fmt::format("未读取该图片的 EXIF 元数据（{}）", shown_value(name)));
  finding.certain = false;
  return finding;
}

}  // namespace

StepResult check_pictures(const CheckContext& context, std::vector<Finding>& out) {
  const IdentityRules& rules = context.rules.identity;
  // A picture shown in several places is read and counted once.
  std::optional<Location> first_location;
  const ShownPictures& shown =
      context.pictures.shown(context.style_sheet, context.parts, context.paragraphs);
  for (const ShownPictures::Distinct& picture : shown.distinct) {
    const Paragraph& paragraph = context.paragraphs[picture.paragraph];
    if (!first_location) first_location = finding_location(paragraph);
    if (!rules.check_image_exif) continue;
    // Reading the fields of some pictures decodes them: a cancel is answered between pictures
    // and, inside one, between its bands of rows.
    if (context.stop_requested()) return unexpected(RunError::cancelled());
    const PictureExif exif =
        context.pictures.exif(*context.parts.package, picture.name, context.stop_requested);
    if (context.stop_requested()) return unexpected(RunError::cancelled());
    if (exif.fields) out.push_back(exif_finding(context, paragraph, *exif.fields));
    if (exif.unread) out.push_back(unread_exif_finding(context, paragraph, picture.name));
  }
  if (shown.failure) return unexpected(RunError::message(*shown.failure));
  if (rules.review_all_images && first_location) {
    Finding finding = finding_new(
        context, "identity.image_review", Severity::Review, std::move(*first_location),
        fmt::format("本文档共有 {} 张图片，程序看不懂图片内容。请逐张翻看，确认没有公司 logo、"
                    "公章、人员姓名，以及带公司名称的照片或截图。",
                    shown.distinct.size()));
    finding =
        finding_with_values(std::move(finding), "图片中没有公司 logo、公章、人员姓名或公司名称",
                            fmt::format("共 {} 张图片待人工翻看", shown.distinct.size()));
    finding.certain = false;
    out.push_back(std::move(finding));
  }
  return {};
}

}  // namespace velqor::identity
