// The names and fixed values the media replies print for the camera's
// encoders: codec and H.264 profile names, and the audio multicast groups.
// Used by the profile and encoder replies and by the encoder Set, which must
// recognise what they printed when a client sends it back.
#pragma once

#include <stdint.h>

// Encoder codes of the device.
constexpr int32_t kCodecH264 = 0;
constexpr int32_t kCodecH265 = 1;
constexpr int32_t kCodecMjpeg = 3;
constexpr int32_t kCodecH265Plus = 8;

inline const char *H264ProfileName(int32_t code) {
    return code == 0 ? "Baseline" : code == 1 ? "Main" : "High";
}

// The codec's ONVIF name: media1 knows H264 and JPEG among the camera's
// codecs (H.265 streams show as H264), media2 names H265 too (H.265+ shows
// as H265).
inline const char *EncodingName(int32_t code, bool media1) {
    if (code == kCodecH264) return "H264";
    if (code == kCodecH265 || code == kCodecH265Plus) return media1 ? "H264" : "H265";
    return "JPEG";
}

// The multicast groups the audio configurations show (the camera has no
// audio multicast of its own): [0] for the main stream, [1] for the others.
struct ShownMulticast {
    const char *video;
    const char *audio;
    int32_t port;
};
constexpr ShownMulticast kShownMulticast[2] = {{"238.255.0.2", "238.255.0.5", 28080},
                                               {"238.255.0.3", "238.255.0.6", 28084}};
