// The one way a variable text goes into an XML reply: what XML 1.0 cannot
// carry is dropped (control characters other than tab, LF and CR, bytes that
// are not UTF-8, U+FFFE and U+FFFF), the five markup characters are escaped
// and tab, LF and CR become character references. Used by every reply
// builder and by whatever stores a text that a reply shows later.
#pragma once

#include <stddef.h>

#include <string>

// The text ready for element content or a quoted attribute value; null gives "".
std::string XmlEscape(const char *text);
std::string XmlEscape(const std::string &text);

// The text without what XML 1.0 cannot carry, not escaped, at most maxLen
// bytes and never cut inside a character (for a record field of fixed size).
std::string XmlCleanText(const char *text, size_t maxLen = std::string::npos);
