// Video encoder configurations, their options and changes, media1 and
// media2, and the synchronization point (the adapters are
// services/media/video_device.cpp). Called by the handler table.
#include "services/media/video_encoder.h"

#include <arpa/inet.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits.h>

#include "bridge/object_change.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "services/media/encoder_names.h"
#include "services/media/encoder_templates.h"
#include "services/media/media_service.h"
#include "services/media/media_tokens.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xs_value.h"

namespace {

constexpr size_t kFrameRatesMax = 255;
constexpr int kDeviceQualityMax = VIDEO_DEVICE_QUALITY_MAX;

// Takes the one-based stream number of the tokens, not the device's zero-based one. Streams 2 and
// 3 both show as "SubStream".
const char *StreamConfigName(int stream) { return stream == 1 ? "MainStream" : "SubStream"; }

// ---- request values -----------------------------------------------------------

// The device code of an H.264 profile name; -1 for a profile the camera has none of.
int32_t H264ProfileCode(const std::string &name) {
    // Searches through H264ProfileName instead of keeping a second table, so a name accepted in a
    // request is exactly one that the replies show.
    for (int32_t code = 0; code <= 2; ++code) {
        if (name == H264ProfileName(code)) return code;
    }
    return -1;
}

// The device code of an ONVIF encoding name: media1 names JPEG and H264,
// media2 H265 too, and the H265+ its options list; MJPEG is the camera's own
// name of JPEG. -1 for anything else (MPEG4: the camera has no such encoder).
int32_t EncodingCode(const std::string &name, bool media2) {
    // Case-sensitive and exact. H265 names count only in a media2 request; in a media1 request
    // they end at -1 like an unknown codec.
    if (name == "H264") return kCodecH264;
    if (name == "JPEG" || name == "MJPEG") return kCodecMjpeg;
    if (media2 && name == "H265") return kCodecH265;
    if (media2 && name == "H265+") return kCodecH265Plus;
    return -1;
}

// The numbers of a configuration token as the camera gives them out: `name`
// (null: any name without "_") and three numbers, nothing around them. false
// for any other text: it names no encoder.
bool EncoderTokenNumbers(const std::string &token, const char *name, int32_t *device,
                         int32_t *channel, int32_t *stream) {
    int32_t n[3] = {0, 0, 0};
    // All three numbers are required. The outputs are assigned only at the end, so a refused token
    // leaves the caller's values alone.
    if (MediaToken_Numbers(token.c_str(), name, &n[0], &n[1], &n[2]) != 3) {
        return false;
    }
    const std::string head = name != nullptr ? std::string(name) : token.substr(0, token.find('_'));
    // Prints the token again from the parsed numbers and compares the whole text, which catches
    // what number parsing tolerates. "VideoEncoderToken_1_1_2" comes out the same and passes;
    // "VideoEncoderToken_01_1_2" comes out with a plain 1 and is refused, as is trailing text.
    if (token != StrFormat("%s_%d_%d_%d", head.c_str(), n[0], n[1], n[2])) {
        return false;
    }
    *device = n[0];
    *channel = n[1];
    *stream = n[2];
    return true;
}

// An attribute value without the layout white space around it.
std::string TrimAttr(const char *text) {
    std::string s = text != nullptr ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n");
    // Empty or all white space. Without this return, substr would be called with npos and throw.
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Reads the Configuration's elements through the request reader: in the
// schema's namespace whatever the client's prefix, or without prefix.
class ConfigReader {
public:
    // Only borrows the node: the reader must not outlive the request's XML tree.
    explicit ConfigReader(mxml_node_t *config) : config_(config) {}

    mxml_node_t *Find(mxml_node_t *below, const char *local) const {
        return XmlParam_Find(below, ONVIF_NS_TT, local);
    }

    // false only for a value that is there and is not a whole number.
    bool Number(mxml_node_t *below, const char *local, std::optional<int32_t> *out,
                std::string *why) const {
        int32_t v = 0;
        switch (XmlParam_Number(below, ONVIF_NS_TT, local, &v, why)) {
        case XML_PARAM_FOUND: *out = v; return true;
        case XML_PARAM_ABSENT: return true;
        default: return false;
        }
    }

    // false only for a value that is there and is not a boolean.
    bool Boolean(mxml_node_t *below, const char *local, std::optional<int32_t> *out,
                 std::string *why) const {
        bool v = false;
        switch (XmlParam_Boolean(below, ONVIF_NS_TT, local, &v, why)) {
        case XML_PARAM_FOUND: *out = v ? 1 : 0; return true;
        case XML_PARAM_ABSENT: return true;
        default: return false;
        }
    }

    // A name or address; none for an absent or empty element.
    std::optional<std::string> Token(mxml_node_t *below, const char *local) const {
        std::string text;
        if (XmlParam_Token(below, ONVIF_NS_TT, local, &text) != XML_PARAM_FOUND) {
            return std::nullopt;
        }
        return text;
    }

    mxml_node_t *config() const { return config_; }

private:
    mxml_node_t *config_;
};

mxml_node_t *FindConfiguration(const XmlDetail *detail) {
    mxml_node_t *action = detail != nullptr ? detail->actionNode : nullptr;
    mxml_node_t *config = XmlParam_Find(action, ONVIF_NS_TRT, "Configuration");
    return config != nullptr ? config : XmlParam_Find(action, ONVIF_NS_TR2, "Configuration");
}

bool InRange(int32_t v, const int32_t range[2]) { return v >= range[0] && v <= range[1]; }

// A range the ability gives: a maximum above 0 and not below the minimum.
bool Known(const int32_t range[2]) { return range[1] > 0 && range[0] <= range[1]; }

// Compares whole names, so "H265" does not match an entry "H265+". *anyListed tells an ability
// without a list from one that lacks the name; callers refuse only in the second case.
bool AbilityListsText(const char (*texts)[VIDEO_ABILITY_TEXT_SIZE], const char *want,
                      bool *anyListed) {
    bool found = false;
    *anyListed = false;
    for (int i = 0; i < VIDEO_ABILITY_TEXTS; ++i) {
        if (texts[i][0] == '\0') continue;
        *anyListed = true;
        if (strcmp(texts[i], want) == 0) found = true;
    }
    return found;
}

// The names as the ability lists spell them, hence MJPEG and not ONVIF's JPEG. EncodingCode gives
// out only these four codes, so a parsed request never reaches the nullptr.
const char *CodecAbilityName(int32_t code) {
    switch (code) {
    case kCodecH264: return "H264";
    case kCodecH265: return "H265";
    case kCodecH265Plus: return "H265+";
    case kCodecMjpeg: return "MJPEG";
    }
    return nullptr;
}

// ---- options ----------------------------------------------------------------

XmlText ResolutionsText(const VideoEncoderAbility &ability) {
    XmlText out;
    for (const VideoResolutionAbility &r : ability.resolutions) {
        if (r.W != 0 && r.H != 0) {
            XmlAppend<ONVIF_HTTP_VIDEO_ENCODER_RESOLUTION>(&out, r.W, r.H);
        }
    }
    return out;
}

// The encoder types in list order, up to the first the camera's encoder
// names no codec with.
template <typename Fn>
void ForEachCodec(const VideoEncoderAbility &ability, Fn fn) {
    for (const auto &type : ability.encTypes) {
        // Matches by substring, so "H265+" counts as H.264/H.265 too.
        const bool h26x = strstr(type, "H264") != nullptr || strstr(type, "H265") != nullptr;
        const bool mjpeg = strstr(type, "MJPEG") != nullptr;
        // An unused entry is an empty string, contains none of the names and ends the walk here.
        if (!h26x && !mjpeg) {
            break;
        }
        fn(type, h26x);
    }
}

XmlText Options1(const VideoEncoderAbility &ability) {
    const XmlText resolutions = ResolutionsText(ability);
    bool h264 = false;
    bool jpeg = false;
    ForEachCodec(ability, [&](const char *, bool h26x) { (h26x ? h264 : jpeg) = true; });
    // One block per codec of the options (the schema has room for one of
    // each), JPEG first; the extension repeats them with the bit rates.
    XmlText blocks;
    XmlText extended;
    if (jpeg) {
        XmlAppend<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG>(
            &blocks, resolutions, ability.FpsRange[0], ability.FpsRange[1]);
        XmlAppend<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG_2>(
            &extended, resolutions, ability.FpsRange[0], ability.FpsRange[1],
            ability.BitrateRange[0], ability.BitrateRange[1]);
    }
    if (h264) {
        XmlAppend<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264>(
            &blocks, resolutions, ability.Iinterval[0], ability.Iinterval[1], ability.FpsRange[0],
            ability.FpsRange[1]);
        XmlAppend<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264_2>(
            &extended, resolutions, ability.Iinterval[0], ability.Iinterval[1], ability.FpsRange[0],
            ability.FpsRange[1], ability.BitrateRange[0], ability.BitrateRange[1]);
    }
    const XmlText extension =
        blocks.empty()
            ? XmlText()
            : XmlFormat<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_Extension>(extended);
    return XmlFormat<ONVIF_HTTP_GetVideoEncoderConfigurationOptions>(
        ability.EncQuality[0], ability.EncQuality[1], blocks, extension);
}

// "25 24 ... 1 ": whole numbers only, never a number cut at the limit.
std::string FrameRatesSupported(const int32_t range[2]) {
    std::string out;
    // Counts down from the maximum and does not go below 0. The range {1, 25} gives 25 numbers in
    // 66 characters, well within the limit.
    for (int64_t fps = range[1]; fps >= range[0] && fps >= 0; --fps) {
        char one[16];
        const int n = snprintf(one, sizeof(one), "%lld ", static_cast<long long>(fps));
        // Tested before appending, so the list ends with a whole number. For {1, 100} it stops
        // after "17 " at 253 characters, because "16 " would make 256.
        if (out.size() + static_cast<size_t>(n) > kFrameRatesMax) {
            break;
        }
        out += one;
    }
    return out;
}

// "H265+" must be tested before "H265", which it contains. JPEG is a sound default only because
// ForEachCodec passes on nothing but H264, H265 and MJPEG types.
const char *Media2EncodingName(const char *type) {
    if (strstr(type, "H264") != nullptr) return "H264";
    if (strstr(type, "H265+") != nullptr) return "H265+";
    if (strstr(type, "H265") != nullptr) return "H265";
    return "JPEG";
}

XmlText Options2(const VideoEncoderAbility &ability) {
    const XmlText resolutions = ResolutionsText(ability);
    const XmlText rates = XmlEscape(FrameRatesSupported(ability.FpsRange));
    XmlText out;
    ForEachCodec(ability, [&](const char *type, bool) {
        XmlAppend<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2>(
            &out, ability.Iinterval[0], ability.Iinterval[1], rates,
            XmlText::Trusted(Media2EncodingName(type)), ability.EncQuality[0],
            ability.EncQuality[1], resolutions, ability.BitrateRange[0], ability.BitrateRange[1]);
    });
    return out;
}

// Options always describe at least what the stream does now: where the
// capability names no codec (media2 must name one) or lists no size for the
// codecs it shows, the stream's current codec and size stand in.
void FillFromCurrent(VideoEncoderAbility *ability, bool media2, int device, int channel,
                     int stream) {
    bool named = false;
    ForEachCodec(*ability, [&](const char *, bool) { named = true; });
    bool sized = false;
    for (const VideoResolutionAbility &r : ability->resolutions) sized = sized || (r.W && r.H);
    if ((named || !media2) && (sized || !named)) return;
    VideoEncoderCfg cfg;
    RestOnvif_GetVideoEncoderCfg(device, channel, stream, &cfg);
    if (!named) {
        const char *codec = CodecAbilityName(cfg.EncodeFormat);
        memset(ability->encTypes, 0, sizeof(ability->encTypes));
        snprintf(ability->encTypes[0], sizeof(ability->encTypes[0]), "%s",
                 codec != nullptr ? codec : "MJPEG");
    }
    if (!sized) {
        ability->resolutions[0] = VideoResolutionAbility{cfg.Width, cfg.Height, cfg.Fps};
    }
}

// A configuration token's numbers; false for numbers that name no encoder
// of the camera (one device, one channel, three streams).
bool EncoderOfToken(int32_t device, int32_t channel, int32_t stream) {
    // These are the one-based numbers of the tokens. The actions subtract 1 before they talk to
    // the device.
    return device == 1 && channel == 1 && stream >= 1 && stream <= MEDIA_STREAM_COUNT;
}

int NoConfigFault(std::string *reply) { return HttpRsp_Fault(reply, FAULT_NO_CONFIG); }

int NoProfileFault(std::string *reply) { return HttpRsp_Fault(reply, FAULT_NO_PROFILE); }

// The encoder a request's ConfigurationToken names into the numbers (left
// as they are without one); `anyName` takes any token name. false for a
// token that names no encoder of the camera.
bool RequestedEncoder(const XmlDetail *detail, bool anyName, int32_t *device, int32_t *channel,
                      int32_t *stream) {
    std::string token;
    const MediaTokenForm form = MediaService_RequestText(detail, "ConfigurationToken", &token);
    // No token is not an error: the caller's preset numbers stay and choose the encoder.
    if (form == MEDIA_TOKEN_NONE) {
        return true;
    }
    // A null name switches off the name check in EncoderTokenNumbers. Otherwise the token name has
    // to fit the form in which the request gave its token.
    const char *name = anyName                      ? nullptr
                       : form == MEDIA_TOKEN_MEDIA1 ? "VideoEncoderToken"
                                                    : "VideoEncoder2Token";
    // The numbers are already overwritten when EncoderOfToken refuses them, so callers may use
    // them only after true.
    return EncoderTokenNumbers(token, name, device, channel, stream) &&
           EncoderOfToken(*device, *channel, *stream);
}

// An xs:duration of no time: "PT0S", "PT00H00M00S", "P0D", "PT0.000S".
bool ZeroDuration(const std::string &text) {
    if (text.size() < 3 || text[0] != 'P' || text.find('0') == std::string::npos) return false;
    return text.find_first_not_of("PTDHMS0.", 1) == std::string::npos &&
           strchr("DHMS", text.back()) != nullptr;
}

}  // namespace

// ---- the change request -----------------------------------------------------

int XmlParser_SetVideoEncoderConfiguration(const XmlDetail *detail, VideoEncoderRequest *request,
                                           std::string *why) {
    *request = VideoEncoderRequest();
    mxml_node_t *config = FindConfiguration(detail);
    if (config == nullptr) {
        return 0;
    }
    request->present = true;
    request->media2 = MediaService_IsMedia2(detail);
    const ConfigReader r(config);
    if (const char *token = mxmlElementGetAttr(config, "token")) {
        if (!EncoderTokenNumbers(TrimAttr(token), nullptr, &request->device, &request->channel,
                                 &request->stream)) {
            // Names no encoder: refused as an unknown configuration.
            request->device = request->channel = request->stream = 0;
        }
    }
    // Each stream's encoder has the camera's name for it.
    std::optional<std::string> name = r.Token(config, "Name");
    if (name && request->stream != 0 && *name != StreamConfigName(request->stream)) {
        *why = "the encoder's name is the camera's";
        return -1;
    }
    // The camera keeps no multicast session time-out: it shows PT0S, and a
    // client's other value would be answered success without effect.
    if (std::optional<std::string> timeout = r.Token(config, "SessionTimeout")) {
        if (!ZeroDuration(*timeout)) {
            *why = "the camera keeps no session time-out (PT0S)";
            return -1;
        }
    }
    if (const char *gov = mxmlElementGetAttr(config, "GovLength")) {
        int32_t v = 0;
        switch (XsParseWhole(gov, &v)) {
        case 0: break;
        case -2: *why = "GovLength is not a whole number"; return -1;
        default: *why = "GovLength is not a number"; return -1;
        }
        request->iinterval = v;
    }
    if (std::optional<std::string> encoding = r.Token(config, "Encoding")) {
        const int32_t code = EncodingCode(*encoding, request->media2);
        if (code < 0) {
            *why = "the encoding is none the camera has";
            return -1;
        }
        request->encodeFormat = code;
    }
    // Media2 names the H.264 profile in an attribute.
    if (const char *profile = mxmlElementGetAttr(config, "Profile")) {
        const int32_t code = H264ProfileCode(TrimAttr(profile));
        if (code < 0) {
            *why = "the camera has no such H.264 profile";
            return -1;
        }
        request->profile = code;
    }
    mxml_node_t *resolution = r.Find(config, "Resolution");
    if (resolution != nullptr && (!r.Number(resolution, "Width", &request->width, why) ||
                                  !r.Number(resolution, "Height", &request->height, why))) {
        return -1;
    }
    if (!r.Number(config, "Quality", &request->quality, why)) {
        return -1;
    }
    if (mxml_node_t *rate = r.Find(config, "RateControl")) {
        if (!r.Number(rate, "FrameRateLimit", &request->fps, why) ||
            !r.Number(rate, "BitrateLimit", &request->bitrate, why)) {
            return -1;
        }
        std::optional<int32_t> interval;
        if (!r.Number(rate, "EncodingInterval", &interval, why)) {
            return -1;
        }
        if (interval && *interval != 1) {
            *why = "the encoding interval is out of the stream's range";
            return -1;
        }
        // Without the attribute (media1's schema has none) the stream keeps its mode.
        if (const char *cbr = mxmlElementGetAttr(rate, "ConstantBitRate")) {
            bool cbrOn = false;
            if (XsParseBool(cbr, &cbrOn) != 0) {
                *why = "ConstantBitRate is not a boolean";
                return -1;
            }
            const int32_t mode = cbrOn ? 1 : 0;
            if (mode != 0) {
                LOG_DBG("set cbr\n");
            } else {
                LOG_DBG("set vbr\n");
            }
            request->ctrlMode = mode;
        }
    }
    if (mxml_node_t *h264 = r.Find(config, "H264")) {
        if (!r.Number(h264, "GovLength", &request->iinterval, why)) {
            return -1;
        }
        if (std::optional<std::string> profile = r.Token(h264, "H264Profile")) {
            const int32_t code = H264ProfileCode(*profile);
            if (code < 0) {
                *why = "the camera has no such H.264 profile";
                return -1;
            }
            request->profile = code;
        }
    }
    if (mxml_node_t *multicast = r.Find(config, "Multicast")) {
        if (mxml_node_t *address = r.Find(multicast, "Address")) {
            const std::optional<std::string> type = r.Token(address, "Type");
            if ((type && *type != "IPv4") || r.Find(address, "IPv6Address") != nullptr) {
                *why = "the camera's multicast is IPv4 only";
                return -1;
            }
            if (std::optional<std::string> ip = r.Token(address, "IPv4Address")) {
                struct in_addr a;
                if (ip->size() >= sizeof(RtspMultiCastCfg::ip) ||
                    inet_pton(AF_INET, ip->c_str(), &a) != 1 || !IN_MULTICAST(ntohl(a.s_addr))) {
                    *why = "the multicast address is not an IPv4 multicast address";
                    return -1;
                }
                request->multicastIp = *ip;
            }
        }
        if (!r.Number(multicast, "Port", &request->multicastPort, why) ||
            !r.Number(multicast, "TTL", &request->multicastTtl, why)) {
            return -1;
        }
        if ((request->multicastPort &&
             (*request->multicastPort < 0 || *request->multicastPort > 65535)) ||
            (request->multicastTtl &&
             (*request->multicastTtl < 0 || *request->multicastTtl > 255))) {
            *why = "the multicast port or TTL is out of range";
            return -1;
        }
        if (!r.Boolean(multicast, "AutoStart", &request->multicastEnable, why)) {
            return -1;
        }
    }
    return 0;
}

bool VideoEncoderRequest_Allowed(const VideoEncoderRequest &request,
                                 const VideoEncoderAbility &ability, std::string *why) {
    if (request.width || request.height) {
        bool listed = false;
        bool any = false;
        for (const VideoResolutionAbility &res : ability.resolutions) {
            if (res.W == 0 || res.H == 0) continue;
            any = true;
            listed = listed || ((!request.width || *request.width == res.W) &&
                                (!request.height || *request.height == res.H));
        }
        const bool positive =
            (!request.width || *request.width > 0) && (!request.height || *request.height > 0);
        if (any ? !listed : !positive) {
            *why = "the stream has no such resolution";
            return false;
        }
    }
    if (request.encodeFormat) {
        bool any = false;
        const char *name = CodecAbilityName(*request.encodeFormat);
        if (!AbilityListsText(ability.encTypes, name, &any) && any) {
            *why = std::string("the stream cannot encode ") + name;
            return false;
        }
    }
    if (request.profile) {
        bool any = false;
        if (!AbilityListsText(ability.profiles, H264ProfileName(*request.profile), &any) && any) {
            *why =
                std::string("the stream has no H.264 profile ") + H264ProfileName(*request.profile);
            return false;
        }
    }
    const struct {
        const std::optional<int32_t> &value;
        const int32_t *range;
        int32_t fallbackMin, fallbackMax;
        const char *what;
    } ranged[] = {
        {request.fps, ability.FpsRange, 1, INT32_MAX, "frame rate"},
        {request.iinterval, ability.Iinterval, 1, INT32_MAX, "GOP length"},
        {request.quality, ability.EncQuality, 0, kDeviceQualityMax, "quality"},
        // A rate the stream cannot reach is refused: writing its maximum
        // instead would answer success for a setting the client never sent.
        {request.bitrate, ability.BitrateRange, 1, INT32_MAX, "bit rate"},
    };
    for (const auto &r : ranged) {
        if (!r.value) continue;
        const int32_t fallback[2] = {r.fallbackMin, r.fallbackMax};
        if (!InRange(*r.value, Known(r.range) ? r.range : fallback)) {
            *why = std::string("the ") + r.what + " is out of the stream's range";
            return false;
        }
    }
    return true;
}

bool VideoEncoderRequest_KeepShownCodec(VideoEncoderRequest *request, int32_t current,
                                        std::string *why) {
    if (!request->encodeFormat) return true;
    if (!request->media2 && *request->encodeFormat == kCodecH264 &&
        (current == kCodecH265 || current == kCodecH265Plus)) {
        // Media1 names H.265 as H264: whether the client asks for a switch
        // or returns what it read cannot be told, so neither is done.
        *why = "the stream is H.265, which media1 cannot name: change it through media2";
        return false;
    }
    if (strcmp(EncodingName(*request->encodeFormat, !request->media2),
               EncodingName(current, !request->media2)) == 0) {
        request->encodeFormat.reset();
    }
    return true;
}

void VideoEncoderRequest_Apply(const VideoEncoderRequest &request, VideoEncoderCfg *cfg,
                               RtspMultiCastCfg *mc) {
    // Copies only the values that were given; the others keep what was just read from the device.
    // Both records must therefore hold the current settings before the call.
    if (request.iinterval) cfg->Iinterval = *request.iinterval;
    if (request.encodeFormat) cfg->EncodeFormat = *request.encodeFormat;
    if (request.width) cfg->Width = *request.width;
    if (request.height) cfg->Height = *request.height;
    if (request.quality) cfg->Quality = *request.quality;
    if (request.fps) cfg->Fps = *request.fps;
    if (request.bitrate) cfg->Bitrate = *request.bitrate;
    if (request.ctrlMode) cfg->BitrateCtrlMode = *request.ctrlMode;
    if (request.profile) cfg->Profiles = *request.profile;
    // Cannot cut the text, as the parser refuses addresses that do not fit in ip.
    if (request.multicastIp) snprintf(mc->ip, sizeof(mc->ip), "%s", request.multicastIp->c_str());
    if (request.multicastPort) mc->port = *request.multicastPort;
    if (request.multicastTtl) mc->ttl = *request.multicastTtl;
    if (request.multicastEnable) mc->enable = *request.multicastEnable;
}

// ---- replies ------------------------------------------------------------------

int HttpRsp_GetVideoEncoderConfiguration(std::string *reply, bool media1, int device, int channel,
                                         int stream, const VideoEncoderCfg &cfg,
                                         const RtspMultiCastCfg &mc) {
    const XmlText prefix = XmlText::Trusted(MediaService_Prefix(!media1));
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATION>(
                   ONVIF_XMLNS, prefix, prefix, XmlText::Trusted(media1 ? "" : "2"), device,
                   channel, stream, XmlText::Trusted(StreamConfigName(stream)),
                   XmlText::Trusted(EncodingName(cfg.EncodeFormat, media1)), cfg.Width, cfg.Height,
                   cfg.Quality, cfg.Fps, cfg.Bitrate, cfg.Iinterval,
                   XmlText::Trusted(H264ProfileName(cfg.Profiles)), XmlEscape(mc.ip), mc.port,
                   mc.ttl, XmlBoolean(mc.enable != 0), prefix, prefix));
}

