// Reply texts of the video encoder actions: one configuration, the list, the
// options of media1 and media2, the set, add and synchronisation-point
// replies. Used by video_encoder.cpp. Bodies take ONVIF_HTTP_XMLNS first
// unless they say otherwise; "%s:" prefixes are "trt" or "tr2".
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

#include "services/media/profile_templates.h"

// The start of a media1 encoder configuration: Name, Encoding (%s %s),
// Width, Height, Quality (%d %d %d).
#define ONVIF_MEDIA_VIDEO_ENCODER_HEAD                                                              \
    "\t\t\t\t<tt:Name>%s</tt:Name>\n"                                                             \
    "\t\t\t\t<tt:UseCount>1</tt:UseCount>\n"                                                      \
    "\t\t\t\t<tt:Encoding>%s</tt:Encoding>\n"                                                     \
    "\t\t\t\t<tt:Resolution>\n"                                                                  \
    "\t\t\t\t\t<tt:Width>%d</tt:Width>\n"                                                        \
    "\t\t\t\t\t<tt:Height>%d</tt:Height>\n"                                                      \
    "\t\t\t\t</tt:Resolution>\n"                                                                 \
    "\t\t\t\t<tt:Quality>%d</tt:Quality>\n"

// GetVideoEncoderConfiguration. In order: ONVIF_HTTP_XMLNS; prefix, prefix;
// token infix ("" or "2"), device, channel, stream; Name; Encoding; Width,
// Height; Quality; FrameRateLimit, BitrateLimit; GovLength, H264Profile;
// multicast address, port, TTL, AutoStart; prefix, prefix.
inline constexpr char ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATION[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetVideoEncoderConfigurationResponse>\n"
    "\t\t\t<%s:Configuration token=\"VideoEncoder%sToken_%d_%d_%d\">\n"
    ONVIF_MEDIA_VIDEO_ENCODER_HEAD
    "\t\t\t\t<tt:RateControl>\n"
    "\t\t\t\t\t<tt:FrameRateLimit>%d</tt:FrameRateLimit>\n"
    "\t\t\t\t\t<tt:EncodingInterval>1</tt:EncodingInterval>\n"
    "\t\t\t\t\t<tt:BitrateLimit>%d</tt:BitrateLimit>\n"
    "\t\t\t\t</tt:RateControl>\n"
    "\t\t\t\t<tt:H264>\n"
    "\t\t\t\t\t<tt:GovLength>%d</tt:GovLength>\n"
    "\t\t\t\t\t<tt:H264Profile>%s</tt:H264Profile>\n"
    "\t\t\t\t</tt:H264>\n"
    ONVIF_MEDIA_VIDEO_MULTICAST("\t\t\t\t")
    "\t\t\t\t<tt:SessionTimeout>PT0S</tt:SessionTimeout>\n"
    "\t\t\t</%s:Configuration>\n"
    "\t\t</%s:GetVideoEncoderConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// GetVideoEncoderConfigurations: ONVIF_HTTP_XMLNS, prefix, the items, prefix.
inline constexpr char ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetVideoEncoderConfigurationsResponse>\n"
    "%s"
    "\t\t</%s:GetVideoEncoderConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// A media1 item (tt:VideoEncoderConfiguration). In order: prefix; stream n,
// GovLength; Name; Encoding; Width, Height; Quality; ConstantBitRate,
// FrameRateLimit, BitrateLimit; multicast address, port, TTL, AutoStart;
// prefix.
inline constexpr char ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM[] =
    "\t\t\t<%s:Configurations token=\"VideoEncoderToken_1_1_%d\" GovLength=\"%d\">\n"
    ONVIF_MEDIA_VIDEO_ENCODER_HEAD
    "\t\t\t\t<tt:RateControl ConstantBitRate=\"%s\">\n"
    "\t\t\t\t\t<tt:FrameRateLimit>%d</tt:FrameRateLimit>\n"
    "\t\t\t\t\t<tt:EncodingInterval>1</tt:EncodingInterval>\n"
    "\t\t\t\t\t<tt:BitrateLimit>%d</tt:BitrateLimit>\n"
    "\t\t\t\t</tt:RateControl>\n"
    ONVIF_MEDIA_VIDEO_MULTICAST("\t\t\t\t")
    "\t\t\t\t<tt:SessionTimeout>PT0S</tt:SessionTimeout>\n"
    "\t\t\t</%s:Configurations>\n";

// A media2 item (tt:VideoEncoder2Configuration, Quality last). In order:
// stream n, GovLength; Name; Encoding; Width, Height; ConstantBitRate,
// FrameRateLimit, BitrateLimit; multicast address, port, TTL, AutoStart;
// Quality.
inline constexpr char ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM_2[] =
    "\t\t\t<tr2:Configurations token=\"VideoEncoder2Token_1_1_%d\" GovLength=\"%d\">\n"
    "\t\t\t\t<tt:Name>%s</tt:Name>\n"
    "\t\t\t\t<tt:UseCount>1</tt:UseCount>\n"
    "\t\t\t\t<tt:Encoding>%s</tt:Encoding>\n"
    "\t\t\t\t<tt:Resolution>\n"
    "\t\t\t\t\t<tt:Width>%d</tt:Width>\n"
    "\t\t\t\t\t<tt:Height>%d</tt:Height>\n"
    "\t\t\t\t</tt:Resolution>\n"
    "\t\t\t\t<tt:RateControl ConstantBitRate=\"%s\">\n"
    "\t\t\t\t\t<tt:FrameRateLimit>%d</tt:FrameRateLimit>\n"
    "\t\t\t\t\t<tt:BitrateLimit>%d</tt:BitrateLimit>\n"
    "\t\t\t\t</tt:RateControl>\n"
    ONVIF_MEDIA_VIDEO_MULTICAST("\t\t\t\t")
    "\t\t\t\t<tt:Quality>%d</tt:Quality>\n"
    "\t\t\t</tr2:Configurations>\n";

// One available resolution: Width, Height.
inline constexpr char ONVIF_HTTP_VIDEO_ENCODER_RESOLUTION[] =
    "<tt:ResolutionsAvailable><tt:Width>%d</tt:Width><tt:Height>%d</tt:Height></tt:ResolutionsAvailable>\n";

// Media1 options: ONVIF_HTTP_XMLNS, then the options.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetVideoEncoderConfigurationOptionsResponse>\n"
    "%s"
    "\t\t</trt:GetVideoEncoderConfigurationOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// QualityRange min, max; the codec blocks; the extension.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions[] =
    "\t\t\t<trt:Options>\n"
    "\t\t\t\t<tt:QualityRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:QualityRange>\n"
    "%s"
    "%s"
    "\t\t\t</trt:Options>\n";

// The codec blocks a second time, with their bit-rate range.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_Extension[] =
    "\t\t\t\t<tt:Extension>\n"
    "%s"
    "\t\t\t\t</tt:Extension>\n";

// The JPEG block: resolutions, FrameRateRange min, max.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG[] =
    "<tt:JPEG>\n"
    "%s"
    "<tt:FrameRateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:FrameRateRange>\n"
    "<tt:EncodingIntervalRange><tt:Min>1</tt:Min><tt:Max>1</tt:Max></tt:EncodingIntervalRange>\n"
    "</tt:JPEG>\n";

// The same in the extension: resolutions, FrameRateRange, BitrateRange.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_MJPEG_2[] =
    "<tt:JPEG>\n"
    "%s"
    "<tt:FrameRateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:FrameRateRange>\n"
    "<tt:EncodingIntervalRange><tt:Min>1</tt:Min><tt:Max>1</tt:Max></tt:EncodingIntervalRange>\n"
    "<tt:BitrateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:BitrateRange>\n"
    "</tt:JPEG>\n";

// The H.264 block: resolutions, GovLengthRange min, max, FrameRateRange min, max.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264[] =
    "<tt:H264>\n"
    "%s"
    "<tt:GovLengthRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:GovLengthRange>\n"
    "<tt:FrameRateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:FrameRateRange>\n"
    "<tt:EncodingIntervalRange><tt:Min>1</tt:Min><tt:Max>1</tt:Max></tt:EncodingIntervalRange>\n"
    "<tt:H264ProfilesSupported>Baseline</tt:H264ProfilesSupported>\n"
    "<tt:H264ProfilesSupported>Main</tt:H264ProfilesSupported>\n"
    "<tt:H264ProfilesSupported>High</tt:H264ProfilesSupported>\n"
    "</tt:H264>\n";

// The same in the extension, then BitrateRange min, max.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_H264_2[] =
    "<tt:H264>\n"
    "%s"
    "<tt:GovLengthRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:GovLengthRange>\n"
    "<tt:FrameRateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:FrameRateRange>\n"
    "<tt:EncodingIntervalRange><tt:Min>1</tt:Min><tt:Max>1</tt:Max></tt:EncodingIntervalRange>\n"
    "<tt:H264ProfilesSupported>Baseline</tt:H264ProfilesSupported>\n"
    "<tt:H264ProfilesSupported>Main</tt:H264ProfilesSupported>\n"
    "<tt:H264ProfilesSupported>High</tt:H264ProfilesSupported>\n"
    "<tt:BitrateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:BitrateRange>\n"
    "</tt:H264>\n";

// Media2 options: ONVIF_HTTP_XMLNS, then one ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2
// per encoding.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetVideoEncoderConfigurationOptionsResponse>\n"
    "%s"
    "\t\t</tr2:GetVideoEncoderConfigurationOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// GovLengthRange min, max; FrameRatesSupported; Encoding; QualityRange min,
// max; the resolutions; BitrateRange min, max.
inline constexpr char ONVIF_HTTP_GetVideoEncoderConfigurationOptions_2[] =
    "\t\t\t<tr2:Options GovLengthRange=\"%d %d\" FrameRatesSupported=\"%s\" ConstantBitRateSupported=\"true\">\n"
    "\t\t\t\t<tt:Encoding>%s</tt:Encoding>\n"
    "\t\t\t\t<tt:QualityRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:QualityRange>\n"
    "%s"
    "\t\t\t\t<tt:BitrateRange><tt:Min>%d</tt:Min><tt:Max>%d</tt:Max></tt:BitrateRange>\n"
    "\t\t\t</tr2:Options>\n";

// ONVIF_HTTP_XMLNS, prefix, prefix.
inline constexpr char ONVIF_HTTP_SetVideoEncoderConfiguration_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:SetVideoEncoderConfigurationResponse></%s:SetVideoEncoderConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_AddVideoEncoderConfiguration_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:AddVideoEncoderConfigurationResponse></trt:AddVideoEncoderConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Fixed: an envelope of its own. Media1's and media2's differ in the
// response element only.
#define ONVIF_HTTP_SetSynchronizationPoint_ENVELOPE(prefix)                                         \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                                 \
    "<SOAP-ENV:Envelope"                                                                           \
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""                                  \
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""                                  \
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""                                     \
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""                                              \
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""                              \
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""                                         \
    " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"" \
    " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\"" \
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""                                              \
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""                                         \
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""                                         \
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">\n"                                           \
    "\t<SOAP-ENV:Header></SOAP-ENV:Header>\n"                                                      \
    "\t<SOAP-ENV:Body>\n"                                                                          \
    "\t\t<" prefix ":SetSynchronizationPointResponse></" prefix ":SetSynchronizationPointResponse>\n" \
    "\t</SOAP-ENV:Body>\n"                                                                         \
    "</SOAP-ENV:Envelope>\r\n"

inline constexpr char ONVIF_HTTP_SetSynchronizationPoint_BODY[] = ONVIF_HTTP_SetSynchronizationPoint_ENVELOPE("trt");
inline constexpr char ONVIF_HTTP_SetSynchronizationPoint_2_BODY[] = ONVIF_HTTP_SetSynchronizationPoint_ENVELOPE("tr2");

// clang-format on
