// Sorting a run's findings, grouping them by rule id and choosing the ones anchored as comments.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "findings/finding.h"

namespace velqor {

// A run's findings in compare_findings order, read through their positions in the run's one
// list: nothing is copied. Borrows both spans, which must outlive it.
class SortedFindings {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Finding;
    using difference_type = std::ptrdiff_t;
    using pointer = const Finding*;
    using reference = const Finding&;

    iterator() = default;
    iterator(const Finding* findings, const std::size_t* position)
        : findings_(findings), position_(position) {}
    reference operator*() const { return findings_[*position_]; }
    pointer operator->() const { return &findings_[*position_]; }
    reference operator[](difference_type n) const { return findings_[position_[n]]; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++position_;
      return old;
    }
    iterator& operator--() {
      --position_;
      return *this;
    }
    iterator operator--(int) {
      iterator old = *this;
      --position_;
      return old;
    }
    iterator& operator+=(difference_type n) {
      position_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) {
      position_ -= n;
      return *this;
    }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return a.position_ - b.position_;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.position_ == b.position_;
    }
    friend auto operator<=>(const iterator& a, const iterator& b) {
      return a.position_ <=> b.position_;
    }

   private:
    const Finding* findings_ = nullptr;
    const std::size_t* position_ = nullptr;
  };

  SortedFindings() = default;
  SortedFindings(std::span<const Finding> findings, std::span<const std::size_t> order)
      : findings_(findings), order_(order) {}

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  // The i-th finding in sorted order.
  const Finding& operator[](std::size_t i) const { return findings_[order_[i]]; }
  iterator begin() const { return {findings_.data(), order_.data()}; }
  iterator end() const { return {findings_.data(), order_.data() + order_.size()}; }

 private:
  std::span<const Finding> findings_;
  std::span<const std::size_t> order_;
};

// The findings of one rule id.
struct RuleGroup {
  std::string rule_id;
  // Indexes into the sorted order (FindingSummary::order) of the findings chosen for comments,
  // ascending.
  std::vector<std::size_t> examples;
  std::size_t total = 0;    // findings with this rule id
  std::size_t omitted = 0;  // total - examples.size()
  friend bool operator==(const RuleGroup&, const RuleGroup&) = default;
};

// What summarize_findings makes of a run's findings.
// The run's findings are kept once, in check order; the summary refers to them by position.
struct FindingSummary {
  std::vector<std::size_t> order;     // positions in the run's findings, compare_findings order
  std::vector<std::size_t> anchored;  // indexes into order chosen for comments, ascending
  std::vector<RuleGroup> groups;      // largest total first; ties in order of first occurrence

  // The findings (the list the summary was made from) in sorted order.
  SortedFindings sorted(std::span<const Finding> findings) const { return {findings, order}; }
};

// The view of a summary that the overview comment needs. Borrows from the summary, which must
// outlive it.
struct OverviewContext {
  std::vector<const RuleGroup*> capped_groups;  // groups with omitted != 0, in group order
  SortedFindings sorted;                        // RuleGroup::examples index into it
  std::size_t total = 0;                        // sorted.size()
  std::size_t anchor_limit = 0;                 // comments per rule id; 0 = no limit
};

// Sorts the findings (given in check order), groups them by rule id and keeps the first
// `anchor_limit` of each group for comments (0 = all of them).
FindingSummary summarize_findings(const std::vector<Finding>& findings, std::size_t anchor_limit);

// The groups whose findings were not all anchored, in group order.
std::vector<const RuleGroup*> capped_groups(const FindingSummary& summary);

// capped_groups, sorted, total and anchor_limit of a run's summary made from `findings`.
OverviewContext overview_context(const FindingSummary& summary, std::span<const Finding> findings,
                                 std::size_t anchor_limit);

}  // namespace velqor
