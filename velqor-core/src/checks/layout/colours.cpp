/*
 * Checks that pictures and Word shapes are black and white, and what kinds of drawing appear in
 * the named drawing regions. check_picture_and_shape_colours first walks each distinct shown
 * picture. It asks the picture cache for a colour verdict and lets report_picture turn it into at
 * most one finding. It then resolves every paragraph's shape colours against the theme, and
 * report_shape_colours gathers them into at most two findings per paragraph. check_drawing_regions
 * lets region_paragraphs pick the paragraphs inside each region, then report_region_paragraph
 * counts the drawing kinds found there.
 */
#include "checks/layout/colours.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "checks/common/terms.h"
#include "checks/images/codec/limits.h"
#include "checks/images/pictures.h"
#include "checks/layout/drawings.h"
#include "checks/layout/layout.h"
#include "loader/package.h"
#include "resolver/cascade.h"
#include "resolver/drawing_color.h"
#include "text/pystr.h"

namespace velqor {

namespace {

// Lists of colours and shape labels name this many entries, then "等".
constexpr std::size_t kListedEntries = 3;
// A keyword paragraph longer than this is body text that mentions the drawing, not its title.
constexpr std::size_t kRegionTitleMaxChars = 40;

// The expected value each group of findings carries, shared by all its rule ids.
constexpr std::string_view kPictureExpected = "图片须为黑白";
constexpr std::string_view kShapeExpected = "图表须为黑色";
constexpr std::string_view kRegionExpected = "矩形加文字或文本框";

// The text after the last slash of a part name.
std::string_view last_segment(std::string_view part_name) {
  // A name with no slash comes back whole; "word/media/image1.png" gives "image1.png".
  const std::size_t slash = part_name.rfind('/');
  return slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
}

// "a、b、c" of the first entries, then "等" when there are more.
std::string listed(const std::vector<std::string>& entries) {
  std::string text;
  // Five entries give "a、b、c等", exactly three give "a、b、c", and none give an empty string.
  for (std::size_t i = 0; i < entries.size() && i < kListedEntries; ++i) {
    if (i > 0) text += "、";
    text += entries[i];
  }
  if (entries.size() > kListedEntries) text += "等";
  return text;
}

// Texts in the order first met, each once: one paragraph may hold shapes by the thousand.
class FirstSeen {
 public:
  void add(std::string entry) {
    // The set gets a copy of the lvalue before the vector takes the moved string, so insert must
    // come first.
    if (seen_.insert(entry).second) entries_.push_back(std::move(entry));
  }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::unordered_set<std::string> seen_;
};

// Most pixels a run decodes, in hundreds of millions (rounded), as the budget message states it.
constexpr std::uint64_t kBudgetHundredMillions =
    (codec::kDocumentPixelBudget + 50'000'000) / 100'000'000;

// Most pixels one picture may have to be decoded, in tenths of a hundred million (rounded), as
// the message states it.
constexpr std::uint64_t kPixelLimitTenthsOfHundredMillions =
    (codec::PIXEL_LIMIT + 5'000'000) / 10'000'000;

// What one picture may hold while it decodes, in MiB, as the message states it.
constexpr std::size_t kHeldPictureMegabytes = codec::kMaxHeldPictureBytes >> 20;

// Grayscale yields no finding. Colour is the only Major verdict, and every other verdict stays at
// Review.
void report_picture(const CheckContext& context, const Paragraph& paragraph,
                    std::string_view part_name, const PictureColour& colour,
                    std::vector<Finding>& findings) {
  const std::string_view name = last_segment(part_name);
  std::string_view rule_id;
  Severity severity = Severity::Review;
  std::string actual;
  std::string message;
  // Any verdict not listed is reported the same way as Undecidable.
  switch (colour.verdict) {
    case ImageColorVerdict::Grayscale:
      return;
    case ImageColorVerdict::Color:
      rule_id = "layout.image_color";
      severity = Severity::Major;
      actual = fmt::format("彩色图片：{}", name);
      message = "招标文件要求所有文字与图表均为黑色。请将该图片转为黑白（灰度）后重新插入。";
      break;
    case ImageColorVerdict::FaintColor:
      rule_id = "layout.image_color_faint";
      actual = fmt::format("疑似淡彩色：{}", name);
      message =
          "图片里有成片的淡颜色（可能是浅色标注、淡色印章，也可能是扫描偏色），程序判不准算不算彩色"
          "，请人工确认；如需修改，把图片转为黑白（灰度）后重新插入。";
      break;
    case ImageColorVerdict::Undecidable:
    default:
      rule_id = "layout.image_color_unknown";
      // The undecidable reasons are tested in turn, and each branch breaks with its own message. A
      // reason matching none of them, or a verdict outside the enum, gets the message for an
      // unreadable format.
      if (colour.reason == UndecidableReason::over_held_limit) {
        actual = fmt::format("未解析该图片（{}）", name);
        message = fmt::format(
            "该图片是渐进式 JPEG 或隔行 PNG，尺寸太大，解码时须整张放在内存里，所需内存超过单张图片"
            "的上限（{} MB），程序没有解码，判不了颜色，请人工确认是否为黑白。",
            kHeldPictureMegabytes);
        break;
      }
      if (colour.reason == UndecidableReason::over_pixel_limit) {
        actual = fmt::format("未解析该图片（{}）", name);
        message = fmt::format(
            "该图片过大（{}×{} 像素，超过单张图片可解码的上限，约 {}.{} 亿像素），程序没有解码，"
            "判不了颜色。可把图片缩小后重新插入再检查，或人工确认是否为黑白。",
            colour.width, colour.height, kPixelLimitTenthsOfHundredMillions / 10,
            kPixelLimitTenthsOfHundredMillions % 10);
        break;
      }
      if (colour.reason == UndecidableReason::over_budget) {
        actual = fmt::format("未解析该图片（{}）", name);
        message = fmt::format(
            "本文档图片的像素总量超过了一次检查的解码上限（约 {} 亿像素），这张图片没有解码，"
            "程序判不了颜色，请人工确认是否为黑白。",
            kBudgetHundredMillions);
        break;
      }
      actual = fmt::format("无法解析该图片（{}）", name);
      message =
          "该图片不是常见位图格式（可能是矢量图或已损坏），程序判不了颜色，请人工确认是否为黑白。";
      break;
  }
  Finding finding = finding_new(context, std::string(rule_id), severity,
                                finding_location(paragraph), std::string(message));
  findings.push_back(
      finding_with_values(std::move(finding), std::string(kPictureExpected), std::move(actual)));
}

// The count is of distinct shape_index values, while descriptions are deduplicated by kind and
// hex. A shape whose fill and line are both coloured counts once but may list two entries. Colours
// with no resolved hex never count as coloured; only the first such colour is named, in its own
// Review finding.
void report_shape_colours(const CheckContext& context, const Paragraph& paragraph,
                          const std::vector<ShapeColor>& colors, std::vector<Finding>& findings) {
  std::unordered_set<std::uint64_t> coloured_shapes;
  FirstSeen descriptions;
  const ShapeColor* unresolved = nullptr;
  for (const ShapeColor& color : colors) {
    if (!color.hex) {
      if (!unresolved) unresolved = &color;
      continue;
    }
    // A resolved colour that is_colored_hex rejects (black, white or grey by the message) is
    // skipped.
    if (!is_colored_hex(*color.hex)) continue;
    coloured_shapes.insert(color.shape_index);
    descriptions.add(
        fmt::format("{} #{}", color.kind == ShapeColorKind::fill ? "填充" : "线条", *color.hex));
  }
  if (!descriptions.entries().empty()) {
    findings.push_back(paragraph_finding(
        context, "layout.shape_color", Severity::Major, paragraph, kShapeExpected,
        fmt::format("{} 个彩色图形（{}）", coloured_shapes.size(), listed(descriptions.entries())),
        "招标文件要求所有文字、图表均为黑色。此处有 Word "
        "绘制的彩色线条或形状，请把线条和填充改为黑色、白色或灰色。"));
  }
  if (unresolved) {
    findings.push_back(
        paragraph_finding(context, "layout.shape_color_unknown", Severity::Review, paragraph,
                          kShapeExpected, fmt::format("无法识别的颜色：{}", unresolved->source),
                          "这个 Word 图形的颜色写法程序认不出，请人工确认是否为黑白。"));
  }
}

// "附件", "附表", "附图", white space allowed after "附": where an attachment begins.
bool starts_attachment(std::string_view text) {
  // White space after "附" is skipped, and the first other code point decides: "附 件" matches, "附录"
  // does not, and "附" alone does not.
  constexpr std::string_view kAttached = "附";
  if (!text.starts_with(kAttached)) return false;
  std::size_t pos = kAttached.size();
  while (pos < text.size()) {
    const char32_t cp = utf8_next(text, pos);
    if (is_py_space(cp)) continue;
    return cp == U'件' || cp == U'表' || cp == U'图';
  }
  return false;
}

bool names_region(std::string_view text, const std::vector<std::string>& keywords) {
  // Empty keywords are skipped, because finding an empty string succeeds at position 0 and would
  // make every short paragraph a title.
  for (const std::string& keyword : keywords) {
    if (!keyword.empty() && text.find(keyword) != std::string_view::npos) return true;
  }
  return false;
}

// The main-story paragraphs that lie in a drawing region, in order.
std::vector<const Paragraph*> region_paragraphs(const CheckContext& context) {
  // A short paragraph naming a keyword opens a region and ranks it by its outline level, or
  // kNoRank if it has none. A later main-story paragraph ends the region when its outline level is
  // at or above that rank. An unranked region ends at any outlined paragraph or at an attachment
  // start. For example, a level-2 title keeps level-3 headings inside but ends at the next level 1
  // or 2. The ending paragraph is not listed.
  const std::vector<std::string>& keywords = context.rules.layout.drawing_regions;
  std::vector<const Paragraph*> listed_paragraphs;
  bool in_region = false;
  // Outline levels run from 1 to 9, so 0 stands for a region opened by body text (no rank).
  constexpr std::uint32_t kNoRank = 0;
  std::uint32_t rank = kNoRank;
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    // Table and text-box paragraphs never open or close a region. Table paragraphs are listed
    // while a region is open, and text-box paragraphs never are.
    if (paragraph.table_depth > 0 || paragraph.in_textbox) {
      if (in_region && !paragraph.in_textbox) listed_paragraphs.push_back(&paragraph);
      continue;
    }
    const std::string_view text = stripped_text(paragraph);
    const std::uint32_t level = outline_level(context.style_sheet, paragraph).value_or(kNoRank);
    // The title test comes before the end test, so a keyword heading inside an open region extends
    // it rather than ending it.
    if (py_char_count(text) <= kRegionTitleMaxChars && names_region(text, keywords)) {
      if (!in_region) {
        in_region = true;
        rank = level;
      } else if (level != kNoRank) {
        // A smaller outline level is a higher heading, so the rank only moves up. A region opened
        // by body text takes the first ranked title's level.
        rank = rank == kNoRank ? level : std::min(rank, level);
      }
      listed_paragraphs.push_back(&paragraph);
      continue;
    }
    if (!in_region) continue;
    // A ranked region ignores paragraphs with no outline level, while an unranked one also ends at
    // "附件"/"附表"/"附图".
    const bool ends = rank != kNoRank ? (level != kNoRank && level <= rank)
                                      : (level != kNoRank || starts_attachment(text));
    if (ends) {
      in_region = false;
      rank = kNoRank;
      continue;
    }
    listed_paragraphs.push_back(&paragraph);
  }
  return listed_paragraphs;
}

void report_region_paragraph(const CheckContext& context, const Paragraph& paragraph,
                             std::vector<Finding>& findings) {
  // Paragraphs with no drawings yield nothing. Lines never count, and text boxes and rectangles
  // count only when they hold no text. Each paragraph yields up to three findings.
  const std::vector<Drawing> drawings = collect_drawings(paragraph.node);
  if (drawings.empty()) return;
  std::size_t pictures = 0;
  std::size_t objects = 0;
  std::size_t other_shapes = 0;
  std::size_t empty_boxes = 0;
  FirstSeen labels;
  for (const Drawing& drawing : drawings) {
    switch (drawing.kind) {
      case DrawingKind::Picture:
        ++pictures;
        break;
      case DrawingKind::EmbeddedObject:
        ++objects;
        break;
      case DrawingKind::OtherShape:
        ++other_shapes;
        labels.add(drawing.label);
        break;
      case DrawingKind::TextBox:
      case DrawingKind::Rectangle:
        if (!drawing.has_text) ++empty_boxes;
        break;
      case DrawingKind::Line:
        break;
    }
  }
  // Pictures and embedded objects share one finding, for example "2 张图片、1 个嵌入对象".
  if (pictures + objects > 0) {
    std::string actual;
    if (pictures > 0) actual = fmt::format("{} 张图片", pictures);
    if (objects > 0) {
      if (!actual.empty()) actual += "、";
      actual += fmt::format("{} 个嵌入对象", objects);
    }
    findings.push_back(paragraph_finding(context, "layout.drawing_region.picture", Severity::Major,
                                         paragraph, kRegionExpected, std::move(actual),
                                         "招标文件要求此图都用矩形加文字或文本框绘制，此处插入了图"
                                         "片或嵌入对象，请改用 Word 的矩形 / 文本框重新绘制。"));
  }
  if (other_shapes > 0) {
    findings.push_back(paragraph_finding(
        context, "layout.drawing_region.shape", Severity::Major, paragraph, kRegionExpected,
        fmt::format("{} 个其他图形（{}）", other_shapes, listed(labels.entries())),
        "招标文件要求此图都用矩形加文字或文本框绘制，此处有矩形、文本框以外的图形，请改为矩形或文本"
        "框（直线与连接线不受限）。"));
  }
  if (empty_boxes > 0) {
    findings.push_back(paragraph_finding(context, "layout.drawing_region.empty_box",
                                         Severity::Minor, paragraph, "矩形内有文字",
                                         fmt::format("{} 个空矩形", empty_boxes),
                                         "此处有没写文字的矩形或文本框。招标文件要求用矩形加文字表"
                                         "示各设施；如果是场地边界等线框，可忽略。"));
  }
}

}  // namespace

