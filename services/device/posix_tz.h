// POSIX TZ texts ("CET-1CEST,M3.5.0,M10.5.0/3", "<-03>3"): reading one into
// its zone names, offsets and daylight-saving rule. Called by the time service
// (SetSystemDateAndTime), which maps the result onto the camera's zone table.
#pragma once

#include <stdint.h>

#include <string>

// A change of time "Mm.w.d/time": month 1..12, week 1..5 (5: the last),
// weekday 0..6 (0: Sunday), at `seconds` after local midnight (POSIX allows
// -167 h .. 167 h; 02:00:00 when the rule gives no time).
struct PosixTzRule {
    int32_t month;
    int32_t week;
    int32_t weekDay;
    int32_t seconds;
};

// Offsets in POSIX's sense: what is added to local time to give UTC, so a
// zone east of Greenwich is negative ("CET-1": -3600).
struct PosixTz {
    std::string stdName;  // without the angle brackets of a quoted name
    int32_t stdOffset;    // seconds
    bool hasDst;
    std::string dstName;
    int32_t dstOffset;  // seconds; one hour ahead of standard time unless the text gives it
    bool hasRules;      // false: the text names no start and end of daylight-saving time
    PosixTzRule start;
    PosixTzRule end;
};

// Reads `text` as std offset [dst [offset] [,start,end]]. Names are three or
// more letters, or three or more letters, digits, "+" and "-" inside "<>";
// offsets are [+-]hh[:mm[:ss]] with hours 0..24 and minutes and seconds
// 0..59; rules are the month form "Mm.w.d[/time]" (the Julian-day forms "Jn"
// and "n" are not read). A bare "UTC" or "GMT" (exactly so) is that name at
// offset 0 without daylight saving. True when the whole text is one TZ; false for
// anything else (*tz is then unspecified).
bool PosixTz_Parse(const char *text, PosixTz *tz);
