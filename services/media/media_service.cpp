// Which media service a request speaks, and its token elements. Called by the
// media handlers.
#include "services/media/media_service.h"

#include <string.h>

#include "platform/common_log.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/http_intake.h"

namespace {

// Compared as a prefix of 13 characters, without the terminating zero that sizeof counts.
// "/onvif/Media2?x=1" therefore matches too, while "/onvif/media2" does not because letter case
// counts.
constexpr char kMedia2Url[] = "/onvif/Media2";

// The namespace the action element's prefix is bound to, or null.
const char *ActionNamespace(const XmlDetail *detail) {
    // Prefix "trt" is looked up as "xmlns:trt"; an action element without a prefix uses the
    // default declaration, plain "xmlns".
    std::string attr = "xmlns";
    if (detail->actionNs[0] != '\0') {
        attr.append(":").append(detail->actionNs);
    }
    // Searches from the action element outward, so the nearest declaration wins, as XML scoping
    // requires. The returned text belongs to the parsed tree and must not outlive it.
    for (mxml_node_t *n = detail->actionNode; n != nullptr; n = mxmlGetParent(n)) {
        // The loop step still moves to the parent, so a node that is not an element is passed over
        // without ending the search.
        if (mxmlGetType(n) != MXML_ELEMENT) {
            continue;
        }
        const char *value = mxmlElementGetAttr(n, attr.c_str());
        if (value != nullptr) {
            return value;
        }
    }
    return nullptr;
}

}  // namespace

bool MediaService_IsMedia2(const XmlDetail *detail) {
    if (detail == nullptr) {
        return false;
    }
    const HttpRequest *request = detail->request;
    // The length is tested first, so a target shorter than the constant is never compared.
    const bool byUrl = request != nullptr && request->url != nullptr &&
                       request->urlLen >= static_cast<int32_t>(sizeof(kMedia2Url) - 1) &&
                       strncmp(request->url, kMedia2Url, sizeof(kMedia2Url) - 1) == 0;
    if (byUrl || detail->media20 != 0) {
        LOG_WARN("IS Media20\n");
        return true;
    }
    return false;
}

bool MediaService_ActionIsMedia1(const XmlDetail *detail) {
    if (detail == nullptr) {
        return true;
    }
    const char *ns = ActionNamespace(detail);
    // The bound namespace is decisive: a client may bind any prefix, say "m", to media1 and still
    // get true here.
    if (ns != nullptr && strcmp(ns, ONVIF_NS_TRT) == 0) {
        return true;
    }
    if (ns != nullptr && strcmp(ns, ONVIF_NS_TR2) == 0) {
        return false;
    }
    // Reached when the prefix is undeclared or bound to another namespace. An empty prefix does
    // not contain "trt", so it counts as not media1.
    return strstr(detail->actionNs, "trt") != nullptr;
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
    // Media1 is tried first, so a request that holds the element in both namespaces is answered
    // from the media1 one.
    mxml_node_t *found = XmlParser_FindElementNs(detail->actionNode, ONVIF_NS_TRT, media1.c_str());
    if (found == nullptr) {
        form = MEDIA_TOKEN_MEDIA2;
        found = XmlParser_FindElementNs(detail->actionNode, ONVIF_NS_TR2, media2.c_str());
    }
    if (found == nullptr) {
        // The form is still MEDIA_TOKEN_MEDIA2 from the step above, which is how an unprefixed
        // element comes to be reported as media2.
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
