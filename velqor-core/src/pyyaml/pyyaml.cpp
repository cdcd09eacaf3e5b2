// The YAML loader: libyaml's event stream fed into an iterative value builder.
#include "pyyaml/pyyaml.h"

#include <yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "text/pystr.h"

namespace velqor {
namespace {

constexpr std::string_view kUndefinedAlias = "found undefined alias";
constexpr std::string_view kUnhashableKey = "while constructing a mapping found unhashable key";
constexpr std::string_view kSecondDocument =
    "expected a single document in the stream, but found another document";
constexpr std::string_view kNoStreamStart = "did not find expected <stream-start>";
constexpr std::string_view kNoDocumentStart = "did not find expected <document-start>";
constexpr std::string_view kMergeKey = "<<";

std::string depth_error() { return "exceeded max depth of " + std::to_string(kMaxYamlDepth); }

void set_error(PyYamlLoader& loader, std::string message) {
  if (!loader.first_error) loader.first_error = std::move(message);
}

// Nodes and collection depth of a finished value, walked without recursion.
PyYamlLoader::AnchorSize measure(const PyValue& root) {
  PyYamlLoader::AnchorSize size;
  std::vector<std::pair<const PyValue*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    ++size.nodes;
    if (value->is_list()) {
      size.depth = std::max(size.depth, depth + 1);
      for (const PyValue& item : value->as_list()) pending.emplace_back(&item, depth + 1);
    } else if (value->is_map()) {
      size.depth = std::max(size.depth, depth + 1);
      for (const PyMapEntry& entry : value->as_map()) {
        pending.emplace_back(&entry.key, depth + 1);
        pending.emplace_back(&entry.value, depth + 1);
      }
    }
  }
  return size;
}

void merge_entries(PyMap& into, PyMap&& from) {
  for (PyMapEntry& entry : from) {
    bool present = false;
    for (const PyMapEntry& existing : into) {
      if (pyvalue_eq(existing.key, entry.key)) {
        present = true;
        break;
      }
    }
    if (!present) into.push_back(std::move(entry));
  }
}

void merge(PyYamlLoader& loader, PyMap& into, PyValue value) {
  if (value.is_map()) {
    merge_entries(into, std::move(value.as_map()));
    return;
  }
  if (!value.is_list()) {
    set_error(loader, "expected a mapping or list of mappings for merging, but found " +
                          std::string(py_type_name(value)));
    return;
  }
  for (const PyValue& item : value.as_list()) {
    if (!item.is_map()) {
      set_error(loader,
                "expected a mapping for merging, but found " + std::string(py_type_name(item)));
      return;
    }
  }
  for (PyValue& item : value.as_list()) merge_entries(into, std::move(item.as_map()));
}

std::string expansion_error() {
  return "anchors and aliases expand to more than " + std::to_string(kMaxYamlAliasNodes) + " nodes";
}

// Stores a copy of an anchored node, then places the node. The copy counts against the same
// budget as alias copies: anchors nested inside anchored collections each keep a copy of their
// whole subtree, so a few kilobytes of text could otherwise ask for gigabytes.
void finish_node(PyYamlLoader& loader, PyValue value, std::uint64_t anchor) {
  if (anchor != 0) {
    const PyYamlLoader::AnchorSize size = measure(value);
    if (size.nodes > kMaxYamlAliasNodes - loader.alias_nodes_copied) {
      set_error(loader, expansion_error());
      return;
    }
    loader.alias_nodes_copied += size.nodes;
    loader.anchor_sizes[anchor] = size;
    loader.anchors.insert_or_assign(anchor, pyvalue_clone(value));
  }
  insert_node(loader, std::move(value));
}

}  // namespace