int HttpRsp_GetVideoEncoderConfigurations(std::string *reply, bool media1,
                                          const VideoEncoderCfg *cfgs,
                                          const RtspMultiCastCfg *multicast, const int *streams,
                                          int count) {
    const XmlText prefix = XmlText::Trusted(MediaService_Prefix(!media1));
    XmlText items;
    for (int i = 0; i < count; ++i) {
        const VideoEncoderCfg &c = cfgs[i];
        const RtspMultiCastCfg &mc = multicast[i];
        const XmlText group = XmlEscape(mc.ip);
        const XmlText autoStart = XmlBoolean(mc.enable != 0);
        const int n = streams[i];
        const XmlText cbr = XmlBoolean(c.BitrateCtrlMode != 0);
        const XmlText encoding = XmlText::Trusted(EncodingName(c.EncodeFormat, media1));
        const XmlText name = XmlText::Trusted(StreamConfigName(n));
        if (media1) {
            XmlAppend<ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM>(
                &items, prefix, n, c.Iinterval, name, encoding, c.Width, c.Height, c.Quality, cbr,
                c.Fps, c.Bitrate, group, mc.port, mc.ttl, autoStart, prefix);
        } else {
            XmlAppend<ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM_2>(
                &items, n, c.Iinterval, name, encoding, c.Width, c.Height, cbr, c.Fps, c.Bitrate,
                group, mc.port, mc.ttl, autoStart, c.Quality);
        }
    }
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS>(
                                       ONVIF_XMLNS, prefix, items, prefix));
}

