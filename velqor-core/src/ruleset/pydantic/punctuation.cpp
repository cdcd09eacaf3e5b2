// The punctuation section: punctuation by language context, spaces, and special symbols.
#include "ruleset/pydantic/sections.h"
#include "text/pystr.h"

namespace velqor {
namespace {

constexpr std::string_view MSG_SYMBOL_NOT_ONE_CHAR = "special_symbols 的元素必须是单个字符";

// Each symbol is searched for as one code point, so longer texts are refused, not split.
std::vector<std::string> read_special_symbols(ModelView& view, ValidationContext& ctx) {
  constexpr std::string_view kField = "special_symbols";
  std::vector<std::string> symbols;
  // A missing key gives an empty list with no error. A present null is not a list, so it is
  // reported as NotList.
  const PyValue* value = view.take(kField);
  if (value == nullptr) return symbols;
  LocationGuard guard(ctx, std::string(kField));
  if (!value->is_list()) {
    ctx.record(ValidationErrorKind::NotList, std::string(MSG_NOT_LIST));
    return symbols;
  }
  const PyList& items = value->as_list();
  // Each item is checked on its own under its index, and valid items are kept even when others
  // fail. For example, ["x", "ab", 3] keeps "x" and records errors at 1 and 2.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PyValue& item = items[i];
    LocationGuard item_guard(ctx, std::to_string(i));
    if (!item.is_str()) {
      ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
    } else if (py_char_count(item.as_str()) != 1) {
      ctx.record(ValidationErrorKind::BadValue, std::string(MSG_SYMBOL_NOT_ONE_CHAR));
    } else {
      symbols.push_back(item.as_str());
    }
  }
  return symbols;
}

// Every switch defaults to false, so an empty section asks for no punctuation checks.
void read_punctuation(ModelView& view, ValidationContext& ctx, PunctuationRules& rules) {
  rules.chinese_only = bool_field(view, ctx, "chinese_only", false);
  rules.english_context = bool_field(view, ctx, "english_context", false);
  rules.forbid_multiple_spaces = bool_field(view, ctx, "forbid_multiple_spaces", false);
  rules.forbid_leading_space = bool_field(view, ctx, "forbid_leading_space", false);
  rules.forbid_spaces = bool_field(view, ctx, "forbid_spaces", false);
  rules.special_symbols = read_special_symbols(view, ctx);
}

}  // namespace

// When read_record gives none, the section falls back to a fresh PunctuationRules{} with all
// switches off.
PunctuationRules validate_punctuation_section(const PyValue& value, ValidationContext& ctx) {
  return read_record<PunctuationRules>(value, ctx,
                                       [&ctx](ModelView& view, PunctuationRules& rules) {
                                         read_punctuation(view, ctx, rules);
                                       })
      .value_or(PunctuationRules{});
}

}  // namespace velqor
