// The scripts the host sends to the page: replies to requests and events, each a line of
// JavaScript around compact JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velqor::desktop {

// "window.__velqorReply({id}, true, {compact value});"
std::string reply_script(std::int64_t id, const nlohmann::ordered_json& value);
// Longest reply sent as one script, and about the longest piece of a longer one. A script of
// a few megabytes of object literals holds the page for seconds; pieces that the page asks for
// one at a time leave it free to draw and answer clicks in between.
inline constexpr std::size_t kReplyPieceBytes = std::size_t{128} * 1024;

// The scripts of a reply: the one script of a short reply, or the start of a long one and the
// pieces the page asks for once it has the start.
struct ReplyScripts {
  std::string first;
  std::vector<std::string> pieces;
};

// The reply to request `id` with `value`. Up to kReplyPieceBytes it is reply_script's. A longer
// one starts with
//   "window.__velqorReplyStart({id}, {piece count}, {text of the value, long arrays emptied},
//   {reply});"
// and piece k, sent when the page asks for it under the number `reply` (HeldReplies::new_reply),
// is
//   "window.__velqorReplyPiece({id}, {k}, {path of an emptied array}, {text of elements});"
// where each text is a JSON string holding compact JSON and a path lists the keys and indices
// that lead from the value to the array. An element too long for a piece comes emptied in the
// same way, before the pieces of its own arrays.
ReplyScripts reply_scripts(std::int64_t id, std::uint64_t reply,
                           const nlohmann::ordered_json& value);
// The same, asking `stopped` between the elements of long arrays (every thousand or so): none
// once it says stop, so that a reply of a million examples can be given up within milliseconds.
std::optional<ReplyScripts> reply_scripts(std::int64_t id, std::uint64_t reply,
                                          const nlohmann::ordered_json& value,
                                          const std::function<bool()>& stopped);
// "window.__velqorReplyPiece({id}, {index}, null, null);": the host holds no such piece.
std::string missing_piece_script(std::int64_t id, std::uint64_t index);
// "window.__velqorReply({id}, false, {message as a JSON string});"
std::string error_reply_script(std::int64_t id, std::string_view message);
// "window.__velqorEvent('{name}', {compact detail});"
std::string event_script(std::string_view name, const nlohmann::ordered_json& detail);

// The detail of a progress event: fraction (null when not finite), text, and file_index and
// file_total only when both are given.
nlohmann::ordered_json progress_detail(double fraction, std::string_view text,
                                       std::optional<std::uint32_t> file_index,
                                       std::optional<std::uint32_t> file_total);

}  // namespace velqor::desktop
