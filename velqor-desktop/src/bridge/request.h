// Reading what the page posts: the text made decodable, parsed within a size and a nesting limit,
// and read as a request (id, command, payload). Whatever the bytes, reading takes time and memory
// in proportion to them and never recurses on their depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velqor::desktop {

// How deep arrays and objects of a posted message may nest; the page's deepest payload (a rule
// item's parameters) is a few levels.
inline constexpr std::size_t kMaxRequestDepth = 256;

// The longest message read. The largest the page sends are a check of a batch (the paths, a few
// hundred bytes a document: 3 MB for 10,000 documents), a check with every item ticked (tens of
// kilobytes) and a preset's save (no larger than the 16 MB preset file it makes). Read, a message
// takes up to some 25 times its length in memory (a list of empty texts, the costliest shape), so
// this bounds a message at about 400 MB; a longer one is refused unread, and only its first bytes
// are looked at, for an id to answer it under.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{16} << 20;  // 16 MB

// Why a posted text is no request; the page is told the message of request_error_message.
enum class RequestError {
  kNotJson,   // not a JSON text, even with undecodable pieces replaced
  kTooDeep,   // arrays and objects nested deeper than kMaxRequestDepth
  kTooLarge,  // longer than kMaxRequestBytes
};
std::string request_error_message(RequestError error);

// A request as read from the posted JSON value.
struct IpcRequest {
  std::int64_t id = 0;             // 0 unless an integer that fits 64 signed bits
  std::string command;             // empty unless a text
  nlohmann::ordered_json payload;  // null when missing
};

// The request of a JSON value: id, command and payload of an object; id 0, no command and a
// null payload of anything else.
IpcRequest read_request(nlohmann::ordered_json message);

// A posted text, read.
struct PostedMessage {
  IpcRequest request;                 // with an error, only the id is read
  std::optional<RequestError> error;  // why the text is no request
  // Whether the message gets a reply: always, except for a text that is not JSON and carries no
  // integer id before the point where it stops being JSON.
  bool answered = true;
};

// Reads a posted text. Bytes that are not UTF-8 and escapes of lone surrogates (half an emoji)
// read as U+FFFD; arrays and objects nested beyond kMaxRequestDepth make the message too deep; a
// text longer than kMaxRequestBytes is too large, and is answered when an integer id stands at
// its start.
PostedMessage read_posted_message(std::string_view body);

// The text with every byte that begins no valid UTF-8 sequence, and every escape of a lone
// surrogate inside a string (\uD83D without its second half), replaced by U+FFFD; none when
// nothing needs replacing.
std::optional<std::string> decodable_json_text(std::string_view text);

}  // namespace velqor::desktop
