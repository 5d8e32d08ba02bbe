// SOAP action recognition: the action table (made from soap/action_list.def),
// the walk of the SOAP body that finds the action element and any
// UsernameToken credentials, and the service the request is for. Called by the dispatcher; handlers
// read their parameters below XmlDetail's action node (soap/element_text.h).
#pragma once

#include <stdint.h>

#include <string>

#include <mxml.h>

struct AuthResult;
struct HttpRequest;

// The service a request is for, decided once by recognition (see
// XmlParserActionAndDetail) and carried in XmlDetail.
enum OnvifService : uint8_t {
    ONVIF_SERVICE_NONE = 0,
    ONVIF_SERVICE_DEVICE = 1,
    ONVIF_SERVICE_MEDIA = 2,   // media (ver10, "trt")
    ONVIF_SERVICE_MEDIA2 = 3,  // media2 (ver20, "tr2")
    ONVIF_SERVICE_IMAGING = 4,
    ONVIF_SERVICE_PTZ = 5,
    ONVIF_SERVICE_EVENTS = 6,
    ONVIF_SERVICE_ANALYTICS = 7,
};
constexpr uint32_t OnvifServiceBit(OnvifService service) { return 1u << service; }

// The tokens of the rows of soap/action_list.def: the service column (a set
// of services) and the flags. In a namespace of their own; the makers of the
// tables bring them into scope.
namespace OnvifActionRow {
constexpr uint32_t DEVICE = OnvifServiceBit(ONVIF_SERVICE_DEVICE);
constexpr uint32_t MEDIA =
    OnvifServiceBit(ONVIF_SERVICE_MEDIA) | OnvifServiceBit(ONVIF_SERVICE_MEDIA2);
constexpr uint32_t IMAGING = OnvifServiceBit(ONVIF_SERVICE_IMAGING);
constexpr uint32_t PTZ = OnvifServiceBit(ONVIF_SERVICE_PTZ);
constexpr uint32_t EVENTS = OnvifServiceBit(ONVIF_SERVICE_EVENTS);
constexpr uint32_t ANALYTICS = OnvifServiceBit(ONVIF_SERVICE_ANALYTICS);

constexpr uint32_t OPEN = 0;
constexpr uint32_t AUTH = 1u << 0;
constexpr uint32_t CALLS = 1u << 1;
constexpr uint32_t PAUSES = 1u << 2;
constexpr uint32_t APPLIES_AFTER = 1u << 3;
}  // namespace OnvifActionRow

// The flags of a row, for the dispatcher.
enum OnvifActionFlag : uint32_t {
    ONVIF_ACTION_NEEDS_AUTH = OnvifActionRow::AUTH,
    ONVIF_ACTION_CALLS_DEVICE = OnvifActionRow::CALLS,
    ONVIF_ACTION_PAUSES = OnvifActionRow::PAUSES,
    ONVIF_ACTION_APPLIES_AFTER = OnvifActionRow::APPLIES_AFTER,
};

// One row of soap/action_list.def. `services`: the set of services the row
// answers (OnvifServiceBit); its lowest one is the row's own service, taken
// when neither the namespace nor the URL names one of the set.
struct OnvifActionEntry {
    int32_t id;
    int32_t needAuth;  // 1: ONVIF_ACTION_NEEDS_AUTH
    const char *name;
    uint32_t services;
    uint32_t flags;
};

struct XmlDetail {
    int32_t actionId;
    const char *actionName;
    char actionNs[64];
    mxml_node_t *xmlTree;
    mxml_node_t *actionNode;
    OnvifService service;  // the service the request is for
    const HttpRequest *request;
};

// Action ids, ONVIF_ACTION_<key>, from soap/action_list.def; each is also
// the row of the handler table.
enum OnvifActionId {
#define ONVIF_ROW(id, key, name, service, flags, handler) ONVIF_ACTION_##key = id,
#include "soap/action_list.def"
#undef ONVIF_ROW
};

// The number of rows, and so of action ids.
constexpr int ONVIF_ACTION_COUNT = 0
#define ONVIF_ROW(id, key, name, service, flags, handler) +1
#include "soap/action_list.def"
#undef ONVIF_ROW
    ;

extern const OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT];

// What XmlParserActionAndDetail gives for a body it finds no action in.
#define ONVIF_ACTION_NONE (-1)     // XML that names no action of the table
#define ONVIF_ACTION_NOT_XML (-2)  // not well-formed XML (also a request cut short)
// The Body's action element has a namespace prefix longer than actionNs holds.
#define ONVIF_ACTION_LONG_PREFIX (-3)

// The action id (0 .. ONVIF_ACTION_COUNT-1), ONVIF_ACTION_NONE,
// ONVIF_ACTION_NOT_XML or ONVIF_ACTION_LONG_PREFIX. In a SOAP envelope only
// the children of its Body are candidates for the action (the Header is
// walked for credentials only); a document without an envelope is searched
// as a whole.
//
// The service (detail->service) is decided here, once: the namespace the
// action element is in names it (ONVIF_NS_*; any namespace containing
// "ver20/media" is media2); one outside the action's services (none, or
// another one) leaves it to the URL: media2 for a request to "/onvif/Media2..."
// (detail->request, when set) when the action is a media one, else the
// action's own service. Of the rows that share the name, the one of that
// service is taken (the first row of the name when none serves it).
int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail);
// The local name of the request element, the first element inside the SOAP
// Body of the parsed document ("GetUsers"); "" when there is none.
std::string XmlParser_BodyElementName(const XmlDetail *detail);
void XmlParser_FreeDetail(XmlDetail *detail);
