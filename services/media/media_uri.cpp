// Stream and snapshot URIs, media1 and media2. Called by the handler table.
#include "services/media/media_uri.h"

#include <string.h>

#include "platform/common_log.h"
#include "services/media/media_service.h"
#include "services/media/media_tokens.h"
#include "services/media/uri_templates.h"
#include "services/media/video_device.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/service_address.h"
#include "soap/soap_fault.h"

namespace {

// The standard RTSP port. It stands in for a port of 0, which could not be used in a URL.
constexpr int kDefaultRtspPort = 554;

// The stream of the profile the request names: the main stream when it
// names none; -1 for a token that is no profile's (the stream URL and the
// snapshot of another profile would be a wrong answer).
int RequestStream(const XmlDetail *detail, bool *named) {
    const int profile = MediaService_RequestProfile(detail);
    *named = profile != MEDIA_PROFILE_NONE;
    return *named ? profile : MEDIA_STREAM_MAIN;
}

// The camera streams unicast only (RTP over UDP or over the RTSP
// connection), as its capabilities say: a multicast setup is refused.
bool AsksForMulticast(const XmlDetail *detail) {
    if (detail == nullptr || detail->actionNode == nullptr) return false;
    std::string stream, protocol;
    XmlParam_Token(detail->actionNode, ONVIF_NS_TT, "Stream", &stream);
    MediaService_RequestText(detail, "Protocol", &protocol);
    return stream == "RTP-Multicast" || protocol == "RtspMulticast";
}

}  // namespace

int HttpRsp_StreamUri(std::string *reply, const XmlDetail *detail, const RtspMultiCastCfg &cfg) {
    const XmlText host = ServiceAddress_Host(detail);
    bool named = false;
    const int stream = RequestStream(detail, &named);
    if (stream < 0) return HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    if (AsksForMulticast(detail)) return HttpRsp_Fault(reply, FAULT_INVALID_STREAM_SETUP);
    const int port = cfg.RtspPort != 0 ? cfg.RtspPort : kDefaultRtspPort;
    const XmlText url = XmlFormat<ONVIF_MEDIA_STREAM_URL>(
        host, port, XmlText::Trusted(MediaToken_StreamPath(stream)));
    return HttpRsp_Frame200(reply,
                            MediaService_IsMedia2(detail)
                                ? XmlFormat<ONVIF_HTTP_GET_STREAM_URI_2_BODY>(ONVIF_XMLNS, url)
                                : XmlFormat<ONVIF_HTTP_GET_STREAM_URI_1_BODY>(ONVIF_XMLNS, url));
}

int HttpRsp_GetSnapshotUri(std::string *reply, const XmlDetail *detail, const XmlText &url) {
    return HttpRsp_Frame200(reply,
                            MediaService_IsMedia2(detail)
                                ? XmlFormat<ONVIF_HTTP_GetSnapshotUri_BODY2>(ONVIF_XMLNS, url)
                                : XmlFormat<ONVIF_HTTP_GetSnapshotUri_BODY>(ONVIF_XMLNS, url));
}

int OnvifAction_GetStreamUri(std::string *reply, XmlDetail *detail, const char *) {
    // Every stream's URL has the one RTSP port of the camera.
    RtspMultiCastCfg cfg;
    // HttpRsp_StreamUri takes just RtspPort from this structure, so asking for the main stream is
    // enough whatever token the request names.
    RestOnvif_GetMultiCastCfg(0, 0, MEDIA_STREAM_MAIN, &cfg);
    return HttpRsp_StreamUri(reply, detail, cfg);
}

int OnvifAction_GetSnapshotUri(std::string *reply, XmlDetail *detail, const char *) {
    const char *actionNs = detail != nullptr ? detail->actionNs : "";
    LOG_WARN("[%s][%d]", actionNs, static_cast<int>(strlen(actionNs)));
    bool named = false;
    const int stream = RequestStream(detail, &named);
    if (!named) LOG_WARN("token is null!\n");
    if (stream < 0) return HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    const ServiceAddress address = ServiceAddress_Of(detail);
    const XmlText url = XmlFormat<ONVIF_MEDIA_SNAPSHOT_URL>(address.host, address.port, stream);
    return HttpRsp_GetSnapshotUri(reply, detail, url);
}
