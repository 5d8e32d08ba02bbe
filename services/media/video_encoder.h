// Video encoder configurations: read one or all, their options, change one
// (checked against the stream's abilities, read-modify-write under the
// stream's object lock), add, and the I-frame request; media1 and media2.
// Called by the handler table.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "services/media/video_device.h"

struct XmlDetail;

// What a SetVideoEncoderConfiguration asks; unset members keep the camera's value.
struct VideoEncoderRequest {
    bool present = false;  // a Configuration element was there
    bool media2 = false;   // sent to media2 (its encoding names)
    int32_t device = 1;    // counted from 1, as in the token
    int32_t channel = 1;
    int32_t stream = 1;
    std::optional<int32_t> encodeFormat, width, height, quality, fps, bitrate, ctrlMode, iinterval,
        profile;
    std::optional<std::string> multicastIp;
    std::optional<int32_t> multicastPort, multicastTtl, multicastEnable;
};
// Reads the request's Configuration element. 0, or -1 with the reason in
// *why for a value that is not a number, boolean, name or multicast address
// the camera has, or out of what the field can hold. A token that names no
// encoder leaves device, channel and stream 0. A multicast block that is one
// the replies print in place of the camera's is dropped; without a
// ConstantBitRate attribute the rate control mode is left unset.
int XmlParser_SetVideoEncoderConfiguration(const XmlDetail *detail, VideoEncoderRequest *request,
                                           std::string *why);
// Whether the stream's abilities allow what the request sets: the
// resolution is one of the listed ones, the codec and H.264 profile among
// the listed ones, frame rate, GOP and quality inside their ranges (each
// check only where the ability gives a list or a range). true, or false
// with the reason in *why.
bool VideoEncoderRequest_Allowed(const VideoEncoderRequest &request,
                                 const VideoEncoderAbility &ability, std::string *why);
// Media2 shows H.265+ as H265: an encoding that is the name shown for the
// stream's codec is a client returning what it read, and leaves the codec as
// it is. Media1 shows H.265 as H264 and cannot say H.265: its H264 for an
// H.265 stream is refused (false, with the reason in *why).
bool VideoEncoderRequest_KeepShownCodec(VideoEncoderRequest *request, int32_t current,
                                        std::string *why);
// Lays the request over the stream's current settings.
void VideoEncoderRequest_Apply(const VideoEncoderRequest &request, VideoEncoderCfg *cfg,
                               RtspMultiCastCfg *mc);

int OnvifAction_GetVideoEncoderConfiguration(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_GetVideoEncoderConfigurations(std::string *reply, XmlDetail *detail,
                                              const char *body);
int OnvifAction_GetVideoEncoderConfigurationOptions(std::string *reply, XmlDetail *detail,
                                                    const char *body);
int OnvifAction_SetVideoEncoderConfiguration(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_AddVideoEncoderConfiguration(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_SetSynchronizationPoint(std::string *reply, XmlDetail *detail, const char *body);

// The replies, for the handlers above and the template tests.
// Each configuration shows its stream's multicast section and the camera's
// switch as AutoStart, the record SetVideoEncoderConfiguration reads.
int HttpRsp_GetVideoEncoderConfiguration(std::string *reply, bool media1, int device, int channel,
                                         int stream, const VideoEncoderCfg &cfg,
                                         const RtspMultiCastCfg &mc);
int HttpRsp_GetVideoEncoderConfigurations(std::string *reply, bool media1,
                                          const VideoEncoderCfg *cfgs,
                                          const RtspMultiCastCfg *multicast, const int *streams,
                                          int count);
int HttpRsp_GetVideoEncoderConfigurationOptions(std::string *reply, bool media2,
                                                const VideoEncoderAbility &ability);