void insert_node(PyYamlLoader& loader, PyValue value) {
  if (loader.frames.empty()) {
    loader.documents.push_back(std::move(value));
    return;
  }
  PyYamlLoader::Frame& frame = loader.frames.back();
  if (auto* sequence = std::get_if<PyYamlLoader::SequenceFrame>(&frame)) {
    sequence->items.push_back(std::move(value));
    return;
  }
  auto& mapping = std::get<PyYamlLoader::MappingFrame>(frame);
  if (!mapping.pending_key) {
    mapping.pending_key = std::move(value);
    return;
  }
  PyValue key = std::move(*mapping.pending_key);
  mapping.pending_key.reset();
  if (key.is_str() && key.as_str() == kMergeKey) {
    merge(loader, mapping.entries, std::move(value));
    return;
  }
  if (key.is_list() || key.is_map()) {
    set_error(loader, std::string(kUnhashableKey));
    return;
  }
  for (PyMapEntry& entry : mapping.entries) {
    if (pyvalue_eq(entry.key, key)) {
      entry.value = std::move(value);
      return;
    }
  }
  mapping.entries.push_back(PyMapEntry{std::move(key), std::move(value)});
}

void construct_event(PyYamlLoader& loader, const YamlEvent& event) {
  if (loader.first_error) return;
  switch (event.kind) {
    case YamlEventKind::StreamStart:
    case YamlEventKind::StreamEnd:
    case YamlEventKind::DocumentStart:
    case YamlEventKind::DocumentEnd:
      return;
    case YamlEventKind::Alias: {
      // A collection is stored only when it ends, so an alias inside its own anchored
      // collection finds nothing here either.
      auto found = loader.anchors.find(event.anchor);
      if (found == loader.anchors.end()) {
        set_error(loader, std::string(kUndefinedAlias));
        return;
      }
      const PyYamlLoader::AnchorSize size = loader.anchor_sizes[event.anchor];
      if (loader.frames.size() + size.depth > kMaxYamlDepth) {
        set_error(loader, depth_error());
        return;
      }
      if (size.nodes > kMaxYamlAliasNodes - loader.alias_nodes_copied) {
        set_error(loader, expansion_error());
        return;
      }
      loader.alias_nodes_copied += size.nodes;
      insert_node(loader, pyvalue_clone(found->second));
      return;
    }
    case YamlEventKind::SequenceStart:
      loader.frames.emplace_back(PyYamlLoader::SequenceFrame{{}, event.anchor});
      return;
    case YamlEventKind::MappingStart:
      loader.frames.emplace_back(PyYamlLoader::MappingFrame{{}, std::nullopt, event.anchor});
      return;
    case YamlEventKind::SequenceEnd:
    case YamlEventKind::MappingEnd: {
      if (loader.frames.empty()) return;
      PyYamlLoader::Frame frame = std::move(loader.frames.back());
      loader.frames.pop_back();
      if (auto* sequence = std::get_if<PyYamlLoader::SequenceFrame>(&frame)) {
        finish_node(loader, PyValue::list(std::move(sequence->items)), sequence->anchor);
      } else {
        auto& mapping = std::get<PyYamlLoader::MappingFrame>(frame);
        finish_node(loader, PyValue::map(std::move(mapping.entries)), mapping.anchor);
      }
      return;
    }
    case YamlEventKind::Scalar: {
      Result<PyValue, std::string> value = construct_scalar(event.text, event.style, event.tag);
      if (!value) {
        set_error(loader, std::move(value).error());
        return;
      }
      finish_node(loader, std::move(value).value(), event.anchor);
      return;
    }
  }
}

// ---- libyaml adapter ----

