// Formulas: an equation object (Equation Editor, MathType and their kin, embedded as OLE objects)
// and an Office Math formula. A formula prints as part of the text it stands in: it is no
// picture, figure or shape, though an equation object is written as an embedded object and
// carries a picture of itself (its preview) for readers that cannot run the editor.
#pragma once

#include <string_view>

#include "xml/xml.h"

namespace velqor {

// Whether the element is a w:object that embeds an equation: the ProgID of its OLE object
// (o:OLEObject ProgID, or w:objectEmbed / w:objectLink w:progId) starts with "Equation."
// (Equation.3, Equation.DSMT4, Equation.KSEE3), compared without regard to ASCII case. Any other
// embedded object (a sheet, a drawing, a document) is not.
bool is_equation_object(XmlNode element);

// Whether the element is an Office Math formula: m:oMath or m:oMathPara.
bool is_office_math(XmlNode element);

// Whether the element is a formula of either kind.
bool is_formula(XmlNode element);
// The same, for a caller that holds the element's local name.
bool is_formula(XmlNode element, std::string_view local);

}  // namespace velqor
