// Values of request elements and attributes in their XML Schema lexical
// forms (xs:float, xs:int, xs:boolean), so a handler tells a number from
// text that only starts like one. Used by the request parameter reader
// (soap/element_text.h) and for attribute values by the request parsers.
#pragma once

// xs:float in decimal or exponent form, surrounding whitespace allowed:
// 0 and *value, or -1 (empty, other text, "INF", "NaN", hexadecimal).
int XsParseFloat(const char *text, double *value);
// xs:int, surrounding whitespace allowed: 0 and *value, or -1 (other text or
// outside the 32-bit range).
int XsParseInt(const char *text, int *value);
// xs:boolean ("true", "false", "1", "0"): 0 and *value, or -1.
int XsParseBool(const char *text, bool *value);
// A whole number as clients write one: an xs:int ("25", "+25", "-3"), or an
// xs:decimal or xs:float form whose value is whole ("25.0", "2.5E1"; media2
// types some counts as floats), surrounding whitespace allowed. 0 and *value;
// -1 for text that is no number; -2 for a number with a fraction ("25.5")
// or outside the 32-bit range, which the camera could only take changed.
int XsParseWhole(const char *text, int *value);