// Findings already pushed stay in the vector when this returns an error or a cancel partway
// through.
Result<void, RunError> check_picture_and_shape_colours(const CheckContext& context,
                                                       std::vector<Finding>& findings) {
  const ShownPictures& shown =
      context.pictures.shown(context.style_sheet, context.parts, context.paragraphs);
  for (const ShownPictures::Distinct& picture : shown.distinct) {
    const Paragraph& paragraph = context.paragraphs[picture.paragraph];
    // Pictures are the slow part of a check: a cancel is answered between them, and inside
    // one between its bands of rows.
    if (context.stop_requested()) return unexpected(RunError::cancelled());
    const PictureColour colour =
        context.pictures.colour(*context.parts.package, picture.name, context.stop_requested);
    if (colour.reason == UndecidableReason::cancelled) return unexpected(RunError::cancelled());
    report_picture(context, paragraph, picture.name, colour, findings);
  }
  // The failure from gathering shown pictures is raised only after the pictures that were gathered
  // have been reported.
  if (shown.failure) return unexpected(RunError::message(*shown.failure));

  // Shape colours may refer to theme colours, so a theme that cannot be read stops the shape pass
  // entirely.
  Result<ThemeColors> theme = read_theme_colors(context.parts);
  if (!theme) return unexpected(RunError::message(std::move(theme).error()));
  std::vector<ShapeColor> colors;
  for (const Paragraph& paragraph : context.paragraphs) {
    // One vector is reused across paragraphs, and the counter restarts at zero for each paragraph.
    colors.clear();
    std::uint64_t counter = 0;
    shape_colors(paragraph.node, *theme, colors, counter);
    if (!colors.empty()) report_shape_colours(context, paragraph, colors, findings);
  }
  return {};
}

// Each region paragraph is reported on its own, so a drawing region spanning several paragraphs
// gives findings at each.
void check_drawing_regions(const CheckContext& context, std::vector<Finding>& findings) {
  for (const Paragraph* paragraph : region_paragraphs(context)) {
    report_region_paragraph(context, *paragraph, findings);
  }
}

}  // namespace velqor
