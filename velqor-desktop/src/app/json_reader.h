// Reading JSON text into a value in time and memory that follow the text's length, whatever the
// shape: the bridge's messages, preset files and the settings file all come through here.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velqor::desktop {

// No limit on how deep arrays and objects may nest.
inline constexpr std::size_t kAnyJsonDepth = std::numeric_limits<std::size_t>::max();

// Where and why a text stops being JSON, as the JSON library's own parser reports it.
struct JsonSyntaxError {
  std::size_t byte = 0;  // bytes read when the parser stopped, the offending one included
  std::string message;   // the parser's exception text ("[json.exception.parse_error.101] …")
};

// What a text read into.
struct JsonRead {
  // The value; of a text that stops being JSON, every part read before that point.
  nlohmann::ordered_json value;
  std::optional<JsonSyntaxError> error;
  // Arrays or objects nested deeper than the limit were read to their end and left out.
  bool too_deep = false;
};

// Reads a whole JSON text; nothing but white space may follow the value. Keys keep the order of
// the text, and a key repeated in one object keeps its first place and its last value, as the
// JSON library's own reader does. Nesting is held in a vector, never on the stack.
JsonRead read_json(std::string_view text, std::size_t max_depth = kAnyJsonDepth);

}  // namespace velqor::desktop
