// Reply templates of the network actions (printf formats; the first %s
// completes the envelope start tag with ONVIF_HTTP_XMLNS). Used by network.cpp.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

#define ONVIF_NET_BODY_HEAD               \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" \
    "<SOAP-ENV:Envelope %s\n"             \
    "\t<SOAP-ENV:Body>\n"
// Closes the Body and Envelope elements that ONVIF_NET_BODY_HEAD leaves open, inner one first, so
// a template that starts with the head must end with this to give well-formed XML. The pieces join
// by adjacent string literals, and the semicolon stays in the template, after the macro name. It
// holds no conversion, so a template's arguments are the head's %s followed by those of its own
// middle part: the gateway template takes two, xmlns and gateway. A literal percent sign added
// here would have to be written %%, since the text becomes part of a printf format in every
// template that uses it.
#define ONVIF_NET_BODY_TAIL \
    "\t</SOAP-ENV:Body>\n"  \
    "</SOAP-ENV:Envelope>\n"

// xmlns, token, name, hardware address, IPv4 address, prefix length, DHCP.
inline constexpr char ONVIF_HTTP_NETWORK_IF_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetNetworkInterfacesResponse>\n"
    "\t\t\t<tds:NetworkInterfaces token=\"%s\">\n"
    "\t\t\t\t<tt:Enabled>true</tt:Enabled>\n"
    "\t\t\t\t<tt:Info>\n"
    "\t\t\t\t\t<tt:Name>%s</tt:Name>\n"
    "\t\t\t\t\t<tt:HwAddress>%s</tt:HwAddress>\n"
    "\t\t\t\t\t<tt:MTU>1500</tt:MTU>\n"
    "\t\t\t\t</tt:Info>\n"
    "\t\t\t\t<tt:Link>\n"
    "\t\t\t\t\t<tt:AdminSettings>\n"
    "\t\t\t\t\t\t<tt:AutoNegotiation>false</tt:AutoNegotiation>\n"
    "\t\t\t\t\t\t<tt:Speed>100</tt:Speed>\n"
    "\t\t\t\t\t\t<tt:Duplex>Full</tt:Duplex>\n"
    "\t\t\t\t\t</tt:AdminSettings>\n"
    "\t\t\t\t\t<tt:OperSettings>\n"
    "\t\t\t\t\t\t<tt:AutoNegotiation>false</tt:AutoNegotiation>\n"
    "\t\t\t\t\t\t<tt:Speed>100</tt:Speed>\n"
    "\t\t\t\t\t\t<tt:Duplex>Full</tt:Duplex>\n"
    "\t\t\t\t\t</tt:OperSettings>\n"
    "\t\t\t\t\t<tt:InterfaceType>6</tt:InterfaceType>\n"
    "\t\t\t\t</tt:Link>\n"
    "\t\t\t\t<tt:IPv4>\n"
    "\t\t\t\t\t<tt:Enabled>true</tt:Enabled>\n"
    "\t\t\t\t\t<tt:Config>\n"
    "\t\t\t\t\t\t<tt:Manual>\n"
    "\t\t\t\t\t\t\t<tt:Address>%s</tt:Address>\n"
    "\t\t\t\t\t\t\t<tt:PrefixLength>%d</tt:PrefixLength>\n"
    "\t\t\t\t\t\t</tt:Manual>\n"
    "\t\t\t\t\t\t<tt:DHCP>%s</tt:DHCP>\n"
    "\t\t\t\t\t</tt:Config>\n"
    "\t\t\t\t</tt:IPv4>\n"
    "\t\t\t</tds:NetworkInterfaces>\n"
    "\t\t</tds:GetNetworkInterfacesResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns, first and second DNS server.
inline constexpr char ONVIF_HTTP_DNS_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetDNSResponse>\n"
    "\t\t\t<tds:DNSInformation>\n"
    "\t\t\t\t<tt:FromDHCP>false</tt:FromDHCP>\n"
    "\t\t\t\t<tt:DNSManual>\n"
    "\t\t\t\t\t<tt:Type>IPv4</tt:Type>\n"
    "\t\t\t\t\t<tt:IPv4Address>%s</tt:IPv4Address>\n"
    "\t\t\t\t</tt:DNSManual>\n"
    "\t\t\t\t<tt:DNSManual>\n"
    "\t\t\t\t\t<tt:Type>IPv4</tt:Type>\n"
    "\t\t\t\t\t<tt:IPv4Address>%s</tt:IPv4Address>\n"
    "\t\t\t\t</tt:DNSManual>\n"
    "\t\t\t</tds:DNSInformation>\n"
    "\t\t</tds:GetDNSResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns, gateway.
