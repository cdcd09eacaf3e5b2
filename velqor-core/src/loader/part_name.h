// Part names: the one form in which the package, the relationships and the writer name a part.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace velqor {

// A part's name as the package indexes it: no leading "/". A name from anywhere else (an
// Override's PartName, a package-absolute Target, a caller's text) becomes one through the
// constructor, which removes every leading "/" and changes nothing else.
//
// Names compare byte for byte. OPC treats part names as equal regardless of ASCII case and of
// percent-escapes, but every producer names a part the same way wherever it refers to it, so a
// name that differs only in case or escapes is not taken for the part.
class PartName {
 public:
  // The empty name: the package root, as the source of its own relationships.
  PartName() = default;
  explicit PartName(std::string_view name);

  const std::string& str() const noexcept { return text_; }
  // Implicit, so that a name reads as text wherever text is taken (messages, walkers, lookups).
  operator std::string_view() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }

  friend bool operator==(const PartName&, const PartName&) = default;
  friend std::strong_ordering operator<=>(const PartName&, const PartName&) = default;
  friend bool operator==(const PartName& name, std::string_view text) noexcept {
    return std::string_view(name.text_) == text;
  }
  friend std::strong_ordering operator<=>(const PartName& name, std::string_view text) noexcept {
    return std::string_view(name.text_) <=> text;
  }

 private:
  std::string text_;
};

// The content types part, at the package root under this exact name.
inline constexpr std::string_view kContentTypesPartName = "[Content_Types].xml";

// Lexical normalisation of a "/"-separated path with the rules of Python's posixpath.normpath.
std::string normalize_part_path(std::string_view path);

// The name of the relationships part of a source part (the root gives "_rels/.rels").
PartName rels_part_name(const PartName& source);

// The part name a relationship Target of `source` points to (not checked for existence). A
// package-absolute target is taken as written; a relative one is joined to the source's folder
// and normalised.
PartName resolve_rel_target(const PartName& source, std::string_view target);

}  // namespace velqor
