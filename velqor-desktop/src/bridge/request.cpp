#include "bridge/request.h"

#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "text/pystr.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// The escape that stands for U+FFFD, as long as the escape of a surrogate it replaces.
constexpr std::string_view kReplacementEscape = "\\uFFFD";

// The value of the four hex digits at `pos`; none when there are not four.
std::optional<unsigned> hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Builds the JSON value of a SAX parse, but never deeper than kMaxRequestDepth: deeper arrays and
// objects are read to their end and left out, and the message is marked too deep. The parser
// itself keeps its nesting in a vector, so no depth of input reaches the stack.
class BoundedBuilder {
 public:
  using number_integer_t = ordered_json::number_integer_t;
  using number_unsigned_t = ordered_json::number_unsigned_t;
  using number_float_t = ordered_json::number_float_t;
  using string_t = ordered_json::string_t;
  using binary_t = ordered_json::binary_t;

  bool null() { return add(ordered_json(nullptr)); }
  bool boolean(bool value) { return add(ordered_json(value)); }
  bool number_integer(number_integer_t value) { return add(ordered_json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(ordered_json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(ordered_json(value)); }
  bool string(string_t& value) { return add(ordered_json(std::move(value))); }
  bool binary(binary_t& value) { return add(ordered_json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(ordered_json::object()); }
  bool start_array(std::size_t) { return open(ordered_json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    if (skipped_ == 0) key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const ordered_json::exception&) {
    return false;
  }

  bool too_deep() const { return too_deep_; }
  // What was built, also of a text that stopped being JSON part of the way.
  ordered_json take_root() { return std::move(root_); }

 private:
  // Places a value in the innermost open array or object (under the last key) and returns it.
  // Only the innermost container ever grows, so the pointers to the ones around it stay valid.
  ordered_json* place(ordered_json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    ordered_json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    ordered_json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool add(ordered_json value) {
    if (skipped_ == 0) place(std::move(value));
    return true;
  }
  bool open(ordered_json container) {
    if (skipped_ > 0 || open_.size() >= kMaxRequestDepth) {
      ++skipped_;
      too_deep_ = true;
    } else {
      open_.push_back(place(std::move(container)));
    }
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
    } else if (!open_.empty()) {
      open_.pop_back();
    }
    return true;
  }

  ordered_json root_;
  std::vector<ordered_json*> open_;
  string_t key_;
  std::size_t skipped_ = 0;  // depth inside the part left out
  bool too_deep_ = false;
};

std::int64_t read_id(const ordered_json& message) {
  if (!message.is_object()) return 0;
  const auto id = message.find("id");
  if (id == message.end()) return 0;
  if (id->is_number_unsigned()) {
    const auto value = id->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value);
    }
    return 0;
  }
  if (id->is_number_integer()) return id->get<std::int64_t>();
  return 0;
}

bool has_integer_id(const ordered_json& message) {
  if (!message.is_object()) return false;
  const auto id = message.find("id");
  return id != message.end() && id->is_number_integer();
}

}  // namespace

std::string request_error_message(RequestError error) {
  switch (error) {
    case RequestError::kNotJson:
      return "请求无法读取：不是有效的 JSON";
    case RequestError::kTooDeep:
      return fmt::format("请求无法读取：嵌套超过 {} 层", kMaxRequestDepth);
  }
  return "请求无法读取";
}

IpcRequest read_request(ordered_json message) {
  IpcRequest request;
  request.id = read_id(message);
  if (!message.is_object()) return request;
  if (const auto command = message.find("command");
      command != message.end() && command->is_string()) {
    request.command = std::move(command->get_ref<std::string&>());
  }
  if (const auto payload = message.find("payload"); payload != message.end()) {
    request.payload = std::move(*payload);
  }
  return request;
}

std::optional<std::string> decodable_json_text(std::string_view text) {
  std::optional<std::string> repaired;
  if (!is_valid_utf8(text)) repaired = utf8_with_replacement(text);
  const std::string_view source = repaired ? std::string_view(*repaired) : text;
  bool in_string = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\' || i + 1 >= source.size()) continue;
    if (source[i + 1] != 'u') {
      ++i;  // the escaped character, which may be a quote
      continue;
    }
    const auto unit = hex4(source, i + 2);
    if (!unit) {
      ++i;
      continue;
    }
    bool lone = is_low_surrogate(*unit);
    if (is_high_surrogate(*unit)) {
      const auto next = source.substr(i + 6, 2) == "\\u" ? hex4(source, i + 8) : std::nullopt;
      if (next && is_low_surrogate(*next)) {
        i += 11;  // a whole pair
        continue;
      }
      lone = true;
    }
    if (lone) {
      // Same length, so the text is patched in place and every position stays.
      if (!repaired) repaired = std::string(text);
      repaired->replace(i, kReplacementEscape.size(), kReplacementEscape);
    }
    i += 5;
  }
  return repaired;
}

PostedMessage read_posted_message(std::string_view body) {
  const std::optional<std::string> repaired = decodable_json_text(body);
  const std::string_view text = repaired ? std::string_view(*repaired) : body;
  BoundedBuilder builder;
  const bool parsed = ordered_json::sax_parse(text.begin(), text.end(), &builder,
                                              ordered_json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
  PostedMessage posted;
  ordered_json message = builder.take_root();
  if (parsed && !builder.too_deep()) {
    posted.request = read_request(std::move(message));
    return posted;
  }
  posted.error = parsed ? RequestError::kTooDeep : RequestError::kNotJson;
  posted.request.id = read_id(message);
  posted.answered = parsed || has_integer_id(message);
  return posted;
}

}  // namespace velqor::desktop
