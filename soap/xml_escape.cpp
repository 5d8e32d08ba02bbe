// XML text for replies: removal of what XML 1.0 forbids and escaping of the
// markup characters. Called by every reply builder.
#include "soap/xml_escape.h"

#include <string.h>

namespace {

// Length of the UTF-8 sequence that starts at p (within n bytes), or 0 when
// it is not a valid one or a character XML 1.0 does not allow.
size_t Utf8SequenceLen(const unsigned char *p, size_t n) {
    if (p[0] < 0x80) {
        // Of the control characters XML 1.0 carries tab, line feed and carriage return.
        if (p[0] == '\t' || p[0] == '\n' || p[0] == '\r') return 1;
        return (p[0] < 0x20 || p[0] == 0x7f) ? 0 : 1;
    }
    size_t len;
    if ((p[0] & 0xe0) == 0xc0 && p[0] >= 0xc2) {
        len = 2;
    } else if ((p[0] & 0xf0) == 0xe0) {
        len = 3;
    } else if ((p[0] & 0xf8) == 0xf0 && p[0] <= 0xf4) {
        len = 4;
    } else {
        return 0;
    }
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xc0) != 0x80) return 0;
    }
    if (len == 3 && p[0] == 0xe0 && p[1] < 0xa0) return 0;                   // overlong
    if (len == 3 && p[0] == 0xed && p[1] >= 0xa0) return 0;                  // surrogate
    if (len == 3 && p[0] == 0xef && p[1] == 0xbf && p[2] >= 0xbe) return 0;  // U+FFFE, U+FFFF
    if (len == 4 && p[0] == 0xf0 && p[1] < 0x90) return 0;                   // overlong
    if (len == 4 && p[0] == 0xf4 && p[1] >= 0x90) return 0;                  // beyond U+10FFFF
    return len;
}

}  // namespace

std::string XmlCleanText(const char *text, size_t maxLen) {
    std::string out;
    if (!text) return out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const size_t n = strlen(text);
    size_t i = 0;
    while (i < n) {
        const size_t len = Utf8SequenceLen(p + i, n - i);
        if (len == 0) {
            ++i;
            continue;
        }
        if (out.size() + len > maxLen) break;
        out.append(text + i, len);
        i += len;
    }
    return out;
}

XmlText::XmlText(const XmlText &other) = default;
XmlText::XmlText(XmlText &&other) noexcept = default;
XmlText &XmlText::operator=(const XmlText &other) = default;
XmlText &XmlText::operator=(XmlText &&other) noexcept = default;
XmlText::~XmlText() = default;

XmlText XmlText::Trusted(const char *constant) {
    XmlText t;
    t.view_ = constant ? constant : "";
    t.viewSize_ = strlen(t.view_);
    return t;
}

std::string *XmlText::Own() {
    if (view_) {
        owned_.assign(view_, viewSize_);
        view_ = nullptr;
        viewSize_ = 0;
    }
    return &owned_;
}

XmlText &XmlText::operator+=(const XmlText &more) {
    Own()->append(more.data(), more.size());
    return *this;
}

XmlText XmlEscape(const char *text) {
    XmlText escaped;
    if (!text) return escaped;
    const std::string clean = XmlCleanText(text);
    std::string &out = escaped.owned_;
    out.reserve(clean.size());
    for (char c : clean) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // As references, so that neither attribute-value normalisation nor
        // line-end handling turns them into something else on the way.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
    return escaped;
}

XmlText XmlEscape(const std::string &text) { return XmlEscape(text.c_str()); }
