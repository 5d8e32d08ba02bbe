// SOAP action recognition: the 76-action table (made from soap/action_list.def)
// and the walk of the SOAP body that finds the action element and any
// UsernameToken credentials. Called by the dispatcher; handlers read their
// parameters below XmlDetail's action node (soap/element_text.h).
#pragma once

#include <stdint.h>

#include <string>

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

// What XmlParserActionAndDetail gives for a body it finds no action in.
#define ONVIF_ACTION_NONE (-1)     // XML that names no action of the table
#define ONVIF_ACTION_NOT_XML (-2)  // not well-formed XML (also a request cut short)
// The Body's action element has a namespace prefix longer than actionNs holds.
#define ONVIF_ACTION_LONG_PREFIX (-3)

// The action id (0..75), ONVIF_ACTION_NONE, ONVIF_ACTION_NOT_XML or
// ONVIF_ACTION_LONG_PREFIX. In a SOAP envelope only the children of its Body
// are candidates for the action (the Header is walked for credentials only);
// a document without an envelope is searched as a whole.
int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail);
// The local name of the request element, the first element inside the SOAP
// Body of the parsed document ("GetUsers"); "" when there is none.
std::string XmlParser_BodyElementName(const XmlDetail *detail);
void XmlParser_FreeDetail(XmlDetail *detail);
