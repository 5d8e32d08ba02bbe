// The camera's video as device records: input, encoder attributes and
// abilities with their cache, RTSP attributes, snapshot path, the encoder and
// multicast writes, the I-frame request. Called by the media handlers.
#include "services/media/video_device.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits.h>

#include <mutex>

#include "bridge/object_change.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "services/media/media_tokens.h"

namespace {

constexpr int kTimeoutMs = 1000;
// The encoder restarts after a change; the next request must not find it half-way.
constexpr unsigned kEncoderSettleUs = 500000;
constexpr int kAbilityRequestType = 15;
// Slots exist for streams 0 and 1 only. A read of stream 2 succeeds but is not kept, so its
// callers have to ask the device again.
constexpr int kCachedStreams = 2;

// The capability of streams 0 and 1 as last read; the frame-rate default of
// the encoder attributes and the bit-rate bounds of a change. Written by
// every capability read, from any request thread.
struct AbilityCache {
    std::mutex lock;
    // Zero until the first read, as static storage. The record holds only int32_t and char arrays,
    // so it has no padding and can be compared with memcmp.
    VideoEncoderAbility slot[kCachedStreams];
};
AbilityCache s_ability_cache;

// Leaves *out alone when the key cannot be read. The callers zero their record first and ignore
// the result, so a missing member simply reads as 0.
int ReadInt(const CommonJson *root, const char *key, int32_t *out) {
    int v = 0;
    if (Common_Json_GetInt(root, key, &v) != 0) {
        return -1;
    }
    *out = v;
    return 0;
}

// Up to `count` texts of the array `key` into `texts`; a text the entry
// cannot hold whole leaves it empty.
void ReadTexts(const CommonJson *root, const char *key, char (*texts)[VIDEO_ABILITY_TEXT_SIZE],
               int count) {
    // Anything but an array counts as an empty list, which leaves the zeroed entries as they are.
    const CommonJson *list = Common_Json_GetItem(root, key);
    const int n = cJSON_IsArray(list) ? Common_Json_ArraySize(list) : 0;
    for (int i = 0; i < n && i < count; ++i) {
        const cJSON *item = cJSON_GetArrayItem(list, i);
        // Strictly less, to keep a byte for the terminator: 31 characters fit, 32 do not. A
        // skipped text leaves a gap at its own index. In the encoder code AbilityListsText steps
        // over such a gap, while ForEachCodec stops at it.
        if (cJSON_IsString(item) && item->valuestring != nullptr &&
            strlen(item->valuestring) < VIDEO_ABILITY_TEXT_SIZE) {
            memcpy(texts[i], item->valuestring, strlen(item->valuestring) + 1);
        }
    }
}

// A missing or malformed text leaves the range at {0, 0}, which the encoder code takes as "range
// not known".
void ReadRangeText(const CommonJson *root, const char *key, int32_t range[2]) {
    char text[64] = "";
    if (Common_Json_GetText(root, key, text, sizeof(text)) == 0) {
        VideoDevice_ParseRange(text, range);
    }
}

// The numbers are zero-based here: "Attribute", 0, 0, 1 gives
// "/BoardSys/Video/Attribute/Device0/Channel0/Stream1".
std::string EncoderUri(const char *what, int device, int channel, int stream) {
    char uri[128];
    snprintf(uri, sizeof(uri), "/BoardSys/Video/%s/Device%d/Channel%d/Stream%d", what, device,
             channel, stream);
    return uri;
}

constexpr char kRtspUri[] = "/MediaServer/Rtsp/Attribute";

const char *RtspSection(int stream) {
    return MEDIA_RTSP_SECTIONS[stream >= 0 && stream < MEDIA_STREAM_COUNT ? stream : 0];
}

// The stream's encoder attributes as a change reads them: every member
// RestOnvif_SetVideoEncoderCfg sends back.
DeviceObjectRef EncoderObject(int device, int channel, int stream) {
    DeviceObjectRef ref;
    ref.uri = EncoderUri("Attribute", device, channel, stream);
    ref.required = {"EncodeFormat", "Iinterval", "Profiles", "Width",          "Height",
                    "Bitrate",      "Fps",       "Quality",  "BitrateCtrlMode"};
    ref.timeoutMs = kTimeoutMs;
    return ref;
}

// The RTSP attributes as a multicast change reads them: the stream's section
// and the switch, which RestOnvif_SetMultiCastCfg sends back.
DeviceObjectRef MultiCastObject(int stream) {
    const std::string section = std::string("Rtsp.MultiCast.") + RtspSection(stream);
    DeviceObjectRef ref;
    ref.uri = kRtspUri;
    ref.required = {section + ".IP", section + ".Port", section + ".TTL", "Rtsp.MultiCast.Enable"};
    ref.timeoutMs = kTimeoutMs;
    return ref;
}

// The encoder record of a read's Data: valid = 1, Quality converted (5 - q
// for 0..5, else 3), a Fps of 0 replaced by the cached FpsRange maximum of
// the stream, else by the Fps of the ability's resolution of the stream's size.
void EncoderCfgOf(const CommonJson *root, int device, int channel, int stream,
                  VideoEncoderCfg *cfg) {
    cfg->valid = 1;
    ReadInt(root, "Width", &cfg->Width);
    ReadInt(root, "Height", &cfg->Height);
    ReadInt(root, "Fps", &cfg->Fps);
    ReadInt(root, "Quality", &cfg->Quality);
    ReadInt(root, "Iinterval", &cfg->Iinterval);
    ReadInt(root, "BitrateCtrlMode", &cfg->BitrateCtrlMode);
    ReadInt(root, "EncodeFormat", &cfg->EncodeFormat);
    ReadInt(root, "Profiles", &cfg->Profiles);
    ReadInt(root, "Bitrate", &cfg->Bitrate);

    VideoEncoderAbility ability;
    if (cfg->Fps == 0 && VideoEncoderAbilityCache_Get(stream, &ability)) {
        cfg->Fps = ability.FpsRange[1];
    }
    cfg->Quality = cfg->Quality >= 0 && cfg->Quality <= 5 ? 5 - cfg->Quality : 3;
    if (cfg->Fps == 0 &&
        RestOnvif_RequestVideoEncoderCapability(device, channel, stream, &ability) == 0) {
        for (const VideoResolutionAbility &r : ability.resolutions) {
            if (r.W == cfg->Width && r.H == cfg->Height) {
                cfg->Fps = r.Fps;
                break;
            }
        }
    }
}

// The multicast record of a read's Data; false when it lacks the stream's
// section (the RTSP members are read as far as it has them).
bool MultiCastCfgOf(const CommonJson *root, int stream, RtspMultiCastCfg *cfg) {
    const char *section = RtspSection(stream);
    char key[64];
    snprintf(key, sizeof(key), "Rtsp.MultiCast.%s", section);
    const bool hasSection = cJSON_IsObject(Common_Json_GetItem(root, key));
    char ip[64] = "";
    snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.IP", section);
    // A longer text would be cut into another address.
    if (Common_Json_GetText(root, key, ip, sizeof(ip)) == 0 && strlen(ip) < sizeof(cfg->ip)) {
        memcpy(cfg->ip, ip, strlen(ip) + 1);
    }
    snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.Port", section);
    ReadInt(root, key, &cfg->port);
    snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.TTL", section);
    ReadInt(root, key, &cfg->ttl);
    ReadInt(root, "Rtsp.MultiCast.Enable", &cfg->enable);
    ReadInt(root, "Rtsp.RtspPort", &cfg->RtspPort);
    ReadInt(root, "Rtsp.HttpPort", &cfg->HttpPort);
    ReadInt(root, "Rtsp.Auth", &cfg->Auth);
    return hasSection;
}

}  // namespace

