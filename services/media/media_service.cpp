// Which media service a request speaks, and its token elements. Called by the
// media handlers.
#include "services/media/media_service.h"

#include <string.h>

#include "platform/common_log.h"
#include "services/media/media_tokens.h"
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
    mxml_node_t *found = XmlParam_Find(detail->actionNode, ONVIF_NS_TRT, name);
    if (found == nullptr) {
        found = XmlParam_Find(detail->actionNode, ONVIF_NS_TR2, name);
    }
    if (found == nullptr) {
        return MEDIA_TOKEN_NONE;
    }
    // The form is the element's namespace (media1's also written "trt:"
    // without a binding); in no namespace the request's service says which.
    const char *ns = XmlParser_ElementNamespace(found);
    const char *element = mxmlGetElement(found);
    MediaTokenForm form =
        detail->service == ONVIF_SERVICE_MEDIA2 ? MEDIA_TOKEN_MEDIA2 : MEDIA_TOKEN_MEDIA1;
    if ((ns != nullptr && strcmp(ns, ONVIF_NS_TRT) == 0) ||
        (ns == nullptr && strncmp(element, "trt:", 4) == 0)) {
        form = MEDIA_TOKEN_MEDIA1;
    } else if ((ns != nullptr && strcmp(ns, ONVIF_NS_TR2) == 0) ||
               (ns == nullptr && strncmp(element, "tr2:", 4) == 0)) {
        form = MEDIA_TOKEN_MEDIA2;
    }
    if (text != nullptr) {
        *text = XmlParser_ElementText(found);
    }
    return form;
}

int MediaService_RequestProfile(const XmlDetail *detail) {
    std::string token;
    if (MediaService_RequestText(detail, "ProfileToken", &token) == MEDIA_TOKEN_NONE ||
        token.empty()) {
        return MEDIA_PROFILE_NONE;
    }
    return MediaToken_ProfileStream(token.c_str());
}
