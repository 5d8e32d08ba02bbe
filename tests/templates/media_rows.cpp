// Template table rows of the media services: profiles, stream and snapshot
// URIs, video encoder configurations and options, video sources and audio,
// in their media1 and media2 forms.
#include "services/media/encoder_templates.h"
#include "services/media/profile_templates.h"
#include "services/media/source_templates.h"
#include "services/media/uri_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Prints the media templates from the inside out: small fragments first, then the bodies that
// enclose them, so that nested templates are checked as one document. The registered lambda does
// this when the table test asks for the rows, calling Profile1 and Profile2 on the way. A fragment
// is no envelope and would fail the test by itself, so it gets no row of its own. Fragments go in
// as raw markup, which means a bare & or < in a sample value would break the parse.
const char *const X = ONVIF_HTTP_XMLNS;

// Passes plural as both the first and the last argument, so the two ends of the fragment agree.
// The caller gives "s" for the profile list and "" for the single profile; different values at the
// two ends would not parse.
std::string Profile1(const char *plural) {
    return StrFormat(ONVIF_HTTP_PROFILE_1_CONTENT, plural, "CH01", "Main", 1920, 1080, 1, "Main",
                     1920, 1080, 4, "true", 25, 4096, 50, "Main", "239.0.0.10", 40000, 64, "false",
                     "238.255.0.5", 28080, 60, "zwA=", plural);
}

// Needs no plural argument, unlike Profile1: here the row itself hands "s" to the enclosing body,
// before and after this fragment.
std::string Profile2() {
    return StrFormat(ONVIF_HTTP_PROFILE_2_CONTENT, 2, "Sub", 1920, 1080, 2, 50, "Sub", "H265", 704,
                     576, "false", 25, 1024, "239.0.0.11", 40002, 64, "false", 3, 60, "zwA=");
}

