// Reply texts of the video source and audio actions. Used by
// video_source.cpp. Bodies take ONVIF_HTTP_XMLNS first; "%s:" prefixes are
// "trt" or "tr2".
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

#include "services/media/profile_templates.h"

// ONVIF_HTTP_XMLNS, prefix, prefix; Framerate, Width, Height; prefix, prefix.
inline constexpr char ONVIF_HTTP_GET_VIDEO_SOURCE_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetVideoSourcesResponse>\n"
    "\t\t\t<%s:VideoSources token=\"VideoSource_1\">\n"
    "\t\t\t\t<tt:Framerate>%d</tt:Framerate>\n"
    "\t\t\t\t<tt:Resolution>\n"
    "\t\t\t\t\t<tt:Width>%d</tt:Width>\n"
    "\t\t\t\t\t<tt:Height>%d</tt:Height>\n"
    "\t\t\t\t</tt:Resolution>\n"
    "\t\t\t</%s:VideoSources>\n"
    "\t\t</%s:GetVideoSourcesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS; Bounds width, height.
inline constexpr char ONVIF_HTTP_GET_VIDEO_SOURCE_CFG_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetVideoSourceConfigurationResponse>\n"
    "\t\t\t<trt:Configuration token=\"VideoSourceConfig_1_1\">\n"
    ONVIF_MEDIA_VIDEO_SOURCE_CFG_CONTENT("\t\t\t\t")
    "\t\t\t</trt:Configuration>\n"
    "\t\t</trt:GetVideoSourceConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, prefix, prefix; Bounds width, height; prefix, prefix.
inline constexpr char ONVIF_HTTP_GetVideoSourceConfigurations_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetVideoSourceConfigurationsResponse>\n"
    "\t\t\t<%s:Configurations token=\"VideoSourceConfig_1_1\">\n"
    ONVIF_MEDIA_VIDEO_SOURCE_CFG_CONTENT("\t\t\t\t")
    "\t\t\t</%s:Configurations>\n"
    "\t\t</%s:GetVideoSourceConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GetAudioSources_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetAudioSourcesResponse>\n"
    "\t\t\t<trt:AudioSources token=\"AudioSource_1\">\n"
    "\t\t\t\t<tt:Channels>1</tt:Channels>\n"
    "\t\t\t</trt:AudioSources>\n"
    "\t\t</trt:GetAudioSourcesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, prefix, prefix, prefix, prefix.
inline constexpr char ONVIF_HTTP_GetAudioSourceConfigurations_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetAudioSourceConfigurationsResponse>\n"
    "\t\t\t<%s:Configurations token=\"AudioSourceConfig_1\">\n"
    ONVIF_MEDIA_AUDIO_SOURCE_CFG_CONTENT("\t\t\t\t")
    "\t\t\t</%s:Configurations>\n"
    "\t\t</%s:GetAudioSourceConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The media1 audio encoder (tt:AudioEncoderConfiguration); AutoStart is a literal.
#define ONVIF_MEDIA_AUDIO_ENCODER_1_CONTENT(indent, autoStart)                                      \
    indent "<tt:Name>FirstAudio</tt:Name>\n"                                                       \
    indent "<tt:UseCount>3</tt:UseCount>\n"                                                        \
    indent "<tt:Encoding>G711</tt:Encoding>\n"                                                     \
    indent "<tt:Bitrate>64</tt:Bitrate>\n"                                                         \
    indent "<tt:SampleRate>8</tt:SampleRate>\n"                                                    \
    indent "<tt:Multicast>\n"                                                                      \
    indent "\t<tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>238.255.0.5</tt:IPv4Address></tt:Address>\n" \
    indent "\t<tt:Port>28080</tt:Port>\n"                                                          \
    indent "\t<tt:TTL>255</tt:TTL>\n"                                                              \
    indent "\t<tt:AutoStart>" autoStart "</tt:AutoStart>\n"                                        \
    indent "</tt:Multicast>\n"                                                                     \
    indent "<tt:SessionTimeout>PT0S</tt:SessionTimeout>\n"

