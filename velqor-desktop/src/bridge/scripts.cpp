#include "bridge/scripts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/result_json.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// Elements to append to the array that `path` leads to, as the text of a JSON array.
struct ReplyPiece {
  ordered_json path;
  std::string items;
};

// A value's compact text with its long arrays emptied, and the pieces that fill them again, in
// the order the page applies them: a piece only after the piece that brought its array.
struct SplitValue {
  std::string text;
  std::vector<ReplyPiece> pieces;
};

// Asked between the elements of long arrays whether to give the reply up; empty asks nothing.
// Once it said yes, every split returns at once, with what it has.
struct Stop {
  const std::function<bool()>* query = nullptr;
  std::size_t elements = 0;  // split since the last question
  bool stopped = false;
};

// Elements split between two questions: a few milliseconds of work.
constexpr std::size_t kElementsPerQuestion = 1024;

bool asked_to_stop(Stop& stop) {
  if (stop.stopped) return true;
  if (stop.query == nullptr || !*stop.query || ++stop.elements < kElementsPerQuestion) {
    return false;
  }
  stop.elements = 0;
  stop.stopped = (*stop.query)();
  return stop.stopped;
}

void take_pieces(std::vector<ReplyPiece>& into, std::vector<ReplyPiece>& from) {
  for (ReplyPiece& piece : from) into.push_back(std::move(piece));
  from.clear();
}

SplitValue split_value(const ordered_json& value, ordered_json& path, Stop& stop);

SplitValue split_object(const ordered_json& object, ordered_json& path, Stop& stop) {
  SplitValue out{"{", {}};
  bool first = true;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!first) out.text += ',';
    first = false;
    out.text += compact_json(ordered_json(it.key()));
    out.text += ':';
    path.push_back(it.key());
    SplitValue member = split_value(it.value(), path, stop);
    path.erase(path.size() - 1);
    if (stop.stopped) return out;
    out.text += member.text;
    take_pieces(out.pieces, member.pieces);
  }
  out.text += '}';
  return out;
}

// Every element is split first; an array whose text is then still longer than a piece is sent
// empty, its elements following in pieces of up to kReplyPieceBytes (one element at least).
SplitValue split_array(const ordered_json& array, ordered_json& path, Stop& stop) {
  std::vector<SplitValue> elements;
  elements.reserve(array.size());
  std::size_t total = 2;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (asked_to_stop(stop)) return {};
    path.push_back(i);
    elements.push_back(split_value(array[i], path, stop));
    path.erase(path.size() - 1);
    total += elements.back().text.size() + 1;
  }
  SplitValue out{"[", {}};
  if (total <= kReplyPieceBytes) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out.text += ',';
      out.text += elements[i].text;
      take_pieces(out.pieces, elements[i].pieces);
    }
    out.text += ']';
    return out;
  }
  out.text += ']';
  std::string batch;
  std::vector<ReplyPiece> nested;
  const auto flush = [&] {
    if (batch.empty()) return;
    out.pieces.push_back(ReplyPiece{path, "[" + batch + "]"});
    batch.clear();
    take_pieces(out.pieces, nested);
  };
  for (SplitValue& element : elements) {
    if (!batch.empty() && batch.size() + element.text.size() + 3 > kReplyPieceBytes) flush();
    if (!batch.empty()) batch += ',';
    batch += element.text;
    take_pieces(nested, element.pieces);
  }
  flush();
  return out;
}

// Whether any member or element is itself an object or an array.
bool holds_structures(const ordered_json& value) {
  return std::any_of(value.begin(), value.end(),
                     [](const ordered_json& child) { return child.is_structured(); });
}

SplitValue split_value(const ordered_json& value, ordered_json& path, Stop& stop) {
  // A flat object or array (an example, a list of words) is written in one go: an array of
  // them is split between them, never inside one.
  if (value.is_object() && holds_structures(value)) return split_object(value, path, stop);
  if (value.is_array() && !value.empty()) return split_array(value, path, stop);
  return SplitValue{compact_json(value), {}};
}

// Compact JSON text as a JSON string, which a script reads as a string literal.
std::string text_literal(const std::string& text) { return compact_json(ordered_json(text)); }

}  // namespace

std::string reply_script(std::int64_t id, const ordered_json& value) {
  return fmt::format("window.__velqorReply({}, true, {});", id, compact_json(value));
}

ReplyScripts reply_scripts(std::int64_t id, std::uint64_t reply, const ordered_json& value) {
  return *reply_scripts(id, reply, value, {});
}

std::optional<ReplyScripts> reply_scripts(std::int64_t id, std::uint64_t reply,
                                          const ordered_json& value,
                                          const std::function<bool()>& stopped) {
  ordered_json path = ordered_json::array();
  Stop stop{&stopped};
  SplitValue split = split_value(value, path, stop);
  if (stop.stopped) return std::nullopt;
  if (split.pieces.empty()) {
    return ReplyScripts{fmt::format("window.__velqorReply({}, true, {});", id, split.text), {}};
  }
  ReplyScripts scripts;
  scripts.first = fmt::format("window.__velqorReplyStart({}, {}, {}, {});", id, split.pieces.size(),
                              text_literal(split.text), reply);
  scripts.pieces.reserve(split.pieces.size());
  for (std::size_t k = 0; k < split.pieces.size(); ++k) {
    const ReplyPiece& piece = split.pieces[k];
    scripts.pieces.push_back(fmt::format("window.__velqorReplyPiece({}, {}, {}, {});", id, k,
                                         compact_json(piece.path), text_literal(piece.items)));
  }
  return scripts;
}

std::string missing_piece_script(std::int64_t id, std::uint64_t index) {
  return fmt::format("window.__velqorReplyPiece({}, {}, null, null);", id, index);
}

std::string error_reply_script(std::int64_t id, std::string_view message) {
  return fmt::format("window.__velqorReply({}, false, {});", id,
                     compact_json(ordered_json(std::string(message))));
}

std::string event_script(std::string_view name, const ordered_json& detail) {
  return fmt::format("window.__velqorEvent('{}', {});", name, compact_json(detail));
}

ordered_json progress_detail(double fraction, std::string_view text,
                             std::optional<std::uint32_t> file_index,
                             std::optional<std::uint32_t> file_total) {
  ordered_json detail = ordered_json::object();
  detail["fraction"] = std::isfinite(fraction) ? ordered_json(fraction) : ordered_json(nullptr);
  detail["text"] = std::string(text);
  if (file_index && file_total) {
    detail["file_index"] = *file_index;
    detail["file_total"] = *file_total;
  }
  return detail;
}

}  // namespace velqor::desktop
