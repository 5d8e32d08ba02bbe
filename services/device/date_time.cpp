// Date, time and time zone: the "/Core/Time/AllTime" adapters, POSIX TZ
// parsing onto the zone table and the two time actions. Called by the handler table.
#include "services/device/date_time.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bridge/camera_clock.h"
#include "bridge/object_change.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/log_text.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"
#include "services/device/posix_tz.h"
#include "services/device/time_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"
#include "soap/xs_value.h"

const TimeZoneRow arry_zone[TIME_ZONE_ROWS] = {
    {0, -1200}, {1, -1100}, {2, -1000}, {3, -900},  {4, -800},  {5, -700},  {6, -600},
    {7, -500},  {8, -430},  {9, -400},  {10, -330}, {11, -300}, {12, -200}, {13, -100},
    {14, 0},    {15, 100},  {16, 200},  {17, 300},  {18, 330},  {19, 400},  {20, 430},
    {21, 500},  {22, 530},  {23, 545},  {24, 600},  {25, 630},  {26, 700},  {27, 800},
    {28, 900},  {29, 930},  {30, 1000}, {31, 1100}, {32, 1200}, {33, 1300},
};

namespace {

// Copies at most TIME_ZONE_TEXT_LEN - 1 characters.
void CopyZoneText(char *dst, const char *src) { snprintf(dst, TIME_ZONE_TEXT_LEN, "%s", src); }

// UTC offsets the camera can be given, as hh*100+mm: the zone table's ends
// (-1200 and 1300) with a bias of at most an hour beyond them, which takes in
// every zone in use (UTC-12 to UTC+14).
constexpr int32_t kWestmostOffset = -1300;
constexpr int32_t kEastmostOffset = 1400;
// Daylight-saving time moves the clock by at most two hours either way (a
// negative shift is a winter time: "IST-1GMT0,M10.5.0,M3.5.0/1").
constexpr int32_t kMaxDstBias = 120;
// Years the camera's clock holds: its time_t is 32 bits wide and ends in
// January 2038.
constexpr int32_t kOldestYear = 1970;
constexpr int32_t kNewestYear = 2037;

// Minutes east of UTC as hh*100+mm ("-210" is 3:30 west: -330).
int32_t HhmmOf(int32_t minutes) {
    const int32_t a = minutes < 0 ? -minutes : minutes;
    const int32_t hhmm = a / 60 * 100 + a % 60;
    return minutes < 0 ? -hhmm : hhmm;
}

// hh*100+mm as minutes east of UTC; minutes of 60 and more count as minutes.
int32_t MinutesOf(int32_t hhmm) {
    const int32_t a = hhmm < 0 ? -hhmm : hhmm;
    const int32_t minutes = a / 100 * 60 + a % 100;
    return hhmm < 0 ? -minutes : minutes;
}

// The row of arry_zone for an offset in hh*100+mm.
int ZoneRowFor(int32_t f) {
    if (f <= arry_zone[0].offset) return 0;
    if (f >= arry_zone[TIME_ZONE_ROWS - 1].offset) return TIME_ZONE_ROWS - 1;
    for (int i = 0; i < TIME_ZONE_ROWS - 1; i++) {
        if (arry_zone[i].offset <= f && arry_zone[i + 1].offset > f) return i;
    }
    return TIME_ZONE_ROWS - 1;
}

// A daylight-saving rule as the camera keeps it: whole minutes of one day.
bool CameraRule(const PosixTzRule &rule, CoreTimeRule *out) {
    if (rule.seconds < 0 || rule.seconds >= 24 * 3600 || rule.seconds % 60 != 0) return false;
    out->Month = rule.month;
    out->WeekIdx = rule.week;
    out->WeekDay = rule.weekDay;
    out->Hour = rule.seconds / 3600;
    out->Min = rule.seconds / 60 % 60;
    return true;
}

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A date and time that exists and that the camera's clock can be set to.
bool CameraCanHold(const CoreTimeStamp &u) {
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (u.Year < kOldestYear || u.Year > kNewestYear || u.Month < 1 || u.Month > 12) return false;
    const int32_t days = kDays[u.Month - 1] + (u.Month == 2 && IsLeapYear(u.Year) ? 1 : 0);
    return u.Day >= 1 && u.Day <= days && u.Hour >= 0 && u.Hour <= 23 && u.Min >= 0 &&
           u.Min <= 59 && u.Sec >= 0 && u.Sec <= 59;
}

}  // namespace

