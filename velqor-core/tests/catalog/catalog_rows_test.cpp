// The stored catalog item by item: every text the interface shows and every value rule
// generation reads, so that an edit to the catalog file cannot change one unnoticed.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "stored_catalog.h"

namespace velqor {
namespace {

// One expected category, compared by position with the stored categories, so the order of rows in
// kCategories is the category order the stored catalog must have.
struct CategoryRow {
  const char* id;
  const char* name;
  // How many items the category must hold. The counts in kCategories add up to 85
  // (7+15+10+6+3+13+1+5+11+5+1+8), which is the length of kItems. ItemsInOrder walks the
  // categories in this same order, so the two tests together fix which category each item belongs
  // to: the first 7 kItems rows are in A, the next 15 in B, and so on.
  std::size_t items;
  // Compared byte for byte with the stored note, embedded newlines included; an empty string means
  // the category must have an empty note.
  const char* note;
};

// One expected item, matched by its position in the flattened category-then-item walk, not by
// looking up its id.
struct ItemRow {
  const char* id;
  const char* name;
  // Compared verbatim, so a literal {scope} placeholder must stay in the stored path exactly as
  // written.
  const char* yaml;
  const char* modes;  // space-separated, in stored order
  // Plain strings compared exactly. The table uses blocking, major, minor and review for severity,
  // and certain, proxy and review for verdict.
  const char* severity;
  const char* verdict;
  // The fixed form is "fixed " followed by the compact JSON of the stored fixed value. Keys are
  // listed only when no fixed value is set; for example, page.margin reads "top bottom left right
  // tolerance", which matches its five ParamRows in kParams.
  const char* writes;    // "fixed true", "fixed false", or the parameter keys space-separated
  std::size_t evidence;  // number of backing clauses
};

// One expected parameter, matched by its position in the flattened category, item, parameter walk.
// An item's rows must therefore be consecutive and in that item's stored key order.
struct ParamRow {
  // The id of the item the parameter was reached through. A parameter moved to another item fails
  // even when the key sequence still lines up.
  const char* item;
  const char* key;
  const char* label;
  // Compared verbatim. The table uses choice, list, length, font, size, number, text, numbering
  // and bool.
  const char* type;
  // For example, 1.0 and 2 dump as 1.0 and 2, so changing a float default to an int is caught.
  // Strings carry their quotes ("A4"), and lists keep their element order.
  const char* default_json;  // compact JSON of the default, so ints and floats stay apart
  // Empty when the parameter offers no choices; the joined text keeps the stored order.
  const char* choices;       // space-separated
  // An item without labels dumps as the empty object {}.
  const char* labels_json;   // the choice labels as a JSON object, in stored order
  // Compared verbatim; an empty string expects no stored hint.
  const char* hint;
};

// The expected verdict_note for one item. Any item with no row here must have an empty note.
struct NoteRow {
  const char* item;
  const char* note;
};

// Every stored item in category order. The length must equal the total item count across
// categories, and each entry's last field is the expected size of the item's evidence list.
const ItemRow kItems[] = {
    {"page.size", "纸张尺寸", "page.size", "暗标 明标", "major", "certain", "value", 2},
    {"page.allowed_sizes", "允许的其他纸张（如大图表用 A3）", "page.allowed_sizes", "暗标 明标",
     "major", "proxy", "value", 1},
    {"page.orientation", "纸张方向", "page.orientation", "暗标 明标", "major", "certain", "value",
     1},
    {"page.margin", "页边距（四向可分别设值）", "page.margin", "暗标 明标", "major", "certain",
     "top bottom left right tolerance", 2},
    {"page.header_distance", "页眉距边界", "page.header_distance", "明标", "minor", "certain",
     "value", 1},
    {"page.footer_distance", "页脚距边界", "page.footer_distance", "明标", "minor", "certain",
     "value", 1},
    {"page.gutter", "装订线", "page.gutter_range", "暗标 明标", "minor", "certain",
     "min max position", 2},
    {"font.eastasia", "中文字体", "scopes.{scope}.font.eastasia", "暗标 明标", "major", "certain",
     "value", 3},
    {"font.ascii", "西文与数字字体", "scopes.{scope}.font.ascii", "暗标 明标", "minor", "certain",
     "value", 1},
    {"font.size", "字号", "scopes.{scope}.font.size", "暗标 明标", "major", "certain", "value", 2},
    {"font.size_range", "字号范围", "scopes.{scope}.font", "暗标 明标", "major", "certain",
     "size_max size_min", 1},
    {"font.bold", "不得加粗", "scopes.{scope}.font.bold", "暗标", "major", "certain", "fixed false",
     2},
    {"font.require_bold", "必须加粗", "scopes.{scope}.font.bold", "暗标", "major", "certain",
     "fixed true", 1},
    {"font.italic", "不得倾斜", "scopes.{scope}.font.italic", "暗标", "major", "certain",
     "fixed false", 1},
    {"font.underline", "不得加下划线", "scopes.{scope}.font.underline", "暗标", "major", "certain",
     "fixed false", 1},
    {"font.black", "字体颜色必须为黑色", "scopes.{scope}.font.require_black", "暗标", "major",
     "certain", "fixed true", 3},
    {"font.hidden", "不得含隐藏文字", "scopes.{scope}.font.forbid_hidden", "暗标 明标", "blocking",
     "certain", "fixed true", 1},
    {"font.char_spacing", "字符间距须为标准", "scopes.{scope}.font.standard_char_spacing", "暗标",
     "minor", "certain", "fixed true", 1},
    {"font.char_position", "字符位置须为标准（不得上下标）",
     "scopes.{scope}.font.standard_char_position", "暗标", "minor", "certain", "fixed true", 1},
    {"font.char_scale", "字符缩放须为 100%", "scopes.{scope}.font.standard_char_scale", "暗标",
     "minor", "certain", "fixed true", 1},
    {"font.decorations", "不得有其他修饰（着重号/阴影/空心/删除线）",
     "scopes.{scope}.font.forbid_decorations", "暗标", "major", "certain", "fixed true", 1},
    {"font.highlight", "不得有文字高亮或底纹", "scopes.{scope}.font.forbid_highlight", "暗标",
     "major", "certain", "fixed true", 2},
    {"paragraph.line_spacing", "行距", "scopes.{scope}.paragraph.line_spacing", "暗标 明标",
     "major", "certain", "rule value tolerance", 3},
    {"paragraph.spacing", "段前段后间距", "scopes.{scope}.paragraph.spacing", "暗标", "minor",
     "certain", "before after", 2},
    {"paragraph.first_line_indent", "首行缩进", "scopes.{scope}.paragraph.first_line_indent",
     "暗标 明标", "major", "certain", "chars tolerance", 1},
    {"paragraph.no_leading_space", "缩进不得用空格顶", "punctuation.forbid_leading_space",
     "暗标 明标", "minor", "certain", "fixed true", 1},
    {"paragraph.alignment", "对齐方式", "scopes.{scope}.paragraph.alignment", "暗标 明标", "major",
     "certain", "value", 1},
    {"paragraph.no_empty", "段落间不得设空行", "layout.max_consecutive_empty", "暗标", "minor",
     "certain", "value", 2},
    {"paragraph.outline_level", "大纲级别", "scopes.{scope}.paragraph.outline_level", "明标",
     "minor", "certain", "value", 1},
    {"paragraph.indent", "左右缩进（文本之前 / 之后）", "scopes.{scope}.paragraph.indent", "暗标",
     "major", "certain", "left right", 1},
    {"paragraph.shading", "段落不得有底纹", "scopes.{scope}.paragraph.forbid_shading", "暗标",
     "major", "certain", "fixed true", 1},
    {"paragraph.direction", "文字从左到右", "scopes.{scope}.paragraph.require_ltr", "暗标", "major",
     "certain", "fixed true", 1},
    {"headerfooter.header", "页眉（暗标禁止 / 明标允许）", "headerfooter.header", "暗标 明标",
     "blocking", "certain", "policy", 3},
    {"headerfooter.footer", "页脚（暗标禁止 / 只准页码 / 明标允许）", "headerfooter.footer",
     "暗标 明标", "blocking", "certain", "policy", 2},
    {"headerfooter.page_number", "页码（暗标禁止 / 明标必须且连续）", "headerfooter.page_number",
     "暗标 明标", "blocking", "certain", "policy", 4},
    {"headerfooter.page_number_field", "页码须为自动域而非手打",
     "headerfooter.page_number_must_be_field", "明标", "minor", "certain", "fixed true", 1},
    {"headerfooter.toc", "目录（暗标禁止 / 明标必须）", "headerfooter.toc", "暗标 明标", "blocking",
     "certain", "policy", 2},
    {"headerfooter.toc_field", "目录须为 TOC 域而非手打", "headerfooter.toc_must_be_field", "明标",
     "minor", "certain", "fixed true", 1},
    {"cover.blank", "暗标封面必须空白", "cover.must_be_blank", "暗标", "blocking", "proxy",
     "fixed true", 2},
    {"cover.forbid", "不得有封面", "cover.forbid", "暗标", "review", "proxy", "fixed true", 1},
    {"cover.required_fields", "明标封面须含指定内容", "cover.required_keywords", "明标", "major",
     "certain", "value", 1},
    {"identity.blacklist", "投标人名称、简称、人员姓名", "blacklist", "暗标", "blocking", "certain",
     "value", 2},
    {"identity.properties", "文档属性（作者/公司/最后修改者/模板）",
     "identity.check_doc_properties", "暗标 明标", "blocking", "certain", "fixed true", 1},
    {"identity.patterns", "信用代码/手机/座机/邮箱/网址/身份证/邮编",
     "identity.check_generic_patterns", "暗标", "review", "review", "fixed true", 1},
    {"identity.place_names", "地址里的地名", "identity.place_names", "暗标", "review", "review",
     "value", 1},
    {"identity.logo", "徽标、商标、logo 图片", "identity.review_all_images", "暗标", "review",
     "review", "fixed true", 2},
    {"identity.seal", "印章与签章", "sealing.forbid_seal", "暗标", "blocking", "proxy",
     "fixed true", 3},
    {"identity.proprietary_codes", "投标人专有标识（企业标准号、专利号、工法编号）",
     "identity.check_proprietary_codes", "暗标", "review", "review", "fixed true", 2},
    {"identity.field_path", "域代码中的本机路径", "identity.check_field_codes", "暗标", "blocking",
     "certain", "fixed true", 1},
    {"identity.image_exif", "图片 EXIF 元数据", "identity.check_image_exif", "暗标", "major",
     "certain", "fixed true", 1},
    {"identity.revisions", "未接受的修订", "identity.check_revisions", "暗标 明标", "blocking",
     "certain", "fixed true", 2},
    {"identity.comments", "遗留批注", "identity.check_comments", "暗标 明标", "blocking", "certain",
     "fixed true", 1},
    {"identity.rsid", "rsid 同源指纹提示", "sealing.report_rsid", "暗标", "review", "review",
     "fixed true", 1},
    {"identity.cross_check", "明暗标内容互证", "identity.cross_check_with", "暗标", "review",
     "review", "value", 1},
    {"color.image_grayscale", "图片与图形须为黑白", "layout.require_grayscale_images", "暗标",
     "major", "certain", "fixed true", 3},
    {"layout.figures_placement", "图表放置位置（文末 / 相应章节内）", "layout.figures_placement",
     "暗标", "major", "proxy", "value", 2},
    {"layout.page_background", "不得有页面背景、水印、页面边框", "layout.forbid_page_background",
     "暗标", "major", "certain", "fixed true", 1},
    {"layout.figure_alignment", "图片居中", "layout.require_centered_figures", "暗标 明标", "minor",
     "certain", "fixed true", 1},
    {"layout.shape_border", "框图边框线宽与线型", "layout.shape_border", "暗标 明标", "minor",
     "proxy", "width style", 1},
    {"layout.drawing_region", "指定图只许用矩形加文字 / 文本框绘制", "layout.drawing_regions",
     "暗标 明标", "major", "proxy", "value", 1},
    {"structure.max_pages", "总页数上限 / 下限", "structure.pages", "暗标 明标", "review", "review",
     "max min", 4},
    {"structure.numbering_style", "编号层级规范", "structure.numbering_levels", "暗标 明标",
     "minor", "certain", "value", 2},
    {"structure.required_phrases", "必须包含的章节或表格", "structure.required_phrases",
     "暗标 明标", "major", "certain", "value", 1},
    {"structure.heading_continuity", "标题层级连续（不跳级）", "structure.heading_continuity",
     "暗标 明标", "minor", "certain", "fixed true", 1},
    {"structure.chapter_new_page", "每章另起一页", "structure.chapter_new_page", "暗标", "major",
     "proxy", "fixed true", 1},
    {"structure.attachment_new_page", "附件表格另起一页", "structure.attachment_new_page",
     "暗标 明标", "major", "proxy", "value", 1},
    {"structure.blank_pages", "不得有空白页", "structure.forbid_blank_pages", "暗标", "major",
     "proxy", "fixed true", 1},
    {"structure.forbid_tables", "不得出现表格", "structure.forbid_tables", "暗标", "major",
     "certain", "fixed true", 1},
    {"structure.forbid_figures", "不得出现图片", "structure.forbid_figures", "暗标", "major",
     "certain", "fixed true", 1},
    {"structure.manual_numbering", "自动编号后不得再手打编号", "structure.manual_numbering",
     "暗标 明标", "minor", "certain", "fixed true", 1},
    {"structure.duplicate_paragraphs", "重复段落", "structure.duplicate_paragraphs", "暗标 明标",
     "review", "review", "fixed true", 1},
    {"punctuation.chinese_only", "中文语境须用中文标点", "punctuation.chinese_only", "暗标 明标",
     "minor", "certain", "fixed true", 1},
    {"punctuation.english_context", "英文语境须用英文标点", "punctuation.english_context",
     "暗标 明标", "minor", "certain", "fixed true", 1},
    {"punctuation.multiple_spaces", "不得有连续空格", "punctuation.forbid_multiple_spaces",
     "暗标 明标", "minor", "certain", "fixed true", 1},
    {"punctuation.no_spaces", "字符间不得有空格", "punctuation.forbid_spaces", "暗标 明标", "minor",
     "certain", "fixed true", 1},
    {"punctuation.special_symbols", "不得有非文字需要的符号", "punctuation.special_symbols", "暗标",
     "review", "review", "value", 1},
    {"sealing.require_seal", "明标必须加盖电子印章与签章", "sealing.require_seal", "明标",
     "blocking", "proxy", "fixed true", 2},
    {"layout.table_font", "图表内字体字号（可与正文不同）", "scopes.table.font", "暗标 明标",
     "major", "certain", "eastasia size require_black", 3},
    {"table.header_repeat", "长表格须设标题行重复", "table.repeat_header_min_rows", "暗标 明标",
     "minor", "proxy", "value", 1},
    {"table.overflow", "表格不得超出版心", "table.forbid_overflow", "暗标 明标", "major", "certain",
     "fixed true", 1},
    {"table.vertical_alignment", "单元格垂直对齐", "table.vertical_alignment", "暗标 明标", "minor",
     "certain", "value", 1},
    {"table.shading", "表格不得有底纹颜色", "table.forbid_shading", "暗标", "major", "certain",
     "fixed true", 2},
    {"table.alignment", "表格整体对齐", "table.alignment", "暗标", "major", "certain", "value", 1},
    {"table.border_black", "表格边框须为黑色", "table.border_black", "暗标", "major", "certain",
     "fixed true", 1},
    {"table.border_format", "表格边框宽度与线型", "table.border_format", "暗标", "minor", "certain",
     "width style", 1},
};
// All parameters of all items in walk order. No row belongs to an item whose writes column is
// fixed, so with the size check below, a fixed item that gained parameters would fail. For items
// with keys, this table and the writes column both pin the same key sequence.
const ParamRow kParams[] = {
    {"page.size", "value", "纸张", "choice", R"j("A4")j", "A4 A3 B5 Letter", R"j({})j", ""},
    {"page.allowed_sizes", "value", "允许的纸张（空格分隔）", "list", R"j(["A3"])j", "", R"j({})j",
     ""},
    {"page.orientation", "value", "方向", "choice", R"j("portrait")j", "portrait landscape",
     R"j({})j", ""},
    {"page.margin", "top", "上", "length", R"j("2.5cm")j", "", R"j({})j", ""},
    {"page.margin", "bottom", "下", "length", R"j("2.5cm")j", "", R"j({})j", ""},
    {"page.margin", "left", "左", "length", R"j("2.5cm")j", "", R"j({})j", ""},
    {"page.margin", "right", "右", "length", R"j("2.5cm")j", "", R"j({})j", ""},
    {"page.margin", "tolerance", "容差", "length", R"j("0.05cm")j", "", R"j({})j", ""},
    {"page.header_distance", "value", "距离", "length", R"j("1.5cm")j", "", R"j({})j", ""},
    {"page.footer_distance", "value", "距离", "length", R"j("1.75cm")j", "", R"j({})j", ""},
    {"page.gutter", "min", "最小", "length", R"j("0cm")j", "", R"j({})j", ""},
    {"page.gutter", "max", "最大", "length", R"j("0cm")j", "", R"j({})j", ""},
    {"page.gutter", "position", "位置", "choice", R"j("left")j", "left top any",
     R"j({"left":"靠左","top":"靠上","any":"不限"})j", ""},
    {"font.eastasia", "value", "中文字体", "font", R"j("宋体")j", "", R"j({})j", ""},
    {"font.ascii", "value", "西文字体", "font", R"j("Times New Roman")j", "", R"j({})j", ""},
    {"font.size", "value", "字号", "size", R"j("四号")j", "", R"j({})j", ""},
    {"font.size_range", "size_max", "最大", "size", R"j("三号")j", "", R"j({})j", ""},
    {"font.size_range", "size_min", "最小", "size", R"j("八号")j", "", R"j({})j", ""},
    {"paragraph.line_spacing", "rule", "方式", "choice", R"j("auto")j", "auto exact atLeast",
     R"j({"auto":"倍数","exact":"固定值(磅)","atLeast":"最小值(磅)"})j", ""},
    {"paragraph.line_spacing", "value", "数值", "number", R"j(1.0)j", "", R"j({})j", ""},
    {"paragraph.line_spacing", "tolerance", "容差", "number", R"j(0.01)j", "", R"j({})j", ""},
    {"paragraph.spacing", "before", "段前", "length", R"j("0cm")j", "", R"j({})j", ""},
    {"paragraph.spacing", "after", "段后", "length", R"j("0cm")j", "", R"j({})j", ""},
    {"paragraph.first_line_indent", "chars", "缩进字符数", "number", R"j(2)j", "", R"j({})j", ""},
    {"paragraph.first_line_indent", "tolerance", "容差(字符)", "number", R"j(0.5)j", "", R"j({})j",
     ""},
    {"paragraph.alignment", "value", "对齐", "choice", R"j("left")j",
     "left both center right distribute",
     R"j({"left":"左对齐","both":"两端对齐","center":"居中","right":"右对齐","distribute":"分散对齐"})j",
     ""},
    {"paragraph.no_empty", "value", "允许的连续空段数", "number", R"j(0)j", "", R"j({})j", ""},
    {"paragraph.outline_level", "value", "级别", "number", R"j(1)j", "", R"j({})j", ""},
    {"paragraph.indent", "left", "左缩进", "number", R"j(0)j", "", R"j({})j", ""},
    {"paragraph.indent", "right", "右缩进", "number", R"j(0)j", "", R"j({})j", ""},
    {"headerfooter.header", "policy", "策略", "choice", R"j("forbid")j", "forbid require ignore",
     R"j({"forbid":"不得出现","require":"必须有内容","ignore":"不检查"})j", ""},
    {"headerfooter.footer", "policy", "策略", "choice", R"j("forbid")j",
     "forbid page_number_only require ignore",
     R"j({"forbid":"不得出现","page_number_only":"只准页码（阿拉伯数字、居中）","require":"必须有内容","ignore":"不检查"})j",
     ""},
    {"headerfooter.page_number", "policy", "策略", "choice", R"j("forbid")j",
     "forbid require ignore", R"j({"forbid":"不得出现","require":"必须有页码","ignore":"不检查"})j",
     ""},
    {"headerfooter.toc", "policy", "策略", "choice", R"j("forbid")j", "forbid require ignore",
     R"j({"forbid":"不得出现","require":"必须有目录","ignore":"不检查"})j", ""},
    {"cover.required_fields", "value", "必须出现的关键词（逗号分隔）", "list",
     R"j(["项目名称","投标人","日期"])j", "", R"j({})j", ""},
    {"identity.blacklist", "value", "身份关键词（每行一个）", "list", R"j([])j", "", R"j({})j",
     "公司全称、简称、曾用名、法人、项目经理、技术负责人姓名"},
    {"identity.place_names", "value", "允许出现的地名（项目所在地）", "list", R"j([])j", "",
     R"j({})j", "项目所在地，如：乌鲁木齐市 天山区"},
    {"identity.cross_check", "value", "对照的明标文件路径", "text", R"j("")j", "", R"j({})j", ""},
    {"layout.figures_placement", "value", "放置要求", "choice", R"j("at_end")j",
     "at_end in_chapter", R"j({"at_end":"依次附在文件最后","in_chapter":"附在相应章节中"})j", ""},
    {"layout.shape_border", "width", "线宽（磅）", "number", R"j(0.5)j", "", R"j({})j", ""},
    {"layout.shape_border", "style", "线型", "choice", R"j("single")j",
     "single double dotted dashed",
     R"j({"single":"单实线","double":"双线","dotted":"点线","dashed":"虚线"})j", ""},
    {"layout.drawing_region", "value", "图的标题含（空格分隔）", "list", R"j(["施工总平面图"])j",
     "", R"j({})j", ""},
    {"structure.max_pages", "max", "上限", "number", R"j(0)j", "", R"j({})j", "0 表示不限"},
    {"structure.max_pages", "min", "下限", "number", R"j(0)j", "", R"j({})j", "0 表示不限"},
    {"structure.numbering_style", "value", "各级编号", "numbering",
     R"j([{"format":"一","separators":["dunhao"]},{"format":"1.1","separators":["none","space"]},{"format":"1.1.1","separators":["none","space"]}])j",
     "", R"j({})j", ""},
    {"structure.required_phrases", "value", "必须出现的名称（空格分隔）", "list", R"j([])j", "",
     R"j({})j", "如 危大工程清单及安全管理措施表"},
    {"structure.attachment_new_page", "value", "标题开头（空格分隔）", "list",
     R"j(["附表","附件"])j", "", R"j({})j", ""},
    {"punctuation.special_symbols", "value", "要查的符号（空格分隔）", "list",
     R"j(["★","☆","●","○","◆","◇","■","□","▲","△","▼","▽","※","→","←","↑","↓","√","✓","✔","×","✗","✘","♦","❖","☑","☒","◎","⊙"])j",
     "", R"j({})j", ""},
    {"layout.table_font", "eastasia", "图表中文字体", "font", R"j("仿宋")j", "", R"j({})j", ""},
    {"layout.table_font", "size", "图表字号", "size", R"j("五号")j", "", R"j({})j", ""},
    {"layout.table_font", "require_black", "须为黑色", "bool", R"j(true)j", "", R"j({})j", ""},
    {"table.header_repeat", "value", "行数达到多少视为长表格", "number", R"j(15)j", "", R"j({})j",
     ""},
    {"table.vertical_alignment", "value", "垂直对齐", "choice", R"j("center")j",
     "center top bottom", R"j({"center":"居中","top":"顶端","bottom":"底端"})j", ""},
    {"table.alignment", "value", "对齐方式", "choice", R"j("center")j", "left center right",
     R"j({"left":"左对齐","center":"居中","right":"右对齐"})j", ""},
    {"table.border_format", "width", "边框宽度（磅）", "number", R"j(0.5)j", "", R"j({})j", ""},
    {"table.border_format", "style", "线型", "choice", R"j("single")j",
     "single double dotted dashed thick",
     R"j({"single":"单实线","double":"双线","dotted":"点线","dashed":"虚线","thick":"粗线"})j", ""},
};
// Category rows in stored order; the items counts partition kItems as described on CategoryRow.
const CategoryRow kCategories[] = {
    {"A", "页面版式", 7, ""},
    {"B", "字体", 15, ""},
    {"C", "段落", 10, ""},
    {"D", "页眉页脚页码目录", 6, "这一类的要求明标与暗标正好相反，切换模式后断言方向自动翻转。"},
    {"E", "封面", 3, ""},
    {"F", "身份痕迹", 13,
     "本类只做检测与报告。暗标的法定要求本就是技术标不得出现投标人身份标识，\n检测与提示清除属于合"
     "规自查。工具不提供任何\"使文档看起来不同源\"的功能。\n"},
    {"G", "痕迹与颜色", 1, ""},
    {"H", "图表", 5, ""},
    {"I", "结构与篇幅", 11, ""},
    {"J", "标点与空白", 5, ""},
    {"K", "签章", 1, "与 F.identity.seal 是同一件事的两个方向：暗标禁止，明标必须。"},
    {"L", "表格", 8,
     "表内字体字号走作用域（in_table）同一套字体检查；其余多为工具补充，招标文件未直接规定。"},
};
// Looked up by item id, so row order here does not matter. Trailing "\n" characters are part of
// the expected text, and the stored note must end the same way.
const NoteRow kNotes[] = {
    {"page.allowed_sizes",
     "只判断纸张尺寸是否在允许列表内；A3 节里放的是不是\"较大图表\"，程序判不了，请人工确认。\n"},
    {"cover.blank",
     "\"空白页\"是渲染概念，docx "
     "里不存在。可判的代理是\"首个分页/"
     "分节之前没有任何文字与图片\"。\n界面与报告都会标明这是代理判定。\n"},
    {"cover.forbid",
     "程序不排版，只把「第一个写死的分页之前没有一级标题」当作封面交人工确认；文档没设标题级别时第"
     "一章也会被当成封面。"},
    {"identity.patterns", "通用模式是启发式的，技术标里满是工程量与造价数字，一律交人工确认。"},
    {"identity.place_names",
     "地名是否属于投标人所在地程序判不了；只扫地址语境与省市连写，减少误报"},
    {"identity.logo", "程序判不了图片内容，全部图片交人工逐张看。"},
    {"identity.seal",
     "能确定判定的是\"存在数字签名部件\"与\"存在签名行\"；图片是不是公章要人工看。\n"},
    {"identity.proprietary_codes",
     "按编号格式扫描，属启发式；企业自有工法、专利的中文名称请直接填进身份关键词。命中一律交人工确"
     "认。\n"},
    {"identity.rsid",
     "只报告\"该文档带有 rsid 修订会话标识，可被用于溯源\"。\n本工具不提供任何修改或伪造手段。\n"},
    {"identity.cross_check", "需要明标与暗标两份文件比对，结论仍交人工。"},
    {"layout.figures_placement",
     "两份招标文件要求正好相反，勾选时务必对照本单条款选方向。\n\"附在相应章节\"只能判断图表是否被"
     "集中堆到文末，放没放进正确章节请人工核对。\n"},
    {"layout.shape_border", "边框线宽 / 线型来自主题或默认值时程序判不准，交人工。"},
    {"layout.drawing_region",
     "靠标题文字找区域：从含关键词的段落到下一个标题或「附表/附图/"
     "附件」段为止。\n浮动图形若锚在区域外的段落上（例如锚到上一页最后一段），程序看不到，请人工翻"
     "看一遍。\n"},
    {"structure.max_pages",
     "docx 不存页码，分页是渲染结果。只能读 app.xml 的 Pages "
     "字段，\n那是【上次保存时的值】，改过内容就不准。只作参考值呈现，不作判定依据。\n"},
    {"structure.chapter_new_page",
     "程序不排版，只认文档里写死的分页符 / 段前分页 / "
     "分节符；内容恰好写满一页造成的空白页、恰好落在页首的章标题判不出。"},
    {"structure.attachment_new_page",
     "同「每章另起一页」：只认写死的分页符 / 段前分页 / "
     "分节符。图、表本身占满一页而自然换页的，程序看不出来；\n连续几行都以这些字开头的（附件清单）"
     "不算标题。默认只查「附表」「附件」，附图要求另起页时再加「附图」。\n"},
    {"structure.blank_pages",
     "程序不排版，只认文档里写死的分页符 / 段前分页 / "
     "分节符；内容恰好写满一页造成的空白页、恰好落在页首的章标题判不出。"},
    {"structure.duplicate_paragraphs", "重复可能是有意引用，程序判不了"},
    {"punctuation.chinese_only",
     "英文专有名词、代号、数学式里的半角标点是合法的，命中后会自动降级并说明，\n不会无脑报。\n"},
    {"punctuation.special_symbols",
     "符号是不是「内容需要」（表格里的 √、×，流程图里的 "
     "→）程序判不了，只把出现的位置列出来交人工。"},
    {"sealing.require_seal", "能判定的是\"存在数字签名部件或签名行\"，具体盖在哪一页要人工核。"},
    {"table.header_repeat",
     "docx 不存分页，表格是否真的跨页判不了，按行数达到阈值作代理，请人工确认。\n"},
};

using catalog_test::stored;

// Joins texts with single spaces, for example {"暗标", "明标"} becomes "暗标 明标". An empty vector yields
// "", which is what a ParamRow with no choices, or an item with neither parameters nor a fixed
// value, would be compared against.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  // A separator is added only once out is non-empty, so no leading space appears before the first
  // text.
  for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
  return out;
}

// Checks each category's id, name, item count and note against kCategories, position by position.
TEST(StoredCatalogRows, Categories) {
  // ASSERT ends the test on a count mismatch, so the loop never indexes past the end of the stored
  // categories.
  ASSERT_EQ(stored().categories.size(), std::size(kCategories));
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    const CatalogCategory& category = stored().categories[i];
    const CategoryRow& row = kCategories[i];
    // Failures inside the loop are labelled with the category id, for example "D", instead of a
    // bare index.
    SCOPED_TRACE(row.id);
    EXPECT_EQ(category.id, row.id);
    EXPECT_EQ(category.name, row.name);
    // Only the count is checked here; which items fill each category follows from ItemsInOrder's
    // flat walk.
    EXPECT_EQ(category.items.size(), row.items);
    // Both sides are compared as strings, so the empty note rows require the stored note to be
    // empty too.
    EXPECT_EQ(category.note, row.note);
  }
}

