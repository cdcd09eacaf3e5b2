// How a place's text is read: a path or URL as its owner typed it (%-escapes decoded, a file URL
// as the drive path it names), a web address as a text shows it, where a local path in a place
// ends, and which text a web address found in a link's target stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/pattern.h"

namespace velqor::identity {

// How a place holds its text.
enum class PlaceText : std::uint8_t {
  Text,        // free text: a property, an alt text, a name, a data store's value
  Address,     // one path or URL, as a relationship's target: its %-escapes are decoded and a local
               // path in it runs to its end, spaces included
  Field,       // a HYPERLINK field's instruction: its %-escapes are decoded; its local paths are
               // the field-code check's
  Connection,  // a data source's connection string (Key=Value;...): a local path in it ends
               // with its value, at the ";" ending the key
  Name,        // a namespace or schema location of a data store: a name no reader follows, searched
               // for keywords alone
};

// A path or URL as its owner typed it: each run of %-escapes decoded when its bytes are UTF-8
// text without control characters, and kept as written otherwise (an escaped line break or a
// byte of another encoding is no character a reader typed).
std::string decode_percent_escapes(std::string_view text);

// A web address as a text may show it: without its scheme and its closing slash.
std::string_view as_written(std::string_view address);

// The local path in a place's text that names something of the author, if any; a file URL
// names one however its slashes lean (file:///D:/Bids/…), and is shown as a path.
std::optional<std::string> local_path_in(std::string_view stored, PlaceText kind);

// A web address found in a link's target is shown as the whole target: the address a reader
// reaches, which holds no raw space (one decoded from %20 is the target's own). In a HYPERLINK
// field, the target is the quoted text the address begins.
std::string_view link_target_at(std::string_view text, PlaceText kind, MatchSpan match);

}  // namespace velqor::identity
