// Which media service a request speaks, and its token elements. Called by the
// media handlers.
#include "services/media/media_service.h"

#include <string.h>

#include "platform/common_log.h"
#include "soap/action_table.h"
#include "soap/element_text.h"

bool MediaService_IsMedia2(const XmlDetail *detail) {
    if (detail != nullptr && detail->service == ONVIF_SERVICE_MEDIA2) {
        LOG_WARN("IS Media20\n");
        return true;
    }
    return false;
}

bool MediaService_ActionIsMedia1(const XmlDetail *detail) {
    return detail == nullptr || detail->service != ONVIF_SERVICE_MEDIA2;
}

const char *MediaService_Prefix(bool media2) { return media2 ? "tr2" : "trt"; }

MediaTokenForm MediaService_RequestText(const XmlDetail *detail, const char *name,
                                        std::string *text) {
    if (detail == nullptr || detail->actionNode == nullptr || name == nullptr) {
        return MEDIA_TOKEN_NONE;
    }
    const std::string media1 = std::string("trt:") + name;
    const std::string media2 = std::string("tr2:") + name;
    MediaTokenForm form = MEDIA_TOKEN_MEDIA1;
    mxml_node_t *found = XmlParser_FindElementNs(detail->actionNode, ONVIF_NS_TRT, media1.c_str());
    if (found == nullptr) {
        form = MEDIA_TOKEN_MEDIA2;
        found = XmlParser_FindElementNs(detail->actionNode, ONVIF_NS_TR2, media2.c_str());
    }
    if (found == nullptr) {
        // In no namespace: the request's service says which.
        form = detail->service == ONVIF_SERVICE_MEDIA2 ? MEDIA_TOKEN_MEDIA2 : MEDIA_TOKEN_MEDIA1;
        found = XmlParser_FindElement(detail->actionNode, name);
    }
    if (found == nullptr) {
        return MEDIA_TOKEN_NONE;
    }
    if (text != nullptr) {
        *text = XmlParser_ElementText(found);
    }
    return form;
}
