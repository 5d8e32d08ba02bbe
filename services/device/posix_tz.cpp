// POSIX TZ texts: a reader of the whole grammar's month-rule form. Called by
// the time service.
#include "services/device/posix_tz.h"

#include <ctype.h>
#include <string.h>

namespace {

constexpr int32_t kHour = 3600;
constexpr size_t kMinNameLen = 3;

bool IsAlpha(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// Steps over `c` when it is next.
bool Take(const char **p, char c) {
    if (**p != c) return false;
    ++*p;
    return true;
}

// An unsigned number of 1..maxDigits digits at *p.
bool Number(const char **p, int maxDigits, int32_t *out) {
    int32_t v = 0;
    int digits = 0;
    while (IsDigit(**p) && digits < maxDigits) {
        v = v * 10 + (**p - '0');
        ++*p;
        ++digits;
    }
    if (digits == 0 || IsDigit(**p)) return false;
    *out = v;
    return true;
}

// A zone name: letters only, or anything of letters, digits, "+" and "-"
// quoted in "<>" (how zones without an abbreviation are written, "<-03>").
bool Name(const char **p, std::string *name) {
    const char *s = *p;
    name->clear();
    if (*s == '<') {
        ++s;
        while (IsAlpha(*s) || IsDigit(*s) || *s == '+' || *s == '-') name->push_back(*s++);
        if (*s != '>') return false;
        ++s;
    } else {
        while (IsAlpha(*s)) name->push_back(*s++);
    }
    if (name->size() < kMinNameLen) return false;
    *p = s;
    return true;
}

// [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
bool Time(const char **p, int32_t maxHours, int32_t *seconds) {
    const char *s = *p;
    int32_t sign = 1;
    if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
    int32_t h = 0, m = 0, sec = 0;
    if (!Number(&s, 3, &h) || h > maxHours) return false;
    if (Take(&s, ':')) {
        if (!Number(&s, 2, &m) || m > 59) return false;
        if (Take(&s, ':') && (!Number(&s, 2, &sec) || sec > 59)) return false;
    }
    *seconds = sign * (h * kHour + m * 60 + sec);
    *p = s;
    return true;
}

// Mm.w.d[/time]
bool Rule(const char **p, PosixTzRule *rule) {
    const char *s = *p;
    if (!Take(&s, 'M') || !Number(&s, 2, &rule->month) || rule->month < 1 || rule->month > 12)
        return false;
    if (!Take(&s, '.') || !Number(&s, 1, &rule->week) || rule->week < 1 || rule->week > 5)
        return false;
    if (!Take(&s, '.') || !Number(&s, 1, &rule->weekDay) || rule->weekDay > 6) return false;
    rule->seconds = 2 * kHour;
    if (Take(&s, '/') && !Time(&s, 167, &rule->seconds)) return false;
    *p = s;
    return true;
}

}  // namespace

bool PosixTz_Parse(const char *text, PosixTz *tz) {
    if (!text || !tz) return false;
    *tz = PosixTz{};
    // Clients send a bare "UTC" or "GMT" for UTC, as the C library reads them;
    // every other name needs its offset.
    if (strcmp(text, "UTC") == 0 || strcmp(text, "GMT") == 0) {
        tz->stdName = text;
        return true;
    }
    const char *p = text;
    if (!Name(&p, &tz->stdName) || !Time(&p, 24, &tz->stdOffset)) return false;
    if (*p == '\0') return true;

    if (!Name(&p, &tz->dstName)) return false;
    tz->hasDst = true;
    tz->dstOffset = tz->stdOffset - kHour;
    if (*p != ',' && *p != '\0' && !Time(&p, 24, &tz->dstOffset)) return false;
    if (*p == '\0') return true;

    if (!Take(&p, ',') || !Rule(&p, &tz->start) || !Take(&p, ',') || !Rule(&p, &tz->end))
        return false;
    tz->hasRules = true;
    return *p == '\0';
}