// The locals below are rebuilt on each call and live until the rows are returned. The rows own
// their text as std::string, so no pointer from c_str() outlives its fragment.
const TemplateRows kRows("media", [] {
    // Shared by the H264, JPEG and media2 options below, so a mistake in this one fragment shows
    // up in both options rows.
    const std::string resolutions = StrFormat(ONVIF_HTTP_VIDEO_ENCODER_RESOLUTION, 1920, 1080);
    // Takes one more number pair, 1 and 100, than the JPEG fragment, ahead of the 1 and 25 they
    // share.
    const std::string h264 = StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264,
                                       resolutions.c_str(), 1, 100, 1, 25);
    const std::string jpeg =
        StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG, resolutions.c_str(), 1, 25);
    // The parentheses make c_str() apply to the joined text and not just to its second half. That
    // temporary lasts until the outer StrFormat returns. The _2 forms take the arguments of the
    // plain forms plus 512 and 8192.
    const std::string extension =
        StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_Extension,
                  (StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG_2,
                             resolutions.c_str(), 1, 25, 512, 8192) +
                   StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264_2,
                             resolutions.c_str(), 1, 100, 1, 25, 512, 8192))
                      .c_str());
    // JPEG comes before H264 because the ONVIF schema fixes that order. The table test would
    // accept either order; a schema check of the dumped files would not.
    const std::string options1 = StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions, 0, 5,
                                           (jpeg + h264).c_str(), extension.c_str());
    // The frame rates go in as one text, "25 24 1 ", where the media1 fragments take the two
    // numbers 1 and 25.
    const std::string options2 =
        StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2, 1, 100, "25 24 1 ", "H265", 0,
                  5, resolutions.c_str(), 512, 8192);
    // "trt" stands at both ends of the argument list and must match, as plural does in Profile1.
    // The row below gives the enclosing body the same prefix.
    const std::string item1 =
        StrFormat(ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM, "trt", 1, 50, "MainStream",
                  "H264", 1920, 1080, 4, "true", 25, 4096, "239.0.0.10", 40000, 64, "false", "trt");
    // Takes no prefix argument; "tr2" goes to the enclosing body alone.
    const std::string item2 =
        StrFormat(ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM_2, 2, 50, "SubStream", "H265",
                  704, 576, "false", 25, 1024, "239.0.0.11", 40002, 64, "true", 3);
    // The two SetSynchronizationPoint bodies are copied without StrFormat, so they take no X and
    // any percent sign would appear as written. The stream addresses pass the QName check as plain
    // text because they hold more than one colon, the IPv6 one included.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_PROFILES_BODY", StrFormat(ONVIF_HTTP_PROFILES_BODY, X, Profile1("s").c_str())},
        {"ONVIF_HTTP_PROFILE_1_BODY",
         StrFormat(ONVIF_HTTP_PROFILE_1_BODY, X, Profile1("").c_str())},
        {"ONVIF_HTTP_PROFILE_2_BODY",
         StrFormat(ONVIF_HTTP_PROFILE_2_BODY, X, "s", Profile2().c_str(), "s")},
        {"ONVIF_HTTP_GET_STREAM_URI_1_BODY",
         StrFormat(ONVIF_HTTP_GET_STREAM_URI_1_BODY, X, "rtsp://192.168.1.64:554/ch01.264?dev=1")},
        {"ONVIF_HTTP_GET_STREAM_URI_2_BODY",
         StrFormat(ONVIF_HTTP_GET_STREAM_URI_2_BODY, X, "rtsp://[fe80::1]:554/ch01_sub.264?dev=1")},
        {"ONVIF_HTTP_GetSnapshotUri_BODY",
         StrFormat(ONVIF_HTTP_GetSnapshotUri_BODY, X,
                   "http://192.168.1.64:80/onvif/GetSnapshot?stream=0")},
        {"ONVIF_HTTP_GetSnapshotUri_BODY2",
         StrFormat(ONVIF_HTTP_GetSnapshotUri_BODY2, X,
                   "http://192.168.1.64:80/onvif/GetSnapshot?stream=1")},
        {"ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATION",
         StrFormat(ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATION, X, "trt", "trt", "", 1, 1, 1,
                   "MainStream", "H264", 1920, 1080, 4, 25, 4096, 50, "Main", "239.0.0.10", 40000,
                   64, "false", "trt", "trt")},
        {"ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS+ITEM",
         StrFormat(ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS, X, "trt", item1.c_str(), "trt")},
        {"ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS+ITEM_2",
         StrFormat(ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS, X, "tr2", item2.c_str(), "tr2")},
        {"ONVIF_HTTP_GetVideoEncoderConfigurationOptions_BODY",
         StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_BODY, X, options1.c_str())},
        {"ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2_BODY",
         StrFormat(ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2_BODY, X, options2.c_str())},
        {"ONVIF_HTTP_SetVideoEncoderConfiguration_BODY",
         StrFormat(ONVIF_HTTP_SetVideoEncoderConfiguration_BODY, X, "tr2", "tr2")},
        {"ONVIF_HTTP_AddVideoEncoderConfiguration_BODY",
         StrFormat(ONVIF_HTTP_AddVideoEncoderConfiguration_BODY, X)},
        {"ONVIF_HTTP_SetSynchronizationPoint_BODY",
         std::string(ONVIF_HTTP_SetSynchronizationPoint_BODY)},
        {"ONVIF_HTTP_SetSynchronizationPoint_2_BODY",
         std::string(ONVIF_HTTP_SetSynchronizationPoint_2_BODY)},
        {"ONVIF_HTTP_GET_VIDEO_SOURCE_BODY", StrFormat(ONVIF_HTTP_GET_VIDEO_SOURCE_BODY, X, "trt",
                                                       "trt", 25, 1920, 1080, "trt", "trt")},
        {"ONVIF_HTTP_GET_VIDEO_SOURCE_CFG_BODY",
         StrFormat(ONVIF_HTTP_GET_VIDEO_SOURCE_CFG_BODY, X, 1920, 1080)},
        {"ONVIF_HTTP_GetVideoSourceConfigurations_BODY",
         StrFormat(ONVIF_HTTP_GetVideoSourceConfigurations_BODY, X, "tr2", "tr2", 1920, 1080, "tr2",
                   "tr2")},
        {"ONVIF_HTTP_GetAudioSources_BODY", StrFormat(ONVIF_HTTP_GetAudioSources_BODY, X)},
        {"ONVIF_HTTP_GetAudioSourceConfigurations_BODY",
         StrFormat(ONVIF_HTTP_GetAudioSourceConfigurations_BODY, X, "trt", "trt", "trt", "trt")},
        {"ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION",
         StrFormat(ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION, X)},
        {"ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_2",
         StrFormat(ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_2, X)},
        {"ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS",
         StrFormat(ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS, X)},
        {"ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS_2",
         StrFormat(ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS_2, X)},
        {"ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS",
         StrFormat(ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS, X)},
    };
});

}  // namespace
