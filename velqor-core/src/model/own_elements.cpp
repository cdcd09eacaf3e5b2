#include "model/own_elements.h"

namespace velqor {

std::vector<std::size_t> ParagraphNesting::subtree_totals(std::vector<std::size_t> own) const {
  // A nested paragraph comes after the paragraph that encloses it, so walking back adds each
  // subtree's total into its parent once the subtree is complete.
  for (std::size_t i = own.size(); i-- > 0;) {
    if (i < parent.size() && parent[i] != kNoParagraph) own[parent[i]] += own[i];
  }
  return own;
}

}  // namespace velqor