int OnvifMgr_SetTimeZoneCfg(const char *zoneName, int32_t offset, const char *dstName) {
    JsonPtr obj(Common_Json_New());
    if (!obj || Common_Json_SetText(obj.get(), "TZ/TimeZone", zoneName ? zoneName : "") != 0 ||
        Common_Json_SetInt(obj.get(), "TZ/TimeOffset", offset) != 0 ||
        Common_Json_SetText(obj.get(), "DST/Name", dstName ? dstName : "") != 0) {
        LOG_ERR("build time zone cfg failed\n");
        return -1;
    }
    int32_t result = -1;
    int ret = Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_MERGE_CFG, obj.get(), 0, &result,
                         nullptr, 0);
    if (ret != 0 || result != 0) {
        LOG_ERR("set time zone cfg failed (%d/%d)\n", ret, static_cast<int>(result));
        return -1;
    }
    return 0;
}

int TimeZone_ApplyPosixTz(const char *text, CoreTimeAll *t, TimeZoneCfgText *cfg) {
    PosixTz tz;
    if (!t || !cfg || !PosixTz_Parse(text, &tz)) return -1;
    // The camera keeps whole minutes, east of UTC positive.
    if (tz.stdOffset % 60 != 0) return -1;
    const int32_t east = -tz.stdOffset / 60;
    const int32_t f = HhmmOf(east);
    if (f < kWestmostOffset || f > kEastmostOffset) return -1;
    if (tz.stdName.size() >= TIME_ZONE_TEXT_LEN || tz.dstName.size() >= TIME_ZONE_TEXT_LEN)
        return -1;

    // A zone without a daylight saving part has no shift; while daylight
    // saving stays off the camera's shift is kept, so that the zone shown
    // (which then has none) sent back changes nothing.
    int32_t dstBias = t->DST.Enable == 1 ? 0 : t->DST.Bias;
    if (tz.hasDst) {
        const int32_t shift = tz.stdOffset - tz.dstOffset;  // seconds ahead of standard time
        if (shift % 60 != 0 || shift / 60 < -kMaxDstBias || shift / 60 > kMaxDstBias) return -1;
        dstBias = shift / 60;
    }
    CoreTimeRule start = t->DST.StartTime;
    CoreTimeRule stop = t->DST.StopTime;
    if (tz.hasRules && (!CameraRule(tz.start, &start) || !CameraRule(tz.end, &stop))) return -1;

    const int row = ZoneRowFor(f);
    t->TimeZone.Zone = arry_zone[row].index;
    t->TimeZone.EnableBias = f != arry_zone[row].offset ? 1 : 0;
    t->TimeZone.ZoneBias = f - arry_zone[row].offset;
    t->DST.Bias = dstBias;
    t->DST.StartTime = start;
    t->DST.StopTime = stop;

    memset(cfg, 0, sizeof(*cfg));
    CopyZoneText(cfg->zoneName, tz.stdName.c_str());
    CopyZoneText(cfg->dstName, tz.dstName.c_str());
    cfg->offset = f < 0 ? -f : f;
    return 0;
}

