// SOAP action recognition: the 76-action table (made from soap/action_list.def)
// and the walk of the SOAP body that finds the action element and any
// UsernameToken credentials. Called by the dispatcher; handlers read their
// parameters below XmlDetail's action node (soap/element_text.h).
#pragma once

#include <stdint.h>

#include <mxml.h>

struct AuthResult;
struct HttpRequest;

#define ONVIF_ACTION_COUNT 76

struct OnvifActionEntry {
    int32_t id;
    int32_t needAuth;
    const char *name;
};

struct XmlDetail {
    int32_t actionId;
    const char *actionName;
    char actionNs[64];
    mxml_node_t *xmlTree;
    mxml_node_t *actionNode;
    int32_t media20;
    const HttpRequest *request;
};

// Action ids, ONVIF_ACTION_<name>, from soap/action_list.def; each is also
// the row of the handler table.
enum OnvifActionId {
#define ONVIF_ACTION(id, name, needAuth, handler) ONVIF_ACTION_##name = id,
#include "soap/action_list.def"
#undef ONVIF_ACTION
};

extern const OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT];

// The action id (0..75), or -1 when the body is not XML or names no action.
int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail);
void XmlParser_FreeDetail(XmlDetail *detail);
