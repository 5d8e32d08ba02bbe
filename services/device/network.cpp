// Network settings: the nine network actions of the device service (the
// "/NetWork/NetAttr" adapters are services/device/system_device.cpp). Called
// by the handler table.
#include "services/device/network.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/object_change.h"
#include "bridge/object_lock.h"
#include "bridge/web_server.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "services/device/network_templates.h"
#include "services/media/media_tokens.h"
#include "services/media/video_device.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"
#include "soap/xs_value.h"
#include "transport/net_utils.h"

namespace {

constexpr int kDefaultPrefixLen = 24;
constexpr int kDefaultHttpPort = 80;
constexpr int kDefaultHttpsPort = 443;
constexpr int kDefaultRtspPort = 554;

// Copies `text` into a field of `size` bytes when it fits; a longer text would
// be cut into a different value, so it leaves the field alone.
bool CopyIfFits(char *dst, size_t size, const char *text) {
    if (strlen(text) >= size) return false;
    memcpy(dst, text, strlen(text) + 1);
    return true;
}

}  // namespace

int Network_PrefixLenForMask(const char *mask) {
    int len = NetMaskToPrefixLen(mask);
    return len > 0 ? len : kDefaultPrefixLen;
}

std::string Network_MaskForPrefixLen(int prefixLen) {
    if (prefixLen < 1 || prefixLen > 32) return std::string();
    const uint32_t mask = 0xffffffffu << (32 - prefixLen);
    return StrFormat("%u.%u.%u.%u", mask >> 24, (mask >> 16) & 0xffu, (mask >> 8) & 0xffu,
                     mask & 0xffu);
}

bool Network_IsHostAddress(const char *text) {
    struct in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    const uint32_t host = ntohl(a.s_addr);
    // 0.0.0.0/8 is "this network": never a source or a destination on a LAN.
    return host >= 0x01000000u && host < 0xe0000000u;
}

namespace {

// True when `addr` is the network or the broadcast address of the subnet its
// mask `mask` gives, for a contiguous mask of 1..30 bits (a /31 and a /32 have
// neither). Texts that do not parse are left to the other checks.
bool IsSubnetEdge(const char *addr, const char *mask) {
    struct in_addr a, m;
    if (inet_pton(AF_INET, addr, &a) != 1 || inet_pton(AF_INET, mask, &m) != 1) return false;
    const uint32_t host = ntohl(a.s_addr);
    const uint32_t bits = ntohl(m.s_addr);
    const uint32_t hostPart = ~bits;
    // Contiguous: the host part is a run of ones from bit 0. Two or more of them.
    if ((hostPart & (hostPart + 1)) != 0 || hostPart < 3u || bits == 0) return false;
    return (host & hostPart) == 0 || (host & hostPart) == hostPart;
}

// Whether the request leaves what the camera shows of its interface and
// cannot change as shown: the interface and its IPv4 on, IPv6 off, MTU 1500,
// the link at 100 Mbit/s full duplex without autonegotiation. Each element
// is looked for among the children of its own parent only.
bool FixedSettingsKept(mxml_node_t *iface) {
    mxml_node_t *link = nullptr;
    for (mxml_node_t *n = mxmlGetFirstChild(iface); n; n = mxmlGetNextSibling(n)) {
        if (XmlParam_Is(n, ONVIF_NS_TT, "Link")) link = n;
    }
    const struct {
        mxml_node_t *parent;
        const char *local;
        const char *shown;  // the one value taken; "b" marks an xs:boolean
    } kFixed[] = {
        {iface, "Enabled", "b1"},
        {iface, "MTU", "1500"},
        {XmlParam_Find(iface, ONVIF_NS_TT, "IPv4"), "Enabled", "b1"},
        {XmlParam_Find(iface, ONVIF_NS_TT, "IPv6"), "Enabled", "b0"},
        {link, "AutoNegotiation", "b0"},
        {link, "Speed", "100"},
        {link, "Duplex", "Full"},
    };
    for (const auto &f : kFixed) {
        for (mxml_node_t *n = mxmlGetFirstChild(f.parent); n; n = mxmlGetNextSibling(n)) {
            if (!XmlParam_Is(n, ONVIF_NS_TT, f.local)) continue;
            const std::string text = XmlParser_ElementText(n);
            bool on = false;
            const bool same = f.shown[0] == 'b'
                                  ? XsParseBool(text.c_str(), &on) == 0 && on == (f.shown[1] == '1')
                                  : text == f.shown;
            if (!same) return false;
        }
    }
    return true;
}

}  // namespace