int HttpRsp_GetVideoEncoderConfigurationOptions(std::string *reply, bool media2,
                                                const VideoEncoderAbility &ability) {
    if (media2) {
        return HttpRsp_Frame200(reply,
                                XmlFormat<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2_BODY>(
                                    ONVIF_XMLNS, Options2(ability)));
    }
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetVideoEncoderConfigurationOptions_BODY>(
                                       ONVIF_XMLNS, Options1(ability)));
}

// ---- actions ----------------------------------------------------------------

int OnvifAction_GetVideoEncoderConfiguration(std::string *reply, XmlDetail *detail, const char *) {
    int32_t device = 1, channel = 1, stream = 1;
    if (!RequestedEncoder(detail, false, &device, &channel, &stream)) {
        return NoConfigFault(reply);
    }
    VideoEncoderCfg cfg;
    RestOnvif_GetVideoEncoderCfg(device - 1, channel - 1, stream - 1, &cfg);
    // The group the Set reads: what a client sends back is what the camera has.
    RtspMultiCastCfg mc[MEDIA_STREAM_COUNT];
    RestOnvif_GetMultiCastCfgs(mc, MEDIA_STREAM_COUNT);
    return HttpRsp_GetVideoEncoderConfiguration(reply, MediaService_ActionIsMedia1(detail), device,
                                                channel, stream, cfg, mc[stream - 1]);
}

