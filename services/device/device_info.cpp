// Device identity: the camera identity cache, the web-server port query, the
// device-service identity actions and the scope rename. Called by the handler
// table and the manager start.
#include "services/device/device_info.h"

#include <ctype.h>
#include <stddef.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "runtime/manager.h"
#include "services/device/device_templates.h"
#include "soap/action_table.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/http_intake.h"

namespace {

constexpr int kReadTimeoutMs = 1000;
constexpr int kNameTimeoutMs = 3000;
constexpr size_t kIdentityTextMax = 63;
// "onvif://www.onvif.org/name/": the name follows its 27 characters.
constexpr char kNameScopePrefix[] = "onvif://www.onvif.org/name/";

struct TextKey {
    const char *key;
    char (CoreVersionInfo::*field)[64];
};

const TextKey kCoreVersionTexts[] = {
    {"DeviceName", &CoreVersionInfo::DeviceName},
    {"DeviceModel", &CoreVersionInfo::DeviceModel},
    {"Country", &CoreVersionInfo::Country},
    {"City", &CoreVersionInfo::City},
    {"Manufacturer", &CoreVersionInfo::Manufacturer},
    {"HardVersion", &CoreVersionInfo::HardVersion},
    {"SerialNumber", &CoreVersionInfo::SerialNumber},
    {"Hardware", &CoreVersionInfo::Hardware},
    {"SoftwareModel", &CoreVersionInfo::SoftwareModel},
    {"ProductName", &CoreVersionInfo::ProductName},
    {"DeviceType", &CoreVersionInfo::DeviceType},
    {"Web", &CoreVersionInfo::Web},
    {"Tel", &CoreVersionInfo::Tel},
    {"Brand", &CoreVersionInfo::Brand},
    {"Customer", &CoreVersionInfo::Customer},
    {"SensorModel", &CoreVersionInfo::SensorModel},
    {"LensDrvType", &CoreVersionInfo::LensDrvType},
    {"LensType", &CoreVersionInfo::LensType},
    {"IrisType", &CoreVersionInfo::IrisType},
    {"Version", &CoreVersionInfo::Version},
    {"BuildDate", &CoreVersionInfo::BuildDate},
    {"ProductDate", &CoreVersionInfo::ProductDate},
    {"UUID", &CoreVersionInfo::UUID},
    {"AuthMethod", &CoreVersionInfo::AuthMethod},
    {"Status", &CoreVersionInfo::Status},
    {"Notice", &CoreVersionInfo::Notice},
};

struct IntKey {
    const char *key;
    int32_t CoreVersionInfo::*field;
};

const IntKey kCoreVersionInts[] = {
    {"IsOfDome", &CoreVersionInfo::IsOfDome},
    {"LensSupport", &CoreVersionInfo::LensSupport},
    {"IsOfIr", &CoreVersionInfo::IsOfIr},
    {"IrisSupport", &CoreVersionInfo::IrisSupport},
    {"SvnNumber", &CoreVersionInfo::SvnNumber},
};

// Length of the UTF-8 sequence that starts at p (within n bytes), or 0 when
// it is not a valid one.
size_t Utf8SequenceLen(const unsigned char *p, size_t n) {
    if (p[0] < 0x80) return 1;
    size_t len;
    if ((p[0] & 0xe0) == 0xc0 && p[0] >= 0xc2) {
        len = 2;
    } else if ((p[0] & 0xf0) == 0xe0) {
        len = 3;
    } else if ((p[0] & 0xf8) == 0xf0 && p[0] <= 0xf4) {
        len = 4;
    } else {
        return 0;
    }
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xc0) != 0x80) return 0;
    }
    if (len == 3 && p[0] == 0xe0 && p[1] < 0xa0) return 0;   // overlong
    if (len == 3 && p[0] == 0xed && p[1] >= 0xa0) return 0;  // surrogate
    if (len == 4 && p[0] == 0xf0 && p[1] < 0x90) return 0;   // overlong
    if (len == 4 && p[0] == 0xf4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
    return len;
}

// The text with what XML 1.0 cannot carry removed: control characters and
// bytes that are not UTF-8 (a 63-byte field may also end mid-character).
// At most maxLen bytes, never cutting a character.
std::string CleanText(const char *text, size_t maxLen = std::string::npos) {
    std::string out;
    if (!text) return out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = strlen(text);
    size_t i = 0;
    while (i < n) {
        size_t len = Utf8SequenceLen(p + i, n - i);
        if (len == 0 || (len == 1 && (p[i] < 0x20 || p[i] == 0x7f))) {
            ++i;
            continue;
        }
        if (out.size() + len > maxLen) break;
        out.append(text + i, len);
        i += len;
    }
    return out;
}

// A variable text ready for an XML reply.
std::string XmlText(const char *text) { return XmlEscape(CleanText(text)); }

