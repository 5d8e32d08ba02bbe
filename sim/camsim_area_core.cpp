// camsim's core area: users and credential checks, identity and device name,
// time and time zone, reboot, network settings, web-server ports. Used by
// camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

#include <string.h>

#include "sim/camsim_auth.h"

namespace {

// Offsets of the camera's numbered time zones, hours x 100 + minutes.
const int kZoneOffsets[34] = {-1200, -1100, -1000, -900, -800, -700, -600, -500, -430,
                              -400,  -330,  -300,  -200, -100, 0,    100,  200,  300,
                              330,   400,   430,   500,  530,  545,  600,  630,  700,
                              800,   900,   930,   1000, 1100, 1200, 1300};

// Turns the hours x 100 + minutes form into plain minutes and keeps the sign: 545 gives 5 * 60 +
// 45 = 345, and -430 gives -270.
int HhmmToMinutes(int v) {
    int a = v < 0 ? -v : v;
    int m = a / 100 * 60 + a % 100;
    return v < 0 ? -m : m;
}

// ---- users ---------------------------------------------------------------

// Reaching this handler means the credentials were accepted. The daemon's
// own identity also learns whether the camera still has its factory
// password: the two passwords travel as keyed hashes, never in clear.
int UserCfgGet(CamsimUriContext *ctx, const std::string &, const std::string &, const cJSON *,
               WireDoc *out, std::string *) {
    out->reset(cJSON_CreateObject());
    // Any identity other than method 1 learns only its own user name, and no password tags.
    if (ctx->authMethod != 1) {
        cJSON_AddStringToObject(out->get(), "UserName", ctx->user.c_str());
        return 0;
    }
    cJSON *list = cJSON_AddArrayToObject(out->get(), "ResList");
    const cJSON *users = cJSON_GetObjectItemCaseSensitive(ctx->state->Root(), "Users");
    const cJSON *u;
    cJSON_ArrayForEach(u, users) {
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(u, "UserName");
        const cJSON *pw = cJSON_GetObjectItemCaseSensitive(u, "Password");
        // A user entry without both strings is left out of the list, since there is nothing to
        // make a tag from.
        if (!cJSON_IsString(name) || !cJSON_IsString(pw)) continue;
        cJSON *entry = cJSON_CreateObject();
        cJSON_AddStringToObject(entry, "UserName", name->valuestring);
        cJSON_AddStringToObject(entry, "Password", CamsimAuth_PasswordTag(pw->valuestring).c_str());
        // The factory password goes through the same tag function as the stored one, so the
        // receiver can compare the two. The member is absent when no factory password is
        // configured.
        if (ctx->settings->hasDefaultPassword)
            cJSON_AddStringToObject(entry, "DefaultPwd",
                                    CamsimAuth_PasswordTag(ctx->settings->defaultPassword).c_str());
        cJSON_AddItemToArray(list, entry);
    }
    return 0;
}

// ---- identity ------------------------------------------------------------

int DeviceNameGet(CamsimUriContext *ctx, const std::string &, const std::string &, const cJSON *,
                  WireDoc *out, std::string *) {
    // The name is kept inside the version object, so this URI and /Core/Version show the same
    // value.
    cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", true);
    const cJSON *name = cJSON_GetObjectItem(version, "DeviceName");
    out->reset(cJSON_CreateObject());
    cJSON_AddStringToObject(out->get(), "DeviceName",
                            cJSON_IsString(name) ? name->valuestring : "");
    return 0;
}

int DeviceNamePut(CamsimUriContext *ctx, const std::string &, const std::string &,
                  const cJSON *data, WireDoc *, std::string *describe) {
    const cJSON *name = cJSON_GetObjectItem(data, "DeviceName");
    // An empty string is accepted as a name; only a missing or non-string member is refused,
    // before anything is touched.
    if (!cJSON_IsString(name)) {
        *describe = "DeviceName missing";
        return CAMSIM_CODE_FAILED;
    }
    cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", true);
    // cJSON's replace works only on an existing member, hence the separate add for a version
    // object that has no name yet.
    if (cJSON_GetObjectItem(version, "DeviceName"))
        cJSON_ReplaceItemInObject(version, "DeviceName", cJSON_CreateString(name->valuestring));
    else
        cJSON_AddStringToObject(version, "DeviceName", name->valuestring);
    ctx->changed = true;
    return 0;
}

// ---- time ----------------------------------------------------------------

void PutTimeGroup(cJSON *obj, const char *name, const struct tm &tm) {
    // An older group is removed first, because cJSON's add does not look for duplicates and
    // readers would go on finding the stale one. The additions below undo struct tm's conventions:
    // years count from 1900 and months from 0.
    cJSON *group = cJSON_GetObjectItem(obj, name);
    if (group) cJSON_DeleteItemFromObject(obj, name);
    group = cJSON_AddObjectToObject(obj, name);
    cJSON_AddNumberToObject(group, "Year", tm.tm_year + 1900);
    cJSON_AddNumberToObject(group, "Month", tm.tm_mon + 1);
    cJSON_AddNumberToObject(group, "Day", tm.tm_mday);
    cJSON_AddNumberToObject(group, "Hour", tm.tm_hour);
    cJSON_AddNumberToObject(group, "Min", tm.tm_min);
    cJSON_AddNumberToObject(group, "Sec", tm.tm_sec);
}

// The stored object with SysTime and UTCTime computed from the camera clock.
int TimeGet(CamsimUriContext *ctx, const std::string &path, const std::string &query,
            const cJSON *data, WireDoc *out, std::string *describe) {
    int rc = CamsimArea_TreeGet(ctx, path, query, data, out, describe);
    if (rc != 0) return rc;
    // The camera clock is the host clock plus a stored offset, so it keeps running between
    // requests without being written anywhere.
    time_t utc = CamsimArea_Now(ctx) + static_cast<time_t>(ctx->state->ClockOffset());
    // The zone and DST settings come from the reply just filled by the tree get. The shifted time
    // then goes through gmtime_r rather than localtime_r, so the host's own time zone plays no
    // part.
    time_t local = utc + static_cast<time_t>(CamsimTime_LocalOffsetMinutes(out->get(), utc)) * 60;
    struct tm u, l;
    gmtime_r(&utc, &u);
    gmtime_r(&local, &l);
    PutTimeGroup(out->get(), "SysTime", l);
    PutTimeGroup(out->get(), "UTCTime", u);
    return 0;
}

// Changes the settings and, when a UTC time is given, the camera clock's
// offset from the host clock (the host clock itself is never set).
int TimePut(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *data,
            WireDoc *, std::string *describe) {
    cJSON *stored = CamsimState_Find(ctx->state->Device(), path, false);
    if (!stored) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    // A put without an object is accepted and changes nothing.
    if (!cJSON_IsObject(data)) return 0;
    WireDoc settings(cJSON_Duplicate(data, 1));
    // Both groups are computed afresh by TimeGet from the clock, so they are kept out of the
    // stored settings. SysTime is dropped altogether: only UTCTime can move the clock.
    cJSON_DeleteItemFromObject(settings.get(), "SysTime");
    cJSON_DeleteItemFromObject(settings.get(), "UTCTime");
    CamsimState_Merge(stored, settings.get());
    const cJSON *utcTime = cJSON_GetObjectItem(data, "UTCTime");
    // A missing, zero or negative Year means that no time was given, and the clock offset stays as
    // it is.
    if (cJSON_IsObject(utcTime) && CamsimArea_Number(utcTime, "Year", 0) > 0) {
        struct tm tm;
        memset(&tm, 0, sizeof tm);
        tm.tm_year = CamsimArea_Number(utcTime, "Year", 1970) - 1900;
        tm.tm_mon = CamsimArea_Number(utcTime, "Month", 1) - 1;
        tm.tm_mday = CamsimArea_Number(utcTime, "Day", 1);
        tm.tm_hour = CamsimArea_Number(utcTime, "Hour", 0);
        tm.tm_min = CamsimArea_Number(utcTime, "Min", 0);
        tm.tm_sec = CamsimArea_Number(utcTime, "Sec", 0);
        // timegm reads the fields as UTC and carries values beyond their range, so month 13
        // becomes January of the next year. Its failure value is -1.
        time_t wanted = timegm(&tm);
        // Past year 9999 the clock could leave what gmtime_r can show later.
        if (wanted == static_cast<time_t>(-1) || CamsimArea_Number(utcTime, "Year", 0) > 9999) {
            *describe = "UTCTime invalid";
            return CAMSIM_CODE_FAILED;
        }
        // Stores the distance from the host clock, not the time itself: with the host at 1000 and
        // 4600 wanted the offset is 3600, which TimeGet adds back on every read.
        ctx->state->SetClockOffset(static_cast<int64_t>(wanted) -
                                   static_cast<int64_t>(CamsimArea_Now(ctx)));
    }
    ctx->changed = true;
    return 0;
}

// The last day of `month` that is weekday `wday` in week `week` (1..4, 5 last).
time_t RuleTime(int year, const cJSON *rule, int offsetMin) {
    int month = CamsimArea_Number(rule, "Month", 1);
    int week = CamsimArea_Number(rule, "WeekIdx", 1);
    int wday = CamsimArea_Number(rule, "WeekDay", 0);
    // Keeps the index into kDays within the table, whatever the stored rule holds.
    if (month < 1 || month > 12) month = 1;
    if (week < 1) week = 1;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = 1;
    time_t first = timegm(&tm);
    struct tm f;
    gmtime_r(&first, &f);
    // Finds the first such weekday, then adds whole weeks. The +7 is needed because % keeps the
    // sign in C++. For Sunday, week 5, October 2024 starts on a Tuesday (2): 1 + 5 + 28 = 34,
    // which is past 31, so the loop steps back to the 27th.
    int day = 1 + ((wday - f.tm_wday) % 7 + 7) % 7 + (week - 1) * 7;
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = kDays[month - 1];
    if (month == 2 && !((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) last = 28;
    while (day > last) day -= 7;
    tm.tm_mday = day;
    tm.tm_hour = CamsimArea_Number(rule, "Hour", 0);
    tm.tm_min = CamsimArea_Number(rule, "Min", 0);
    return timegm(&tm) - static_cast<time_t>(offsetMin) * 60;  // the rule is in local time
}

// Zone is an index into kZoneOffsets, and 14 is the entry with offset 0. WeekIdx 5 selects the
// last such weekday of the month, here the last Sundays of March and October, though DST starts
// out disabled.
const char kFresh[] = R"({
 "Core": {
  "Version": {"DeviceName": "IPCamera", "DeviceModel": "IPC-3M-B", "Manufacturer": "Camsim",
   "HardVersion": "V2.4.1.230601", "SerialNumber": "", "Hardware": "HW-IPC-V2",
   "SoftwareModel": "", "Country": "China", "City": "Shenzhen", "IsOfDome": 0,
   "LensSupport": 0, "IsOfIr": 1, "IrisSupport": 0, "SvnNumber": 4711,
   "ProductName": "IPC", "DeviceType": "IPC", "Web": "", "Tel": "", "Brand": "Camsim",
   "Customer": "", "SensorModel": "IMX307", "LensDrvType": "", "LensType": "Fixed",
   "IrisType": "", "Version": "2.4.1", "BuildDate": "2023-06-01", "ProductDate": "2023-06-10",
   "UUID": "", "AuthMethod": "Digest", "Status": "Normal"},
  "Time": {"AllTime": {
   "NTP": {"Enable": 0, "Server": "pool.ntp.org", "Interval": 60},
   "TimeZone": {"Zone": 14, "EnableBias": 0, "ZoneBias": 0},
   "DST": {"Enable": 0, "Mode": 0, "Bias": 60,
    "StartTime": {"Month": 3, "WeekIdx": 5, "WeekDay": 0, "Hour": 2, "Min": 0},
    "StopTime": {"Month": 10, "WeekIdx": 5, "WeekDay": 0, "Hour": 3, "Min": 0}}}},
  "Power": {"Reboot": {}}
 },
 "NetWork": {"NetAttr": {
  "Eth": {"0": {"EthName": "eth0", "EnableDhcp": 0, "IpAddrV4": "192.168.1.64",
   "IpMaskV4": "255.255.255.0", "GatewayV4": "192.168.1.1", "MacAddr": "02:00:00:00:00:01",
   "IpAddrV6": "", "IpMaskV6": "", "GatewayV6": ""}},
  "DNS": {"AutoDNS": 0, "Dns1V4": "192.168.1.1", "Dns2V4": "8.8.8.8"}}},
 "Webserver": {"Port": {"httpPort": 80, "httpsPort": 443}},
 "Access": {"UserCfg": {}}
})";

// A null entry means that the area has no handler for that method. Reboot is merely accepted and
// alters no state. The network and web-server members have no row, so they are read and merged as
// plain parts of the tree.
const CamsimUriRow kRows[] = {
    {"/Access/UserCfg", UserCfgGet, nullptr, nullptr, nullptr},
    {"/Core/DeviceName", DeviceNameGet, DeviceNamePut, nullptr, nullptr},
    {"/Core/Power/Reboot", nullptr, CamsimArea_Accept, nullptr, nullptr},
    {"/Core/Time/AllTime", TimeGet, TimePut, nullptr, nullptr},
};

}  // namespace

