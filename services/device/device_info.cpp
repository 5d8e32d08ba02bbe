// Device identity: the device-service identity actions and the scope rename
// (the adapters are services/device/system_device.cpp). Called by the handler
// table.
#include "services/device/device_info.h"

#include <ctype.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "platform/common_log.h"
#include "runtime/log_text.h"
#include "runtime/manager_context.h"
#include "runtime/settings.h"
#include "services/device/device_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/service_address.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"

namespace {

constexpr size_t kIdentityTextMax = sizeof(CoreVersionInfo::DeviceName) - 1;
// "onvif://www.onvif.org/name/": the name follows its 27 characters.
constexpr char kNameScopePrefix[] = ONVIF_NAME_SCOPE;

// The scopes of a list some clients send in one element, separated by
// spaces (a URI has none of its own).
std::vector<std::string> SpaceSeparated(const std::string &text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

// ---- request helpers ------------------------------------------------------

void UrlDecode(char *text) {
    if (!text) return;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        return (toupper(static_cast<unsigned char>(c)) - 'A' + 10) & 0x0f;
    };
    const char *in = text;
    char *out = text;
    while (*in) {
        if (*in == '+') {
            *out++ = ' ';
            ++in;
        } else if (in[0] == '%' && isxdigit(static_cast<unsigned char>(in[1])) &&
                   isxdigit(static_cast<unsigned char>(in[2]))) {
            // in[2] is only looked at when in[1] is a digit, so never past the NUL.
            *out++ = static_cast<char>((nibble(in[1]) << 4) | nibble(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

std::string UrlEncode(const std::string &text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Unreserved characters and the sub-delimiters that neither UrlDecode
    // ("+"), XML ("&", "'") nor a scope's path ("/") reads otherwise.
    static const char kKept[] = "-._~!$()*,;=";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isalnum(c) && c < 0x80) {
            out.push_back(ch);
        } else if (c != '\0' && strchr(kKept, ch)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0f]);
        }
    }
    return out;
}

int XmlParser_SetScope(const XmlDetail *detail, std::string *name,
                       std::vector<std::string> *others) {
    if (!detail || !detail->actionNode || !name) return -1;
    mxml_node_t *top = detail->actionNode;
    // Clients write the element with or without a prefix (tds:Scopes or a
    // default namespace); both carry the scopes to set.
    mxml_node_t *scopes = XmlParam_Find(top, ONVIF_NS_TDS, "Scopes");
    if (!scopes) return -1;

    // A Scopes element holds one scope URI; some clients list several,
    // separated by spaces (a URI has none of its own). An element without a
    // name scope is passed on whole: a scope the camera shows with a space
    // in it (a city of two words) comes back that way.
    bool found = false;
    for (mxml_node_t *n = scopes; n; n = mxmlGetNextSibling(n)) {
        if (!XmlParam_Is(n, ONVIF_NS_TDS, "Scopes")) continue;
        const std::string text = XmlParser_ElementText(n);
        if (text.find(kNameScopePrefix) == std::string::npos) {
            if (others && !text.empty()) others->push_back(text);
            continue;
        }
        for (const std::string &scope : SpaceSeparated(text)) {
            const size_t at = scope.find(kNameScopePrefix);
            if (at == std::string::npos) {
                if (others) others->push_back(scope);
                continue;
            }
            *name = scope.substr(at + sizeof(kNameScopePrefix) - 1);
            found = true;
            LOG_DBG("XmlParser_SetScopeParam:name=[%s]\n", LogText(*name).c_str());
        }
    }
    return found ? 0 : -1;
}

std::vector<std::string> Scopes_OfCamera(const CoreVersionInfo &info) {
    std::vector<std::string> scopes;
    for (const CameraScope &scope : ONVIF_CAMERA_SCOPE_LIST) {
        switch (scope.value) {
        case SCOPE_VALUE_NONE: scopes.emplace_back(scope.uri); break;
        case SCOPE_VALUE_COUNTRY: scopes.push_back(scope.uri + std::string(info.Country)); break;
        case SCOPE_VALUE_CITY: scopes.push_back(scope.uri + std::string(info.City)); break;
        case SCOPE_VALUE_NAME: break;  // the one SetScopes stores
        }
    }
    return scopes;
}

namespace {

std::string Decoded(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    UrlDecode(buf.data());
    return buf.data();
}

// True when `scope` (as sent, or URL-decoded) is one the camera has.
bool CameraHas(const std::vector<std::string> &camera, const std::string &scope) {
    const std::string decoded = Decoded(scope);
    for (const std::string &own : camera)
        if (own == scope || own == decoded) return true;
    return false;
}

// True, with the scope in *word, when `others` holds a scope the camera
// does not have and cannot store. An entry is one scope, or several
// separated by spaces.
bool UnstorableScope(const std::vector<std::string> &camera, const std::vector<std::string> &others,
                     std::string *word) {
    for (const std::string &entry : others) {
        if (CameraHas(camera, entry)) continue;
        for (const std::string &scope : SpaceSeparated(entry)) {
            if (!CameraHas(camera, scope)) {
                *word = scope;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---- action handlers --------------------------------------------------------

int OnvifAction_GetDeviceInfo(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    const CoreVersionInfo info = OnvifMgr_CoreVersionSnapshot();
    const char *hardwareId;
    if (info.SoftwareModel[0] != '\0') {
        LOG_DBG("[OnvifAction_GetDeviceInfo]:show SoftwareModel \n");
        hardwareId = info.SoftwareModel;
    } else {
        LOG_DBG("[OnvifAction_GetDeviceInfo]:show Hardware \n");
        hardwareId = info.Hardware;
    }
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_DEVICE_INFO_BODY>(
                                ONVIF_XMLNS, XmlEscape(info.Manufacturer),
                                XmlEscape(info.DeviceModel), XmlEscape(info.HardVersion),
                                XmlEscape(info.SerialNumber), XmlEscape(hardwareId)));
    return 0;
}

int OnvifAction_GetCapabilities(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const ServiceAddress s = ServiceAddress_Of(detail);
    const XmlText &h = s.host;
    const int p = s.port;
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_CAPABILITIES_BODY>(ONVIF_XMLNS, h, p, h, p, h, p,
                                                                    h, p, h, p, h, p));
    return 0;
}

int OnvifAction_GetServices(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const ServiceAddress s = ServiceAddress_Of(detail);
    const XmlText &h = s.host;
    const int p = s.port;
    const int events = Settings_Get().eventMaxRecords;
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GET_SERVICE_BODY>(ONVIF_XMLNS, h, p, h, p, h, p, h, p, h, p, h,
                                                      p, events, events, h, p));
    return 0;
}

namespace {

// ONVIF_HTTP_SCOPE_BODY takes the values in the order of the scope table.
constexpr bool ScopeValuesAreCountryCityName() {
    const CameraScopeValue order[] = {SCOPE_VALUE_COUNTRY, SCOPE_VALUE_CITY, SCOPE_VALUE_NAME};
    size_t n = 0;
    for (const CameraScope &scope : ONVIF_CAMERA_SCOPE_LIST) {
        if (scope.value == SCOPE_VALUE_NONE) continue;
        if (n == 3 || scope.value != order[n]) return false;
        ++n;
    }
    return n == 3;
}
static_assert(ScopeValuesAreCountryCityName(), "GetScopes formats Country, City, DeviceName");

}  // namespace

int OnvifAction_GetScopes(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    RestOnvif_RequestCoreVersion();
    const CoreVersionInfo info = OnvifMgr_CoreVersionSnapshot();
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SCOPE_BODY>(
                                ONVIF_XMLNS, XmlEscape(info.Country), XmlEscape(info.City),
                                XmlEscape(UrlEncode(info.DeviceName))));
    return 0;
}

int OnvifAction_SetScopes(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    RestOnvif_RequestCoreVersion();
    std::string encoded;
    std::vector<std::string> others;
    const bool named = XmlParser_SetScope(detail, &encoded, &others) == 0;
    // Clients send the whole list of configurable scopes back with the one
    // they change. The camera stores only its name: the scopes it has
    // already pass, any other change is refused before anything is written
    // (taking the name and dropping the rest would report a lost change as
    // done).
    std::string scope;
    if (UnstorableScope(Scopes_OfCamera(OnvifMgr_CoreVersionSnapshot()), others, &scope)) {
        LOG_WARN("refusing SetScopes: the camera cannot store [%s]\n", LogText(scope).c_str());
        return HttpRsp_Fault(
            reply, FAULT_SCOPE_OVERWRITE,
            XmlEscape("The camera keeps no scope but its name: " + scope + " cannot be set"));
    }
    if (named) {
        const std::string decoded = Decoded(encoded);
        if (decoded.find_first_not_of(' ') == std::string::npos) {
            return HttpRsp_Fault(reply, FAULT_EMPTY_CAMERA_NAME);
        }
        // GetScopes reads the name back through the identity record's field:
        // a longer name would be stored but shown cut, so it is refused.
        if (decoded.size() > kIdentityTextMax) {
            LOG_WARN("refusing a camera name of %zu bytes\n", decoded.size());
            return HttpRsp_Fault(
                reply, FAULT_CAMERA_NAME_TOO_LONG,
                XmlEscape(StrFormat("The camera name is longer than %zu bytes", kIdentityTextMax)));
        }
        // What a reply cannot carry is not cached. A name the camera refused
        // is not cached either: the client hears the refusal.
        if (RestOnvif_SetScope(decoded.c_str()) != 0) {
            HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
            return -1;
        }
        const std::string cached = XmlCleanText(decoded.c_str(), kIdentityTextMax);
        OnvifMgr_StoreCoreVersion([&cached](CoreVersionInfo *info) {
            memcpy(info->DeviceName, cached.c_str(), cached.size() + 1);
        });
    }
    HttpRsp_Fixed<ONVIF_HTTP_SET_SCOPE_BODY>(reply);
    return 0;
}

namespace {

struct CapabilityService {
    OnvifService service;
    const char *prefix;  // of the reply elements
    const char *capabilities;
};

// The events element's two counts, printed for each answer.
constexpr char kEventsCapabilities[] = ONVIF_EVENTS_SERVICE_CAPABILITIES;

const CapabilityService kCapabilityServices[] = {
    {ONVIF_SERVICE_DEVICE, "tds", ONVIF_DEVICE_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_MEDIA, "trt", ONVIF_MEDIA_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_MEDIA2, "tr2", ONVIF_MEDIA2_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_EVENTS, "tev", ONVIF_EVENTS_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_IMAGING, "timg", ONVIF_IMAGING_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_PTZ, "tptz", ONVIF_PTZ_SERVICE_CAPABILITIES},
    {ONVIF_SERVICE_ANALYTICS, "tan", ONVIF_ANALYTICS_SERVICE_CAPABILITIES},
};

}  // namespace

int OnvifAction_GetServiceCapabilities(std::string *reply, XmlDetail *detail,
                                       const char * /*body*/) {
    // The service the request is for, as recognition decided it; the device
    // service's when none is known.
    const OnvifService service = detail ? detail->service : ONVIF_SERVICE_DEVICE;
    const CapabilityService *c = &kCapabilityServices[0];
    for (const CapabilityService &candidate : kCapabilityServices) {
        if (candidate.service == service) c = &candidate;
    }
    // Only the events element has values; the others have no conversions.
    const int events = Settings_Get().eventMaxRecords;
    const XmlText capabilities = c->service == ONVIF_SERVICE_EVENTS
                                     ? XmlFormat<kEventsCapabilities>(events, events)
                                     : XmlText::Trusted(c->capabilities);
    const XmlText prefix = XmlText::Trusted(c->prefix);
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SERVICE_CAPABILITIES_BODY>(ONVIF_XMLNS, prefix,
                                                                            capabilities, prefix));
    return 0;
}

int OnvifAction_SystemReboot(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    HttpRsp_Fixed<ONVIF_HTTP_SystemReboot_BODY>(reply);
    // The reply is built before the camera is told to go down; the
    // dispatcher writes it right after this returns. A refused reboot is
    // no success.
    if (RestOnvif_RequestReboot() != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    return 0;
}
