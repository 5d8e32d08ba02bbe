// Reply texts of GetProfiles and GetProfile: one media1 and one media2
// profile, and the response bodies around them. Used by media_profiles.cpp.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

#include "services/analytics/analytics_templates.h"

// The video source configuration's content: Bounds width, height (%d %d).
#define ONVIF_MEDIA_VIDEO_SOURCE_CFG_CONTENT(indent)                                                \
    indent "<tt:Name>VideoSourceConfig1_1</tt:Name>\n"                                             \
    indent "<tt:UseCount>6</tt:UseCount>\n"                                                        \
    indent "<tt:SourceToken>VideoSource_1</tt:SourceToken>\n"                                      \
    indent "<tt:Bounds x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"></tt:Bounds>\n"

#define ONVIF_MEDIA_AUDIO_SOURCE_CFG_CONTENT(indent)                                                \
    indent "<tt:Name>AudioSourceConfig1</tt:Name>\n"                                               \
    indent "<tt:UseCount>6</tt:UseCount>\n"                                                        \
    indent "<tt:SourceToken>AudioSource_1</tt:SourceToken>\n"

// A multicast block: address (%s), port (%d); AutoStart is a literal.
#define ONVIF_MEDIA_MULTICAST(indent, autoStart)                                                    \
    indent "<tt:Multicast>\n"                                                                      \
    indent "\t<tt:Address>\n"                                                                      \
    indent "\t\t<tt:Type>IPv4</tt:Type>\n"                                                         \
    indent "\t\t<tt:IPv4Address>%s</tt:IPv4Address>\n"                                             \
    indent "\t</tt:Address>\n"                                                                     \
    indent "\t<tt:Port>%d</tt:Port>\n"                                                             \
    indent "\t<tt:TTL>255</tt:TTL>\n"                                                              \
    indent "\t<tt:AutoStart>" autoStart "</tt:AutoStart>\n"                                        \
    indent "</tt:Multicast>\n"

// A video stream's multicast block as the camera holds it: address (%s),
// port, TTL (%d %d), AutoStart (%s, the camera's multicast switch).
#define ONVIF_MEDIA_VIDEO_MULTICAST(indent)                                                         \
    indent "<tt:Multicast>\n"                                                                      \
    indent "\t<tt:Address>\n"                                                                      \
    indent "\t\t<tt:Type>IPv4</tt:Type>\n"                                                         \
    indent "\t\t<tt:IPv4Address>%s</tt:IPv4Address>\n"                                             \
    indent "\t</tt:Address>\n"                                                                     \
    indent "\t<tt:Port>%d</tt:Port>\n"                                                             \
    indent "\t<tt:TTL>%d</tt:TTL>\n"                                                               \
    indent "\t<tt:AutoStart>%s</tt:AutoStart>\n"                                                   \
    indent "</tt:Multicast>\n"

// Shared by both profile templates, and indented by six tabs in each: media1 nests it in
// tt:Extension, media2 in tr2:Configurations. OutputToken names the output "AudioOutput_1", while
// the enclosing element carries the configuration's own token, "AudioOutputConfig_1"; the two must
// not be mixed up. There is no % conversion here. One added would, in media1, take the argument
// meant for the closing plural mark, and in media2 it would follow the last argument and need a
// new one. A literal percent sign would have to be written as two.
#define ONVIF_MEDIA_AUDIO_OUTPUT_CFG_CONTENT(indent)                                                \
    indent "<tt:Name>AudioOutputConfig1</tt:Name>\n"                                               \
    indent "<tt:UseCount>6</tt:UseCount>\n"                                                        \
    indent "<tt:OutputToken>AudioOutput_1</tt:OutputToken>\n"                                      \
    indent "<tt:SendPrimacy>http://www.onvif.org/ver20/HalfDuplex/Server</tt:SendPrimacy>\n"       \
    indent "<tt:OutputLevel>50</tt:OutputLevel>\n"

// Only a name and a use count: an ONVIF audio decoder configuration refers to no source or output,
// so there is no token line as in the two audio blocks above. Each line ends in its own newline
// because the enclosing closing tag that follows begins directly with its tabs. A line added at
// the end needs a backslash after the present last line, or the macro stops before it. Like the
// other audio blocks it takes no printf argument, so the same text serves media1 and media2.
#define ONVIF_MEDIA_AUDIO_DECODER_CFG_CONTENT(indent)                                               \
    indent "<tt:Name>AudioDecoder</tt:Name>\n"                                                     \
    indent "<tt:UseCount>6</tt:UseCount>\n"

