// YAML text to rule values, resolved the way Python's common YAML safe loader resolves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pyyaml/pyvalue.h"
#include "result.h"

namespace velqor {

// A loaded value, or the finished English message of why the text could not be loaded.
// Syntax errors end in " at byte {offset} line {line} column {column}": the offset counts bytes
// from 0, line and column count from 1 (the column in characters).
using YamlResult = Result<PyValue, std::string>;

// Loads a YAML text (UTF-8) that holds at most one document. No document gives None; two or
// more fail even when each is valid.
YamlResult load_single_document(std::string_view text);

// ---- The event receiver behind load_single_document (public so it can be fed directly). ----

enum class YamlEventKind : std::uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
};

enum class YamlScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// The prefix that the "!!" handle stands for.
inline constexpr std::string_view kYamlStandardTagPrefix = "tag:yaml.org,2002:";

struct YamlTag {
  std::string_view handle;  // "!!", kYamlStandardTagPrefix, or any other handle
  std::string_view suffix;
};

// One parser event. Views refer to storage the caller keeps alive for the call.
struct YamlEvent {
  YamlEventKind kind = YamlEventKind::StreamStart;
  // The anchor of a scalar or collection start, or the anchor an alias refers to; 0 is none.
  std::uint64_t anchor = 0;
  std::string_view text;  // scalar text after quotes, escapes and folding were handled
  YamlScalarStyle style = YamlScalarStyle::Plain;
  std::optional<YamlTag> tag;  // scalars only; collection tags are ignored
};

// The state of one load: open collections, finished documents, anchored values, first failure.
struct PyYamlLoader {
  struct SequenceFrame {
    std::vector<PyValue> items;
    std::uint64_t anchor = 0;
  };
  struct MappingFrame {
    PyMap entries;
    std::optional<PyValue> pending_key;
    std::uint64_t anchor = 0;
  };
  using Frame = std::variant<SequenceFrame, MappingFrame>;

  std::vector<Frame> frames;  // innermost last
  std::vector<PyValue> documents;
  std::unordered_map<std::uint64_t, PyValue> anchors;  // anchor id -> copy of the finished node
  // Nodes in each anchored value, and the nodes copied so far for anchors and aliases: each is
  // a full copy, so a few nested ones could otherwise ask for more memory than exists.
  struct AnchorSize {
    std::size_t nodes = 0;
    std::size_t depth = 0;  // levels of collections: 0 for a scalar, 1 for a flat list
  };
  std::unordered_map<std::uint64_t, AnchorSize> anchor_sizes;
  std::size_t alias_nodes_copied = 0;
  std::optional<std::string> first_error;  // once set, later events are discarded
};

// Most nodes that the copies kept for anchors and made for aliases may add to one load.
inline constexpr std::size_t kMaxYamlAliasNodes = 1'000'000;
// Deepest nesting of collections in a loaded value; deeper text is refused like a syntax error,
// so that no later walk over the value can run out of stack.
inline constexpr std::size_t kMaxYamlDepth = 1000;

// Feeds one parser event to the loader.
void construct_event(PyYamlLoader& loader, const YamlEvent& event);

// Places one finished value into the innermost open collection, or as a document.
void insert_node(PyYamlLoader& loader, PyValue value);

// Builds the value of one scalar (explicit tag, else style, else implicit resolution), or the
// failure text. Exposed for the resolution tables of the tests.
Result<PyValue, std::string> construct_scalar(std::string_view text, YamlScalarStyle style,
                                              const std::optional<YamlTag>& tag);

}  // namespace velqor
