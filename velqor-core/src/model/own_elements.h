// The elements of a list of paragraphs, each read once and given to the paragraph it belongs to.
//
// A paragraph inside a text box is a paragraph of its own, and the story walk lists it right after
// the paragraph that holds the box. A search of each paragraph's whole subtree would read a
// text box D boxes deep D times; this walk reads every element once, gives it to the nearest
// paragraph of the list that encloses it, and tells how the paragraphs of the list nest, so that
// a question about a paragraph's whole subtree is answered from its own elements and those of the
// paragraphs nested in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/content_wrappers.h"
#include "model/formulas.h"
#include "model/walker.h"
#include "xml/xml.h"

namespace velqor {

// "No paragraph of the list".
inline constexpr std::size_t kNoParagraph = SIZE_MAX;

// One element below a paragraph of the list, as the walk meets it.
struct OwnElement {
  XmlNode element;
  std::string_view local;     // its local name, read once for every search
  std::size_t paragraph = 0;  // the nearest paragraph of the list enclosing it (an index)
  std::size_t top = 0;        // the outermost paragraph of the list enclosing it
  // The outermost paragraph of the list that encloses it with no formula in between: the
  // paragraphs from this one in to `paragraph` show it as what it is, the outer ones see it as
  // part of a formula. kNoParagraph when a formula encloses it below `paragraph`.
  std::size_t outside_formula_from = 0;
  // Whether it lies, below its outermost paragraph, in a branch of an mc:AlternateContent that
  // Word does not show (the story walk never enters one, so none encloses that paragraph).
  bool in_unshown_branch = false;
};

// How the paragraphs of a list nest, as the walk found them.
struct ParagraphNesting {
  // The paragraphs nested in paragraph i, at any depth, are i + 1 up to end[i] - 1.
  std::vector<std::size_t> end;
  // The nearest paragraph of the list that encloses paragraph i; kNoParagraph for none.
  std::vector<std::size_t> parent;

  // Each paragraph's total over its whole subtree of a count kept per paragraph of its own
  // elements: `own` summed over the paragraph and the paragraphs nested in it.
  std::vector<std::size_t> subtree_totals(std::vector<std::size_t> own) const;
};

// Calls visit(const OwnElement&) for every element below the paragraphs of the list (in its
// order) in document order, each element once; the paragraphs' own w:p elements are not
// visited. A paragraph of the list met below another (the next one of the list, as the story
// walk lists them) is nested in it; a paragraph that is not, or that does not come next, is
// walked on its own. A visit that returns false ends the walk, and the nesting returned then
// covers only what was walked. Asked of every element of a story, so each element's name is
// read once; the elements open around the one visited are kept on a stack, as deep as the XML
// reader's nesting limit.
template <class Visit>
ParagraphNesting for_each_own_element(std::span<const Paragraph> paragraphs, Visit&& visit) {
  // An element whose descendants are being visited, and what it tells them.
  struct Open {
    XmlNode element;
    std::size_t paragraph;             // the paragraph its children belong to
    std::size_t outside_formula_from;  // for its children
    bool is_paragraph;                 // one of the list
    wml::BranchScope branches;         // for its children
  };
  ParagraphNesting nesting;
  nesting.end.assign(paragraphs.size(), 0);
  nesting.parent.assign(paragraphs.size(), kNoParagraph);
  std::vector<Open> open;
  std::size_t next = 0;
  const auto close = [&] {
    if (open.back().is_paragraph) nesting.end[open.back().paragraph] = next;
    open.pop_back();
  };
  while (next < paragraphs.size()) {
    const std::size_t top = next++;
    const XmlNode root = paragraphs[top].node;
    open.clear();
    open.push_back({root, top, top, true, {}});
    for (const XmlNode node : root.descendant_elements()) {
      const XmlNode parent = node.parent();
      while (open.back().element != parent) close();
      const Open& up = open.back();
      const std::size_t owner = up.paragraph;
      const std::size_t outside_from = up.outside_formula_from;
      const std::string_view local = node.local_name();
      const bool in_unshown_branch = up.branches.unshown;
      const wml::BranchScope branches = up.branches.enter(node, local);
      if (next < paragraphs.size() && paragraphs[next].node == node) {
        const std::size_t nested = next++;
        nesting.parent[nested] = owner;
        open.push_back(
            {node, nested, outside_from == kNoParagraph ? nested : outside_from, true, branches});
        continue;
      }
      const OwnElement own{node, local, owner, top, outside_from, in_unshown_branch};
      if constexpr (std::is_same_v<decltype(visit(own)), bool>) {
        if (!visit(own)) {
          while (!open.empty()) close();
          return nesting;
        }
      } else {
        visit(own);
      }
      // A formula prints as text: what it holds is no picture of the paragraphs around it.
      open.push_back(
          {node, owner, is_formula(node, local) ? kNoParagraph : outside_from, false, branches});
    }
    while (!open.empty()) close();
  }
  return nesting;
}

}  // namespace velqor