// Flattens every category's items in order and checks each one against the same-position kItems
// row: texts, modes, severity, verdict, implemented flag, parameter keys or fixed value, evidence
// count and verdict note.
TEST(StoredCatalogRows, ItemsInOrder) {
  // Addresses are collected in walk order, so items[i] pairs with kItems[i]. Inserting or
  // reordering an item anywhere shifts every later comparison.
  std::vector<const CatalogItem*> items;
  for (const CatalogCategory& category : stored().categories) {
    for (const CatalogItem& item : category.items) items.push_back(&item);
  }
  // ASSERT stops here if an item was added or removed, before the indexed loop runs.
  ASSERT_EQ(items.size(), std::size(kItems));
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    const CatalogItem& item = *items[i];
    const ItemRow& row = kItems[i];
    // Labels each failure with the item id, for example "font.bold".
    SCOPED_TRACE(row.id);
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.name, row.name);
    EXPECT_EQ(item.yaml, row.yaml);
    // Modes are joined in stored order, so "明标 暗标" would not match "暗标 明标".
    EXPECT_EQ(joined(item.modes), row.modes);
    EXPECT_EQ(item.severity, row.severity);
    EXPECT_EQ(item.verdict, row.verdict);
    // No column covers this; every stored item must be marked implemented.
    EXPECT_TRUE(item.implemented);
    // Parameter keys in stored order. They are used only when the item has no fixed value.
    std::vector<std::string> keys;
    for (const CatalogParam& param : item.params) keys.push_back(param.key);
    // With no fixed value the result is the key list, for example "size_max size_min" for
    // font.size_range. Otherwise a stored boolean true dumps as true, giving "fixed true", and
    // false gives "fixed false".
    const std::string writes =
        item.fixed_value.is_none()
            ? joined(keys)
            : std::string("fixed ") + py_value_to_json(item.fixed_value).dump();
    EXPECT_EQ(writes, row.writes);
    // Only the number of evidence entries is pinned, not their contents.
    EXPECT_EQ(item.evidence.size(), row.evidence);
    std::string note;
    // Linear scan over every note row. If two rows named the same item, the later one would win;
    // with no match, note stays empty.
    for (const NoteRow& n : kNotes) {
      if (item.id == n.item) note = n.note;
    }
    // The lookup result is compared even when empty, so a note added to the stored catalog without
    // a kNotes row fails.
    EXPECT_EQ(item.verdict_note, note);
  }
}

