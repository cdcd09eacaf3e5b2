#include "model/formulas.h"

#include <optional>
#include <string_view>

#include "model/content_wrappers.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// What every equation editor's ProgID starts with.
constexpr std::string_view kEquationProgIdPrefix = "Equation.";

bool names_equation(std::optional<std::string_view> prog_id) {
  return prog_id && prog_id->size() >= kEquationProgIdPrefix.size() &&
         equals_ascii_ci(prog_id->substr(0, kEquationProgIdPrefix.size()), kEquationProgIdPrefix);
}

// Whether an OLE object element (a content child of the w:object) names an equation.
bool embeds_equation(XmlNode child) {
  if (child.is(ns::o, "OLEObject")) return names_equation(child.attribute("ProgID"));
  if (child.is(ns::w, "objectEmbed") || child.is(ns::w, "objectLink")) {
    return names_equation(child.attribute(ns::w, "progId"));
  }
  return false;
}

}  // namespace

bool is_equation_object(XmlNode element) {
  if (!element.is(ns::w, "object")) return false;
  bool equation = false;
  const auto visit = [&](XmlNode child) { equation = equation || embeds_equation(child); };
  wml::for_each_content_child(element, visit);
  return equation;
}

bool is_office_math(XmlNode element) {
  const std::string_view local = element.local_name();
  return (local == "oMath" || local == "oMathPara") && element.namespace_uri() == ns::m;
}

bool is_formula(XmlNode element) { return is_formula(element, element.local_name()); }

bool is_formula(XmlNode element, std::string_view local) {
  // Asked of every element of many walks: the name alone settles nearly every element.
  if (local == "object") return is_equation_object(element);
  return (local == "oMath" || local == "oMathPara") && element.namespace_uri() == ns::m;
}

}  // namespace velqor