// All text children of an element, joined (Mini-XML may split text on
// whitespace or keep it whole, depending on how the document was loaded).
std::string NodeText(mxml_node_t *node) {
    std::string out;
    if (!node) return out;
    mxml_type_t type = mxmlGetType(node);
    if (type == MXML_OPAQUE) {
        const char *t = mxmlGetOpaque(node);
        return t ? t : "";
    }
    if (type == MXML_TEXT) {
        int ws = 0;
        const char *t = mxmlGetText(node, &ws);
        return t ? t : "";
    }
    if (type != MXML_ELEMENT) return out;
    for (mxml_node_t *c = mxmlGetFirstChild(node); c; c = mxmlGetNextSibling(c)) {
        mxml_type_t ct = mxmlGetType(c);
        if (ct == MXML_OPAQUE) {
            const char *t = mxmlGetOpaque(c);
            if (t) out += t;
        } else if (ct == MXML_TEXT) {
            int ws = 0;
            const char *t = mxmlGetText(c, &ws);
            if (ws && !out.empty()) out += ' ';
            if (t) out += t;
        }
    }
    return out;
}

// Host and port of the service addresses, both ready for a template.
struct ServiceHost {
    std::string host;
    int port;
};

ServiceHost ServiceHostOf(const XmlDetail *detail) {
    WebServerPorts ports = {0, 0};
    RestOnvif_RequestWebServer(&ports);
    return ServiceHost{DeviceInfo_HostAddr(detail), static_cast<int>(ports.httpPort)};
}

}  // namespace

// ---- device adapters --------------------------------------------------------

int RestOnvif_RequestCoreVersion(void) {
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/Core/Version", nullptr, &data, kReadTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (!data) return 0;
    // Parsed under the lock, never requested under it.
    std::lock_guard<std::mutex> guard(s_onvif_mgr_ct.coreVersionLock);
    CoreVersionInfo &info = s_onvif_mgr_ct.coreVersion;
    for (const TextKey &k : kCoreVersionTexts) {
        Common_Json_GetText(data.get(), k.key, info.*(k.field), sizeof(info.*(k.field)));
    }
    for (const IntKey &k : kCoreVersionInts) {
        int v = 0;
        if (Common_Json_GetInt(data.get(), k.key, &v) == 0) info.*(k.field) = v;
    }
    return 0;
}

int RestOnvif_RequestWebServer(WebServerPorts *ports) {
    if (!ports) return -1;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/Webserver/Port", nullptr, &data,
                              kReadTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    int v = 0;
    if (data && Common_Json_GetInt(data.get(), "httpPort", &v) == 0) ports->httpPort = v;
    if (data && Common_Json_GetInt(data.get(), "httpsPort", &v) == 0) ports->httpsPort = v;
    return 0;
}

int RestOnvif_SetScope(const char *name) {
    if (!name) return -1;
    JsonPtr body(Common_Json_New());
    if (!body || Common_Json_SetText(body.get(), "DeviceName", name) != 0) {
        LOG_WARN("device name put error.\n");
        return -1;
    }
    LOG_WARN("[rest]=%s\n", name);
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, "/Core/DeviceName", body.release(), nullptr,
                              kNameTimeoutMs) != 0) {
        LOG_WARN("device name put error.\n");
        return -1;
    }
    return 0;
}

