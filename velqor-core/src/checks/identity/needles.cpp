#include "checks/identity/needles.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace velqor::identity {

namespace {

std::uint64_t edge_key(std::uint32_t node, unsigned char byte) {
  return (static_cast<std::uint64_t>(node) << 8) | byte;
}

// The slot an edge's search starts at, in a table of `mask` + 1 slots (a power of two): the top
// bits of the key times 2^64 / φ, which spread keys that differ in any bits.
std::size_t edge_slot(std::uint64_t key, std::size_t mask) {
  const int bits = std::popcount(mask);
  return bits == 0 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

}  // namespace

std::size_t NeedleSet::add(std::string_view needle) {
  std::uint32_t node = 0;
  for (const char c : needle) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint32_t next = child(node, byte);
    node = next != kNone ? next : add_child(node, byte);
  }
  nodes_[node].end = true;
  needle_node_.push_back(node);
  linked_ = false;
  return needle_node_.size() - 1;
}

std::uint32_t NeedleSet::child(std::uint32_t node, unsigned char byte) const {
  const std::uint64_t key = edge_key(node, byte);
  const std::size_t mask = edges_.size() - 1;
  for (std::size_t slot = edge_slot(key, mask);; slot = (slot + 1) & mask) {
    if (edges_[slot].key == key) return edges_[slot].to;
    if (edges_[slot].key == kNoEdge) return kNone;
  }
}

std::uint32_t NeedleSet::add_child(std::uint32_t node, unsigned char byte) {
  const auto to = static_cast<std::uint32_t>(nodes_.size());
  Node added;
  added.parent = node;
  added.depth = nodes_[node].depth + 1;
  added.byte = byte;
  nodes_.push_back(added);
  // The table is kept at most half full: each node but the root is one edge.
  if (2 * nodes_.size() > edges_.size()) {
    std::vector<Edge> old(2 * edges_.size());
    old.swap(edges_);
    const std::size_t mask = edges_.size() - 1;
    for (const Edge& edge : old) {
      if (edge.key == kNoEdge) continue;
      std::size_t slot = edge_slot(edge.key, mask);
      while (edges_[slot].key != kNoEdge) slot = (slot + 1) & mask;
      edges_[slot] = edge;
    }
  }
  const std::uint64_t key = edge_key(node, byte);
  const std::size_t mask = edges_.size() - 1;
  std::size_t slot = edge_slot(key, mask);
  while (edges_[slot].key != kNoEdge) slot = (slot + 1) & mask;
  edges_[slot] = Edge{key, to};
  return to;
}

void NeedleSet::link() {
  // The nodes by depth, so that a node's fail is set before its children's.
  std::vector<std::uint32_t> count;
  for (const Node& node : nodes_) {
    if (node.depth >= count.size()) count.resize(node.depth + 1, 0);
    ++count[node.depth];
  }
  std::uint32_t before = 0;
  for (std::uint32_t& at_depth : count) before += std::exchange(at_depth, before);
  std::vector<std::uint32_t> order(nodes_.size());
  for (std::uint32_t n = 0; n < nodes_.size(); ++n) order[count[nodes_[n].depth]++] = n;
  for (const std::uint32_t n : order) {
    Node& node = nodes_[n];
    if (n == 0) continue;
    std::uint32_t fail = 0;
    if (node.parent != 0) {
      std::uint32_t back = nodes_[node.parent].fail;
      while (back != 0 && child(back, node.byte) == kNone) back = nodes_[back].fail;
      fail = child(back, node.byte);
      if (fail == kNone) fail = 0;
    }
    node.fail = fail;
    node.ends = nodes_[fail].end ? fail : nodes_[fail].ends;
  }
  reached_.assign(nodes_.size(), 0);
  linked_ = true;
}

void NeedleSet::read(std::string_view text) {
  if (!linked_) link();
  std::uint32_t node = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    std::uint32_t next = child(node, byte);
    while (next == kNone && node != 0) {
      node = nodes_[node].fail;
      next = child(node, byte);
    }
    node = next == kNone ? 0 : next;
    // The needles ending here: this node's, and those on its fail chain down to one reached in
    // this pass already.
    for (std::uint32_t at = nodes_[node].end ? node : nodes_[node].ends;
         at != kNone && reached_[at] != pass_; at = nodes_[at].ends) {
      reached_[at] = pass_;
    }
  }
}

bool NeedleSet::found(std::size_t needle) const {
  const std::uint32_t node = needle_node_[needle];
  return node == 0 || (linked_ && reached_[node] == pass_);
}

TextIndex::TextIndex(std::string_view text) : text_(text), suffixes_(text.size()) {
  // Prefix doubling: the suffixes sorted by their first k bytes, then by their first 2k, each
  // round a counting sort by the rank of the second half, then a stable one by the first's.
  const std::size_t n = text.size();
  if (n == 0) return;
  std::vector<std::uint32_t> rank(n);
  std::vector<std::uint32_t> by_second(n);
  std::vector<std::uint32_t> count(std::max<std::size_t>(n, 256) + 1);
  for (std::size_t i = 0; i < n; ++i) rank[i] = static_cast<unsigned char>(text[i]);
  for (std::size_t i = 0; i < n; ++i) ++count[rank[i] + 1];
  for (std::size_t r = 1; r < count.size(); ++r) count[r] += count[r - 1];
  for (std::size_t i = 0; i < n; ++i) suffixes_[count[rank[i]]++] = static_cast<std::uint32_t>(i);
  std::size_t classes = 256;
  for (std::size_t k = 1;; k *= 2) {
    // By the rank of the bytes k on: the suffixes too short to have them come first.
    std::size_t at = 0;
    for (std::size_t i = n - std::min(k, n); i < n; ++i) {
      by_second[at++] = static_cast<std::uint32_t>(i);
    }
    for (const std::uint32_t i : suffixes_) {
      if (i >= k) by_second[at++] = static_cast<std::uint32_t>(i - k);
    }
    std::fill(count.begin(), count.begin() + static_cast<std::ptrdiff_t>(classes + 1), 0);
    for (std::size_t i = 0; i < n; ++i) ++count[rank[i] + 1];
    for (std::size_t r = 1; r <= classes; ++r) count[r] += count[r - 1];
    for (const std::uint32_t i : by_second) suffixes_[count[rank[i]]++] = i;
    // The new ranks, equal where both halves are, take the place of the order by the second
    // half, no longer needed.
    const auto second = [&](std::uint32_t i) { return i + k < n ? rank[i + k] + 1 : 0; };
    std::vector<std::uint32_t>& next = by_second;
    next[suffixes_[0]] = 0;
    classes = 1;
    for (std::size_t s = 1; s < n; ++s) {
      const std::uint32_t a = suffixes_[s - 1];
      const std::uint32_t b = suffixes_[s];
      if (rank[a] != rank[b] || second(a) != second(b)) ++classes;
      next[b] = static_cast<std::uint32_t>(classes - 1);
    }
    rank.swap(next);
    if (classes == n || k >= n) break;
  }
}

bool TextIndex::holds(std::string_view needle) const {
  if (needle.empty()) return true;
  // The first suffix not less than the needle begins with it if any does.
  const auto first = std::partition_point(
      suffixes_.begin(), suffixes_.end(),
      [&](std::uint32_t at) { return text_.substr(at, needle.size()) < needle; });
  return first != suffixes_.end() && text_.substr(*first, needle.size()) == needle;
}

}  // namespace velqor::identity