inline constexpr char ONVIF_HTTP_GetNetworkDefaultGateway_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetNetworkDefaultGatewayResponse>\n"
    "\t\t\t<tds:NetworkGateway>\n"
    "\t\t\t\t<tt:IPv4Address>%s</tt:IPv4Address>\n"
    "\t\t\t</tds:NetworkGateway>\n"
    "\t\t</tds:GetNetworkDefaultGatewayResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns.
inline constexpr char ONVIF_HTTP_SetNetworkInterfaces_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:SetNetworkInterfacesResponse>\n"
    "\t\t\t<tds:RebootNeeded>false</tds:RebootNeeded>\n"
    "\t\t</tds:SetNetworkInterfacesResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns.
inline constexpr char ONVIF_HTTP_SetNetworkDefaultGateway_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:SetNetworkDefaultGatewayResponse></tds:SetNetworkDefaultGatewayResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns.
inline constexpr char ONVIF_HTTP_GetHostname_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetHostnameResponse>\n"
    "\t\t\t<tds:HostnameInformation>\n"
    "\t\t\t\t<tt:FromDHCP>false</tt:FromDHCP>\n"
    "\t\t\t\t<tt:Name>IPC</tt:Name>\n"
    "\t\t\t</tds:HostnameInformation>\n"
    "\t\t</tds:GetHostnameResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns.
inline constexpr char ONVIF_HTTP_GetNTP_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetNTPResponse>\n"
    "\t\t\t<tds:NTPInformation>\n"
    "\t\t\t\t<tt:FromDHCP>false</tt:FromDHCP>\n"
    "\t\t\t\t<tt:NTPManual>\n"
    "\t\t\t\t\t<tt:Type>IPv4</tt:Type>\n"
    "\t\t\t\t</tt:NTPManual>\n"
    "\t\t\t</tds:NTPInformation>\n"
    "\t\t</tds:GetNTPResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns, HTTP port, HTTPS port, RTSP port.
inline constexpr char ONVIF_HTTP_GetNetworkProtocols_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetNetworkProtocolsResponse>\n"
    "\t\t\t<tds:NetworkProtocols>\n"
    "\t\t\t\t<tt:Name>HTTP</tt:Name>\n"
    "\t\t\t\t<tt:Enabled>true</tt:Enabled>\n"
    "\t\t\t\t<tt:Port>%d</tt:Port>\n"
    "\t\t\t</tds:NetworkProtocols>\n"
    "\t\t\t<tds:NetworkProtocols>\n"
    "\t\t\t\t<tt:Name>HTTPS</tt:Name>\n"
    "\t\t\t\t<tt:Enabled>true</tt:Enabled>\n"
    "\t\t\t\t<tt:Port>%d</tt:Port>\n"
    "\t\t\t</tds:NetworkProtocols>\n"
    "\t\t\t<tds:NetworkProtocols>\n"
    "\t\t\t\t<tt:Name>RTSP</tt:Name>\n"
    "\t\t\t\t<tt:Enabled>true</tt:Enabled>\n"
    "\t\t\t\t<tt:Port>%d</tt:Port>\n"
    "\t\t\t</tds:NetworkProtocols>\n"
    "\t\t</tds:GetNetworkProtocolsResponse>\n"
    ONVIF_NET_BODY_TAIL;

// xmlns.
inline constexpr char ONVIF_HTTP_GetDiscoveryMode_BODY[] =
    ONVIF_NET_BODY_HEAD
    "\t\t<tds:GetDiscoveryModeResponse>\n"
    "\t\t\t<tds:DiscoveryMode>Discoverable</tds:DiscoveryMode>\n"
    "\t\t</tds:GetDiscoveryModeResponse>\n"
    ONVIF_NET_BODY_TAIL;

#undef ONVIF_NET_BODY_HEAD
#undef ONVIF_NET_BODY_TAIL
