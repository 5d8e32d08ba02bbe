// Video sources and audio: the camera's one video source (its live input
// size and frame rate) and its fixed G.711 audio source and encoder, media1
// and media2. Called by the handler table.
#pragma once

#include <string>

struct XmlDetail;
struct VideoInputAttr;

int HttpRsp_VideoSource(std::string *reply, const XmlDetail *detail, const VideoInputAttr &input);
int HttpRsp_VideoSourceCfg(std::string *reply, const VideoInputAttr &input);
int HttpRsp_GetVideoSourceConfigurations(std::string *reply, const XmlDetail *detail,
                                         const VideoInputAttr &input);

int OnvifAction_GetVideoSources(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetVideoSourceConfiguration(std::string *reply, XmlDetail *detail,
                                            const char *body);
int OnvifAction_GetVideoSourceConfigurations(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_GetAudioSources(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetAudioSourceConfigurations(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_GetAudioEncoderConfiguration(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_GetAudioEncoderConfigurations(std::string *reply, XmlDetail *detail,
                                              const char *body);
int OnvifAction_GetAudioEncoderConfigurationOptions(std::string *reply, XmlDetail *detail,
                                                    const char *body);