bool VideoDevice_ParseRange(const char *text, int32_t range[2]) {
    if (text == nullptr) {
        return false;
    }
    const char *p = text;
    char *end = nullptr;
    long v[2];
    for (int i = 0; i < 2; ++i) {
        // strtol sets errno only on overflow and never clears it, so an old ERANGE would otherwise
        // refuse a good number.
        errno = 0;
        v[i] = strtol(p, &end, 10);
        // No digits, or a value outside 32 bits. The explicit bounds matter where long is 64 bits
        // wide and strtol itself would accept more.
        if (end == p || errno == ERANGE || v[i] < INT32_MIN || v[i] > INT32_MAX) {
            return false;
        }
        p = end;
        if (i == 0) {
            // The separator is consumed by hand. For "1-30" the first strtol stops at "-"; without
            // the skip the second would read -30 instead of 30. "1 -30" is refused because a blank
            // stands where the "-" must be.
            if (*p != '-') {
                return false;
            }
            ++p;
        }
    }
    while (isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p != '\0') {
        return false;
    }
    // Stored only after the whole text has passed, so a failure leaves the range untouched. The
    // order of the two is not checked: "30-1" is stored as {30, 1}.
    range[0] = static_cast<int32_t>(v[0]);
    range[1] = static_cast<int32_t>(v[1]);
    return true;
}

