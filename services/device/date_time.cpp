// Date, time and time zone: the "/Core/Time/AllTime" adapters, POSIX TZ
// parsing onto the zone table and the two time actions. Called by the handler table.
#include "services/device/date_time.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bridge/camera_clock.h"
#include "bridge/object_lock.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"
#include "services/device/time_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"

const TimeZoneRow arry_zone[TIME_ZONE_ROWS] = {
    {0, -1200}, {1, -1100}, {2, -1000}, {3, -900},  {4, -800},  {5, -700},  {6, -600},
    {7, -500},  {8, -430},  {9, -400},  {10, -330}, {11, -300}, {12, -200}, {13, -100},
    {14, 0},    {15, 100},  {16, 200},  {17, 300},  {18, 330},  {19, 400},  {20, 430},
    {21, 500},  {22, 530},  {23, 545},  {24, 600},  {25, 630},  {26, 700},  {27, 800},
    {28, 900},  {29, 930},  {30, 1000}, {31, 1100}, {32, 1200}, {33, 1300},
};

namespace {

constexpr const char *kTimeUri = "/Core/Time/AllTime";
constexpr int kTimeoutMs = 1000;
// The members of "/Core/Time/AllTime" that RestOnvif_RequestSetTimeAll sends.
const char *const kWrittenBack[] = {
    "NTP/Enable",
    "TimeZone/Zone",
    "TimeZone/EnableBias",
    "TimeZone/ZoneBias",
    "DST/Enable",
    "DST/Mode",
    "DST/Bias",
    "DST/StartTime/Month",
    "DST/StartTime/WeekIdx",
    "DST/StartTime/WeekDay",
    "DST/StartTime/Hour",
    "DST/StartTime/Min",
    "DST/StopTime/Month",
    "DST/StopTime/WeekIdx",
    "DST/StopTime/WeekDay",
    "DST/StopTime/Hour",
    "DST/StopTime/Min",
};
// Scan buffers take the 32 characters that the TZ formats allow plus the terminator.
constexpr size_t kScanLen = 33;

void ReadRule(const CommonJson *data, const char *group, CoreTimeRule *rule) {
    const struct {
        const char *name;
        int32_t *field;
    } fields[] = {{"Month", &rule->Month},
                  {"WeekIdx", &rule->WeekIdx},
                  {"WeekDay", &rule->WeekDay},
                  {"Hour", &rule->Hour},
                  {"Min", &rule->Min}};
    for (const auto &f : fields) {
        std::string path = std::string(group) + "/" + f.name;
        Common_Json_GetInt(data, path.c_str(), f.field);
    }
}

void ReadStamp(const CommonJson *data, const char *group, CoreTimeStamp *stamp) {
    const struct {
        const char *name;
        int32_t *field;
    } fields[] = {{"Year", &stamp->Year}, {"Month", &stamp->Month}, {"Day", &stamp->Day},
                  {"Hour", &stamp->Hour}, {"Min", &stamp->Min},     {"Sec", &stamp->Sec}};
    for (const auto &f : fields) {
        std::string path = std::string(group) + "/" + f.name;
        Common_Json_GetInt(data, path.c_str(), f.field);
    }
}

int SetNumbers(CommonJson *root, const char *group,
               std::initializer_list<std::pair<const char *, int32_t>> values) {
    int ret = 0;
    for (const auto &v : values) {
        std::string path = std::string(group) + "/" + v.first;
        if (Common_Json_SetInt(root, path.c_str(), v.second) != 0) ret = -1;
    }
    return ret;
}

int SetRule(CommonJson *root, const char *group, const CoreTimeRule &r) {
    return SetNumbers(root, group,
                      {{"Month", r.Month},
                       {"WeekIdx", r.WeekIdx},
                       {"WeekDay", r.WeekDay},
                       {"Hour", r.Hour},
                       {"Min", r.Min}});
}

// Copies at most TIME_ZONE_TEXT_LEN - 1 characters.
void CopyZoneText(char *dst, const char *src) { snprintf(dst, TIME_ZONE_TEXT_LEN, "%s", src); }

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The row of arry_zone for an offset in hh*100+mm.
int ZoneRowFor(int64_t f) {
    if (f <= arry_zone[0].offset) return 0;
    if (f >= arry_zone[TIME_ZONE_ROWS - 1].offset) return TIME_ZONE_ROWS - 1;
    for (int i = 0; i < TIME_ZONE_ROWS - 1; i++) {
        if (arry_zone[i].offset <= f && arry_zone[i + 1].offset > f) return i;
    }
    return TIME_ZONE_ROWS - 1;
}

// A request element's text: unprefixed, or in its namespace under whatever
// prefix the client chose ("tt:Hour", "ns1:Hour"). False when absent or empty.
bool RequestText(mxml_node_t *action, const char *name, const char *ns, const char *prefixed,
                 std::string *text) {
    return XmlParser_GetElementText(action, name, nullptr, text) == 0 ||
           XmlParser_GetElementTextNs(action, ns, prefixed, text) == 0;
}

// A decimal element text into *out; texts without a number leave it alone.
void ReadIntElement(mxml_node_t *action, const char *name, const char *prefixed, int32_t *out) {
    std::string text;
    if (!RequestText(action, name, ONVIF_NS_TT, prefixed, &text)) return;
    char *end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return;
    *out = static_cast<int32_t>(Clamp(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int RestOnvif_RequestGetTimeAll(CoreTimeAll *t) {
    if (!t) return -1;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kTimeUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    const CommonJson *d = data.get();
    if (!d) {
        LOG_ERR("reply without Data\n");
        return -1;
    }
    Common_Json_GetInt(d, "NTP/Enable", &t->NTP.Enable);
    Common_Json_GetText(d, "NTP/Server", t->NTP.Server, sizeof(t->NTP.Server));
    Common_Json_GetInt(d, "NTP/Interval", &t->NTP.Interval);
    Common_Json_GetInt(d, "TimeZone/Zone", &t->TimeZone.Zone);
    Common_Json_GetInt(d, "TimeZone/EnableBias", &t->TimeZone.EnableBias);
    Common_Json_GetInt(d, "TimeZone/ZoneBias", &t->TimeZone.ZoneBias);
    Common_Json_GetInt(d, "DST/Enable", &t->DST.Enable);
    Common_Json_GetInt(d, "DST/Mode", &t->DST.Mode);
    Common_Json_GetInt(d, "DST/Bias", &t->DST.Bias);
    ReadRule(d, "DST/StartTime", &t->DST.StartTime);
    ReadRule(d, "DST/StopTime", &t->DST.StopTime);
    ReadStamp(d, "SysTime", &t->SysTime);
    ReadStamp(d, "UTCTime", &t->UTCTime);
    // What a change writes back must have been read: a reply that lacks a
    // member would write 0 in its place.
    for (const char *path : kWrittenBack) {
        int v = 0;
        if (Common_Json_GetInt(d, path, &v) != 0) {
            LOG_ERR("reply without %s\n", path);
            return -1;
        }
    }
    return 0;
}

int RestOnvif_RequestSetTimeAll(const CoreTimeAll *t) {
    if (!t) return -1;
    JsonPtr body(Common_Json_New());
    if (!body) {
        LOG_ERR("error\n");
        return -1;
    }
    CommonJson *b = body.get();
    int built = 0;
    for (const char *group : {"NTP", "TimeZone", "DST", "DST/StartTime", "DST/StopTime"}) {
        if (Common_Json_SetAttrValue(b, -1, group, COMMON_JSON_OBJECT, 0, nullptr) != 0) built = -1;
    }
    built |= SetNumbers(b, "NTP", {{"Enable", t->NTP.Enable}});
    built |= SetNumbers(b, "TimeZone",
                        {{"Zone", t->TimeZone.Zone},
                         {"EnableBias", t->TimeZone.EnableBias},
                         {"ZoneBias", t->TimeZone.ZoneBias}});
    built |= SetNumbers(b, "DST",
                        {{"Enable", t->DST.Enable}, {"Mode", t->DST.Mode}, {"Bias", t->DST.Bias}});
    built |= SetRule(b, "DST/StartTime", t->DST.StartTime);
    built |= SetRule(b, "DST/StopTime", t->DST.StopTime);
    // Without a date the camera keeps its clock running.
    if (t->UTCTime.Year > 0) {
        const CoreTimeStamp &u = t->UTCTime;
        built |= SetNumbers(b, "UTCTime",
                            {{"Year", u.Year},
                             {"Month", u.Month},
                             {"Day", u.Day},
                             {"Hour", u.Hour},
                             {"Min", u.Min},
                             {"Sec", u.Sec}});
    }
    if (built != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, kTimeUri, body.release(), nullptr, kTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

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

void TimeZone_ApplyPosixTz(const char *tz, CoreTimeAll *t, TimeZoneCfgText *cfg) {
    char name[kScanLen] = {0};
    char offsetText[kScanLen] = {0};
    char dstPart[kScanLen] = {0};
    char startRule[kScanLen] = {0};
    char stopRule[kScanLen] = {0};
    memset(cfg, 0, sizeof(*cfg));
    if (!tz) tz = "";

    // "+-1" in these sets is the range '+'..'1', so the offset may also take
    // ',', '.' and '/': the camera's firmware has always split TZ texts this way.
    sscanf(tz, "%32[^+-1234567890]%32[+-1234567890:]%32[^,],%32[^,],%32[^,]", name, offsetText,
           dstPart, startRule, stopRule);

    int hours = 0;
    int minutes = 0;
    sscanf(offsetText, "%d:%d", &hours, &minutes);
    // Bound what a hostile text can do to the arithmetic below.
    int64_t h = Clamp(hours < 0 ? -static_cast<int64_t>(hours) : hours, 0, 9999);
    int64_t m = Clamp(minutes, -9999, 9999);
    // POSIX counts west of UTC as positive: a "-" anywhere means east.
    int64_t sign = strchr(tz, '-') ? 1 : -1;
    int64_t f = sign * (h * 100 + m);

    int row = ZoneRowFor(f);
    t->TimeZone.Zone = arry_zone[row].index;
    if (f != arry_zone[row].offset) {
        t->TimeZone.EnableBias = 1;
        t->TimeZone.ZoneBias = static_cast<int32_t>(f - arry_zone[row].offset);
    } else {
        t->TimeZone.EnableBias = 0;
        t->TimeZone.ZoneBias = 0;
    }

    char dstName[kScanLen] = {0};
    int dh = 0;
    int dm = 0;
    int ds = 0;
    sscanf(dstPart, "%32[^+-1234567890]%d:%d:%d", dstName, &dh, &dm, &ds);
    t->DST.Bias =
        static_cast<int32_t>(Clamp(static_cast<int64_t>(dh) * 60 + dm, INT32_MIN, INT32_MAX));

    int seconds = 0;
    CoreTimeRule *start = &t->DST.StartTime;
    CoreTimeRule *stop = &t->DST.StopTime;
    sscanf(startRule, "M%d.%d.%d/%d:%d:%d", &start->Month, &start->WeekIdx, &start->WeekDay,
           &start->Hour, &start->Min, &seconds);
    sscanf(stopRule, "M%d.%d.%d/%d:%d:%d", &stop->Month, &stop->WeekIdx, &stop->WeekDay,
           &stop->Hour, &stop->Min, &seconds);

    CopyZoneText(cfg->zoneName, name);
    CopyZoneText(cfg->dstName, dstName);
    cfg->offset = static_cast<int32_t>(h * 100 + m);
}

int XmlParser_SetSystemDateAndTime(mxml_node_t *action, CoreTimeAll *t, TimeZoneCfgText *cfg) {
    if (!action || !t || !cfg) return -1;
    std::string text;
    if (RequestText(action, "DateTimeType", ONVIF_NS_TDS, "tds:DateTimeType", &text))
        t->NTP.Enable = strstr(text.c_str(), "NTP") ? 1 : 0;
    if (RequestText(action, "DaylightSavings", ONVIF_NS_TDS, "tds:DaylightSavings", &text))
        t->DST.Enable = strstr(text.c_str(), "true") ? 1 : 0;

    int hasTz = 0;
    if (RequestText(action, "TZ", ONVIF_NS_TT, "tt:TZ", &text)) {
        TimeZone_ApplyPosixTz(text.c_str(), t, cfg);
        hasTz = 1;
    }

    ReadIntElement(action, "Hour", "tt:Hour", &t->UTCTime.Hour);
    ReadIntElement(action, "Minute", "tt:Minute", &t->UTCTime.Min);
    ReadIntElement(action, "Second", "tt:Second", &t->UTCTime.Sec);
    ReadIntElement(action, "Year", "tt:Year", &t->UTCTime.Year);
    ReadIntElement(action, "Month", "tt:Month", &t->UTCTime.Month);
    ReadIntElement(action, "Day", "tt:Day", &t->UTCTime.Day);
    return hasTz;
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

int HttpRsp_DateTime(std::string *reply, const CoreTimeAll *t) {
    if (!reply || !t) return -1;
    time_t now = time(nullptr);
    struct tm local;
    char zoneStr[16] = {0};
    if (Common_LocalTime_r(&now, &local)) strftime(zoneStr, sizeof(zoneStr), "%z", &local);
    LOG_ERR("zoneStr=%s\n", zoneStr);
    std::string tz = DateTime_TzFromOffset(zoneStr);

    const CoreTimeStamp &u = t->UTCTime;
    const CoreTimeStamp &l = t->SysTime;
    std::string body = StrFormat(
        ONVIF_HTTP_DATE_TIME_BODY, ONVIF_HTTP_XMLNS, t->NTP.Enable == 1 ? "NTP" : "Manual",
        t->DST.Enable == 1 ? "true" : "false", XmlEscape(tz).c_str(), u.Hour, u.Min, u.Sec, u.Year,
        u.Month, u.Day, l.Hour, l.Min, l.Sec, l.Year, l.Month, l.Day);
    return HttpRsp_Frame200(reply, body);
}

int HttpRsp_SetSystemDateAndTime(std::string *reply) {
    if (!reply) return -1;
    return HttpRsp_Fixed(reply, ONVIF_HTTP_SET_SYSTEMDATEANDTIME);
}

int OnvifAction_GetSystemDateAndTime(std::string *reply, XmlDetail * /*detail*/,
                                     const char * /*body*/) {
    if (!reply) return 0;
    CoreTimeAll t;
    memset(&t, 0, sizeof(t));
    RestOnvif_RequestGetTimeAll(&t);
    HttpRsp_DateTime(reply, &t);
    return 0;
}

int OnvifAction_SetSystemDateAndTime(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (!reply) return 0;
    CoreTimeAll t;
    memset(&t, 0, sizeof(t));
    ObjectLockGuard lock(OBJECT_TIME);
    // A record that could not be read holds zeros for everything the request
    // lacks; writing it would move the camera to zone 0 (UTC-12) and clear its
    // daylight-saving rule, so nothing is changed then, and the client hears
    // that nothing was.
    if (RestOnvif_RequestGetTimeAll(&t) != 0) {
        LOG_ERR("time settings unreadable, nothing changed\n");
        HttpRsp_ReceiverFault(reply);
        return -1;
    }
    TimeZoneCfgText cfg;
    memset(&cfg, 0, sizeof(cfg));
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    if (XmlParser_SetSystemDateAndTime(action, &t, &cfg) == 1)
        OnvifMgr_SetTimeZoneCfg(cfg.zoneName, cfg.offset, cfg.dstName);
    const int written = RestOnvif_RequestSetTimeAll(&t);
    CameraClock_Forget();  // UsernameToken windows follow the camera's new time
    if (written != 0) {
        HttpRsp_ReceiverFault(reply);
        return -1;
    }
    HttpRsp_SetSystemDateAndTime(reply);
    return 0;
}
