// Fuzz target of the POSIX TZ reading of SetSystemDateAndTime: any TZ text
// onto the zone table, the daylight-saving rule and the stored zone texts.
// What is taken must be what the camera can keep; what is refused must
// change nothing.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "services/device/date_time.h"
#include "services/device/posix_tz.h"

namespace {

bool RuleOk(const CoreTimeRule &r) {
    return r.Month >= 1 && r.Month <= 12 && r.WeekIdx >= 1 && r.WeekIdx <= 5 && r.WeekDay >= 0 &&
           r.WeekDay <= 6 && r.Hour >= 0 && r.Hour <= 23 && r.Min >= 0 && r.Min <= 59;
}

// The zone's UTC offset in minutes east, from the table row and the bias.
int32_t MinutesEast(const CoreTimeAll &t) {
    int32_t hhmm = arry_zone[t.TimeZone.Zone].offset + t.TimeZone.ZoneBias;
    int32_t a = hhmm < 0 ? -hhmm : hhmm;
    int32_t m = a / 100 * 60 + a % 100;
    return hhmm < 0 ? -m : m;
}

// One camera record with a valid rule on file, daylight saving on or off.
void Check(const std::string &tz, int32_t dstEnable) {
    CoreTimeAll before;
    memset(&before, 0, sizeof(before));
    before.DST.Enable = dstEnable;
    before.TimeZone.Zone = 14;
    before.DST.Bias = 60;
    before.DST.StartTime = {3, 5, 0, 2, 0};
    before.DST.StopTime = {10, 5, 0, 3, 0};
    CoreTimeAll time = before;
    TimeZoneCfgText cfg;
    memset(&cfg, 0x5a, sizeof(cfg));
    TimeZoneCfgText cfgBefore = cfg;

    const int taken = TimeZone_ApplyPosixTz(tz.c_str(), &time, &cfg);
    PosixTz parsed;
    const bool understood = PosixTz_Parse(tz.c_str(), &parsed);
    if (taken != 0) {
        if (memcmp(&time, &before, sizeof(time)) != 0 || memcmp(&cfg, &cfgBefore, sizeof(cfg)) != 0)
            abort();
        return;
    }
    if (!understood) abort();
    if (time.TimeZone.Zone < 0 || time.TimeZone.Zone >= TIME_ZONE_ROWS) abort();
    // The bias is what the table row lacks: never more than an hour, and
    // set exactly when it is not zero.
    if (time.TimeZone.ZoneBias < -100 || time.TimeZone.ZoneBias > 100) abort();
    if ((time.TimeZone.EnableBias == 0) != (time.TimeZone.ZoneBias == 0)) abort();
    if (time.TimeZone.EnableBias != 0 && time.TimeZone.EnableBias != 1) abort();
    // The zone is the text's own offset.
    if (MinutesEast(time) * 60 != -parsed.stdOffset) abort();
    if (time.DST.Bias < -120 || time.DST.Bias > 120) abort();
    if (parsed.hasDst && time.DST.Bias * 60 != parsed.stdOffset - parsed.dstOffset) abort();
    // Without a daylight saving part: no shift while daylight saving is on;
    // while it stays off the camera's shift is kept (the zone shown, which
    // then has none, sent back changes nothing).
    if (!parsed.hasDst && time.DST.Bias != (before.DST.Enable == 1 ? 0 : before.DST.Bias)) abort();
    if (!RuleOk(time.DST.StartTime) || !RuleOk(time.DST.StopTime)) abort();
    if (memchr(cfg.zoneName, '\0', sizeof(cfg.zoneName)) == nullptr ||
        memchr(cfg.dstName, '\0', sizeof(cfg.dstName)) == nullptr) {
        abort();
    }
    if (parsed.stdName != cfg.zoneName || parsed.dstName != cfg.dstName) abort();
    // What GetSystemDateAndTime shows for it reads back as the same zone.
    PosixTz shown;
    if (!PosixTz_Parse(DateTime_TzOfCamera(&time).c_str(), &shown) ||
        shown.stdOffset != parsed.stdOffset)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    // Element texts reach the parser as terminated strings.
    std::string tz(reinterpret_cast<const char *>(data), size);
    tz = tz.c_str();
    Check(tz, 0);
    Check(tz, 1);
    return 0;
}
