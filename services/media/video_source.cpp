// Video sources and audio, media1 and media2. Called by the handler table.
#include "services/media/video_source.h"

#include "services/media/media_service.h"
#include "services/media/source_templates.h"
#include "services/media/video_device.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

constexpr char kSourceConfigurationToken[] = "VideoSourceConfig_1_1";

// The input as the video answers show it: zeros when it cannot be read.
VideoInputAttr ReadInput() {
    VideoInputAttr input;
    // The outcome is not checked here, so a failed read does not become a fault: the handlers
    // below still answer 200, with zeros for size and frame rate.
    RestOnvif_RequestViAttr(&input);
    return input;
}

// The camera has one video source configuration: a request naming another
// (its ConfigurationToken) is refused; one naming none asks for it.
bool NamesTheSourceConfiguration(const XmlDetail *detail) {
    std::string token;
    return MediaService_RequestText(detail, "ConfigurationToken", &token) == MEDIA_TOKEN_NONE ||
           token.empty() || token == kSourceConfigurationToken;
}

}  // namespace

int HttpRsp_VideoSource(std::string *reply, const XmlDetail *detail, const VideoInputAttr &input) {
    const XmlText p = XmlText::Trusted(MediaService_Prefix(MediaService_IsMedia2(detail)));
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GET_VIDEO_SOURCE_BODY>(ONVIF_XMLNS, p, p, input.Fps,
                                                           input.Width, input.Height, p, p));
}

int HttpRsp_VideoSourceCfg(std::string *reply, const VideoInputAttr &input) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GET_VIDEO_SOURCE_CFG_BODY>(
                                       ONVIF_XMLNS, input.Width, input.Height));
}

int HttpRsp_GetVideoSourceConfigurations(std::string *reply, const XmlDetail *detail,
                                         const VideoInputAttr &input) {
    const XmlText p = XmlText::Trusted(MediaService_Prefix(MediaService_IsMedia2(detail)));
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetVideoSourceConfigurations_BODY>(
                                       ONVIF_XMLNS, p, p, input.Width, input.Height, p, p));
}

// The input is read anew for each request, so a changed size or frame rate shows in the next
// answer.
int OnvifAction_GetVideoSources(std::string *reply, XmlDetail *detail, const char *) {
    return HttpRsp_VideoSource(reply, detail, ReadInput());
}

int OnvifAction_GetVideoSourceConfiguration(std::string *reply, XmlDetail *detail, const char *) {
    if (!NamesTheSourceConfiguration(detail)) return HttpRsp_Fault(reply, FAULT_NO_CONFIG);
    return HttpRsp_VideoSourceCfg(reply, ReadInput());
}

int OnvifAction_GetVideoSourceConfigurations(std::string *reply, XmlDetail *detail, const char *) {
    // Media2 narrows the list by configuration or profile: one that is not
    // the camera's is refused rather than answered with the camera's one.
    if (!NamesTheSourceConfiguration(detail)) return HttpRsp_Fault(reply, FAULT_NO_CONFIG);
    if (MediaService_RequestProfile(detail) == -1) return HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    return HttpRsp_GetVideoSourceConfigurations(reply, detail, ReadInput());
}

int OnvifAction_GetAudioSources(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Fixed<ONVIF_HTTP_GetAudioSources_BODY>(reply);
}

int OnvifAction_GetAudioSourceConfigurations(std::string *reply, XmlDetail *detail, const char *) {
    // Answered in the service that was asked.
    const XmlText p = XmlText::Trusted(MediaService_Prefix(MediaService_IsMedia2(detail)));
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GetAudioSourceConfigurations_BODY>(ONVIF_XMLNS, p, p, p, p));
}

int OnvifAction_GetAudioEncoderConfiguration(std::string *reply, XmlDetail *detail, const char *) {
    return MediaService_ActionIsMedia1(detail)
               ? HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION>(reply)
               : HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_2>(reply);
}

int OnvifAction_GetAudioEncoderConfigurations(std::string *reply, XmlDetail *detail, const char *) {
    return MediaService_IsMedia2(detail)
               ? HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS_2>(reply)
               : HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATIONS>(reply);
}

int OnvifAction_GetAudioEncoderConfigurationOptions(std::string *reply, XmlDetail *detail,
                                                    const char *) {
    // A media2 client reads its own response element, as for the configurations.
    return MediaService_IsMedia2(detail)
               ? HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS_2>(reply)
               : HttpRsp_Fixed<ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_OPTIONS>(reply);
}
