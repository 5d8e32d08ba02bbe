// Stream and snapshot URIs, media1 and media2. Called by the handler table.
#include "services/media/media_uri.h"

#include <string.h>

#include "platform/common_log.h"
#include "services/media/media_service.h"
#include "services/media/media_tokens.h"
#include "services/media/uri_templates.h"
#include "services/media/video_device.h"
#include "soap/action_table.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/service_address.h"

namespace {

constexpr int kDefaultRtspPort = 554;

}  // namespace

int HttpRsp_StreamUri(std::string *reply, const XmlDetail *detail, const RtspMultiCastCfg &cfg) {
    const XmlText host = ServiceAddress_Host(detail);
    std::string token;
    const bool hasToken =
        MediaService_RequestText(detail, "ProfileToken", &token) != MEDIA_TOKEN_NONE;
    const int stream = MediaToken_StreamUriStream(hasToken ? token.c_str() : nullptr);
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
    RestOnvif_GetMultiCastCfg(0, 0, MEDIA_STREAM_MAIN, &cfg);
    return HttpRsp_StreamUri(reply, detail, cfg);
}

int OnvifAction_GetSnapshotUri(std::string *reply, XmlDetail *detail, const char *) {
    const char *actionNs = detail != nullptr ? detail->actionNs : "";
    LOG_WARN("[%s][%d]", actionNs, static_cast<int>(strlen(actionNs)));
    std::string token;
    int stream = MEDIA_STREAM_MAIN;
    if (MediaService_RequestText(detail, "ProfileToken", &token) == MEDIA_TOKEN_NONE) {
        LOG_WARN("token is null!\n");
    } else {
        stream = MediaToken_SnapshotStream(token.c_str());
    }
    const ServiceAddress address = ServiceAddress_Of(detail);
    const XmlText url = XmlFormat<ONVIF_MEDIA_SNAPSHOT_URL>(address.host, address.port, stream);
    return HttpRsp_GetSnapshotUri(reply, detail, url);
}
