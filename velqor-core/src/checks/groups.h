// The nine check groups, each a function from the check context to its findings (in the order it
// made them) or the error of a part it needs and cannot read, and their table in run order: font,
// identity, layout, page, paragraph, punctuation, sealing, structure, table.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "checks/common/context.h"

namespace velqor {

// The signature every check group shares.
using CheckGroupFn = FindingsResult (*)(const CheckContext& context);

FindingsResult check_fonts(const CheckContext& context);        // font, 字体
FindingsResult check_identity(const CheckContext& context);     // identity, 身份痕迹
FindingsResult check_layout(const CheckContext& context);       // layout, 版面
FindingsResult check_page(const CheckContext& context);         // page, 页面
FindingsResult check_paragraphs(const CheckContext& context);   // paragraph, 段落
FindingsResult check_punctuation(const CheckContext& context);  // punctuation, 标点与空白
FindingsResult check_sealing(const CheckContext& context);      // sealing, 签章
FindingsResult check_structure(const CheckContext& context);    // structure, 结构
FindingsResult check_tables(const CheckContext& context);       // table, 表格

// One entry of CHECK_GROUPS.
struct CheckGroup {
  std::string_view id;       // short name: font, identity ...
  std::string_view display;  // the Chinese name reported as progress
  CheckGroupFn check;
};

// Number of check groups of a run; the total every progress report carries.
inline constexpr std::size_t kCheckGroupCount = 9;

// The check groups in run order.
inline constexpr std::array<CheckGroup, kCheckGroupCount> CHECK_GROUPS = {{
    {"font", "字体", &check_fonts},
    {"identity", "身份痕迹", &check_identity},
    {"layout", "版面", &check_layout},
    {"page", "页面", &check_page},
    {"paragraph", "段落", &check_paragraphs},
    {"punctuation", "标点与空白", &check_punctuation},
    {"sealing", "签章", &check_sealing},
    {"structure", "结构", &check_structure},
    {"table", "表格", &check_tables},
}};

}  // namespace velqor
