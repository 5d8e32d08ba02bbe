// Media profiles: GetProfiles and GetProfile, media1 and media2. Called by
// the handler table.
#include "services/media/media_profiles.h"

#include <string.h>

#include "platform/common_log.h"
#include "services/analytics/motion_device.h"
#include "services/media/encoder_names.h"
#include "services/media/media_service.h"
#include "services/media/media_tokens.h"
#include "services/media/profile_templates.h"
#include "soap/action_table.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

// Streams shown as profiles: main and sub (the third is never read).
constexpr int kShownStreams = 2;

// The shown stream a GetProfile(s) request names, or -1: the ProfileToken of
// media1, the Token of media2's GetProfiles.
int RequestedStream(const XmlDetail *detail) {
    std::string token;
    // ProfileToken wins when both are present: Token is looked up only after the first lookup gave
    // MEDIA_TOKEN_NONE.
    if (MediaService_RequestText(detail, "ProfileToken", &token) == MEDIA_TOKEN_NONE &&
        MediaService_RequestText(detail, "Token", &token) == MEDIA_TOKEN_NONE) {
        return -1;
    }
    LOG_DBG("ProfileToken:[%s]\n", token.c_str());
    const int stream = MediaToken_ProfileStream(token.c_str());
    // A token of the third stream (index 2) is turned into -1 like an unknown one, and a negative
    // result passes through. GetProfile answers a negative value with a fault, while
    // HttpRsp_Profiles takes it as no filter.
    return stream < kShownStreams ? stream : -1;
}

void AppendProfile1(XmlText *out, int s, const MediaProfilesBlock &block, const XmlText &plural,
                    int sensitivity, const XmlText &cells) {
    const VideoEncoderCfg &e = block.encoder[s];
    const int group = s == 0 ? 0 : 1;
    const int fps = e.Fps != 0 ? e.Fps : block.input.Fps;
    const XmlText name = XmlText::Trusted(MEDIA_STREAM_NAMES[s]);
    const int port = kShownMulticast[group].port;
    XmlAppend<ONVIF_HTTP_PROFILE_1_CONTENT>(
        out, plural, XmlText::Trusted(MEDIA_PROFILE1_TOKENS[s]), name, block.input.Width,
        block.input.Height, s + 1, name, e.Width, e.Height, e.Quality,
        XmlBoolean(e.BitrateCtrlMode != 0), fps, e.Bitrate, e.Iinterval,
        XmlText::Trusted(H264ProfileName(e.Profiles)), XmlEscape(block.multicast[s].ip),
        block.multicast[s].port, block.multicast[s].ttl, XmlBoolean(block.multicast[s].enable != 0),
        XmlText::Trusted(kShownMulticast[group].audio), port, sensitivity, cells, plural);
}

void AppendProfile2(XmlText *out, int s, const MediaProfilesBlock &block, int sensitivity,
                    const XmlText &cells) {
    const VideoEncoderCfg &e = block.encoder[s];
    const int fps = e.Fps != 0 ? e.Fps : block.input.Fps;
    const XmlText name = XmlText::Trusted(MEDIA_STREAM_NAMES[s]);
    const RtspMultiCastCfg &mc = block.multicast[s];
    XmlAppend<ONVIF_HTTP_PROFILE_2_CONTENT>(
        out, s + 1, name, block.input.Width, block.input.Height, s + 1, e.Iinterval, name,
        XmlText::Trusted(EncodingName(e.EncodeFormat, false)), e.Width, e.Height,
        XmlBoolean(e.BitrateCtrlMode != 0), fps, e.Bitrate, XmlEscape(mc.ip), mc.port, mc.ttl,
        XmlBoolean(mc.enable != 0), e.Quality, sensitivity, cells);
}

void ReadBlock(MediaProfilesBlock *block) {
    RestOnvif_RequestViAttr(&block->input);
    RestOnvif_GetVideoEncoderCfg(0, 0, MEDIA_STREAM_MAIN, &block->encoder[0]);
    RestOnvif_GetVideoEncoderCfg(0, 0, MEDIA_STREAM_SUB, &block->encoder[1]);
    static_assert(kShownStreams == 2, "the block reads streams 0 and 1");
    memset(&block->encoder[2], 0, sizeof(block->encoder[2]));
    RestOnvif_GetMultiCastCfgs(block->multicast, kShownStreams);
    memset(&block->multicast[2], 0, sizeof(block->multicast[2]));
    if (RestOnvif_RequestMotionAttr(&block->motion) != 0) {
        block->motion = MotionAttr();
    }
}

}  // namespace

int HttpRsp_Profiles(std::string *reply, const XmlDetail *detail, const MediaProfilesBlock &block,
                     const char *plural) {
    const int sensitivity = MotionAttr_ReportedSensitivity(block.motion);
    const XmlText cells = XmlEscape(MotionRectToActiveCells(block.motion));
    const XmlText pluralText = XmlText::Trusted(plural);
    const bool media2 = MediaService_IsMedia2(detail);
    const char *actionNs = detail != nullptr ? detail->actionNs : "";
    LOG_WARN("name space %s\n", actionNs);

    const int only = RequestedStream(detail);
    XmlText content;
    for (int s = 0; s < MEDIA_STREAM_COUNT; ++s) {
        if (block.encoder[s].valid == 0 || (only >= 0 && only != s)) {
            continue;
        }
        if (media2) {
            AppendProfile2(&content, s, block, sensitivity, cells);
        } else {
            LOG_WARN("chProfile[0]=%c   xmlDetail->actionNs=%s\n",
                     plural[0] != '\0' ? plural[0] : ' ', actionNs);
            AppendProfile1(&content, s, block, pluralText, sensitivity, cells);
        }
    }

    if (media2) {
        return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_PROFILE_2_BODY>(ONVIF_XMLNS, pluralText,
                                                                            content, pluralText));
    }
    return HttpRsp_Frame200(
        reply, plural[0] != '\0' ? XmlFormat<ONVIF_HTTP_PROFILES_BODY>(ONVIF_XMLNS, content)
                                 : XmlFormat<ONVIF_HTTP_PROFILE_1_BODY>(ONVIF_XMLNS, content));
}

int OnvifAction_GetProfiles(std::string *reply, XmlDetail *detail, const char *) {
    // Media2 names the one profile wanted in Token: one the camera does not
    // show is not answered with all of them.
    std::string token;
    if (MediaService_IsMedia2(detail) &&
        MediaService_RequestText(detail, "Token", &token) != MEDIA_TOKEN_NONE && !token.empty() &&
        RequestedStream(detail) < 0) {
        return HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    }
    MediaProfilesBlock block;
    ReadBlock(&block);
    return HttpRsp_Profiles(reply, detail, block, "s");
}

int OnvifAction_GetProfile(std::string *reply, XmlDetail *detail, const char *) {
    // One profile, the one the token names: a token that names none cannot
    // be answered with one.
    if (RequestedStream(detail) < 0) {
        return HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    }
    MediaProfilesBlock block;
    ReadBlock(&block);
    return HttpRsp_Profiles(reply, detail, block, "");
}