// The media2 audio encoder (tt:AudioEncoder2Configuration: MIME name, the
// multicast block before the rates).
#define ONVIF_MEDIA_AUDIO_ENCODER_2_CONTENT(indent)                                                 \
    indent "<tt:Name>FirstAudio</tt:Name>\n"                                                       \
    indent "<tt:UseCount>3</tt:UseCount>\n"                                                        \
    indent "<tt:Encoding>PCMU</tt:Encoding>\n"                                                     \
    indent "<tt:Multicast>\n"                                                                      \
    indent "\t<tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>238.255.0.5</tt:IPv4Address></tt:Address>\n" \
    indent "\t<tt:Port>28080</tt:Port>\n"                                                          \
    indent "\t<tt:TTL>255</tt:TTL>\n"                                                              \
    indent "\t<tt:AutoStart>false</tt:AutoStart>\n"                                                \
    indent "</tt:Multicast>\n"                                                                     \
    indent "<tt:Bitrate>64</tt:Bitrate>\n"                                                         \
    indent "<tt:SampleRate>8</tt:SampleRate>\n"

// GetAudioEncoderConfiguration, media1: ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetAudioEncoderConfigurationResponse>\n"
    "\t\t\t<trt:Configuration token=\"AudioEncoderToken_1\">\n"
    ONVIF_MEDIA_AUDIO_ENCODER_1_CONTENT("\t\t\t\t", "true")
    "\t\t\t</trt:Configuration>\n"
    "\t\t</trt:GetAudioEncoderConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The same in the media2 form: ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_2[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetAudioEncoderConfigurationResponse>\n"
    "\t\t\t<tr2:Configuration token=\"AudioEncoder2Token_1\">\n"
    ONVIF_MEDIA_AUDIO_ENCODER_2_CONTENT("\t\t\t\t")
    "\t\t\t</tr2:Configuration>\n"
    "\t\t</tr2:GetAudioEncoderConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// GetAudioEncoderConfigurations, media1: ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetAudioEncoderConfigurationsResponse>\n"
    "\t\t\t<trt:Configurations token=\"AudioEncoderToken_1\">\n"
    ONVIF_MEDIA_AUDIO_ENCODER_1_CONTENT("\t\t\t\t", "false")
    "\t\t\t</trt:Configurations>\n"
    "\t\t</trt:GetAudioEncoderConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The same, media2: ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS_2[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetAudioEncoderConfigurationsResponse>\n"
    "\t\t\t<tr2:Configurations token=\"AudioEncoder2Token_1\">\n"
    ONVIF_MEDIA_AUDIO_ENCODER_2_CONTENT("\t\t\t\t")
    "\t\t\t</tr2:Configurations>\n"
    "\t\t</tr2:GetAudioEncoderConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetAudioEncoderConfigurationOptionsResponse>\n"
    "\t\t\t<trt:Options>\n"
    "\t\t\t\t<tt:Options>\n"
    "\t\t\t\t\t<tt:Encoding>G711</tt:Encoding>\n"
    "\t\t\t\t\t<tt:BitrateList><tt:Items>64</tt:Items></tt:BitrateList>\n"
    "\t\t\t\t\t<tt:SampleRateList><tt:Items>8</tt:Items></tt:SampleRateList>\n"
    "\t\t\t\t</tt:Options>\n"
    "\t\t\t</trt:Options>\n"
    "\t\t</trt:GetAudioEncoderConfigurationOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The same options in the media2 form (the encoding by its media2 name, as
// the media2 configurations show it): ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS_2[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetAudioEncoderConfigurationOptionsResponse>\n"
    "\t\t\t<tr2:Options>\n"
    "\t\t\t\t<tt:Encoding>PCMU</tt:Encoding>\n"
    "\t\t\t\t<tt:BitrateList><tt:Items>64</tt:Items></tt:BitrateList>\n"
    "\t\t\t\t<tt:SampleRateList><tt:Items>8</tt:Items></tt:SampleRateList>\n"
    "\t\t\t</tr2:Options>\n"
    "\t\t</tr2:GetAudioEncoderConfigurationOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// clang-format on
