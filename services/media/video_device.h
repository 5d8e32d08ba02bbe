// The camera's video as device records: the sensor input, each stream's
// encoder attributes and abilities (with the process-wide capability cache),
// the RTSP attributes with their multicast sections, the snapshot path, the
// encoder and multicast writes and the I-frame request. Called by the media
// handlers.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

// "/BoardSys/VideoInput/Attribute/Device0".
struct VideoInputAttr {
    int32_t Width;
    int32_t Height;
    int32_t Fps;
    int32_t Format;  // read, shown nowhere
};

// "/BoardSys/Video/Attribute/Device%d/Channel%d/Stream%d", Quality as ONVIF
// shows it (0..5, the device counts the other way round).
struct VideoEncoderCfg {
    int32_t valid;  // 1 when the attributes were read
    int32_t Width;
    int32_t Height;
    int32_t Fps;
    int32_t Quality;
    int32_t Iinterval;
    int32_t BitrateCtrlMode;  // 0 variable, else constant bit rate
    int32_t EncodeFormat;     // 0 H.264; 1, 8 H.265; 3 MJPEG
    int32_t Profiles;         // H.264 profile: 0 Baseline, 1 Main, else High
    int32_t Bitrate;
};

constexpr int VIDEO_ABILITY_RESOLUTIONS = 10;
constexpr int VIDEO_ABILITY_TEXTS = 6;
// Room for the camera's codec and profile names ("Baseline", "H265+", ...);
// a longer name is not taken (a cut one could match another).
constexpr int VIDEO_ABILITY_TEXT_SIZE = 32;

struct VideoResolutionAbility {
    int32_t W;
    int32_t H;
    int32_t Fps;
};

// "/BoardSys/Video/Ability/Venc/Device%d/Channel%d/Stream%d": at most 10
// resolutions and 6 encoder types and profiles (longer lists are cut);
// unused entries, and names too long for an entry, are zero. Ranges are {min, max}.
struct VideoEncoderAbility {
    VideoResolutionAbility resolutions[VIDEO_ABILITY_RESOLUTIONS];
    char encTypes[VIDEO_ABILITY_TEXTS][VIDEO_ABILITY_TEXT_SIZE];
    int32_t FpsRange[2];
    int32_t BitrateRange[2];
    int32_t Iinterval[2];
    int32_t EncQuality[2];
    char profiles[VIDEO_ABILITY_TEXTS][VIDEO_ABILITY_TEXT_SIZE];
};

// "/MediaServer/Rtsp/Attribute" with the multicast section of one stream.
struct RtspMultiCastCfg {
    int32_t RtspPort;
    int32_t HttpPort;
    int32_t Auth;
    char ip[16];  // dotted IPv4; a longer text is not taken
    int32_t port;
    int32_t ttl;
    int32_t enable;
};

// The device counts encoder quality 0 (best) to 5, ONVIF the other way round.
constexpr int VIDEO_DEVICE_QUALITY_MAX = 5;

// Every adapter zeroes the record it fills first. 0, or -1 after logging
// "error\n" when the device request failed.
int RestOnvif_RequestViAttr(VideoInputAttr *attr);
// After a successful read: valid = 1, Quality converted (5 - q for 0..5,
// else 3), a Fps of 0 replaced by the cached FpsRange maximum of the stream,
// else by the Fps of the ability's resolution of the stream's size.
int RestOnvif_GetVideoEncoderCfg(int device, int channel, int stream, VideoEncoderCfg *cfg);
// Also refreshes the stream's slot of the capability cache (streams 0 and 1).
int RestOnvif_RequestVideoEncoderCapability(int device, int channel, int stream,
                                            VideoEncoderAbility *ability);
// The cached ability of stream 0 or 1 (all zero before the first read); false
// for a stream without a slot.
bool VideoEncoderAbilityCache_Get(int stream, VideoEncoderAbility *ability);
// Device and channel are not part of the URI; the stream picks the section.
// Also -1 (the RTSP members read as far as the reply has them) for a reply
// without the stream's multicast section: a write-back would erase it.
int RestOnvif_GetMultiCastCfg(int device, int channel, int stream, RtspMultiCastCfg *cfg);
// The multicast sections of streams 0 .. count-1 from one read (no group
// for a stream whose section the reply lacks). 0, or -1 (all zero) when the
// request failed.
int RestOnvif_GetMultiCastCfgs(RtspMultiCastCfg *cfgs, int count);
// Edits the records of a change of the stream's encoder: 0 to have them
// written, anything else (positive) to write nothing.
using VideoEncoderChangeFn = std::function<int(VideoEncoderCfg *cfg, RtspMultiCastCfg *mc)>;
// A change of the stream's encoder attributes (and, with `multicast`, of its
// multicast section) under the stream's lock: both read whole, `change`
// edits the records, then RestOnvif_SetVideoEncoderCfg and, when the
// multicast record changed, RestOnvif_SetMultiCastCfg. A read that fails,
// answers without Data or lacks a member the write sends back is
// DEVICE_UNREADABLE and nothing is written; a failed write DEVICE_UNWRITTEN;
// the change's own non-zero value stops it unwritten; 0 written.
int RestOnvif_ChangeVideoEncoderCfg(int device, int channel, int stream, bool multicast,
                                    const VideoEncoderChangeFn &change);
// The first word of the reply's "Path" into *path (empty when there is none
// or the request failed). Always 0.
int RestOnvif_RequestSnapPath(int device, int channel, int stream, std::string *path);

// "put" of the encoder attributes: Quality converted back to the device's
// scale, the rest as given (the change was checked against the stream's
// abilities), sent once more after a failure, then a 0.5 s pause for the
// encoder to restart. 0, or -1 when both attempts failed.
int RestOnvif_SetVideoEncoderCfg(int device, int channel, int stream, const VideoEncoderCfg &cfg);
// "put" of the stream's multicast section and the multicast switch. 0, or -1.
int RestOnvif_SetMultiCastCfg(int device, int channel, int stream, const RtspMultiCastCfg &cfg);
// "put" of "/BoardSys/Video/ReqIFrame?Device=%d&Channel=%d&Stream=%d". 0, or -1.
int RestOnvif_ReqIFrame(int device, int channel, int stream);

// ONVIF quality to the device's and back: 5 - q.
int32_t VideoEncoder_DeviceQuality(int32_t onvifQuality);

// "%d-%d" (min-max) into range[0], range[1]; false (range untouched) for
// anything else.
bool VideoDevice_ParseRange(const char *text, int32_t range[2]);
// Test seam: forgets the cached abilities.
void VideoEncoderAbilityCache_Clear(void);