extern const CamsimArea kCamsimAreaCore = {"core", kFresh, kRows, sizeof(kRows) / sizeof(kRows[0])};

// Clamps instead of failing, so a stored index of 40 gives the last zone, 1300. The result is in
// hours x 100 + minutes and must pass through HhmmToMinutes before any arithmetic on time.
int CamsimTime_ZoneOffset(int index) {
    if (index < 0) index = 0;
    if (index > 33) index = 33;
    return kZoneOffsets[index];
}

int CamsimTime_LocalOffsetMinutes(const cJSON *allTime, time_t utc) {
    int hhmm = CamsimTime_ZoneOffset(CamsimArea_Number(allTime, "TimeZone/Zone", 14));
    // The bias is added while both values are still in hours x 100 + minutes: 530 with a bias of
    // 15 gives 545, which converts to 345 minutes.
    if (CamsimArea_Number(allTime, "TimeZone/EnableBias", 0))
        hhmm += CamsimArea_Number(allTime, "TimeZone/ZoneBias", 0);
    int minutes = HhmmToMinutes(hhmm);
    const cJSON *dst = cJSON_GetObjectItem(allTime, "DST");
    if (!CamsimArea_Number(dst, "Enable", 0)) return minutes;
    struct tm now;
    // The DST rules are taken for the year shown on the local standard clock, which can differ
    // from the UTC year: at 23:30 UTC on 31 December, a zone of +200 is already in the next year.
    time_t local = utc + static_cast<time_t>(minutes) * 60;
    gmtime_r(&local, &now);
    time_t start = RuleTime(now.tm_year + 1900, cJSON_GetObjectItem(dst, "StartTime"), minutes);
    time_t stop = RuleTime(now.tm_year + 1900, cJSON_GetObjectItem(dst, "StopTime"), minutes);
    // When the start falls later in the year than the stop, as in the southern hemisphere, DST
    // covers both ends of the year, so either condition is enough. The start instant counts as
    // inside and the stop instant does not.
    bool inside = start <= stop ? (utc >= start && utc < stop) : (utc >= start || utc < stop);
    // DST's Bias is in plain minutes, unlike ZoneBias, so it is added after the conversion: zone
    // 14 with a bias of 60 gives 60 in summer and 0 otherwise.
    return inside ? minutes + CamsimArea_Number(dst, "Bias", 0) : minutes;
}
