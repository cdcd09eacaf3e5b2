// The nine check groups, each a function from the check context to its findings (in the order it
// made them) or the error of a part it needs and cannot read. Run order: font, identity, layout,
// page, paragraph, punctuation, sealing, structure, table.
#pragma once

#include "checks/mod.h"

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

}  // namespace velqor
