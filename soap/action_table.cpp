// SOAP action recognition: the action table, the walk of the SOAP body that
// finds the action element and any UsernameToken credentials, and the
// service the request is for. Called by the dispatcher; handlers read their
// parameters and the service through XmlDetail.
#include "soap/action_table.h"

#include <string.h>

#include <memory>
#include <string>

#include "bridge/credentials.h"
#include "platform/common_log.h"
#include "runtime/log_text.h"
#include "soap/element_text.h"
#include "soap/http_intake.h"

// Every row of soap/action_list.def. Lookup is by name (and service); the
// id is the handler table row.
using namespace OnvifActionRow;
constexpr OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT] = {
#define ONVIF_ROW(id, key, name, service, flags, handler) \
    {id, ((flags)&AUTH) != 0 ? 1 : 0, name, service, flags},
#include "soap/action_list.def"
#undef ONVIF_ROW
};

namespace {

constexpr bool SameName(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Ids 0..count-1 once each; a name twice only for rows of services apart
// (the request's service picks one); every row serves a service; a row that
// pauses or applies after its reply makes device requests too (it waits).
constexpr bool RowsSound() {
    bool seen[ONVIF_ACTION_COUNT] = {};
    for (int i = 0; i < ONVIF_ACTION_COUNT; ++i) {
        const OnvifActionEntry &row = s_onvif_action_table[i];
        if (row.id < 0 || row.id >= ONVIF_ACTION_COUNT || seen[row.id]) return false;
        seen[row.id] = true;
        if (row.services == 0) return false;
        if ((row.flags & (PAUSES | APPLIES_AFTER)) != 0 && (row.flags & CALLS) == 0) return false;
        for (int k = 0; k < i; ++k) {
            if (SameName(row.name, s_onvif_action_table[k].name) &&
                (row.services & s_onvif_action_table[k].services) != 0)
                return false;
        }
    }
    return true;
}
static_assert(RowsSound(), "soap/action_list.def: ids once, names once per service");

struct MxmlTreeDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlTreeDelete>;

// The first row named `name` (len characters).
const OnvifActionEntry *FindAction(const char *name, size_t len) {
    for (const OnvifActionEntry &entry : s_onvif_action_table) {
        if (strlen(entry.name) == len && memcmp(entry.name, name, len) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// The row of `first`'s name that serves `service`, else `first`.
const OnvifActionEntry *RowForService(const OnvifActionEntry *first, OnvifService service) {
    if (service == ONVIF_SERVICE_NONE) return first;
    for (const OnvifActionEntry &entry : s_onvif_action_table) {
        if ((entry.services & OnvifServiceBit(service)) != 0 &&
            strcmp(entry.name, first->name) == 0)
            return &entry;
    }
    return first;
}

// The service an action element's namespace names; NONE for no namespace
// or one of no service of the camera.
OnvifService NamespaceService(const char *ns) {
    if (ns == nullptr) return ONVIF_SERVICE_NONE;
    // Subscribe, Renew and Unsubscribe are WS-BaseNotification's.
    static constexpr char kWsnt[] = "http://docs.oasis-open.org/wsn/b-2";
    static const struct {
        const char *ns;
        OnvifService service;
    } kNamespaces[] = {
        {ONVIF_NS_TDS, ONVIF_SERVICE_DEVICE}, {ONVIF_NS_TRT, ONVIF_SERVICE_MEDIA},
        {ONVIF_NS_TR2, ONVIF_SERVICE_MEDIA2}, {ONVIF_NS_TIMG, ONVIF_SERVICE_IMAGING},
        {ONVIF_NS_TPTZ, ONVIF_SERVICE_PTZ},   {ONVIF_NS_TEV, ONVIF_SERVICE_EVENTS},
        {kWsnt, ONVIF_SERVICE_EVENTS},        {ONVIF_NS_TAN, ONVIF_SERVICE_ANALYTICS},
    };
    for (const auto &known : kNamespaces) {
        if (strcmp(ns, known.ns) == 0) return known.service;
    }
    return strstr(ns, "ver20/media") != nullptr ? ONVIF_SERVICE_MEDIA2 : ONVIF_SERVICE_NONE;
}

// The media2 address: "/onvif/Media2", "/onvif/Media20", ...
bool UrlIsMedia2(const HttpRequest *request) {
    static constexpr char kMedia2Url[] = "/onvif/Media2";
    constexpr size_t len = sizeof(kMedia2Url) - 1;
    return request != nullptr && request->url != nullptr &&
           request->urlLen >= static_cast<int32_t>(len) &&
           strncmp(request->url, kMedia2Url, len) == 0;
}

// The row's own service: the lowest of its set.
OnvifService OwnService(uint32_t services) {
    for (int s = ONVIF_SERVICE_DEVICE; s <= ONVIF_SERVICE_ANALYTICS; ++s) {
        if ((services & OnvifServiceBit(static_cast<OnvifService>(s))) != 0)
            return static_cast<OnvifService>(s);
    }
    return ONVIF_SERVICE_NONE;
}

// Comments, CDATA sections, declarations and processing instructions are
// element nodes in Mini-XML whose "name" is their whole text; they are no
// request elements.
bool IsMarkup(const char *name) { return name[0] == '!' || name[0] == '?'; }

// The UsernameToken parts; true when the element was one of them.
bool TakeCredential(mxml_node_t *node, const char *name, AuthResult *auth) {
    if (strstr(name, "Username") != nullptr) {
        const std::string text = XmlParser_ElementText(node);
        if (!text.empty() && auth != nullptr) {
            if (auth->userName != nullptr) {
                LOG_WARN("free username [%s]\n", LogText(auth->userName).c_str());
            }
            AuthResult_SetText(&auth->userName, text.c_str(), -1);
        }
        return true;
    }
    char **field = nullptr;
    if (strstr(name, "Nonce") != nullptr) {
        field = auth != nullptr ? &auth->tokenNonce : nullptr;
    } else if (strstr(name, "Password") != nullptr) {
        field = auth != nullptr ? &auth->tokenPasswordDigest : nullptr;
    } else if (strstr(name, "Created") != nullptr) {
        field = auth != nullptr ? &auth->tokenCreated : nullptr;
    } else {
        return false;
    }
    const std::string text = XmlParser_ElementText(node);
    if (field != nullptr && !text.empty()) {
        AuthResult_SetText(field, text.c_str(), -1);
    }
    return true;
}

// The first element child of `node` (markup skipped), or the first one with
// local name `local` when that is given.
mxml_node_t *FirstElementChild(mxml_node_t *node, const char *local) {
    for (mxml_node_t *child = mxmlGetFirstChild(node); child != nullptr;
         child = mxmlGetNextSibling(child)) {
        const char *name = XmlParser_LocalName(child);
        if (name == nullptr || IsMarkup(mxmlGetElement(child))) continue;
        if (local == nullptr || strcmp(name, local) == 0) return child;
    }
    return nullptr;
}

// Mini-XML reports parse errors through a per-thread callback that prints on
// standard error by default; send them to the daemon's log instead.
void XmlErrorToLog(const char *message) { LOG_DBG("xml: %s\n", LogText(message, 256).c_str()); }

}  // namespace

int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail) {
    if (body == nullptr || bodyLen <= 0 || detail == nullptr) {
        return ONVIF_ACTION_NONE;
    }
    mxmlSetErrorCallback(XmlErrorToLog);
    MxmlTree doc(mxmlNewXML("1.0"));
    if (!doc) {
        LOG_ERR("new node is null\n");
        return ONVIF_ACTION_NONE;
    }
    // The receive buffer is zero-terminated only when the request did not
    // fill it: parse a bounded copy, loaded as every parameter reader expects
    // (soap/element_text).
    const std::string text(body, static_cast<size_t>(bodyLen));
    if (XmlParser_Load(doc.get(), text.c_str()) == nullptr) {
        LOG_ERR("parser xml string failed\n");
        return ONVIF_ACTION_NOT_XML;
    }
    // Mini-XML takes plain text as a document of text nodes: XML has a root
    // element.
    bool rooted = false;
    for (mxml_node_t *node = mxmlGetFirstChild(doc.get()); node != nullptr && !rooted;
         node = mxmlGetNextSibling(node)) {
        const char *name = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
        rooted = name != nullptr && !IsMarkup(name);
    }
    if (!rooted) {
        LOG_ERR("parser xml string failed\n");
        return ONVIF_ACTION_NOT_XML;
    }
    detail->xmlTree = doc.release();
    mxml_node_t *top = detail->xmlTree;
    // In an envelope the request is a child of its Body: an action element in
    // the Header (or anywhere else) is not what the client asked for. A bare
    // request without an envelope is walked as a whole.
    mxml_node_t *root = FirstElementChild(top, nullptr);
    const bool enveloped = root != nullptr && strcmp(XmlParser_LocalName(root), "Envelope") == 0;
    mxml_node_t *soapBody = enveloped ? FirstElementChild(root, "Body") : nullptr;

    int result = ONVIF_ACTION_NONE;
    bool longPrefix = false;
    for (mxml_node_t *node = mxmlGetFirstChild(top); node != nullptr;
         node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) {
            continue;
        }
        const char *name = mxmlGetElement(node);
        if (name == nullptr || name[0] == '\0' || IsMarkup(name)) {
            continue;
        }
        if (TakeCredential(node, name, auth)) {
            continue;
        }

        const char *local = XmlParser_LocalName(node);
        const size_t prefixLen = local != name ? static_cast<size_t>(local - 1 - name) : 0;
        const bool candidate = !enveloped || mxmlGetParent(node) == soapBody;
        if (prefixLen > sizeof(detail->actionNs) - 1) {
            LOG_ERR("name space is too big %d\n", static_cast<int>(prefixLen));
            if (candidate && FindAction(local, strlen(local)) != nullptr) {
                longPrefix = true;
            }
            continue;
        }
        if (!candidate) {
            continue;
        }
        const OnvifActionEntry *first = FindAction(local, strlen(local));
        if (first == nullptr) {
            continue;
        }
        // The service, once for every handler: the namespace's when the
        // action is one of it, else the address's (media2), else the action's.
        const char *ns = XmlParser_ElementNamespace(node);
        const OnvifService byNamespace = NamespaceService(ns);
        // An ONVIF service the camera does not have (device IO, recording,
        // ...): an action of that name in another service must not answer for
        // it (tmd:GetVideoSources got a media reply its client cannot read).
        static constexpr char kOnvifNs[] = "http://www.onvif.org/";
        if (byNamespace == ONVIF_SERVICE_NONE && ns != nullptr &&
            strncmp(ns, kOnvifNs, sizeof(kOnvifNs) - 1) == 0) {
            LOG_DBG("action %s of a service the camera does not have\n", LogText(local).c_str());
            continue;
        }
        const OnvifActionEntry *match = RowForService(first, byNamespace);
        OnvifService service = OwnService(match->services);
        if (byNamespace != ONVIF_SERVICE_NONE &&
            (match->services & OnvifServiceBit(byNamespace)) != 0) {
            service = byNamespace;
        } else if ((match->services & OnvifServiceBit(ONVIF_SERVICE_MEDIA2)) != 0 &&
                   UrlIsMedia2(detail->request)) {
            service = ONVIF_SERVICE_MEDIA2;
        }

        LOG_DBG("match id %s %d\n", match->name, match->id);
        if (entry != nullptr) {
            *entry = *match;
        }
        if (prefixLen > 0) {
            memcpy(detail->actionNs, name, prefixLen);
            detail->actionNs[prefixLen] = '\0';
        }
        LOG_DBG("xmlDetail->actionNs = @%s@\n", LogText(detail->actionNs).c_str());
        detail->actionName = match->name;
        detail->actionId = match->id;
        detail->actionNode = node;
        detail->service = service;

        const int attrCount = mxmlElementGetAttrCount(node);
        LOG_WARN("[%s][%d]\n", local, attrCount);
        if (attrCount > 0) {
            const char *xmlns = mxmlElementGetAttr(node, "xmlns");
            if (xmlns != nullptr) {
                LOG_WARN("[%d]token:[%s]\n", attrCount, LogText(xmlns).c_str());
            }
        }
        result = match->id;
        break;
    }
    if (result == ONVIF_ACTION_NONE && longPrefix) {
        result = ONVIF_ACTION_LONG_PREFIX;
    }

    if (auth != nullptr && auth->userName != nullptr && auth->tokenNonce != nullptr &&
        auth->tokenPasswordDigest != nullptr) {
        auth->present = 1;
        auth->method = AUTH_METHOD_USERNAME_TOKEN;
    }
    return result;
}

std::string XmlParser_BodyElementName(const XmlDetail *detail) {
    mxml_node_t *top = detail != nullptr ? detail->xmlTree : nullptr;
    for (mxml_node_t *node = top; node != nullptr; node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        const char *name = XmlParser_LocalName(node);
        if (name == nullptr || IsMarkup(mxmlGetElement(node)) || strcmp(name, "Body") != 0) {
            continue;
        }
        mxml_node_t *child = FirstElementChild(node, nullptr);
        return child != nullptr ? XmlParser_LocalName(child) : std::string();
    }
    return std::string();
}

void XmlParser_FreeDetail(XmlDetail *detail) {
    if (detail == nullptr) {
        return;
    }
    if (detail->xmlTree != nullptr) {
        mxmlDelete(detail->xmlTree);
        detail->xmlTree = nullptr;
    }
    detail->actionNode = nullptr;
}