int OnvifAction_GetVideoEncoderConfigurations(std::string *reply, XmlDetail *detail, const char *) {
    int32_t device = 1, channel = 1, stream = 0;  // 0: the streams of the profiles
    std::string token;
    const MediaTokenForm form = MediaService_RequestText(detail, "ConfigurationToken", &token);
    if (form != MEDIA_TOKEN_NONE && !token.empty()) {
        LOG_DBG("\n-----------token != NULL!\n");
        if (!RequestedEncoder(detail, false, &device, &channel, &stream)) {
            return NoConfigFault(reply);
        }
        LOG_WARN("\n-----------devNo=%d channelNo=%d streamNo=%d\n", device, channel, stream);
    }
    // A profile's configurations: its own encoder only (clients take the
    // first entry as the profile's).
    int count = stream != 0 ? 1 : 2;
    if (const int profile = MediaService_RequestProfile(detail); profile != MEDIA_PROFILE_NONE) {
        if (profile != MEDIA_STREAM_MAIN && profile != MEDIA_STREAM_SUB) {
            return NoProfileFault(reply);
        }
        count = stream == 0 || stream == profile + 1 ? 1 : 0;
        stream = profile + 1;
    }
    // Without a token: main and sub, the streams of the profiles.
    const int streams[2] = {stream != 0 ? stream : 1, 2};
    VideoEncoderCfg cfgs[2];
    for (int i = 0; i < count; ++i) {
        RestOnvif_GetVideoEncoderCfg(0, 0, streams[i] - 1, &cfgs[i]);
    }
    RtspMultiCastCfg all[MEDIA_STREAM_COUNT];
    RtspMultiCastCfg mc[2];
    if (count > 0) RestOnvif_GetMultiCastCfgs(all, MEDIA_STREAM_COUNT);
    for (int i = 0; i < count; ++i) mc[i] = all[streams[i] - 1];
    return HttpRsp_GetVideoEncoderConfigurations(reply, MediaService_ActionIsMedia1(detail), cfgs,
                                                 mc, streams, count);
}

