// The one way a variable text goes into an XML reply: what XML 1.0 cannot
// carry is dropped (control characters other than tab, LF and CR, bytes that
// are not UTF-8, U+FFFE and U+FFFF), the five markup characters are escaped
// and tab, LF and CR become character references. Used by every reply
// builder and by whatever stores a text that a reply shows later.
#pragma once

#include <stddef.h>

#include <string>

class XmlText;
// The template printer (soap/envelope.h), the one writer into an XmlText.
template <const char *Fmt, class... A>
void XmlAppend(XmlText *out, const A &...args);

// XML that goes into a reply as it is: a text escaped once by XmlEscape, a
// constant the program wrote itself (XmlText::Trusted), or markup printed
// from a template (soap/envelope.h). Reply builders take their text
// arguments as this type, so a raw text cannot reach a reply and an escaped
// one cannot be escaped again (XmlEscape refuses it).
class XmlText {
public:
    XmlText() = default;
    // Out of line: a builder makes dozens of these, and the camera's binary
    // has a size budget.
    XmlText(const XmlText &other);
    XmlText(XmlText &&other) noexcept;
    XmlText &operator=(const XmlText &other);
    XmlText &operator=(XmlText &&other) noexcept;
    ~XmlText();

    // A constant of the program (a namespace prefix, a fixed reason, a
    // namespace block): static storage, nothing in it to escape.
    static XmlText Trusted(const char *constant);

    const char *data() const { return view_ ? view_ : owned_.data(); }
    const char *c_str() const { return view_ ? view_ : owned_.c_str(); }
    size_t size() const { return view_ ? viewSize_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(data(), size()); }

    // Appends XML to XML.
    XmlText &operator+=(const XmlText &more);

private:
    friend XmlText XmlEscape(const char *text);
    template <const char *Fmt, class... A>
    friend void XmlAppend(XmlText *out, const A &...args);
    // The text as an owned string, to be appended to.
    std::string *Own();

    std::string owned_;
    const char *view_ = nullptr;  // a Trusted constant; null when owned_ holds the text
    size_t viewSize_ = 0;
};

// The text ready for element content or a quoted attribute value; null gives "".
XmlText XmlEscape(const char *text);
XmlText XmlEscape(const std::string &text);
// Escaped once is enough: an escaped text escaped again would show "&amp;lt;".
XmlText XmlEscape(const XmlText &text) = delete;

// xs:boolean's "true" or "false".
inline XmlText XmlBoolean(bool value) { return XmlText::Trusted(value ? "true" : "false"); }

// The text without what XML 1.0 cannot carry, not escaped, at most maxLen
// bytes and never cut inside a character (for a record field of fixed size).
std::string XmlCleanText(const char *text, size_t maxLen = std::string::npos);