// One media1 profile. In order: plural mark (%s, "s" or ""), profile token,
// stream name; Bounds width, height; encoder token number n (%d), stream
// name; Width, Height, Quality; ConstantBitRate ("true"/"false"),
// FrameRateLimit, BitrateLimit; GovLength, H264Profile; video multicast
// address, port, TTL, AutoStart; audio multicast address, port; Sensitivity,
// ActiveCells; plural mark.
inline constexpr char ONVIF_HTTP_PROFILE_1_CONTENT[] =
    "\t\t\t<trt:Profile%s token=\"%s\" fixed=\"true\">\n"
    "\t\t\t\t<tt:Name>D01_CH01_%s</tt:Name>\n"
    "\t\t\t\t<tt:VideoSourceConfiguration token=\"VideoSourceConfig_1_1\">\n"
    ONVIF_MEDIA_VIDEO_SOURCE_CFG_CONTENT("\t\t\t\t\t")
    "\t\t\t\t</tt:VideoSourceConfiguration>\n"
    "\t\t\t\t<tt:AudioSourceConfiguration token=\"AudioSourceConfig_1\">\n"
    ONVIF_MEDIA_AUDIO_SOURCE_CFG_CONTENT("\t\t\t\t\t")
    "\t\t\t\t</tt:AudioSourceConfiguration>\n"
    "\t\t\t\t<tt:VideoEncoderConfiguration token=\"VideoEncoderToken_1_1_%d\">\n"
    "\t\t\t\t\t<tt:Name>%sStream</tt:Name>\n"
    "\t\t\t\t\t<tt:UseCount>1</tt:UseCount>\n"
    "\t\t\t\t\t<tt:Encoding>H264</tt:Encoding>\n"
    "\t\t\t\t\t<tt:Resolution>\n"
    "\t\t\t\t\t\t<tt:Width>%d</tt:Width>\n"
    "\t\t\t\t\t\t<tt:Height>%d</tt:Height>\n"
    "\t\t\t\t\t</tt:Resolution>\n"
    "\t\t\t\t\t<tt:Quality>%d</tt:Quality>\n"
    "\t\t\t\t\t<tt:RateControl ConstantBitRate=\"%s\">\n"
    "\t\t\t\t\t\t<tt:FrameRateLimit>%d</tt:FrameRateLimit>\n"
    "\t\t\t\t\t\t<tt:EncodingInterval>1</tt:EncodingInterval>\n"
    "\t\t\t\t\t\t<tt:BitrateLimit>%d</tt:BitrateLimit>\n"
    "\t\t\t\t\t</tt:RateControl>\n"
    "\t\t\t\t\t<tt:H264>\n"
    "\t\t\t\t\t\t<tt:GovLength>%d</tt:GovLength>\n"
    "\t\t\t\t\t\t<tt:H264Profile>%s</tt:H264Profile>\n"
    "\t\t\t\t\t</tt:H264>\n"
    ONVIF_MEDIA_VIDEO_MULTICAST("\t\t\t\t\t")
    "\t\t\t\t\t<tt:SessionTimeout>PT0S</tt:SessionTimeout>\n"
    "\t\t\t\t</tt:VideoEncoderConfiguration>\n"
    "\t\t\t\t<tt:AudioEncoderConfiguration token=\"AudioEncoderToken_1\">\n"
    "\t\t\t\t\t<tt:Name>FirstAudio</tt:Name>\n"
    "\t\t\t\t\t<tt:UseCount>3</tt:UseCount>\n"
    "\t\t\t\t\t<tt:Encoding>G711</tt:Encoding>\n"
    "\t\t\t\t\t<tt:Bitrate>64</tt:Bitrate>\n"
    "\t\t\t\t\t<tt:SampleRate>8</tt:SampleRate>\n"
    ONVIF_MEDIA_MULTICAST("\t\t\t\t\t", "false")
    "\t\t\t\t\t<tt:SessionTimeout>PT0S</tt:SessionTimeout>\n"
    "\t\t\t\t</tt:AudioEncoderConfiguration>\n"
    "\t\t\t\t<tt:VideoAnalyticsConfiguration token=\"VideoAnalytics_1\">\n"
    ONVIF_ANALYTICS_CONFIGURATION_CONTENT("\t\t\t\t\t", "5")
    "\t\t\t\t</tt:VideoAnalyticsConfiguration>\n"
    "\t\t\t\t<tt:PTZConfiguration token=\"ptz0\">\n"
    "\t\t\t\t\t<tt:Name>ptz0</tt:Name>\n"
    "\t\t\t\t\t<tt:UseCount>2</tt:UseCount>\n"
    "\t\t\t\t\t<tt:NodeToken>ptz0</tt:NodeToken>\n"
    "\t\t\t\t\t<tt:DefaultContinuousPanTiltVelocitySpace>http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace</tt:DefaultContinuousPanTiltVelocitySpace>\n"
    "\t\t\t\t\t<tt:DefaultContinuousZoomVelocitySpace>http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace</tt:DefaultContinuousZoomVelocitySpace>\n"
    "\t\t\t\t\t<tt:DefaultPTZSpeed>\n"
    "\t\t\t\t\t\t<tt:PanTilt x=\"1\" y=\"1\" space=\"http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace\"></tt:PanTilt>\n"
    "\t\t\t\t\t\t<tt:Zoom x=\"1\" space=\"http://www.onvif.org/ver10/tptz/ZoomSpaces/ZoomGenericSpeedSpace\"></tt:Zoom>\n"
    "\t\t\t\t\t</tt:DefaultPTZSpeed>\n"
    "\t\t\t\t\t<tt:DefaultPTZTimeout>PT00H01M00S</tt:DefaultPTZTimeout>\n"
    "\t\t\t\t\t<tt:PanTiltLimits>\n"
    "\t\t\t\t\t\t<tt:Range>\n"
    "\t\t\t\t\t\t\t<tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace</tt:URI>\n"
    "\t\t\t\t\t\t\t<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>\n"
    "\t\t\t\t\t\t\t<tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:YRange>\n"
    "\t\t\t\t\t\t</tt:Range>\n"
    "\t\t\t\t\t</tt:PanTiltLimits>\n"
    "\t\t\t\t\t<tt:ZoomLimits>\n"
    "\t\t\t\t\t\t<tt:Range>\n"
    "\t\t\t\t\t\t\t<tt:URI>http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace</tt:URI>\n"
    "\t\t\t\t\t\t\t<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>\n"
    "\t\t\t\t\t\t</tt:Range>\n"
    "\t\t\t\t\t</tt:ZoomLimits>\n"
    "\t\t\t\t</tt:PTZConfiguration>\n"
    "\t\t\t\t<tt:Extension>\n"
    "\t\t\t\t\t<tt:AudioOutputConfiguration token=\"AudioOutputConfig_1\">\n"
    ONVIF_MEDIA_AUDIO_OUTPUT_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tt:AudioOutputConfiguration>\n"
    "\t\t\t\t\t<tt:AudioDecoderConfiguration token=\"AudioDecoderToken_1\">\n"
    ONVIF_MEDIA_AUDIO_DECODER_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tt:AudioDecoderConfiguration>\n"
    "\t\t\t\t</tt:Extension>\n"
    "\t\t\t</trt:Profile%s>\n";