namespace {

// Owns one libyaml parser over a text that outlives it.
class YamlParser {
 public:
  explicit YamlParser(std::string_view text) {
    ready_ = yaml_parser_initialize(&parser_) != 0;
    if (ready_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
      yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
  }
  ~YamlParser() {
    if (ready_) yaml_parser_delete(&parser_);
  }
  YamlParser(const YamlParser&) = delete;
  YamlParser& operator=(const YamlParser&) = delete;

  bool ready() const { return ready_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ready_ = false;
};

// Owns one event that libyaml filled in.
class YamlEventHolder {
 public:
  YamlEventHolder() = default;
  ~YamlEventHolder() {
    if (filled_) yaml_event_delete(&event_);
  }
  YamlEventHolder(const YamlEventHolder&) = delete;
  YamlEventHolder& operator=(const YamlEventHolder&) = delete;

  bool parse(yaml_parser_t* parser) {
    filled_ = yaml_parser_parse(parser, &event_) != 0;
    return filled_;
  }
  const yaml_event_t& get() const { return event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

struct TextPosition {
  std::size_t byte = 0;
  std::size_t line = 1;    // from 1
  std::size_t column = 0;  // from 0, in characters
};

std::string position_error(std::string_view description, const TextPosition& at) {
  return std::string(description) + " at byte " + std::to_string(at.byte) + " line " +
         std::to_string(at.line) + " column " + std::to_string(at.column + 1);
}

// libyaml counts its mark index in characters; messages give bytes.
TextPosition position_of_mark(std::string_view text, const yaml_mark_t& mark) {
  return {byte_offset_of_char(text, mark.index), mark.line + 1, mark.column};
}

// Line and column of a byte offset, with libyaml's line breaks: CR LF, CR, LF, NEL, LS, PS.
TextPosition position_of_byte(std::string_view text, std::size_t byte) {
  TextPosition at;
  at.byte = byte;
  std::size_t pos = 0;
  while (pos < text.size() && pos < byte) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    std::size_t width = 1;
    bool is_break = false;
    if (c == '\r') {
      is_break = true;
      if (pos + 1 < text.size() && text[pos + 1] == '\n') width = 2;
    } else if (c == '\n') {
      is_break = true;
    } else if (c == 0xC2 && text.substr(pos, 2) == "\xC2\x85") {
      is_break = true;
      width = 2;
    } else if (c == 0xE2 &&
               (text.substr(pos, 3) == "\xE2\x80\xA8" || text.substr(pos, 3) == "\xE2\x80\xA9")) {
      is_break = true;
      width = 3;
    }
    if (is_break) {
      ++at.line;
      at.column = 0;
      pos += width;
    } else {
      utf8_next(text, pos);
      ++at.column;
    }
  }
  return at;
}

std::string parser_error(std::string_view text, const yaml_parser_t& parser) {
  std::string description = parser.problem != nullptr ? parser.problem : "memory error";
  if (parser.error == YAML_READER_ERROR) {
    return position_error(description, position_of_byte(text, parser.problem_offset));
  }
  return position_error(description, position_of_mark(text, parser.problem_mark));
}

std::string_view view_of(const yaml_char_t* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

YamlScalarStyle style_of(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return YamlScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return YamlScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return YamlScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return YamlScalarStyle::Folded;
    default:
      return YamlScalarStyle::Plain;
  }
}

// libyaml reports a tag as one resolved string; the standard prefix becomes the handle.
std::optional<YamlTag> split_tag(const yaml_char_t* raw) {
  if (raw == nullptr) return std::nullopt;
  std::string_view tag = view_of(raw);
  if (tag.substr(0, kYamlStandardTagPrefix.size()) == kYamlStandardTagPrefix) {
    return YamlTag{kYamlStandardTagPrefix, tag.substr(kYamlStandardTagPrefix.size())};
  }
  return YamlTag{tag, {}};
}

// libyaml reports anchor names; the loader wants ids. Each definition gets a fresh id, and a
// name refers to its latest definition within the current document.
class AnchorIds {
 public:
  void start_document() { by_name_.clear(); }
  std::uint64_t define(const yaml_char_t* name) {
    if (name == nullptr) return 0;
    std::uint64_t id = ++last_id_;
    by_name_.insert_or_assign(std::string(view_of(name)), id);
    return id;
  }
  std::uint64_t lookup(const yaml_char_t* name) const {
    auto found = by_name_.find(std::string(view_of(name)));
    return found == by_name_.end() ? 0 : found->second;
  }

 private:
  std::unordered_map<std::string, std::uint64_t> by_name_;
  std::uint64_t last_id_ = 0;
};

// Turns libyaml's events into the loader's, in stream order: anchor names into ids, collection
// depth checked as it grows, and the stream's shape (a stream start first, a document start before
// any node) checked where libyaml lets it pass.
class EventTranslator {
 public:
  explicit EventTranslator(std::string_view text) : text_(text) {}

  // The loader's event for one of libyaml's, none for an event that builds nothing, or the
  // finished message of why the text cannot be loaded.
  Result<std::optional<YamlEvent>, std::string> translate(const yaml_event_t& raw) {
    if (!started_) {
      if (raw.type != YAML_STREAM_START_EVENT) return fail(at(raw, kNoStreamStart));
      started_ = true;
      between_documents_ = true;
      YamlEvent start;
      start.kind = YamlEventKind::StreamStart;
      return std::optional<YamlEvent>(start);
    }
    if (between_documents_ && raw.type != YAML_STREAM_END_EVENT &&
        raw.type != YAML_DOCUMENT_START_EVENT) {
      return fail(at(raw, kNoDocumentStart));
    }
    YamlEvent event;
    switch (raw.type) {
      case YAML_STREAM_END_EVENT:
        event.kind = YamlEventKind::StreamEnd;
        break;
      case YAML_DOCUMENT_START_EVENT:
        anchors_.start_document();
        between_documents_ = false;
        event.kind = YamlEventKind::DocumentStart;
        break;
      case YAML_DOCUMENT_END_EVENT:
        between_documents_ = true;
        event.kind = YamlEventKind::DocumentEnd;
        break;
      case YAML_ALIAS_EVENT:
        event.kind = YamlEventKind::Alias;
        event.anchor = anchors_.lookup(raw.data.alias.anchor);
        // libyaml passes an alias to a name never defined; that is a syntax error of the text.
        if (event.anchor == 0) return fail(at(raw, kUndefinedAlias));
        break;
      case YAML_SCALAR_EVENT:
        event = scalar(raw);
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (++depth_ > kMaxYamlDepth) return fail(at(raw, depth_error()));
        event = collection_start(raw);
        break;
      case YAML_SEQUENCE_END_EVENT:
        --depth_;
        event.kind = YamlEventKind::SequenceEnd;
        break;
      case YAML_MAPPING_END_EVENT:
        --depth_;
        event.kind = YamlEventKind::MappingEnd;
        break;
      default:
        // libyaml sends no second stream start; a stray event builds nothing.
        return std::optional<YamlEvent>();
    }
    return std::optional<YamlEvent>(event);
  }

 private:
  // Only a failure needs the position, and finding its byte offset walks the text.
  std::string at(const yaml_event_t& raw, std::string_view description) const {
    return position_error(description, position_of_mark(text_, raw.start_mark));
  }

  YamlEvent scalar(const yaml_event_t& raw) {
    YamlEvent event;
    event.kind = YamlEventKind::Scalar;
    event.anchor = anchors_.define(raw.data.scalar.anchor);
    // The length, not the terminator: a "\0" escape puts a NUL inside the text.
    event.text = std::string_view(reinterpret_cast<const char*>(raw.data.scalar.value),
                                  raw.data.scalar.length);
    event.style = style_of(raw.data.scalar.style);
    event.tag = split_tag(raw.data.scalar.tag);
    return event;
  }

  YamlEvent collection_start(const yaml_event_t& raw) {
    YamlEvent event;
    if (raw.type == YAML_SEQUENCE_START_EVENT) {
      event.kind = YamlEventKind::SequenceStart;
      event.anchor = anchors_.define(raw.data.sequence_start.anchor);
    } else {
      event.kind = YamlEventKind::MappingStart;
      event.anchor = anchors_.define(raw.data.mapping_start.anchor);
    }
    return event;
  }

  std::string_view text_;
  AnchorIds anchors_;
  std::size_t depth_ = 0;
  bool started_ = false;
  bool between_documents_ = false;
};

}  // namespace

YamlResult load_single_document(std::string_view text) {
  PyYamlLoader loader;
  YamlParser parser(text);
  if (!parser.ready()) return fail(position_error("memory error", TextPosition{}));
  EventTranslator translator(text);
  while (true) {
    YamlEventHolder holder;
    if (!holder.parse(parser.get())) return fail(parser_error(text, *parser.get()));
    Result<std::optional<YamlEvent>, std::string> event = translator.translate(holder.get());
    if (!event) return fail(std::move(event).error());
    if (!*event) continue;
    construct_event(loader, **event);
    if ((*event)->kind == YamlEventKind::StreamEnd) break;
  }
  if (loader.first_error) return fail(std::move(*loader.first_error));
  if (loader.documents.empty()) return PyValue::none();
  if (loader.documents.size() > 1) return fail(std::string(kSecondDocument));
  return std::move(loader.documents.front());
}

}  // namespace velqor
