// The font check group: the Chinese and Western fonts, size, bold/italic/underline, colour,
// character spacing, position and scale, decorations, highlighting, shading and hidden text of
// every text run of a scoped paragraph, against the font part of its scope's rule.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "model/walker.h"
#include "resolver/props.h"
#include "ruleset/records/types.h"

namespace velqor {

// The group function (id font, 字体). Each rule id is reported at most once per paragraph, on
// its first offending run. It never fails.
FindingsResult check_fonts(const CheckContext& context);

// The findings of one run of a scoped paragraph, in sub-check order. `run_text` is the run's
// text as built (not stripped); `run_index` numbers the run as paragraph_runs does.
std::vector<Finding> check_run_fonts(const CheckContext& context, const Paragraph& paragraph,
                                     std::string_view scope_name, const FontRule& rule,
                                     const EffectiveRunProps& props, std::string_view run_text,
                                     std::uint32_t run_index);

// Whether two font names count as the same font: compared stripped, without ideographic spaces
// and lower-cased, then through FONT_ALIAS_GROUPS. An empty expected name matches anything.
bool font_names_equivalent(std::string_view expected, std::string_view actual);

// The kind of a character, as far as the font checks care.
enum class CharClass : std::uint8_t { Cjk = 0, Latin = 1, Digit = 2, Other = 3, Space = 4 };

CharClass char_class_of(char32_t cp);

// A maximal stretch of characters of one class; indexes in code points, end exclusive.
struct CharSegment {
  std::size_t start = 0;
  CharClass char_class = CharClass::Other;
  std::size_t end = 0;
  bool operator==(const CharSegment&) const = default;
};

// The text cut into segments of one class each, in text order; empty for an empty text.
std::vector<CharSegment> split_char_classes(std::string_view text);

// Number of groups of font names that count as one font.
inline constexpr std::size_t kFontAliasGroupCount = 10;

// Font names that count as one font, lower-cased. Each name is in one group only; 新宋体 is in
// none, so it matches only itself although NSimSun matches 宋体.
inline constexpr std::array<std::array<std::string_view, 4>, kFontAliasGroupCount>
    FONT_ALIAS_GROUPS = {{
        {"宋体", "simsun", "nsimsun", "宋体-简"},
        {"黑体", "simhei", "", ""},
        {"仿宋", "fangsong", "stfangsong", ""},
        {"仿宋_gb2312", "fangsong_gb2312", "", ""},
        {"楷体", "kaiti", "stkaiti", ""},
        {"楷体_gb2312", "kaiti_gb2312", "", ""},
        {"微软雅黑", "microsoft yahei", "", ""},
        {"等线", "dengxian", "", ""},
        {"华文中宋", "stzhongsong", "", ""},
        {"华文细黑", "stxihei", "", ""},
    }};

}  // namespace velqor
