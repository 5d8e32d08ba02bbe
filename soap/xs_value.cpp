// Values of request texts in their XML Schema lexical forms. Used by the
// request parameter reader and the request parsers.
#include "soap/xs_value.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without the whitespace XML Schema collapses around a value.
std::string Trimmed(const char *text) {
    const char *b = text;
    while (IsXmlSpace(*b)) ++b;
    const char *e = b + strlen(b);
    while (e > b && IsXmlSpace(e[-1])) --e;
    return std::string(b, static_cast<size_t>(e - b));
}

}  // namespace

int XsParseFloat(const char *text, double *value) {
    if (!text || !value) return -1;
    const std::string t = Trimmed(text);
    // strtod alone would also take hexadecimal, "inf" and "nan".
    const char *p = t.c_str();
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (IsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits) return -1;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!IsDigit(*p)) return -1;
        while (IsDigit(*p)) ++p;
    }
    if (*p != '\0') return -1;
    double v = strtod(t.c_str(), nullptr);
    if (!isfinite(v)) return -1;
    *value = v;
    return 0;
}

int XsParseInt(const char *text, int *value) {
    if (!text || !value) return -1;
    const std::string t = Trimmed(text);
    const char *p = t.c_str();
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return -1;
    while (IsDigit(*p)) ++p;
    if (*p != '\0') return -1;
    errno = 0;
    long long v = strtoll(t.c_str(), nullptr, 10);
    if (errno != 0 || v < -2147483648LL || v > 2147483647LL) return -1;
    *value = static_cast<int>(v);
    return 0;
}

int XsParseBool(const char *text, bool *value) {
    if (!text || !value) return -1;
    const std::string t = Trimmed(text);
    if (t == "true" || t == "1") {
        *value = true;
    } else if (t == "false" || t == "0") {
        *value = false;
    } else {
        return -1;
    }
    return 0;
}

int XsParseWhole(const char *text, int *value) {
    if (!text || !value) return -1;
    if (XsParseInt(text, value) == 0) return 0;
    double v = 0;
    if (XsParseFloat(text, &v) != 0) return -1;
    if (v != floor(v) || v < -2147483648.0 || v > 2147483647.0) return -2;
    *value = static_cast<int>(v);
    return 0;
}