int XmlParser_SetNetworkInterfaces(mxml_node_t *action, NetEthCfg *cfg) {
    if (!action || !cfg) return NET_REQUEST_OK;
    NetEthCfg changed = *cfg;
    // The camera has one interface: a token is its name or refers to no
    // interface, and is never taken as a new name.
    mxml_node_t *token = XmlParam_Find(action, ONVIF_NS_TDS, "InterfaceToken");
    if (token && XmlParser_ElementText(token) != cfg->EthName) {
        LOG_WARN("refusing an interface token that names no interface of the camera\n");
        return NET_REQUEST_BAD_TOKEN;
    }
    mxml_node_t *iface = XmlParam_Find(action, ONVIF_NS_TDS, "NetworkInterface");
    if (!FixedSettingsKept(iface)) {
        LOG_WARN("refusing interface settings the camera cannot change\n");
        return NET_REQUEST_FIXED;
    }
    mxml_node_t *ipv4 = XmlParam_Find(iface, ONVIF_NS_TT, "IPv4");
    mxml_node_t *manual = XmlParam_Find(ipv4, ONVIF_NS_TT, "Manual");
    mxml_node_t *address = XmlParam_Find(manual, ONVIF_NS_TT, "Address");
    if (address) {
        const std::string text = XmlParser_ElementText(address);
        if (!Network_IsHostAddress(text.c_str()) ||
            !CopyIfFits(changed.IpAddrV4, sizeof(changed.IpAddrV4), text.c_str())) {
            LOG_WARN("refusing an interface address that is not an IPv4 host address\n");
            return NET_REQUEST_BAD_ADDRESS;
        }
    }
    int32_t len = 0;
    std::string why;
    const int prefix = XmlParam_Number(manual, ONVIF_NS_TT, "PrefixLength", &len, &why);
    if (prefix == XML_PARAM_BAD || (prefix == XML_PARAM_FOUND && (len < 1 || len > 32))) {
        LOG_WARN("refusing a prefix length that is not 1 to 32%s%s\n", why.empty() ? "" : ": ",
                 why.c_str());
        return NET_REQUEST_BAD_PREFIX;
    }
    if (prefix == XML_PARAM_FOUND) {
        const std::string mask = Network_MaskForPrefixLen(len);
        snprintf(changed.IpMaskV4, sizeof(changed.IpMaskV4), "%s", mask.c_str());
    }
    // The address is judged with the mask it will have: the requested prefix
    // or, without one, the camera's current mask. The network or broadcast
    // address of its own subnet takes the camera off its LAN.
    if ((address || prefix == XML_PARAM_FOUND) &&
        IsSubnetEdge(changed.IpAddrV4, changed.IpMaskV4)) {
        LOG_WARN(
            "refusing an interface address that is the network or broadcast address of its "
            "subnet\n");
        return NET_REQUEST_BAD_ADDRESS;
    }
    // xs:boolean: "true" and "1" turn DHCP on, "false" and "0" off.
    bool on = false;
    switch (XmlParam_Boolean(ipv4, ONVIF_NS_TT, "DHCP", &on, nullptr)) {
    case XML_PARAM_FOUND: changed.EnableDhcp = on ? 1 : 0; break;
    case XML_PARAM_BAD:
        LOG_WARN("refusing a DHCP switch that is no xs:boolean\n");
        return NET_REQUEST_FIXED;
    default: break;
    }
    *cfg = changed;
    return NET_REQUEST_OK;
}

int HttpRsp_NetworkIf(std::string *reply, const NetworkAttrInfo *info) {
    if (!reply || !info) return -1;
    const XmlText eth = XmlEscape(info->EthName);
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_NETWORK_IF_BODY>(
                   ONVIF_XMLNS, eth, eth, XmlEscape(info->MacAddr), XmlEscape(info->IpAddrV4),
                   Network_PrefixLenForMask(info->IpMaskV4), XmlBoolean(info->EnableDhcp == 1)));
}