int OnvifAction_GetVideoEncoderConfigurationOptions(std::string *reply, XmlDetail *detail,
                                                    const char *) {
    int32_t device = 1, channel = 1, stream = 1;
    std::string token;
    if (MediaService_RequestText(detail, "ConfigurationToken", &token) != MEDIA_TOKEN_NONE) {
        if (!RequestedEncoder(detail, true, &device, &channel, &stream)) {
            return NoConfigFault(reply);
        }
    } else if (MediaService_RequestText(detail, "ProfileToken", &token) != MEDIA_TOKEN_NONE) {
        // The options of the profile's own stream: the main stream's sizes
        // would be refused by a Set of the sub stream.
        const int profile = MediaToken_ProfileStream(token.c_str());
        if (profile < 0) {
            return NoProfileFault(reply);
        }
        stream = profile + 1;
    }
    VideoEncoderAbility ability;
    RestOnvif_RequestVideoEncoderCapability(device - 1, channel - 1, stream - 1, &ability);
    const bool media2 = MediaService_IsMedia2(detail);
    FillFromCurrent(&ability, media2, device - 1, channel - 1, stream - 1);
    return HttpRsp_GetVideoEncoderConfigurationOptions(reply, media2, ability);
}

int OnvifAction_SetVideoEncoderConfiguration(std::string *reply, XmlDetail *detail, const char *) {
    VideoEncoderRequest request;
    std::string why;
    const int parsed = XmlParser_SetVideoEncoderConfiguration(detail, &request, &why);
    const XmlText prefix = XmlText::Trusted(MediaService_Prefix(MediaService_IsMedia2(detail)));
    if (parsed != 0) {
        LOG_WARN("encoder change refused: %s\n", why.c_str());
        return HttpRsp_Fault(reply, FAULT_CONFIG_MODIFY, XmlEscape(why));
    }
    if (!request.present) {
        // Nothing asked, nothing changed.
        return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SetVideoEncoderConfiguration_BODY>(
                                           ONVIF_XMLNS, prefix, prefix));
    }
    if (!EncoderOfToken(request.device, request.channel, request.stream)) {
        return NoConfigFault(reply);
    }
    const int device = request.device - 1;
    const int channel = request.channel - 1;
    const int stream = request.stream - 1;

    VideoEncoderAbility ability;
    RestOnvif_RequestVideoEncoderCapability(device, channel, stream, &ability);

    // The multicast section is read and written only for a change of it.
    const bool multicast = request.multicastIp || request.multicastPort || request.multicastTtl ||
                           request.multicastEnable;
    constexpr int kRefused = 1;
    const int changed = RestOnvif_ChangeVideoEncoderCfg(
        device, channel, stream, multicast, [&](VideoEncoderCfg *cfg, RtspMultiCastCfg *mc) {
            if (!VideoEncoderRequest_KeepShownCodec(&request, cfg->EncodeFormat, &why) ||
                !VideoEncoderRequest_Allowed(request, ability, &why)) {
                return kRefused;
            }
            if (request.multicastEnable && *request.multicastEnable != mc->enable) {
                // AutoStart is the camera's one multicast switch: a change for
                // one stream would start or stop every stream's multicast.
                why =
                    "AutoStart is the camera's multicast switch for every stream, not this "
                    "stream's";
                return kRefused;
            }
            VideoEncoderRequest_Apply(request, cfg, mc);
            return 0;
        });
    if (changed == kRefused) {
        LOG_WARN("encoder change refused: %s\n", why.c_str());
        return HttpRsp_Fault(reply, FAULT_CONFIG_MODIFY, XmlEscape(why));
    }
    if (changed != DEVICE_CHANGED) {
        return HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
    }
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SetVideoEncoderConfiguration_BODY>(
                                       ONVIF_XMLNS, prefix, prefix));
}

