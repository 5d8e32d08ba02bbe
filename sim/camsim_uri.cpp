// camsim's device URIs: a table of URIs with the semantics a camera gives
// them (time, user check, device name, presets, ...); every other URI reads
// and merges the state tree. Used by camsim's server.
#include "sim/camsim_uri.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctype.h>

#include "sim/camsim_auth.h"

namespace {

enum { kCodeFailed = -1, kCodeNoUri = -3, kCodeNoMethod = -4 };

typedef int (*UriHandler)(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                          const cJSON *data, WireDoc *out, std::string *describe);

struct UriRow {
    const char *uri; // matches itself and everything below it
    UriHandler get;
    UriHandler put;
    UriHandler post;
    UriHandler del;
};

// Offsets of the camera's numbered time zones, hours x 100 + minutes.
const int kZoneOffsets[34] = {-1200, -1100, -1000, -900, -800, -700, -600, -500, -430, -400, -330, -300,
                              -200,  -100,  0,     100,  200,  300,  330,  400,  430,  500,  530,  545,
                              600,   630,   700,   800,  900,  930,  1000, 1100, 1200, 1300};

int Number(const cJSON *obj, const char *path, int fallback)
{
    const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

int HhmmToMinutes(int v)
{
    int a = v < 0 ? -v : v;
    int m = a / 100 * 60 + a % 100;
    return v < 0 ? -m : m;
}

time_t Now(const CamsimUriContext *ctx) { return ctx->now ? ctx->now : time(nullptr); }

// ---- the state tree ------------------------------------------------------

int TreeGet(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *,
            WireDoc *out, std::string *describe)
{
    cJSON *node = CamsimState_Find(ctx->state->Device(), path, false);
    if (!node) {
        *describe = "No such Uri";
        return kCodeNoUri;
    }
    out->reset(cJSON_Duplicate(node, 1));
    return 0;
}

int TreePut(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *data,
            WireDoc *, std::string *describe)
{
    cJSON *node = CamsimState_Find(ctx->state->Device(), path, false);
    if (!cJSON_IsObject(node)) {
        *describe = "No such Uri";
        return kCodeNoUri;
    }
    if (!data) return 0;
    if (!cJSON_IsObject(data)) {
        *describe = "Data is not an object";
        return kCodeFailed;
    }
    CamsimState_Merge(node, data);
    ctx->changed = true;
    return 0;
}

// Commands whose meaning is in the URI itself (reboot, lens, PTZ moves):
// the journal records them; the state does not change.
int Accept(CamsimUriContext *, const std::string &, const std::string &, const cJSON *, WireDoc *,
           std::string *)
{
    return 0;
}

// ---- users ---------------------------------------------------------------

// Reaching this handler means the credentials were accepted. The daemon's
// own identity also learns whether the camera still has its factory
// password: the two passwords travel as keyed hashes, never in clear.
int UserCfgGet(CamsimUriContext *ctx, const std::string &, const std::string &, const cJSON *,
               WireDoc *out, std::string *)
{
    out->reset(cJSON_CreateObject());
    if (ctx->authMethod != 1) {
        cJSON_AddStringToObject(out->get(), "UserName", ctx->user.c_str());
        return 0;
    }
    cJSON *list = cJSON_AddArrayToObject(out->get(), "ResList");
    const cJSON *users = cJSON_GetObjectItemCaseSensitive(ctx->state->Root(), "Users");
    const cJSON *u;
    cJSON_ArrayForEach(u, users)
    {
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(u, "UserName");
        const cJSON *pw = cJSON_GetObjectItemCaseSensitive(u, "Password");
        if (!cJSON_IsString(name) || !cJSON_IsString(pw)) continue;
        cJSON *entry = cJSON_CreateObject();
        cJSON_AddStringToObject(entry, "UserName", name->valuestring);
        cJSON_AddStringToObject(entry, "Password", CamsimAuth_PasswordTag(pw->valuestring).c_str());
        if (ctx->settings->hasDefaultPassword)
            cJSON_AddStringToObject(entry, "DefaultPwd",
                                    CamsimAuth_PasswordTag(ctx->settings->defaultPassword).c_str());
        cJSON_AddItemToArray(list, entry);
    }
    return 0;
}

// ---- identity ------------------------------------------------------------

int DeviceNameGet(CamsimUriContext *ctx, const std::string &, const std::string &, const cJSON *,
                  WireDoc *out, std::string *)
{
    cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", true);
    const cJSON *name = cJSON_GetObjectItem(version, "DeviceName");
    out->reset(cJSON_CreateObject());
    cJSON_AddStringToObject(out->get(), "DeviceName", cJSON_IsString(name) ? name->valuestring : "");
    return 0;
}

int DeviceNamePut(CamsimUriContext *ctx, const std::string &, const std::string &, const cJSON *data,
                  WireDoc *, std::string *describe)
{
    const cJSON *name = cJSON_GetObjectItem(data, "DeviceName");
    if (!cJSON_IsString(name)) {
        *describe = "DeviceName missing";
        return kCodeFailed;
    }
    cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", true);
    if (cJSON_GetObjectItem(version, "DeviceName"))
        cJSON_ReplaceItemInObject(version, "DeviceName", cJSON_CreateString(name->valuestring));
    else
        cJSON_AddStringToObject(version, "DeviceName", name->valuestring);
    ctx->changed = true;
    return 0;
}

// ---- time ----------------------------------------------------------------

void PutTimeGroup(cJSON *obj, const char *name, const struct tm &tm)
{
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
int TimeGet(CamsimUriContext *ctx, const std::string &path, const std::string &query, const cJSON *data,
            WireDoc *out, std::string *describe)
{
    int rc = TreeGet(ctx, path, query, data, out, describe);
    if (rc != 0) return rc;
    time_t utc = Now(ctx) + static_cast<time_t>(ctx->state->ClockOffset());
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
            WireDoc *, std::string *describe)
{
    cJSON *stored = CamsimState_Find(ctx->state->Device(), path, false);
    if (!stored) {
        *describe = "No such Uri";
        return kCodeNoUri;
    }
    if (!cJSON_IsObject(data)) return 0;
    WireDoc settings(cJSON_Duplicate(data, 1));
    cJSON_DeleteItemFromObject(settings.get(), "SysTime");
    cJSON_DeleteItemFromObject(settings.get(), "UTCTime");
    CamsimState_Merge(stored, settings.get());
    const cJSON *utcTime = cJSON_GetObjectItem(data, "UTCTime");
    if (cJSON_IsObject(utcTime) && Number(utcTime, "Year", 0) > 0) {
        struct tm tm;
        memset(&tm, 0, sizeof tm);
        tm.tm_year = Number(utcTime, "Year", 1970) - 1900;
        tm.tm_mon = Number(utcTime, "Month", 1) - 1;
        tm.tm_mday = Number(utcTime, "Day", 1);
        tm.tm_hour = Number(utcTime, "Hour", 0);
        tm.tm_min = Number(utcTime, "Min", 0);
        tm.tm_sec = Number(utcTime, "Sec", 0);
        time_t wanted = timegm(&tm);
        // Past year 9999 the clock could leave what gmtime_r can show later.
        if (wanted == static_cast<time_t>(-1) || Number(utcTime, "Year", 0) > 9999) {
            *describe = "UTCTime invalid";
            return kCodeFailed;
        }
        ctx->state->SetClockOffset(static_cast<int64_t>(wanted) - static_cast<int64_t>(Now(ctx)));
    }
    ctx->changed = true;
    return 0;
}

// ---- presets -------------------------------------------------------------

int QueryNumber(const std::string &query, const char *key)
{
    size_t klen = strlen(key);
    for (size_t pos = 0; pos < query.size();) {
        size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        if (amp - pos > klen && strncasecmp(query.c_str() + pos, key, klen) == 0 && query[pos + klen] == '=')
            return atoi(query.c_str() + pos + klen + 1);
        pos = amp + 1;
    }
    return -1;
}

cJSON *Presets(CamsimUriContext *ctx)
{
    cJSON *node = CamsimState_Find(ctx->state->Device(), "/Ptz/Preset", true);
    cJSON *list = cJSON_GetObjectItem(node, "Presets");
    if (!cJSON_IsArray(list)) {
        cJSON_DeleteItemFromObject(node, "Presets");
        list = cJSON_AddArrayToObject(node, "Presets");
    }
    return list;
}

int FindPreset(cJSON *list, int token)
{
    int i = 0;
    const cJSON *p;
    cJSON_ArrayForEach(p, list)
    {
        if (Number(p, "Token", -1) == token) return i;
        i++;
    }
    return -1;
}

int PresetPut(CamsimUriContext *ctx, const std::string &, const std::string &query, const cJSON *,
              WireDoc *, std::string *describe)
{
    cJSON *list = Presets(ctx);
    int token = QueryNumber(query, "Token");
    int go = QueryNumber(query, "Goto");
    if (token >= 1 && token <= 255) {
        if (FindPreset(list, token) < 0) {
            cJSON *p = cJSON_CreateObject();
            char name[32];
            snprintf(name, sizeof name, "Preset%03d", token);
            cJSON_AddNumberToObject(p, "Token", token);
            cJSON_AddStringToObject(p, "Name", name);
            cJSON_AddItemToArray(list, p);
            ctx->changed = true;
        }
        return 0;
    }
    if (go >= 0) {
        if (FindPreset(list, go) >= 0) return 0;
        *describe = "No such preset";
        return kCodeFailed;
    }
    *describe = "Preset number out of range";
    return kCodeFailed;
}

int PresetDelete(CamsimUriContext *ctx, const std::string &, const std::string &query, const cJSON *,
                 WireDoc *, std::string *describe)
{
    cJSON *list = Presets(ctx);
    int at = FindPreset(list, QueryNumber(query, "Token"));
    if (at < 0) {
        *describe = "No such preset";
        return kCodeFailed;
    }
    cJSON_DeleteItemFromArray(list, at);
    ctx->changed = true;
    return 0;
}

// ---- snapshots ----------------------------------------------------------

// A real baseline JPEG: 320x240, one grey component, every 8x8 block flat
// mid-grey. The one-symbol Huffman tables make each block two zero bits.
std::string GreyJpeg()
{
    const int w = 320, h = 240;
    std::string j;
    auto u16 = [&j](int v) {
        j.push_back(static_cast<char>((v >> 8) & 0xff));
        j.push_back(static_cast<char>(v & 0xff));
    };
    j += std::string("\xff\xd8", 2);                           // SOI
    j += std::string("\xff\xdb", 2);                           // DQT
    u16(67);
    j.push_back(0);
    j += std::string(64, '\x01');
    j += std::string("\xff\xc0", 2);                           // SOF0
    u16(11);
    j.push_back(8);
    u16(h);
    u16(w);
    j += std::string("\x01\x01\x11\x00", 4);
    for (int tableClass = 0; tableClass < 2; tableClass++) {   // DHT: DC 0, AC 0
        j += std::string("\xff\xc4", 2);
        u16(20);
        j.push_back(static_cast<char>(tableClass << 4));
        j.push_back(1);                                        // one code of length 1
        j += std::string(15, '\0');
        j.push_back(0);                                        // DC category 0 / AC end of block
    }
    j += std::string("\xff\xda", 2);                           // SOS
    u16(8);
    j += std::string("\x01\x01\x00\x00\x3f\x00", 6);
    j += std::string(static_cast<size_t>(w / 8 * h / 8 * 2 / 8), '\0');
    j += std::string("\xff\xd9", 2);                           // EOI
    return j;
}

// Takes a picture: writes a JPEG file and answers its path, as the camera's
// encoder does.
int SnapGet(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *, WireDoc *out,
            std::string *describe)
{
    std::string lower;
    for (char c : path) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    int dev = -1, chn = -1, stream = -1;
    char tail = 0;
    if (sscanf(lower.c_str(), "/boardsys/snap/device%d/channel%d/stream%d%c", &dev, &chn, &stream, &tail) != 3 ||
        dev < 0 || dev > 15 || chn < 0 || chn > 15 || stream < 0 || stream > 2) {
        *describe = "No such Uri";
        return kCodeNoUri;
    }
    std::string dir = ctx->settings->snapDir;
    if (dir.empty()) {
        const std::string &state = ctx->settings->statePath;
        size_t slash = state.rfind('/');
        dir = slash == std::string::npos ? "." : state.substr(0, slash == 0 ? 1 : slash);
    }
    char name[64];
    snprintf(name, sizeof name, "/snap_%d_%d_%d.jpg", dev, chn, stream);
    std::string file = dir + name;
    std::string tmp = file + ".tmp";
    std::string jpeg = GreyJpeg();
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size());
    if (fd >= 0) close(fd);
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        *describe = "snapshot failed";
        return kCodeFailed;
    }
    out->reset(cJSON_CreateObject());
    cJSON_AddStringToObject(out->get(), "Path", file.c_str());
    return 0;
}

// URIs with a camera's own semantics; everything else is the state tree.
const UriRow kUriTable[] = {
    {"/Access/UserCfg", UserCfgGet, nullptr, nullptr, nullptr},
    {"/Core/DeviceName", DeviceNameGet, DeviceNamePut, nullptr, nullptr},
    {"/Core/Power/Reboot", nullptr, Accept, nullptr, nullptr},
    {"/Core/Time/AllTime", TimeGet, TimePut, nullptr, nullptr},
    {"/Ptz/Preset", TreeGet, PresetPut, nullptr, PresetDelete},
    {"/Ptz/Move/Continuous", nullptr, Accept, nullptr, nullptr},
    {"/Ptz/Stop", nullptr, Accept, nullptr, nullptr},
    {"/BoardSys/Image/Cmd", nullptr, Accept, nullptr, nullptr},
    {"/BoardSys/Video/ReqIFrame", TreeGet, Accept, nullptr, nullptr},
    {"/BoardSys/Snap", SnapGet, nullptr, nullptr, nullptr},
};

const UriRow kTreeRow = {"", TreeGet, TreePut, nullptr, nullptr};

bool Below(const std::string &path, const char *uri)
{
    size_t n = strlen(uri);
    return strncasecmp(path.c_str(), uri, n) == 0 && (path.size() == n || path[n] == '/');
}

// The last day of `month` that is weekday `wday` in week `week` (1..4, 5 last).
time_t RuleTime(int year, const cJSON *rule, int offsetMin)
{
    int month = Number(rule, "Month", 1);
    int week = Number(rule, "WeekIdx", 1);
    int wday = Number(rule, "WeekDay", 0);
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
    int day = 1 + ((wday - f.tm_wday) % 7 + 7) % 7 + (week - 1) * 7;
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = kDays[month - 1];
    if (month == 2 && !((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) last = 28;
    while (day > last) day -= 7;
    tm.tm_mday = day;
    tm.tm_hour = Number(rule, "Hour", 0);
    tm.tm_min = Number(rule, "Min", 0);
    return timegm(&tm) - static_cast<time_t>(offsetMin) * 60; // the rule is in local time
}

} // namespace

int CamsimTime_ZoneOffset(int index)
{
    if (index < 0) index = 0;
    if (index > 33) index = 33;
    return kZoneOffsets[index];
}

int CamsimTime_LocalOffsetMinutes(const cJSON *allTime, time_t utc)
{
    int hhmm = CamsimTime_ZoneOffset(Number(allTime, "TimeZone/Zone", 14));
    if (Number(allTime, "TimeZone/EnableBias", 0)) hhmm += Number(allTime, "TimeZone/ZoneBias", 0);
    int minutes = HhmmToMinutes(hhmm);
    const cJSON *dst = cJSON_GetObjectItem(allTime, "DST");
    if (!Number(dst, "Enable", 0)) return minutes;
    struct tm now;
    time_t local = utc + static_cast<time_t>(minutes) * 60;
    gmtime_r(&local, &now);
    time_t start = RuleTime(now.tm_year + 1900, cJSON_GetObjectItem(dst, "StartTime"), minutes);
    time_t stop = RuleTime(now.tm_year + 1900, cJSON_GetObjectItem(dst, "StopTime"), minutes);
    bool inside = start <= stop ? (utc >= start && utc < stop) : (utc >= start || utc < stop);
    return inside ? minutes + Number(dst, "Bias", 0) : minutes;
}

int CamsimUri_Handle(CamsimUriContext *ctx, const std::string &method, const std::string &uri,
                     const cJSON *request, WireDoc *data, std::string *describe)
{
    size_t q = uri.find('?');
    std::string path = q == std::string::npos ? uri : uri.substr(0, q);
    std::string query = q == std::string::npos ? "" : uri.substr(q + 1);
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    const UriRow *row = &kTreeRow;
    for (const UriRow &r : kUriTable)
        if (Below(path, r.uri)) {
            row = &r;
            break;
        }
    UriHandler handler = nullptr;
    if (strcasecmp(method.c_str(), "get") == 0)
        handler = row->get;
    else if (strcasecmp(method.c_str(), "put") == 0)
        handler = row->put;
    else if (strcasecmp(method.c_str(), "post") == 0)
        handler = row->post;
    else if (strcasecmp(method.c_str(), "delete") == 0)
        handler = row->del;
    if (!handler) {
        *describe = "No such method";
        return kCodeNoMethod;
    }
    return handler(ctx, path, query, request, data, describe);
}