// Flattens every parameter of every item in category and item order and checks each one against
// the same-position kParams row: owner, key, label, type, default, choices, choice labels and
// hint.
TEST(StoredCatalogRows, ParametersInOrder) {
  // Each entry keeps the owning item beside the parameter, so the row's item id can be checked as
  // well as its key.
  std::vector<std::pair<const CatalogItem*, const CatalogParam*>> params;
  for (const CatalogCategory& category : stored().categories) {
    for (const CatalogItem& item : category.items) {
      for (const CatalogParam& param : item.params) params.emplace_back(&item, &param);
    }
  }
  // ASSERT on the total prevents indexing past either sequence when parameters were added or
  // removed.
  ASSERT_EQ(params.size(), std::size(kParams));
  for (std::size_t i = 0; i < std::size(kParams); ++i) {
    const auto& [item, param] = params[i];
    const ParamRow& row = kParams[i];
    // Trace text such as "page.margin/top" tells apart the parameters that share a key like value.
    SCOPED_TRACE(std::string(row.item) + "/" + row.key);
    EXPECT_EQ(item->id, row.item);
    EXPECT_EQ(param->key, row.key);
    EXPECT_EQ(param->label, row.label);
    EXPECT_EQ(param->type, row.type);
    // The default is compared as compact JSON text. With nlohmann's default dump, non-ASCII text
    // is written as UTF-8 rather than escaped, so "宋体" compares directly with the literal in
    // kParams.
    EXPECT_EQ(py_value_to_json(param->default_value).dump(), row.default_json);
    EXPECT_EQ(joined(param->choices), row.choices);
    // ordered_json keeps insertion order, so the dump follows the iteration order of
    // choice_labels. With no labels it dumps as {}.
    nlohmann::ordered_json labels = nlohmann::ordered_json::object();
    // A repeated value would overwrite its earlier label in place rather than add a second key.
    for (const auto& [value, label] : param->choice_labels) labels[value] = label;
    // The whole object is compared as one string, so a change to any label, any key, or the order
    // fails here.
    EXPECT_EQ(labels.dump(), row.labels_json);
    EXPECT_EQ(param->hint, row.hint);
  }
}

}  // namespace
}  // namespace velqor