int HttpRsp_Dns(std::string *reply, const NetworkAttrInfo *info) {
    if (!reply || !info) return -1;
    return HttpRsp_Frame200(reply,
                            XmlFormat<ONVIF_HTTP_DNS_BODY>(ONVIF_XMLNS, XmlEscape(info->Dns1V4),
                                                           XmlEscape(info->Dns2V4)));
}

int HttpRsp_GetNetworkDefaultGateway(std::string *reply, const NetworkAttrInfo *info) {
    if (!reply || !info) return -1;
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetNetworkDefaultGateway_BODY>(
                                       ONVIF_XMLNS, XmlEscape(info->GatewayV4)));
}

int HttpRsp_SetNetworkInterfaces(std::string *reply) {
    return HttpRsp_Fixed<ONVIF_HTTP_SetNetworkInterfaces_BODY>(reply);
}

int HttpRsp_SetNetworkDefaultGateway(std::string *reply) {
    return HttpRsp_Fixed<ONVIF_HTTP_SetNetworkDefaultGateway_BODY>(reply);
}

int HttpRsp_GetHostname(std::string *reply) {
    return HttpRsp_Fixed<ONVIF_HTTP_GetHostname_BODY>(reply);
}

int HttpRsp_GetNTP(std::string *reply) { return HttpRsp_Fixed<ONVIF_HTTP_GetNTP_BODY>(reply); }

int HttpRsp_GetNetworkProtocols(std::string *reply, int httpPort, int httpsPort, int rtspPort) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetNetworkProtocols_BODY>(
                                       ONVIF_XMLNS, httpPort, httpsPort, rtspPort));
}

int HttpRsp_GetDiscoveryMode(std::string *reply) {
    return HttpRsp_Fixed<ONVIF_HTTP_GetDiscoveryMode_BODY>(reply);
}

int OnvifAction_GetNetworkInterfaces(std::string *reply, XmlDetail * /*detail*/,
                                     const char * /*body*/) {
    NetworkAttrInfo info;
    memset(&info, 0, sizeof(info));
    RestOnvif_RequestNetworkAttr(&info);
    HttpRsp_NetworkIf(reply, &info);
    return 0;
}

int OnvifAction_GetDNS(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    NetworkAttrInfo info;
    memset(&info, 0, sizeof(info));
    RestOnvif_RequestNetworkAttr(&info);
    HttpRsp_Dns(reply, &info);
    return 0;
}

int OnvifAction_GetNetworkDefaultGateway(std::string *reply, XmlDetail * /*detail*/,
                                         const char * /*body*/) {
    NetworkAttrInfo info;
    memset(&info, 0, sizeof(info));
    RestOnvif_RequestNetworkAttr(&info);
    HttpRsp_GetNetworkDefaultGateway(reply, &info);
    return 0;
}

namespace {

// The Sender fault for a refused SetNetworkInterfaces request.
void RefusedInterfaceChange(std::string *reply, int why) {
    switch (why) {
    case NET_REQUEST_BAD_TOKEN: HttpRsp_Fault(reply, FAULT_INVALID_NETWORK_INTERFACE); break;
    case NET_REQUEST_BAD_ADDRESS: HttpRsp_Fault(reply, FAULT_INVALID_IPV4_ADDRESS); break;
    case NET_REQUEST_FIXED: HttpRsp_Fault(reply, FAULT_CONFIG_MODIFY); break;
    default: HttpRsp_Fault(reply, FAULT_INVALID_PREFIX_LENGTH); break;
    }
}

}  // namespace

int OnvifAction_SetNetworkInterfaces(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    NetEthCfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    // The answer leaves before the address changes; nothing is applied
    // here. Settings that cannot be read now cannot be changed by the apply
    // slot either: that answer is the receiver fault, and -1 tells the
    // dispatcher not to apply. A request the camera cannot take is refused
    // here, so that the apply slot never sees it.
    {
        ObjectLockGuard lock(OBJECT_NET_INTERFACE);
        if (RestOnvif_RequesNetInfo(&cfg) != 0) {
            LOG_ERR("network settings unreadable, nothing changed\n");
            HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
            return -1;
        }
    }
    const int parsed = XmlParser_SetNetworkInterfaces(action, &cfg);
    if (parsed != NET_REQUEST_OK) {
        RefusedInterfaceChange(reply, parsed);
        return -1;
    }
    HttpRsp_SetNetworkInterfaces(reply);
    return 0;
}