int RestOnvif_RequestReboot(void) {
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, "/Core/Power/Reboot", nullptr, nullptr,
                              kReadTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

// ---- request helpers ------------------------------------------------------

std::string DeviceInfo_HostAddr(const XmlDetail *detail) {
    const HttpRequest *request = detail ? detail->request : nullptr;
    if (!request || !request->hostAddr || request->hostAddrSize < 2) return std::string();
    // The whole header value: a cut host would be a wrong address.
    std::string host(request->hostAddr, static_cast<size_t>(request->hostAddrSize - 1));
    // An IPv6 literal needs its brackets in a URL, or its last group reads as the port.
    if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
    return XmlText(host.c_str());
}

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

int XmlParser_SetScope(const XmlDetail *detail, std::string *name) {
    if (!detail || !detail->actionNode || !name) return -1;
    mxml_node_t *top = detail->actionNode;
    mxml_node_t *scopes = nullptr;
    for (mxml_node_t *n = mxmlWalkNext(top, top, MXML_DESCEND); n;
         n = mxmlWalkNext(n, top, MXML_DESCEND)) {
        const char *element = mxmlGetType(n) == MXML_ELEMENT ? mxmlGetElement(n) : nullptr;
        // Clients write the element with or without a prefix (tds:Scopes
        // or a default namespace); both carry the scopes to set.
        const char *colon = element ? strchr(element, ':') : nullptr;
        const char *local = colon ? colon + 1 : element;
        if (local && strcmp(local, "Scopes") == 0) {
            scopes = n;
            break;
        }
    }
    if (!scopes) return -1;

    bool found = false;
    for (mxml_node_t *n = scopes; n; n = mxmlGetNextSibling(n)) {
        std::string text = NodeText(n);
        size_t at = text.find(kNameScopePrefix);
        if (at == std::string::npos) continue;
        *name = text.substr(at + sizeof(kNameScopePrefix) - 1);
        found = true;
        LOG_DBG("XmlParser_SetScopeParam:name=[%s]\n", name->c_str());
    }
    return found ? 0 : -1;
}

// ---- action handlers --------------------------------------------------------

int OnvifAction_GetDeviceInfo(std::string *reply, XmlDetail *detail, const char *body) {
    (void)detail;
    (void)body;
    if (!reply) return 0;
    const CoreVersionInfo info = OnvifMgr_CoreVersionSnapshot();
    const char *hardwareId;
    if (info.SoftwareModel[0] != '\0') {
        LOG_DBG("[OnvifAction_GetDeviceInfo]:show SoftwareModel \n");
        hardwareId = info.SoftwareModel;
    } else {
        LOG_DBG("[OnvifAction_GetDeviceInfo]:show Hardware \n");
        hardwareId = info.Hardware;
    }
    std::string text = StrFormat(ONVIF_HTTP_DEVICE_INFO_BODY, ONVIF_HTTP_XMLNS,
                                 XmlText(info.Manufacturer).c_str(),
                                 XmlText(info.DeviceModel).c_str(),
                                 XmlText(info.HardVersion).c_str(),
                                 XmlText(info.SerialNumber).c_str(), XmlText(hardwareId).c_str());
    HttpRsp_Frame200(reply, text);
    return 0;
}

int OnvifAction_GetCapabilities(std::string *reply, XmlDetail *detail, const char *body) {
    (void)body;
    if (!reply) return 0;
    const ServiceHost s = ServiceHostOf(detail);
    const char *h = s.host.c_str();
    const int p = s.port;
    std::string text = StrFormat(ONVIF_HTTP_CAPABILITIES_BODY, ONVIF_HTTP_XMLNS, h, p, h, p, h, p,
                                 h, p, h, p, h, p, "", h, p);
    HttpRsp_Frame200(reply, text);
    return 0;
}

int OnvifAction_GetServices(std::string *reply, XmlDetail *detail, const char *body) {
    (void)body;
    if (!reply) return 0;
    const ServiceHost s = ServiceHostOf(detail);
    const char *h = s.host.c_str();
    const int p = s.port;
    std::string text =
        StrFormat(ONVIF_HTTP_GET_SERVICE_BODY, ONVIF_HTTP_XMLNS, h, p, h, p, h, p, h, p, h, p, h, p);
    HttpRsp_Frame200(reply, text);
    return 0;
}

int OnvifAction_GetScopes(std::string *reply, XmlDetail *detail, const char *body) {
    (void)detail;
    (void)body;
    if (!reply) return 0;
    RestOnvif_RequestCoreVersion();
    const CoreVersionInfo info = OnvifMgr_CoreVersionSnapshot();
    std::string text =
        StrFormat(ONVIF_HTTP_SCOPE_BODY, ONVIF_HTTP_XMLNS, XmlText(info.Country).c_str(),
                  XmlText(info.City).c_str(), XmlText(info.DeviceName).c_str());
    HttpRsp_Frame200(reply, text);
    return 0;
}

int OnvifAction_SetScopes(std::string *reply, XmlDetail *detail, const char *body) {
    (void)body;
    if (!reply) return 0;
    RestOnvif_RequestCoreVersion();
    std::string encoded;
    if (XmlParser_SetScope(detail, &encoded) == 0) {
        std::vector<char> decoded(encoded.begin(), encoded.end());
        decoded.push_back('\0');
        UrlDecode(decoded.data());
        // What a reply cannot carry is not stored either.
        const std::string name = CleanText(decoded.data(), kIdentityTextMax);
        RestOnvif_SetScope(name.c_str());
        std::lock_guard<std::mutex> guard(s_onvif_mgr_ct.coreVersionLock);
        char *field = s_onvif_mgr_ct.coreVersion.DeviceName;
        memcpy(field, name.c_str(), name.size() + 1);
    }
    HttpRsp_Frame200(reply, StrFormat(ONVIF_HTTP_SET_SCOPE_BODY, ONVIF_HTTP_XMLNS));
    return 0;
}

int OnvifAction_GetServiceCapabilities(std::string *reply, XmlDetail *detail, const char *body) {
    (void)detail;
    (void)body;
    if (!reply) return 0;
    HttpRsp_Frame200(reply, std::string(ONVIF_HTTP_Service_Capabilities_BODY));
    return 0;
}

int OnvifAction_SystemReboot(std::string *reply, XmlDetail *detail, const char *body) {
    (void)detail;
    (void)body;
    if (reply) HttpRsp_Frame200(reply, StrFormat(ONVIF_HTTP_SystemReboot_BODY, ONVIF_HTTP_XMLNS));
    // The reply is built before the camera is told to go down; the
    // dispatcher writes it right after this returns.
    RestOnvif_RequestReboot();
    return 0;
}
