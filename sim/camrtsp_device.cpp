// What camrtsp streams on a new connection: encoder attributes, camera name
// and clock from the configuration service, defaults where a read fails.
#include "sim/camrtsp_device.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <memory>

#include "platform/access.h"

// Gathers what one viewer's picture needs from the configuration service, and does the arithmetic
// that pads an encoded stream up to its bit rate. CamRtsp_ReadView sets usable defaults first,
// then makes up to three Get requests over one access handle, each replacing only its own part of
// the view. A failed read therefore costs a note and not the stream. CamRtspFiller is independent
// of this and keeps a running account, so After must see the coded pictures one by one, in order,
// before Write fills a unit of the size it returned.
const CamRtspMount CAMRTSP_MOUNTS[3] = {
    {"/ch01.264", 0},
    {"/ch01_sub.264", 1},
    {"/ch01_third.264", 2},
};

namespace {

// Applies to each Get separately; CamRtsp_ReadView makes its calls one after another, so their
// waits can add up.
constexpr int kCallTimeoutMs = 1000;

struct JsonDelete {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// The member pointer lets one loop check and store every attribute. Both bounds are inclusive.
struct Range {
    const char *member;
    int CamRtspStream::*field;
    int min, max;
};

// What the encoder accepts; anything else is a broken attribute.
const Range kRanges[] = {
    {"Width", &CamRtspStream::width, 16, 4096},
    {"Height", &CamRtspStream::height, 16, 4096},
    {"Fps", &CamRtspStream::fps, 1, 60},
    {"Bitrate", &CamRtspStream::bitrateKbps, 16, 65536},
    {"Iinterval", &CamRtspStream::gop, 1, 1000},
    {"Profiles", &CamRtspStream::profile, 0, 255},
    {"EncodeFormat", &CamRtspStream::encodeFormat, 0, 255},
};

// Succeeds only if all six members are numbers, and leaves *tm untouched otherwise. A null group
// fails at the first lookup.
bool TmOf(const cJSON *group, struct tm *tm) {
    const char *names[] = {"Year", "Month", "Day", "Hour", "Min", "Sec"};
    int v[6];
    for (int i = 0; i < 6; i++) {
        const cJSON *item = cJSON_GetObjectItem(group, names[i]);
        if (!cJSON_IsNumber(item)) return false;
        v[i] = item->valueint;
    }
    memset(tm, 0, sizeof *tm);
    // struct tm counts years from 1900 and months from 0, so 2024 and March become 124 and 2.
    tm->tm_year = v[0] - 1900;
    tm->tm_mon = v[1] - 1;
    tm->tm_mday = v[2];
    tm->tm_hour = v[3];
    tm->tm_min = v[4];
    tm->tm_sec = v[5];
    return true;
}

// One "get" with the internal identity; the reply's Data, or null with the
// reason in *why.
Json Get(AccessHandle h, const std::string &uri, const std::string &password, std::string *why) {
    Json request(cJSON_CreateObject());
    cJSON *header = cJSON_AddObjectToObject(request.get(), "Header");
    cJSON_AddStringToObject(header, "Method", "get");
    cJSON_AddStringToObject(header, "Uri", uri.c_str());
    cJSON *auth = cJSON_AddObjectToObject(header, "Auth");
    cJSON_AddNumberToObject(auth, "Method", 1);
    cJSON_AddStringToObject(auth, "UserName", "(null)");
    cJSON_AddStringToObject(auth, "Password", password.c_str());
    cJSON *raw = nullptr;
    const int rc = Access_CallFunctions(h, request.get(), &raw, kCallTimeoutMs);
    // Takes ownership before rc is looked at, so a reply delivered along with an error is freed
    // too.
    Json reply(raw);
    if (rc != ACCESS_OK) {
        *why = CamRtsp_Format("access library error %d", rc);
        return nullptr;
    }
    // A missing Header yields null, which the outer lookup passes on, so such a reply ends up as
    // "reply code -1".
    const cJSON *code = cJSON_GetObjectItem(cJSON_GetObjectItem(reply.get(), "Header"), "Code");
    if (!cJSON_IsNumber(code) || code->valueint != 0) {
        *why = CamRtsp_Format("reply code %d", cJSON_IsNumber(code) ? code->valueint : -1);
        return nullptr;
    }
    cJSON *data = cJSON_GetObjectItem(reply.get(), "Data");
    if (!cJSON_IsObject(data)) {
        *why = "no Data in the reply";
        return nullptr;
    }
    // Data belongs to the reply's tree, which is freed on return; detaching it lets it outlive the
    // rest.
    return Json(cJSON_DetachItemViaPointer(reply.get(), data));
}

// Seconds east of UTC at `now`, daylight saving included: 7200 for UTC+2. Falls back to 0 if the
// conversion fails.
int64_t HostZoneOffset(time_t now) {
    struct tm local;
    return localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

}  // namespace

CamRtspStream CamRtsp_DefaultStream(int stream) {
    CamRtspStream s;
    s.stream = stream;
    switch (stream) {
    case 0: s.width = 1920, s.height = 1080, s.fps = 25, s.bitrateKbps = 4096; break;
    case 1: s.width = 640, s.height = 360, s.fps = 25, s.bitrateKbps = 1024; break;
    default: s.width = 320, s.height = 240, s.fps = 15, s.bitrateKbps = 256; break;
    }
    // An I-frame every two seconds: 50 frames at 25 fps, 30 at 15 fps.
    s.gop = 2 * s.fps;
    s.profile = 1;
    return s;
}

// *s must already hold usable values, because a rejected member keeps what is there. Members are
// judged one by one: on stream 0's defaults, a new Fps without an Iinterval leaves gop at 50.
void CamRtsp_ApplyAttributes(const cJSON *data, CamRtspStream *s, std::vector<std::string> *notes) {
    for (const Range &r : kRanges) {
        const cJSON *item = cJSON_GetObjectItem(data, r.member);
        if (!item) {
            notes->push_back(
                CamRtsp_Format("stream %d: no %s, using %d", s->stream, r.member, s->*r.field));
            continue;
        }
        // The range test uses the double, before truncation to int: for Fps, 60.5 is refused while
        // 25.9 is stored as 25.
        if (!cJSON_IsNumber(item) || item->valuedouble < r.min || item->valuedouble > r.max) {
            char *text = cJSON_PrintUnformatted(item);
            notes->push_back(CamRtsp_Format("stream %d: %s %s is out of %d..%d, using %d",
                                            s->stream, r.member, text ? text : "?", r.min, r.max,
                                            s->*r.field));
            free(text);
            continue;
        }
        s->*r.field = item->valueint;
    }
    // Clearing the lowest bit turns 641 into 640. The minimum of 16 is even, so the result stays
    // in range.
    s->width &= ~1;
    s->height &= ~1;
    if (s->encodeFormat != 0 && CamRtsp_CodecOf(*s) == CamRtspCodec::H264)
        notes->push_back(
            CamRtsp_Format("stream %d is set to EncodeFormat %d (%s); camrtsp "
                           "streams H.264",
                           s->stream, s->encodeFormat, s->encodeFormat == 3 ? "MJPEG" : "unknown"));
}

// Every value but 1 and 8 counts as H.264, unknown ones included. The server relies on this when
// it sets encodeFormat to 0 to fall back from H.265.
CamRtspCodec CamRtsp_CodecOf(const CamRtspStream &s) {
    return s.encodeFormat == 1 || s.encodeFormat == 8 ? CamRtspCodec::H265 : CamRtspCodec::H264;
}

std::string CamRtsp_CodecText(const CamRtspStream &s) {
    if (CamRtsp_CodecOf(s) == CamRtspCodec::H265) return "H.265 main";
    return std::string("H.264 ") + (s.profile == 0 ? "baseline" : s.profile == 1 ? "main" : "high");
}

namespace {

// Start code, NAL header, no payload, the stop bit: the smallest filler unit.
constexpr size_t kStartCode = 4;
size_t HeaderBytes(CamRtspCodec c) { return c == CamRtspCodec::H265 ? 2 : 1; }
// 6 bytes for H.264, 7 for H.265.
size_t SmallestFiller(CamRtspCodec c) { return kStartCode + HeaderBytes(c) + 1; }

}  // namespace

// Amounts are kept multiplied by fps so that a picture's share needs no rounding. 4096 kbit/s at
// 25 fps gives perPicture_ 4096000 and perByte_ 200, a share of 20480 bytes. An fps below 1 counts
// as 1, which keeps the divisor above zero.
CamRtspFiller::CamRtspFiller(CamRtspCodec codec, int bitrateKbps, int fps)
    : codec_(codec),
      perPicture_(static_cast<int64_t>(bitrateKbps) * 1000),
      perByte_(8 * static_cast<int64_t>(fps > 0 ? fps : 1)) {}

size_t CamRtspFiller::After(size_t pictureBytes) {
    // With those numbers, a first picture of 5000 bytes leaves 3096000, so 15480 filler bytes are
    // due. A first picture of 100000 bytes leaves -15904000; pictures of 480 bytes then add
    // 4000000 each, and the fourth brings the credit to 96000, or 480 bytes of filler.
    credit_ += perPicture_ - static_cast<int64_t>(pictureBytes) * perByte_;
    // A run of large pictures (a busy scene) is not paid back for ever: the
    // debt stays within one second of the rate.
    const int64_t floor = -perPicture_ * (perByte_ / 8);
    if (credit_ < floor) credit_ = floor;
    const int64_t due = credit_ / perByte_;
    // Credit too small for a whole unit is kept for the next picture. The cast keeps the
    // comparison signed; otherwise a negative `due` would pass as a huge number.
    if (due < static_cast<int64_t>(SmallestFiller(codec_))) return 0;
    // The fraction of a byte left over stays in the account, so rounding does not build up.
    credit_ -= due * perByte_;
    return static_cast<size_t>(due);
}

void CamRtspFiller::Write(uint8_t *out, size_t size) const {
    // Ten bytes for H.264 come out as 00 00 00 01 0C, four times FF, then 80. A size below the
    // smallest unit leaves the buffer untouched.
    if (size < SmallestFiller(codec_)) return;
    memset(out, 0, kStartCode - 1);
    out[kStartCode - 1] = 1;
    if (codec_ == CamRtspCodec::H265) {
        // The unit type sits above the lowest bit of the first header byte, hence the shift.
        out[kStartCode] = 38 << 1;  // FD_NUT, layer 0
        // The field holds the temporal id plus one.
        out[kStartCode + 1] = 1;    // temporal id 0
    } else {
        out[kStartCode] = 12;  // filler data, nal_ref_idc 0
    }
    const size_t head = kStartCode + HeaderBytes(codec_);
    // 0xFF payload bytes, then rbsp_trailing_bits: no start code can appear.
    memset(out + head, 0xFF, size - head - 1);
    out[size - 1] = 0x80;
}

// timegm reads the camera's local fields as if they were UTC, so its time zone ends up in the
// offset: 14:00:00 on the camera at 12:00:00 UTC on the host gives 7200. On failure *offset keeps
// its value, which is how the host's zone set in CamRtsp_ReadView survives.
bool CamRtsp_ClockOffset(const cJSON *data, int64_t *offset) {
    struct tm local;
    if (!TmOf(cJSON_GetObjectItem(data, "SysTime"), &local)) return false;
    // The camera's clock runs apart from the host's (camsim keeps an offset):
    // what the picture shows is the camera's local time, host time + offset.
    *offset = static_cast<int64_t>(timegm(&local)) - static_cast<int64_t>(time(nullptr));
    return true;
}

CamRtspView CamRtsp_ReadView(int stream, const std::string &servicePassword,
                             std::vector<std::string> *notes) {
    CamRtspView view;
    view.stream = CamRtsp_DefaultStream(stream);
    view.cameraName = "IPCamera";
    view.clockOffset = HostZoneOffset(time(nullptr));

    Json reg(cJSON_CreateObject());
    cJSON_AddStringToObject(reg.get(), "SystemName", "tarq");
    cJSON_AddStringToObject(reg.get(), "ModuleName", "RtspServer");
    AccessHandle h = nullptr;
    const int rc = Access_Init(&h, reg.get(), 0, nullptr, nullptr);
    if (rc != ACCESS_OK) {
        notes->push_back(
            CamRtsp_Format("configuration service not reachable (access library error %d): "
                           "defaults for stream %d",
                           rc, stream));
        return view;
    }
    // Get writes this only when it fails, so the three reads can share it.
    std::string why;
    const std::string uri =
        CamRtsp_Format("/BoardSys/Video/Attribute/Device0/Channel0/Stream%d", stream);
    if (Json data = Get(h, uri, servicePassword, &why))
        CamRtsp_ApplyAttributes(data.get(), &view.stream, notes);
    else
        notes->push_back("get " + uri + ": " + why + ": defaults for stream " +
                         std::to_string(stream));
    if (Json data = Get(h, "/Core/Version", servicePassword, &why)) {
        const cJSON *name = cJSON_GetObjectItem(data.get(), "DeviceName");
        if (cJSON_IsString(name))
            view.cameraName = name->valuestring;
        else
            notes->push_back("get /Core/Version: no DeviceName");
    } else {
        notes->push_back("get /Core/Version: " + why);
    }
    Json clock = Get(h, "/Core/Time/AllTime", servicePassword, &why);
    if (!clock)
        notes->push_back("get /Core/Time/AllTime: " + why + ": the host's clock");
    else if (!CamRtsp_ClockOffset(clock.get(), &view.clockOffset))
        notes->push_back("get /Core/Time/AllTime: no SysTime: the host's clock");
    // None of the reads above returns early, so the handle is released whatever they gave.
    Access_Unint(&h);
    return view;
}

std::string CamRtsp_FormatV(const char *fmt, va_list ap) {
    va_list again;
    // The measuring pass uses up `ap`, so the writing pass needs its own copy. A formatting error
    // gives an empty string.
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, fmt, ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(&text[0], text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

std::string CamRtsp_Format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = CamRtsp_FormatV(fmt, ap);
    va_end(ap);
    return text;
}

std::string CamRtsp_SettingsText(const CamRtspStream &s) {
    return CamRtsp_Format("%dx%d %dfps %dkbit/s", s.width, s.height, s.fps, s.bitrateKbps);
}
