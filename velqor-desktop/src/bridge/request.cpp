#include "bridge/request.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "app/json_reader.h"
#include "text/pystr.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// The escape that stands for U+FFFD, as long as the escape of a surrogate it replaces.
constexpr std::string_view kReplacementEscape = "\\uFFFD";

// How much of a message too large to read is looked at for its id; the page writes it first.
constexpr std::size_t kIdSearchBytes = 4096;

constexpr std::size_t kBytesPerMegabyte = std::size_t{1} << 20;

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

// A text too large to read: only its first bytes are read, for the id to answer it under.
PostedMessage read_oversized_message(std::string_view body) {
  std::string_view head = body.substr(0, kIdSearchBytes);
  // A number cut off at the end would read as another number: it is left out whole.
  constexpr std::string_view kNumberChars = "0123456789+-.eE";
  while (!head.empty() && kNumberChars.find(head.back()) != std::string_view::npos) {
    head.remove_suffix(1);
  }
  const std::optional<std::string> repaired = decodable_json_text(head);
  const JsonRead read = read_json(repaired ? std::string_view(*repaired) : head, kMaxRequestDepth);
  PostedMessage posted;
  posted.error = RequestError::kTooLarge;
  posted.request.id = read_id(read.value);
  posted.answered = has_integer_id(read.value);
  return posted;
}

}  // namespace

std::string request_error_message(RequestError error) {
  switch (error) {
    case RequestError::kNotJson:
      return "请求无法读取：不是有效的 JSON";
    case RequestError::kTooDeep:
      return fmt::format("请求无法读取：嵌套超过 {} 层", kMaxRequestDepth);
    case RequestError::kTooLarge:
      return fmt::format("请求无法读取：大小超过上限 {} MB", kMaxRequestBytes / kBytesPerMegabyte);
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
  if (body.size() > kMaxRequestBytes) return read_oversized_message(body);
  const std::optional<std::string> repaired = decodable_json_text(body);
  JsonRead read = read_json(repaired ? std::string_view(*repaired) : body, kMaxRequestDepth);
  PostedMessage posted;
  if (!read.error && !read.too_deep) {
    posted.request = read_request(std::move(read.value));
    return posted;
  }
  posted.error = read.error ? RequestError::kNotJson : RequestError::kTooDeep;
  posted.request.id = read_id(read.value);
  posted.answered = !read.error || has_integer_id(read.value);
  return posted;
}

}  // namespace velqor::desktop
