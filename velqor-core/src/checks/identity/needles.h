// Which of many texts stand in a longer one: found in one pass over it when they are known at
// once (an Aho-Corasick automaton of the texts looked for), or looked up one at a time in an
// index of it (a suffix array). A paragraph that writes out many addresses is read once for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velqor::identity {

class NeedleSet {
 public:
  // Adds a text to look for, numbered by the count of texts added before it. The automaton keeps
  // what it needs of the text: the caller need not keep it.
  std::size_t add(std::string_view needle);
  std::size_t size() const { return needle_node_.size(); }

  // Forgets what was read: none of the texts is found.
  void forget() { ++pass_; }
  // Reads a text: found() then tells whether a needle stands in it or in a text read since the
  // last forget(). One pass over the text, however many needles there are and however they
  // overlap; what it costs beyond the text is the needles it finds.
  void read(std::string_view text);
  // Whether the needle numbered `needle` was found; an empty one stands in every text.
  bool found(std::size_t needle) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    std::uint32_t parent = 0;
    std::uint32_t depth = 0;
    std::uint32_t fail = 0;      // the longest proper suffix that is a prefix of a needle
    std::uint32_t ends = kNone;  // the nearest node on the fail chain where a needle ends
    unsigned char byte = 0;      // the byte from the parent
    bool end = false;            // a needle ends here
  };
  // An edge of the trie in an open-addressed table: (node << 8 | byte) → child.
  struct Edge {
    std::uint64_t key = kNoEdge;
    std::uint32_t to = 0;
  };
  static constexpr std::uint64_t kNoEdge = UINT64_MAX;

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  std::uint32_t add_child(std::uint32_t node, unsigned char byte);
  void link();  // sets each node's fail and ends, once the needles are added

  std::vector<Node> nodes_ = std::vector<Node>(1);
  std::vector<Edge> edges_ = std::vector<Edge>(16);  // a power of two, at most half full
  std::vector<std::uint32_t> needle_node_;
  bool linked_ = false;
  // The pass in which each node was last reached: a node reached in this pass had the needles
  // ending on its fail chain marked with it.
  std::vector<std::uint64_t> reached_;
  std::uint64_t pass_ = 1;
};

// Whether a text stands in a longer one, looked up in the sorted suffixes of the longer one: a
// look-up costs the needle's length times the logarithm of the text's, however long the text.
// Made in time growing with the text's length times the logarithm of its longest repeat.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text);
  // Whether `needle` stands in the text (an empty one stands in every text).
  bool holds(std::string_view needle) const;

 private:
  std::string_view text_;
  std::vector<std::uint32_t> suffixes_;  // where each suffix begins, in the suffixes' order
};

}  // namespace velqor::identity