// A profile is one of the camera's streams with that stream's encoder: adding
// its own encoder changes nothing, another one cannot be done.
int OnvifAction_AddVideoEncoderConfiguration(std::string *reply, XmlDetail *detail, const char *) {
    std::string token;
    MediaService_RequestText(detail, "ProfileToken", &token);
    const int profile = MediaToken_ProfileStream(token.c_str());
    if (profile != MEDIA_STREAM_MAIN && profile != MEDIA_STREAM_SUB) {
        return NoProfileFault(reply);
    }
    int32_t device = 0, channel = 0, stream = 0;
    // A media1 action, also when sent without namespace to the media2 address.
    if (!RequestedEncoder(detail, true, &device, &channel, &stream) || stream == 0) {
        return NoConfigFault(reply);
    }
    if (stream != profile + 1) {
        return HttpRsp_Fault(reply, FAULT_CONFIG_MODIFY);
    }
    return HttpRsp_Fixed<ONVIF_HTTP_AddVideoEncoderConfiguration_BODY>(reply);
}

int OnvifAction_SetSynchronizationPoint(std::string *reply, XmlDetail *detail, const char *) {
    const bool media2 = MediaService_IsMedia2(detail);
    std::string token;
    if (MediaService_RequestText(detail, "ProfileToken", &token) != MEDIA_TOKEN_NONE) {
        // The profiles' own tokens only: an I-frame of another stream than
        // the client decodes is no synchronization point.
        const int stream = MediaToken_ProfileStream(token.c_str());
        if (stream < 0) {
            return NoProfileFault(reply);
        }
        if (RestOnvif_ReqIFrame(0, 0, stream) != 0) {
            return HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        }
    }
    return HttpRsp_Frame200(reply, media2 ? XmlFormat<ONVIF_HTTP_SetSynchronizationPoint_2_BODY>()
                                          : XmlFormat<ONVIF_HTTP_SetSynchronizationPoint_BODY>());
}