int XmlParser_SetSystemDateAndTime(mxml_node_t *action, CoreTimeAll *t, TimeZoneCfgText *cfg,
                                   bool *hasTz) {
    if (!action || !t || !cfg || !hasTz) return TIME_REQUEST_NO_ACTION;
    *hasTz = false;
    // Everything is read into a copy: a refused request leaves the record as it was.
    CoreTimeAll changed = *t;
    std::string text;
    // The two switches as the schema has them; another text would be
    // written as one of their values.
    if (XmlParam_Token(action, ONVIF_NS_TDS, "DateTimeType", &text) == XML_PARAM_FOUND) {
        if (text != "NTP" && text != "Manual") return TIME_REQUEST_BAD_SWITCH;
        changed.NTP.Enable = text == "NTP" ? 1 : 0;
    }
    bool on = false;
    switch (XmlParam_Boolean(action, ONVIF_NS_TDS, "DaylightSavings", &on, nullptr)) {
    case XML_PARAM_FOUND: changed.DST.Enable = on ? 1 : 0; break;
    case XML_PARAM_BAD: return TIME_REQUEST_BAD_SWITCH;
    default: break;
    }

    TimeZoneCfgText zone;
    memset(&zone, 0, sizeof(zone));
    const bool tzGiven = XmlParam_Token(action, ONVIF_NS_TT, "TZ", &text) == XML_PARAM_FOUND;
    if (tzGiven && TimeZone_ApplyPosixTz(text.c_str(), &changed, &zone) != 0) {
        LOG_WARN("refusing the TZ text [%s]\n", LogText(text).c_str());
        return TIME_REQUEST_BAD_TZ;
    }

    const struct {
        const char *name;
        int32_t *field;
    } stamp[] = {
        {"Hour", &changed.UTCTime.Hour},   {"Minute", &changed.UTCTime.Min},
        {"Second", &changed.UTCTime.Sec},  {"Year", &changed.UTCTime.Year},
        {"Month", &changed.UTCTime.Month}, {"Day", &changed.UTCTime.Day},
    };
    bool dateGiven = false;
    for (const auto &e : stamp) {
        std::string why;
        const int got = XmlParam_Number(action, ONVIF_NS_TT, e.name, e.field, &why);
        if (got == XML_PARAM_BAD) {
            LOG_WARN("refusing the date: %s\n", why.c_str());
            return TIME_REQUEST_BAD_DATE;
        }
        if (got == XML_PARAM_FOUND) dateGiven = true;
    }
    if (dateGiven && !CameraCanHold(changed.UTCTime)) {
        const CoreTimeStamp &u = changed.UTCTime;
        LOG_WARN("refusing the date %d-%d-%d %d:%d:%d\n", u.Year, u.Month, u.Day, u.Hour, u.Min,
                 u.Sec);
        return TIME_REQUEST_BAD_DATE;
    }
    *t = changed;
    if (tzGiven) {
        *cfg = zone;
        *hasTz = true;
    }
    return TIME_REQUEST_OK;
}

std::string DateTime_TzFromOffset(const char *zoneStr) {
    std::string zone = zoneStr ? zoneStr : "";
    std::string out = "CST";
    if (zone.empty()) return out;
    // The ONVIF TZ is POSIX: east of UTC is written with "-".
    out += zone[0] == '+' ? '-' : '+';
    std::string digits = zone.substr(1);
    if (digits.size() > 2) digits.insert(2, ":");
    out += digits;
    return out;
}

std::string DateTime_TzOfCamera(const CoreTimeAll *t) {
    if (!t || t->TimeZone.Zone < 0 || t->TimeZone.Zone >= TIME_ZONE_ROWS) return std::string();
    int32_t hhmm = arry_zone[t->TimeZone.Zone].offset;
    if (t->TimeZone.EnableBias == 1) hhmm += t->TimeZone.ZoneBias;
    const int32_t east = MinutesOf(hhmm);
    // POSIX writes the offset to add to local time: east of UTC is "-".
    auto offset = [](int32_t minutesEast) {
        const int32_t a = minutesEast < 0 ? -minutesEast : minutesEast;
        return StrFormat("%c%02d:%02d", minutesEast >= 0 ? '-' : '+', a / 60, a % 60);
    };
    std::string tz = "CST" + offset(east);
    const CoreTimeRule &on = t->DST.StartTime;
    const CoreTimeRule &off = t->DST.StopTime;
    auto ruleOk = [](const CoreTimeRule &r) {
        return r.Month >= 1 && r.Month <= 12 && r.WeekIdx >= 1 && r.WeekIdx <= 5 &&
               r.WeekDay >= 0 && r.WeekDay <= 6 && r.Hour >= 0 && r.Hour <= 23 && r.Min >= 0 &&
               r.Min <= 59;
    };
    if (t->DST.Enable == 1 && ruleOk(on) && ruleOk(off) && t->DST.Bias >= -kMaxDstBias &&
        t->DST.Bias <= kMaxDstBias) {
        tz += "CDT" + offset(east + t->DST.Bias);
        StrAppendF(&tz, ",M%d.%d.%d/%02d:%02d:00,M%d.%d.%d/%02d:%02d:00", on.Month, on.WeekIdx,
                   on.WeekDay, on.Hour, on.Min, off.Month, off.WeekIdx, off.WeekDay, off.Hour,
                   off.Min);
    }
    return tz;
}

