// Client-supplied text made safe for one log line. Called wherever a log
// message carries what a client or peer sent.
#include "runtime/log_text.h"

#include <string.h>

namespace {

// The limit counts input bytes, not output: 128 bytes that all need hex escapes give 512
// characters before the length note.
std::string Escape(const char *text, size_t len, size_t max) {
    static const char kHex[] = "0123456789abcdef";
    const size_t shown = len < max ? len : max;
    std::string out;
    out.reserve(shown + 16);
    for (size_t i = 0; i < shown; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xc3 would be negative and
        // break the range test and the kHex index.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Doubled so that a typed backslash and n cannot be mistaken for an escaped line feed.
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0x0f];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    if (shown < len) {
        out += "...(";
        out += std::to_string(len);
        out += " bytes)";
    }
    return out;
}

}  // namespace

std::string LogText(const char *text, size_t max) {
    if (!text) return "(null)";
    return Escape(text, strlen(text), max);
}

std::string LogText(const std::string &text, size_t max) {
    // The stored size is used, so an embedded zero byte shows as \x00 instead of ending the text.
    return Escape(text.data(), text.size(), max);
}
