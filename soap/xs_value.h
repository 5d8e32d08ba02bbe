// Values of request elements and attributes in their XML Schema lexical
// forms (xs:float, xs:int, xs:boolean), so a handler tells a number from
// text that only starts like one. Used by the request parsers of the imaging,
// OSD and PTZ services.
#pragma once

// xs:float in decimal or exponent form, surrounding whitespace allowed:
// 0 and *value, or -1 (empty, other text, "INF", "NaN", hexadecimal).
int XsParseFloat(const char *text, double *value);
// xs:int, surrounding whitespace allowed: 0 and *value, or -1 (other text or
// outside the 32-bit range).
int XsParseInt(const char *text, int *value);
// xs:boolean ("true", "false", "1", "0"): 0 and *value, or -1.
int XsParseBool(const char *text, bool *value);
