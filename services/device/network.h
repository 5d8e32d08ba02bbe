// Network settings: the interface, DNS and gateway reads, the interface and
// gateway changes through the configuration service, and the fixed host
// name, NTP, protocol and discovery-mode answers. Called by the handler table
// and by adaptive IP (the interface adapters).
#pragma once

#include <stdint.h>

#include <string>

#include <mxml.h>

#include "services/device/system_device.h"

struct XmlDetail;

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
    NET_REQUEST_FIXED,        // a setting the camera cannot change, or a DHCP switch that is none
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
int HttpRsp_GetNetworkProtocols(std::string *reply, int httpPort, int httpsPort, int rtspPort);
int HttpRsp_GetDiscoveryMode(std::string *reply);

int OnvifAction_GetNetworkInterfaces(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetDNS(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNetworkDefaultGateway(std::string *reply, XmlDetail *detail, const char *body);
// Only answers (-1 with a fault for a request the camera cannot take);
// OnvifAction_SetNetworkInterfacesApply, the row's apply slot, applies the
// settings once the answer has been written.
int OnvifAction_SetNetworkInterfaces(std::string *reply, XmlDetail *detail, const char *body);
void OnvifAction_SetNetworkInterfacesApply(XmlDetail *detail, const char *body);
int OnvifAction_SetNetworkDefaultGateway(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetHostname(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNTP(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNetworkProtocols(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetDiscoveryMode(std::string *reply, XmlDetail *detail, const char *body);