void OnvifAction_SetNetworkInterfacesApply(XmlDetail *detail, const char * /*body*/) {
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    LOG_WARN("\n---------httpStr is NULL!\n");
    // Sending a record that could not be read would clear the camera's
    // address, mask and gateway. The client has its answer already: a
    // failure here can only be logged.
    int parsed = NET_REQUEST_OK;
    const int changed = RestOnvif_ChangeNetInfo([&](NetEthCfg *current) {
        parsed = XmlParser_SetNetworkInterfaces(action, current);
        return parsed == NET_REQUEST_OK ? 0 : 1;
    });
    if (parsed != NET_REQUEST_OK) {
        LOG_ERR("the interface changed since the answer: nothing applied\n");
    } else if (changed == DEVICE_UNREADABLE) {
        LOG_ERR("network settings unreadable, nothing changed\n");
    } else if (changed != DEVICE_CHANGED) {
        LOG_ERR("network settings not applied\n");
    }
}

int OnvifAction_SetNetworkDefaultGateway(std::string *reply, XmlDetail *detail,
                                         const char * /*body*/) {
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    const char *refused = nullptr;
    const auto refuse = [&refused](const char *why) {
        refused = why;
        return 1;
    };
    const int changed = RestOnvif_ChangeNetInfo([&](NetEthCfg *cfg) {
        if (mxml_node_t *gw = XmlParam_Find(action, ONVIF_NS_TDS, "IPv4Address")) {
            const std::string text = XmlParser_ElementText(gw);
            if (!Network_IsHostAddress(text.c_str()) ||
                !CopyIfFits(cfg->GatewayV4, sizeof(cfg->GatewayV4), text.c_str())) {
                return refuse("The gateway is not an IPv4 address the camera can use");
            }
            if (text == cfg->IpAddrV4) {
                return refuse("The gateway is the camera's own address");
            }
            // The camera keeps one IPv4 gateway: a second, different one would
            // be dropped while the client is told both were set.
            for (mxml_node_t *n = mxmlGetNextSibling(gw); n; n = mxmlGetNextSibling(n)) {
                if (XmlParam_Is(n, ONVIF_NS_TDS, "IPv4Address") &&
                    XmlParser_ElementText(n) != text) {
                    return refuse("The camera keeps one IPv4 gateway");
                }
            }
        } else if (XmlParam_Find(action, ONVIF_NS_TDS, "IPv6Address")) {
            // Nothing the request asks for could be written.
            return refuse("The camera has no IPv6 gateway");
        }
        return 0;
    });
    if (refused) {
        LOG_WARN("refusing a gateway: %s\n", refused);
        return HttpRsp_Fault(reply, FAULT_INVALID_GATEWAY, XmlEscape(refused));
    }
    if (changed != DEVICE_CHANGED) {
        if (changed == DEVICE_UNREADABLE) LOG_ERR("network settings unreadable, nothing changed\n");
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    HttpRsp_SetNetworkDefaultGateway(reply);
    return 0;
}

int OnvifAction_GetHostname(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    if (reply) HttpRsp_GetHostname(reply);
    return 0;
}

int OnvifAction_GetNTP(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    if (reply) HttpRsp_GetNTP(reply);
    return 0;
}

int OnvifAction_GetNetworkProtocols(std::string *reply, XmlDetail * /*detail*/,
                                    const char * /*body*/) {
    // The ports the camera serves on, as its service and stream addresses carry
    // them: a recorder that builds its URLs from this answer must reach them.
    // An unreadable port is the camera's usual one.
    WebServerPorts web = {kDefaultHttpPort, kDefaultHttpsPort};
    RestOnvif_RequestWebServer(&web);
    RtspMultiCastCfg rtsp = {};
    RestOnvif_GetMultiCastCfg(0, 0, MEDIA_STREAM_MAIN, &rtsp);
    HttpRsp_GetNetworkProtocols(reply, web.httpPort, web.httpsPort,
                                rtsp.RtspPort > 0 ? rtsp.RtspPort : kDefaultRtspPort);
    return 0;
}

int OnvifAction_GetDiscoveryMode(std::string *reply, XmlDetail * /*detail*/,
                                 const char * /*body*/) {
    if (reply) HttpRsp_GetDiscoveryMode(reply);
    return 0;
}
