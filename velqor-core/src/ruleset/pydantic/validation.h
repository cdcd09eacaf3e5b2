// Field-by-field validation of rule values: the location stack, the error list and the field
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyyaml/pyvalue.h"
#include "result.h"

namespace velqor {

// What went wrong, as a one-byte code; never shown to the user.
enum class ValidationErrorKind : std::uint8_t {
  NotText = 0,          // "应为字符串"
  BadIntText = 1,       // "应为整数": text that is not an integer
  NotInt = 2,           // "应为整数": none, date, list or mapping
  IntWithFraction = 3,  // "应为整数，不能带小数"
  IntOutOfRange = 4,    // "应为整数": outside the signed 64-bit range
  NotFinite = 5,        // "应为有限数值"
  BadNumberText = 6,    // "应为数值": text that is not a number
  NotNumber = 7,        // "应为数值": none, date, list or mapping
  BadBoolValue = 8,     // "应为 true 或 false": a number or word outside the accepted ones
  NotBool = 9,          // "应为 true 或 false": a fraction, a non-finite float or a non-scalar
  NotAChoice = 10,      // "应为 {0} 之一"
  NotList = 11,         // "应为列表"
  NotMapping = 12,      // "应为映射": a mapping of names (scopes, severity_overrides)
  BadValue = 13,        // a message of its own (unreadable length or size, conflicting flags ...)
  EmptyList = 14,       // "列表至少需要一项"
  MissingField = 15,    // "缺少必填字段"
  UnknownField = 16,    // "未知字段（字段名是否写错？）"
  NotRecord = 17,  // "应为映射" where a record is expected; empty message: failed-record marker
};

inline constexpr std::string_view MSG_NOT_TEXT = "应为字符串";
inline constexpr std::string_view MSG_NOT_INT = "应为整数";
inline constexpr std::string_view MSG_INT_WITH_FRACTION = "应为整数，不能带小数";
inline constexpr std::string_view MSG_NOT_FINITE = "应为有限数值";
inline constexpr std::string_view MSG_NOT_NUMBER = "应为数值";
inline constexpr std::string_view MSG_NOT_BOOL = "应为 true 或 false";
inline constexpr std::string_view MSG_NOT_LIST = "应为列表";
inline constexpr std::string_view MSG_NOT_MAPPING = "应为映射";
inline constexpr std::string_view MSG_EMPTY_LIST = "列表至少需要一项";
inline constexpr std::string_view MSG_MISSING_FIELD = "缺少必填字段";
inline constexpr std::string_view MSG_UNKNOWN_FIELD = "未知字段（字段名是否写错？）";

// One recorded problem: where (a copy of the location stack), what, and its code.
struct ValidationError {
  std::vector<std::string> loc;
  std::string msg;  // empty: the marker of a failed nested record, removed before results leave
  ValidationErrorKind kind = ValidationErrorKind::NotRecord;
  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

// The location segments joined by ".", as the error report shows them.
std::string join_location(const std::vector<std::string>& loc);

// Why one value was refused; the caller records it at the field's location.
struct ScalarFailure {
  ValidationErrorKind kind;
  std::string msg;
  friend bool operator==(const ScalarFailure&, const ScalarFailure&) = default;
};

template <class T>
using ScalarResult = Result<T, ScalarFailure>;

// The location stack and the error list of one validation.
struct ValidationContext {
  std::vector<std::string> loc;
  std::vector<ValidationError> errors;

  void push(std::string segment) { loc.push_back(std::move(segment)); }
  void pop() { loc.pop_back(); }
  // Records an error at a copy of the current stack.
  void record(ValidationErrorKind kind, std::string msg) {
    errors.push_back(ValidationError{loc, std::move(msg), kind});
  }
  void record(const ScalarFailure& failure) { record(failure.kind, failure.msg); }
  // Records the empty-message marker of a failed nested record.
  void record_failed_record() { record(ValidationErrorKind::NotRecord, std::string()); }
  std::size_t error_count() const { return errors.size(); }
};

// Pushes a segment for the life of the guard.
class LocationGuard {
 public:
  LocationGuard(ValidationContext& ctx, std::string segment) : ctx_(ctx) {
    ctx_.push(std::move(segment));
  }
  ~LocationGuard() { ctx_.pop(); }
  LocationGuard(const LocationGuard&) = delete;
  LocationGuard& operator=(const LocationGuard&) = delete;

 private:
  ValidationContext& ctx_;
};

// The entries of one mapping read as a record, with a flag per entry set when a field reads it.
// Borrows the mapping, which must outlive the view.
class ModelView {
 public:
  struct Entry {
    const PyValue* key;
    const PyValue* value;
    bool seen;
  };