// One media2 profile. In order: profile number n (%d), stream name; Bounds
// width, height; encoder token number n, GovLength, stream name; Encoding,
// Width, Height; ConstantBitRate, FrameRateLimit, BitrateLimit; multicast
// address, port, TTL, AutoStart; Quality; Sensitivity, ActiveCells.
inline constexpr char ONVIF_HTTP_PROFILE_2_CONTENT[] =
    "\t\t\t<tr2:Profiles token=\"Profile2_1_1_%d\" fixed=\"true\">\n"
    "\t\t\t\t<tr2:Name>D01_CH01_%s</tr2:Name>\n"
    "\t\t\t\t<tr2:Configurations>\n"
    "\t\t\t\t\t<tr2:VideoSource token=\"VideoSourceConfig_1_1\">\n"
    ONVIF_MEDIA_VIDEO_SOURCE_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tr2:VideoSource>\n"
    "\t\t\t\t\t<tr2:AudioSource token=\"AudioSourceConfig_1\">\n"
    ONVIF_MEDIA_AUDIO_SOURCE_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tr2:AudioSource>\n"
    "\t\t\t\t\t<tr2:VideoEncoder token=\"VideoEncoder2Token_1_1_%d\" GovLength=\"%d\">\n"
    "\t\t\t\t\t\t<tt:Name>%sStream</tt:Name>\n"
    "\t\t\t\t\t\t<tt:UseCount>1</tt:UseCount>\n"
    "\t\t\t\t\t\t<tt:Encoding>%s</tt:Encoding>\n"
    "\t\t\t\t\t\t<tt:Resolution>\n"
    "\t\t\t\t\t\t\t<tt:Width>%d</tt:Width>\n"
    "\t\t\t\t\t\t\t<tt:Height>%d</tt:Height>\n"
    "\t\t\t\t\t\t</tt:Resolution>\n"
    "\t\t\t\t\t\t<tt:RateControl ConstantBitRate=\"%s\">\n"
    "\t\t\t\t\t\t\t<tt:FrameRateLimit>%d</tt:FrameRateLimit>\n"
    "\t\t\t\t\t\t\t<tt:BitrateLimit>%d</tt:BitrateLimit>\n"
    "\t\t\t\t\t\t</tt:RateControl>\n"
    ONVIF_MEDIA_VIDEO_MULTICAST("\t\t\t\t\t\t")
    "\t\t\t\t\t\t<tt:Quality>%d</tt:Quality>\n"
    "\t\t\t\t\t</tr2:VideoEncoder>\n"
    "\t\t\t\t\t<tr2:AudioEncoder token=\"AudioEncoder2Token_1\">\n"
    "\t\t\t\t\t\t<tt:Name>FirstAudio</tt:Name>\n"
    "\t\t\t\t\t\t<tt:UseCount>3</tt:UseCount>\n"
    "\t\t\t\t\t\t<tt:Encoding>PCMU</tt:Encoding>\n"
    "\t\t\t\t\t\t<tt:Bitrate>64</tt:Bitrate>\n"
    "\t\t\t\t\t\t<tt:SampleRate>8</tt:SampleRate>\n"
    "\t\t\t\t\t</tr2:AudioEncoder>\n"
    "\t\t\t\t\t<tr2:Analytics token=\"VideoAnalytics_1\">\n"
    ONVIF_ANALYTICS_CONFIGURATION_CONTENT("\t\t\t\t\t\t", "4")
    "\t\t\t\t\t</tr2:Analytics>\n"
    "\t\t\t\t\t<tr2:PTZ token=\"PTZConfig_1\">\n"
    "\t\t\t\t\t\t<tt:Name>PTZConfig1</tt:Name>\n"
    "\t\t\t\t\t\t<tt:UseCount>6</tt:UseCount>\n"
    "\t\t\t\t\t\t<tt:NodeToken>PTZNode_0</tt:NodeToken>\n"
    "\t\t\t\t\t\t<tt:DefaultContinuousPanTiltVelocitySpace>http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace</tt:DefaultContinuousPanTiltVelocitySpace>\n"
    "\t\t\t\t\t\t<tt:DefaultContinuousZoomVelocitySpace>http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace</tt:DefaultContinuousZoomVelocitySpace>\n"
    "\t\t\t\t\t\t<tt:DefaultPTZTimeout>PT00H00M30S</tt:DefaultPTZTimeout>\n"
    "\t\t\t\t\t</tr2:PTZ>\n"
    "\t\t\t\t\t<tr2:AudioOutput token=\"AudioOutputConfig_1\">\n"
    ONVIF_MEDIA_AUDIO_OUTPUT_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tr2:AudioOutput>\n"
    "\t\t\t\t\t<tr2:AudioDecoder token=\"AudioDecoderToken_1\">\n"
    ONVIF_MEDIA_AUDIO_DECODER_CFG_CONTENT("\t\t\t\t\t\t")
    "\t\t\t\t\t</tr2:AudioDecoder>\n"
    "\t\t\t\t</tr2:Configurations>\n"
    "\t\t\t</tr2:Profiles>\n";

// ONVIF_HTTP_XMLNS, the profiles.
inline constexpr char ONVIF_HTTP_PROFILES_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetProfilesResponse>\n"
    "%s"
    "\t\t</trt:GetProfilesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, the profile.
inline constexpr char ONVIF_HTTP_PROFILE_1_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetProfileResponse>\n"
    "%s"
    "\t\t</trt:GetProfileResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, plural mark, the profiles, plural mark.
inline constexpr char ONVIF_HTTP_PROFILE_2_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetProfile%sResponse>\n"
    "%s"
    "\t\t</tr2:GetProfile%sResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// clang-format on
