// SOAP action recognition: the 76-action table and the walk of the SOAP body
// that finds the action element and any UsernameToken credentials. Called by
// the dispatcher; handlers read their parameters through XmlDetail.
#include "soap/action_table.h"

#include <string.h>

#include <memory>
#include <string>

#include "bridge/credentials.h"
#include "platform/common_log.h"
#include "runtime/log_text.h"
#include "soap/element_text.h"

// {id, needAuth, name} of every row of soap/action_list.def. Lookup is by
// name; the id is the handler table row.
const OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT] = {
#define ONVIF_ACTION(id, name, needAuth, handler) {id, needAuth, #name},
#include "soap/action_list.def"
#undef ONVIF_ACTION
};

namespace {

// The description holds every id 0..75 once, and every name once.
constexpr int kDescribedRows = 0
#define ONVIF_ACTION(id, name, needAuth, handler) +1
#include "soap/action_list.def"
#undef ONVIF_ACTION
    ;
static_assert(kDescribedRows == ONVIF_ACTION_COUNT, "one row per action in soap/action_list.def");

constexpr bool SameName(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool IdsAndNamesUnique() {
    constexpr OnvifActionEntry rows[] = {
#define ONVIF_ACTION(id, name, needAuth, handler) {id, needAuth, #name},
#include "soap/action_list.def"
#undef ONVIF_ACTION
    };
    bool seen[ONVIF_ACTION_COUNT] = {};
    for (int i = 0; i < ONVIF_ACTION_COUNT; ++i) {
        if (rows[i].id < 0 || rows[i].id >= ONVIF_ACTION_COUNT || seen[rows[i].id]) {
            return false;
        }
        seen[rows[i].id] = true;
        if (rows[i].needAuth != 0 && rows[i].needAuth != 1) {
            return false;
        }
        for (int k = 0; k < i; ++k) {
            if (SameName(rows[i].name, rows[k].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(IdsAndNamesUnique(), "soap/action_list.def: ids 0..75 and names each once");

struct MxmlTreeDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlTreeDelete>;

const OnvifActionEntry *FindAction(const char *name, size_t len) {
    for (const OnvifActionEntry &entry : s_onvif_action_table) {
        if (strlen(entry.name) == len && memcmp(entry.name, name, len) == 0) {
            return &entry;
        }
    }
    return nullptr;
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
        const OnvifActionEntry *match = FindAction(local, strlen(local));
        if (match == nullptr) {
            continue;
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

        const int attrCount = mxmlElementGetAttrCount(node);
        LOG_WARN("[%s][%d]\n", local, attrCount);
        if (attrCount > 0) {
            const char *xmlns = mxmlElementGetAttr(node, "xmlns");
            if (xmlns != nullptr) {
                LOG_WARN("[%d]token:[%s]\n", attrCount, LogText(xmlns).c_str());
                if (strstr(xmlns, "ver20/media") != nullptr) {
                    detail->media20 = 1;
                }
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