  explicit ModelView(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // The value of the first entry whose key is a text equal to `field`, flagged as seen;
  // nullptr when there is none.
  const PyValue* take(std::string_view field);
  // Whether the field is present, without flagging it.
  bool has(std::string_view field) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// A mapping gives its view; anything else records NotRecord "应为映射" at the current location.
std::optional<ModelView> begin_model(const PyValue& value, ValidationContext& ctx);

// Reports every entry no field read as UnknownField, at the record's location plus the key
// (its text, or its debug text when the key is not text).
void reject_unknown_fields(ModelView& view, ValidationContext& ctx);

// ---------------------------------------------------------------------------------------------
// Field readers. Each looks the field up and flags it, pushes its name while validating,
// records a failure there, and returns the field's value (or its fallback on failure).

std::optional<std::string> opt_str_field(ModelView& view, ValidationContext& ctx,
                                         std::string_view name);
std::string str_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                      std::string default_value);
std::optional<bool> opt_bool_field(ModelView& view, ValidationContext& ctx, std::string_view name);
bool bool_field(ModelView& view, ValidationContext& ctx, std::string_view name, bool default_value);
std::optional<double> opt_float_field(ModelView& view, ValidationContext& ctx,
                                      std::string_view name);
// A float with a default: absent or refused keeps the default; null is refused.
double float_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                   double default_value);
// Lengths in twips; a bare number is centimetres.
std::optional<double> opt_length_field(ModelView& view, ValidationContext& ctx,
                                       std::string_view name);
double length_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                    double default_twips);
std::optional<std::int64_t> opt_int_field(ModelView& view, ValidationContext& ctx,
                                          std::string_view name);
std::int64_t int_field(ModelView& view, ValidationContext& ctx, std::string_view name);
std::vector<std::string> str_list_field(ModelView& view, ValidationContext& ctx,
                                        std::string_view name,
                                        std::vector<std::string> default_value);
std::string choice_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                         std::string default_value, std::span<const std::string_view> allowed);
// Absent or null gives none; otherwise one of `allowed`, none when refused.
std::optional<std::string> opt_choice_field(ModelView& view, ValidationContext& ctx,
                                            std::string_view name,
                                            std::span<const std::string_view> allowed);
// Absent or null gives none; otherwise a font size in points, none when refused.
std::optional<double> opt_font_size_field(ModelView& view, ValidationContext& ctx,
                                          std::string_view name);
// Absent records MissingField at the field's location.
std::optional<double> required_float_field(ModelView& view, ValidationContext& ctx,
                                           std::string_view name);

// Pushes `name`, validates `value` as a float, records a failure there and gives none, pops.
std::optional<double> validate_float_field(ValidationContext& ctx, std::string_view name,
                                           const PyValue& value);

// A list of texts: elements that are not text are recorded as NotText at their index and left
// out; a value that is not a list fails with NotList (for the caller to record).
ScalarResult<std::vector<std::string>> validate_str_list(const PyValue& value,
                                                         ValidationContext& ctx);

// ---------------------------------------------------------------------------------------------
// Nested records.

// With the record's location already pushed: opens `value` as a record, lets
// `read_fields(ModelView&, Record&)` read its fields in declared order, reports its unknown
// fields, and returns the record when no error was recorded meanwhile. Otherwise records the
// failed-record marker at the current location and returns none.
template <class Record, class ReadFields>
std::optional<Record> read_record(const PyValue& value, ValidationContext& ctx,
                                  ReadFields&& read_fields, Record record = Record{}) {
  const std::size_t before = ctx.error_count();
  std::optional<ModelView> view = begin_model(value, ctx);
  if (view) {
    read_fields(*view, record);
    reject_unknown_fields(*view, ctx);
    if (ctx.error_count() == before) return record;
  }
  ctx.record_failed_record();
  return std::nullopt;
}

// How a nested record field treats an explicit null.
enum class NullRecord : std::uint8_t {
  Absent,   // null is the same as a missing field
  Refused,  // null is handed to begin_model, which records "应为映射"
};

// A field whose value is a record: absent (or null, when null counts as absent) gives none
// without error; otherwise as `read_record` at the field's location.
template <class Record, class ReadFields>
std::optional<Record> record_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                                   NullRecord null_rule, ReadFields&& read_fields,
                                   Record record = Record{}) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return std::nullopt;
  if (null_rule == NullRecord::Absent && value->is_none()) return std::nullopt;
  LocationGuard guard(ctx, std::string(name));
  return read_record<Record>(*value, ctx, std::forward<ReadFields>(read_fields), std::move(record));
}

}  // namespace velqor