int HttpRsp_DateTime(std::string *reply, const CoreTimeAll *t, const std::string &tz) {
    if (!reply || !t) return -1;
    const CoreTimeStamp &u = t->UTCTime;
    const CoreTimeStamp &l = t->SysTime;
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_DATE_TIME_BODY>(
                   ONVIF_XMLNS, XmlText::Trusted(t->NTP.Enable == 1 ? "NTP" : "Manual"),
                   XmlBoolean(t->DST.Enable == 1), XmlEscape(tz), u.Hour, u.Min, u.Sec, u.Year,
                   u.Month, u.Day, l.Hour, l.Min, l.Sec, l.Year, l.Month, l.Day));
}

int HttpRsp_SetSystemDateAndTime(std::string *reply) {
    return HttpRsp_Fixed<ONVIF_HTTP_SET_SYSTEMDATEANDTIME>(reply);
}

namespace {

// The TZ of the daemon's own process: what is left to show when the camera's
// zone could not be read.
std::string ProcessTz() {
    time_t now = time(nullptr);
    struct tm local;
    char zoneStr[16] = {0};
    if (Common_LocalTime_r(&now, &local)) strftime(zoneStr, sizeof(zoneStr), "%z", &local);
    LOG_ERR("zoneStr=%s\n", zoneStr);
    return DateTime_TzFromOffset(zoneStr);
}

}  // namespace

int OnvifAction_GetSystemDateAndTime(std::string *reply, XmlDetail * /*detail*/,
                                     const char * /*body*/) {
    CoreTimeAll t;
    memset(&t, 0, sizeof(t));
    // The TZ is the camera's zone, so that it agrees with the local time shown.
    std::string tz;
    if (RestOnvif_RequestGetTimeAll(&t) == 0) tz = DateTime_TzOfCamera(&t);
    if (tz.empty()) tz = ProcessTz();
    HttpRsp_DateTime(reply, &t, tz);
    return 0;
}

int OnvifAction_SetSystemDateAndTime(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    TimeZoneCfgText cfg;
    memset(&cfg, 0, sizeof(cfg));
    bool hasTz = false;
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    // A record that could not be read holds zeros for everything the request
    // lacks; writing it would move the camera to zone 0 (UTC-12) and clear its
    // daylight-saving rule, so nothing is changed then, and the client hears
    // that nothing was.
    int parsed = TIME_REQUEST_OK;
    const int changed = RestOnvif_ChangeTimeAll([&](CoreTimeAll *t) {
        parsed = XmlParser_SetSystemDateAndTime(action, t, &cfg, &hasTz);
        return parsed == TIME_REQUEST_OK ? 0 : 1;
    });
    if (changed == DEVICE_UNREADABLE) LOG_ERR("time settings unreadable, nothing changed\n");
    if (changed == DEVICE_CHANGED || changed == DEVICE_UNWRITTEN) {
        CameraClock_Forget();  // UsernameToken windows follow the camera's new time
    }
    switch (changed == DEVICE_UNREADABLE ? TIME_REQUEST_OK : parsed) {
    case TIME_REQUEST_OK: break;
    case TIME_REQUEST_BAD_TZ: return HttpRsp_Fault(reply, FAULT_INVALID_TIME_ZONE);
    case TIME_REQUEST_BAD_DATE: return HttpRsp_Fault(reply, FAULT_INVALID_DATE_TIME);
    case TIME_REQUEST_BAD_SWITCH: return HttpRsp_Fault(reply, FAULT_CONFIG_MODIFY);
    default: HttpRsp_Fault(reply, FAULT_DEVICE_FAILED); return -1;
    }
    if (changed != DEVICE_CHANGED) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    // The daemon's copy of the zone follows what the camera took, never
    // what it refused. The camera holds the change either way: a copy that
    // could not be stored is only logged.
    if (hasTz && OnvifMgr_SetTimeZoneCfg(cfg.zoneName, cfg.offset, cfg.dstName) != 0)
        LOG_ERR("time zone set on the camera but not stored in the configuration\n");
    HttpRsp_SetSystemDateAndTime(reply);
    return 0;
}
