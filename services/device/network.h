// Network settings: the interface, DNS and gateway reads, the interface and
// gateway changes through the configuration service, and the fixed host
// name, NTP, protocol and discovery-mode answers. Called by the handler table
// and by adaptive IP (the interface adapters).
#pragma once

#include <stdint.h>

#include <string>

#include <mxml.h>

struct XmlDetail;

// What the read actions show; texts hold at most 31 characters.
struct NetworkAttrInfo {
    char EthName[32];
    int32_t EnableDhcp;
    char IpAddrV4[32];
    char IpAddrV6[32];
    char IpMaskV4[32];
    char IpMaskV6[32];
    char GatewayV4[32];
    char GatewayV6[32];
    char MacAddr[32];
    int32_t AutoDNS;
    char Dns1V4[32];
    char Dns2V4[32];
};

// The settings that changes go through; texts hold at most 15 characters.
struct NetEthCfg {
    char EthName[16];
    int32_t EnableDhcp;
    char IpAddrV4[16];
    char IpMaskV4[16];
    char GatewayV4[16];
};

// Device adapters: 0, or -1 after logging "error\n".
// Reads "/NetWork/NetAttr/Eth/0" and "/NetWork/NetAttr/DNS".
int RestOnvif_RequestNetworkAttr(NetworkAttrInfo *info);
// Reads "/Network/NetAttr/Eth/0".
int RestOnvif_RequesNetInfo(NetEthCfg *cfg);
// Writes the five members of `cfg` to "/Network/NetAttr/Eth/0".
int RestOnvif_SetNetInfo(const NetEthCfg *cfg);

// The prefix length shown for a netmask: NetMaskToPrefixLen, or 24 when that
// gives 0 or less (no mask, invalid, 0.0.0.0, 255.255.255.255).
int Network_PrefixLenForMask(const char *mask);
// The dotted netmask sent for a requested prefix length of 1..32
// (20 -> "255.255.240.0"); empty for any other length.
std::string Network_MaskForPrefixLen(int prefixLen);
// What XmlParser_SetNetworkInterfaces made of a request.
enum NetRequestResult {
    NET_REQUEST_OK = 0,
    NET_REQUEST_BAD_TOKEN,    // an InterfaceToken that is not the camera's interface name
    NET_REQUEST_BAD_ADDRESS,  // an address that is no IPv4 address a host can have
    NET_REQUEST_BAD_PREFIX,   // a prefix length that is not a number of 1..32
};
// Request -> record for SetNetworkInterfaces (elements in the device and
// schema namespaces, whatever their prefix). `cfg` holds the camera's current
// settings; an InterfaceToken must name its interface (EthName). An address
// that is the network or broadcast address of its subnet (the requested
// prefix, else the current mask; /31 and /32 have none) is a bad address. A
// refused request leaves `cfg` as it was.
int XmlParser_SetNetworkInterfaces(mxml_node_t *action, NetEthCfg *cfg);
// A dotted IPv4 address outside 0.0.0.0/8, multicast and broadcast
// (224.0.0.0 and above): what an interface or a gateway can have.
bool Network_IsHostAddress(const char *text);

int HttpRsp_NetworkIf(std::string *reply, const NetworkAttrInfo *info);
int HttpRsp_Dns(std::string *reply, const NetworkAttrInfo *info);
int HttpRsp_GetNetworkDefaultGateway(std::string *reply, const NetworkAttrInfo *info);
int HttpRsp_SetNetworkInterfaces(std::string *reply);
int HttpRsp_SetNetworkDefaultGateway(std::string *reply);
int HttpRsp_GetHostname(std::string *reply);
int HttpRsp_GetNTP(std::string *reply);
int HttpRsp_GetNetworkProtocols(std::string *reply);
int HttpRsp_GetDiscoveryMode(std::string *reply);

int OnvifAction_GetNetworkInterfaces(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetDNS(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNetworkDefaultGateway(std::string *reply, XmlDetail *detail, const char *body);
// With a reply buffer it only answers; with reply == null (the dispatcher's
// second call) it applies the requested settings.
int OnvifAction_SetNetworkInterfaces(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetNetworkDefaultGateway(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetHostname(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNTP(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNetworkProtocols(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetDiscoveryMode(std::string *reply, XmlDetail *detail, const char *body);
