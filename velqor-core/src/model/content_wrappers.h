// Recognition of the WordprocessingML content wrappers (mc:AlternateContent, w:sdt, w:customXml),
// shared by the story walk and the run and text readers of this module.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "xml/xml.h"
#include "xml/xml_ns.h"

namespace velqor::wml {

// A WordprocessingML main-namespace element with this local name.
inline bool is_w(XmlNode node, std::string_view local) {
  return node.local_name() == local && node.namespace_uri() == ns::w;
}

// The same test when the caller already holds the element's local name.
inline bool is_w(XmlNode node, std::string_view local, std::string_view wanted) {
  return local == wanted && node.namespace_uri() == ns::w;
}

// A Markup Compatibility element with this local name.
inline bool is_mc(XmlNode node, std::string_view local) {
  return node.local_name() == local && node.namespace_uri() == ns::mc;
}

enum class Wrapper : std::uint8_t { none, alternate_content, sdt, custom_xml };

// Which wrapper an element is, by namespace and local name (`local` is its local name).
inline Wrapper wrapper_kind(XmlNode element, std::string_view local) {
  if (local == "sdt") return element.namespace_uri() == ns::w ? Wrapper::sdt : Wrapper::none;
  if (local == "customXml") {
    return element.namespace_uri() == ns::w ? Wrapper::custom_xml : Wrapper::none;
  }
  if (local == "AlternateContent") {
    return element.namespace_uri() == ns::mc ? Wrapper::alternate_content : Wrapper::none;
  }
  return Wrapper::none;
}

inline Wrapper wrapper_kind(XmlNode element) { return wrapper_kind(element, element.local_name()); }

// The element whose children stand in the wrapper's place: the first mc:Choice (else the first
// mc:Fallback) of an mc:AlternateContent, the w:sdtContent of a w:sdt, a w:customXml itself.
// An empty handle when the wrapper has no such content; its properties are never content.
inline XmlNode wrapper_content(XmlNode element, Wrapper kind) {
  switch (kind) {
    case Wrapper::alternate_content: {
      XmlNode branch = element.child(ns::mc, "Choice");
      return branch ? branch : element.child(ns::mc, "Fallback");
    }
    case Wrapper::sdt:
      return element.child(ns::w, "sdtContent");
    case Wrapper::custom_xml:
      return element;
    case Wrapper::none:
      break;
  }
  return {};
}

// Calls visit(child) for each content child of the element in document order, wrappers
// replaced by their content at any nesting; never descends into a content child.
template <class Visit>
void for_each_content_child(XmlNode element, Visit& visit) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    const Wrapper kind = wrapper_kind(child, child.local_name());
    if (kind == Wrapper::none) {
      visit(child);
    } else if (XmlNode inner = wrapper_content(child, kind)) {
      for_each_content_child(inner, visit);
    }
  }
}

// Appends the text of the element's child text nodes in order, up to its first child element.
template <class Text>
void append_leading_text(XmlNode element, Text& text) {
  for (XmlNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.is_element()) return;
    if (child.is_text()) text += child.text();
  }
}

// Whether the node lies inside a w:*PrChange element (w:pPrChange, w:rPrChange, w:tblPrChange,
// w:trPrChange, w:tcPrChange, w:sectPrChange ...) below `top`: the properties a tracked change
// keeps are the former state, never the current one.
inline bool in_property_change(XmlNode node, XmlNode top) {
  for (XmlNode up = node.parent(); up && up != top; up = up.parent()) {
    if (up.namespace_uri() == ns::w && up.local_name().ends_with("PrChange")) return true;
  }
  return false;
}

// What an element tells the elements below it about the branches of mc:AlternateContent, kept
// by a walk down the tree: Word shows one branch of each (the first mc:Choice, else the first
// mc:Fallback, as the story walk takes it) and none of what the others hold.
struct BranchScope {
  bool unshown = false;  // the element is, or lies in, a branch Word does not show
  XmlNode shown;         // of an mc:AlternateContent outside such a branch: the branch it shows

  // The scope of a child element, `local` its local name. An mc:AlternateContent's children are
  // read once, as the walk enters it, so that no branch asks about its siblings.
  BranchScope enter(XmlNode child, std::string_view local) const {
    if (unshown) return {true, {}};
    const bool branch =
        shown && (local == "Choice" || local == "Fallback") && child.namespace_uri() == ns::mc;
    if (branch) return {child != shown, {}};
    if (local == "AlternateContent" && child.namespace_uri() == ns::mc) {
      return {false, wrapper_content(child, Wrapper::alternate_content)};
    }
    return {};
  }
};

// Tells, of elements asked about in document order, whether each lies in a branch of an
// mc:AlternateContent that Word does not show. The ancestors of the last element asked about are
// kept with their scopes, so a walk that asks about any number of elements enters each ancestor
// once and reads each mc:AlternateContent's children once. An element asked out of order is
// answered all the same, its ancestors entered again.
class UnshownBranches {
 public:
  bool contains(XmlNode element) {
    const XmlNode parent = element.parent();
    while (!open_.empty() && open_.back().element != parent &&
           !open_.back().element.is_ancestor_of(parent)) {
      open_.pop_back();
    }
    above_.clear();
    for (XmlNode up = parent; up && (open_.empty() || up != open_.back().element);
         up = up.parent()) {
      above_.push_back(up);
    }
    for (auto it = above_.rbegin(); it != above_.rend(); ++it) {
      const BranchScope scope =
          open_.empty() ? BranchScope{} : open_.back().scope.enter(*it, it->local_name());
      open_.push_back({*it, scope});
    }
    return !open_.empty() && open_.back().scope.unshown;
  }

 private:
  struct Open {
    XmlNode element;
    BranchScope scope;
  };
  std::vector<Open> open_;      // from the top of the tree down to the last element's parent
  std::vector<XmlNode> above_;  // the element's ancestors not yet open, innermost first
};

}  // namespace velqor::wml