int RestOnvif_RequestViAttr(VideoInputAttr *attr) {
    if (attr == nullptr) {
        return -1;
    }
    memset(attr, 0, sizeof(*attr));
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/BoardSys/VideoInput/Attribute/Device0", nullptr,
                              &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    ReadInt(data.get(), "Width", &attr->Width);
    ReadInt(data.get(), "Height", &attr->Height);
    ReadInt(data.get(), "Fps", &attr->Fps);
    ReadInt(data.get(), "Format", &attr->Format);
    return 0;
}

int RestOnvif_RequestVideoEncoderCapability(int device, int channel, int stream,
                                            VideoEncoderAbility *ability) {
    if (ability == nullptr) {
        return -1;
    }
    memset(ability, 0, sizeof(*ability));
    JsonPtr body(Common_Json_New());
    if (body) {
        Common_Json_SetInt(body.get(), "Type", kAbilityRequestType);
    }
    JsonPtr data;
    const std::string uri = EncoderUri("Ability/Venc", device, channel, stream);
    // release() gives the body up to the request, so it must not be used afterwards. If it could
    // not be allocated, the request goes out with a null body.
    if (RestOnvif_SelfRequest(REST_METHOD_GET, uri.c_str(), body.release(), &data, kTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    const CommonJson *root = data.get();
    const CommonJson *list = Common_Json_GetItem(root, "Resolution");
    const int n = cJSON_IsArray(list) ? Common_Json_ArraySize(list) : 0;
    for (int i = 0; i < n && i < VIDEO_ABILITY_RESOLUTIONS; ++i) {
        const cJSON *item = cJSON_GetArrayItem(list, i);
        ReadInt(item, "W", &ability->resolutions[i].W);
        ReadInt(item, "H", &ability->resolutions[i].H);
        ReadInt(item, "Fps", &ability->resolutions[i].Fps);
    }
    ReadTexts(root, "EncType", ability->encTypes, VIDEO_ABILITY_TEXTS);
    ReadRangeText(root, "FpsRange", ability->FpsRange);
    ReadRangeText(root, "BitrateRange", ability->BitrateRange);
    ReadRangeText(root, "Iinterval", ability->Iinterval);
    ReadRangeText(root, "EncQuality", ability->EncQuality);
    ReadTexts(root, "Profiles", ability->profiles, VIDEO_ABILITY_TEXTS);

    // Reached only after a successful read, so a failed one leaves the last known ability in the
    // slot.
    if (stream >= 0 && stream < kCachedStreams) {
        std::lock_guard<std::mutex> guard(s_ability_cache.lock);
        if (memcmp(&s_ability_cache.slot[stream], ability, sizeof(*ability)) != 0) {
            s_ability_cache.slot[stream] = *ability;
        }
    }
    return 0;
}

// Copies under the lock, so the caller works on its own record while other threads refresh the
// slot. true does not mean the ability was ever read: an unread slot comes back all zero, and
// callers have to look at the values.
bool VideoEncoderAbilityCache_Get(int stream, VideoEncoderAbility *ability) {
    if (stream < 0 || stream >= kCachedStreams || ability == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(s_ability_cache.lock);
    *ability = s_ability_cache.slot[stream];
    return true;
}

void VideoEncoderAbilityCache_Clear(void) {
    std::lock_guard<std::mutex> guard(s_ability_cache.lock);
    memset(s_ability_cache.slot, 0, sizeof(s_ability_cache.slot));
}

int RestOnvif_GetVideoEncoderCfg(int device, int channel, int stream, VideoEncoderCfg *cfg) {
    if (cfg == nullptr) {
        return -1;
    }
    memset(cfg, 0, sizeof(*cfg));
    JsonPtr data;
    const std::string uri = EncoderUri("Attribute", device, channel, stream);
    if (RestOnvif_SelfRequest(REST_METHOD_GET, uri.c_str(), nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    EncoderCfgOf(data.get(), device, channel, stream, cfg);
    return 0;
}

int RestOnvif_GetMultiCastCfg(int, int, int stream, RtspMultiCastCfg *cfg) {
    if (cfg == nullptr) {
        return -1;
    }
    memset(cfg, 0, sizeof(*cfg));
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kRtspUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (!MultiCastCfgOf(data.get(), stream, cfg)) {
        LOG_ERR("no multicast settings of %s\n", RtspSection(stream));
        return -1;
    }
    return 0;
}

int RestOnvif_GetMultiCastCfgs(RtspMultiCastCfg *cfgs, int count) {
    if (cfgs == nullptr || count < 0) {
        return -1;
    }
    memset(cfgs, 0, sizeof(*cfgs) * static_cast<size_t>(count));
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kRtspUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    for (int s = 0; s < count; ++s) {
        // A stream without its section shows no group, and the switch.
        MultiCastCfgOf(data.get(), s, &cfgs[s]);
    }
    return 0;
}

int RestOnvif_ChangeVideoEncoderCfg(int device, int channel, int stream, bool multicast,
                                    const VideoEncoderChangeFn &change) {
    DeviceObjectEdit edit(OBJECT_VIDEO_ENCODER, stream);
    VideoEncoderCfg cfg;
    RtspMultiCastCfg mc;
    memset(&cfg, 0, sizeof(cfg));
    memset(&mc, 0, sizeof(mc));
    JsonPtr attr;
    if (edit.Read(EncoderObject(device, channel, stream), &attr) != DEVICE_CHANGED) {
        return DEVICE_UNREADABLE;
    }
    EncoderCfgOf(attr.get(), device, channel, stream, &cfg);
    if (multicast) {
        JsonPtr rtsp;
        if (edit.Read(MultiCastObject(stream), &rtsp) != DEVICE_CHANGED) {
            return DEVICE_UNREADABLE;
        }
        MultiCastCfgOf(rtsp.get(), stream, &mc);
    }
    const RtspMultiCastCfg before = mc;
    const int changed = change(&cfg, &mc);
    if (changed != 0) {
        return changed;
    }
    const bool multicastChanged =
        multicast && (strcmp(before.ip, mc.ip) != 0 || before.port != mc.port ||
                      before.ttl != mc.ttl || before.enable != mc.enable);
    // Both writes are made: the encoder's failure does not hold back the
    // multicast change the request also asked for.
    const int encoderRc = RestOnvif_SetVideoEncoderCfg(device, channel, stream, cfg);
    const int multicastRc =
        multicastChanged ? RestOnvif_SetMultiCastCfg(device, channel, stream, mc) : 0;
    return encoderRc == 0 && multicastRc == 0 ? DEVICE_CHANGED : DEVICE_UNWRITTEN;
}

// As the result is 0 in every case, an empty *path is the only sign of failure.
int RestOnvif_RequestSnapPath(int device, int channel, int stream, std::string *path) {
    if (path == nullptr) {
        return 0;
    }
    path->clear();
    char uri[96];
    snprintf(uri, sizeof(uri), "/BoardSys/Snap/Device%d/Channel%d/Stream%d", device, channel,
             stream);
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, uri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return 0;
    }
    const CommonJson *item = Common_Json_GetItem(data.get(), "Path");
    if (!cJSON_IsString(item) || item->valuestring == nullptr) {
        return 0;
    }
    const char *text = item->valuestring;
    size_t n = 0;
    // Cuts at the first white space: "/tmp/a.jpg 12" gives "/tmp/a.jpg", and a text that starts
    // with a blank gives an empty path. The cast is needed because isspace is undefined for
    // negative char values.
    while (text[n] != '\0' && !isspace(static_cast<unsigned char>(text[n]))) {
        ++n;
    }
    path->assign(text, n);
    return 0;
}

int32_t VideoEncoder_DeviceQuality(int32_t onvifQuality) {
    return VIDEO_DEVICE_QUALITY_MAX - onvifQuality;
}

int RestOnvif_SetVideoEncoderCfg(int device, int channel, int stream, const VideoEncoderCfg &cfg) {
    // The bit rate goes as the request left it: the change was checked
    // against the stream's range, and a clamp here would write a rate the
    // client never sent and answer success.
    const int32_t bitrate = cfg.Bitrate;

    char uri[96];
    snprintf(uri, sizeof(uri), "/BoardSys/Video/Attribute/Device%d/Channel%d/Stream%d", device,
             channel, stream);
    int rc = -1;
    for (int attempt = 0; attempt < 2 && rc != 0; ++attempt) {
        JsonPtr body(Common_Json_New());
        if (!body) {
            break;
        }
        const struct {
            const char *key;
            int32_t value;
        } members[] = {
            {"EncodeFormat", cfg.EncodeFormat},
            {"Iinterval", cfg.Iinterval},
            {"Profiles", cfg.Profiles},
            {"Width", cfg.Width},
            {"Height", cfg.Height},
            {"Bitrate", bitrate},
            {"Fps", cfg.Fps},
            {"Quality", VideoEncoder_DeviceQuality(cfg.Quality)},
            {"BitrateCtrlMode", cfg.BitrateCtrlMode},
        };
        bool built = true;
        for (const auto &m : members) {
            built = built && Common_Json_SetInt(body.get(), m.key, m.value) == 0;
        }
        if (!built) {
            break;
        }
        rc = RestOnvif_SelfRequest(REST_METHOD_PUT, uri, body.release(), nullptr, kTimeoutMs);
        if (rc != 0) {
            LOG_ERR("error\n");
        }
    }
    Common_Sleep(0, kEncoderSettleUs);
    return rc == 0 ? 0 : -1;
}

int RestOnvif_SetMultiCastCfg(int, int, int stream, const RtspMultiCastCfg &cfg) {
    const char *section =
        MEDIA_RTSP_SECTIONS[stream >= 0 && stream < MEDIA_STREAM_COUNT ? stream : 0];
    JsonPtr body(Common_Json_New());
    char key[64];
    bool built = body != nullptr;
    if (built) {
        snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.IP", section);
        built = Common_Json_SetText(body.get(), key, cfg.ip) == 0;
        snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.Port", section);
        built = built && Common_Json_SetInt(body.get(), key, cfg.port) == 0;
        snprintf(key, sizeof(key), "Rtsp.MultiCast.%s.TTL", section);
        built = built && Common_Json_SetInt(body.get(), key, cfg.ttl) == 0;
        built = built && Common_Json_SetInt(body.get(), "Rtsp.MultiCast.Enable", cfg.enable) == 0;
    }
    if (!built || RestOnvif_SelfRequest(REST_METHOD_PUT, "/MediaServer/Rtsp/Attribute",
                                        body.release(), nullptr, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

int RestOnvif_ReqIFrame(int device, int channel, int stream) {
    char uri[96];
    snprintf(uri, sizeof(uri), "/BoardSys/Video/ReqIFrame?Device=%d&Channel=%d&Stream=%d", device,
             channel, stream);
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, uri, nullptr, nullptr, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}
