// WS-Discovery message templates: the Hello sent at manager start and the
// ProbeMatches answer to a probe, printf formats on one line each. Filled by
// discovery/ws_discovery.cpp; every inserted text is XML-escaped there.
#pragma once

// Templates keep the layout of the messages they print: laid out by hand.
// clang-format off

// The namespace block and header opening shared by both messages.
#define ONVIF_WSD_ENVELOPE_OPEN                                                              \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                           \
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""          \
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""                            \
    " xmlns:wa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""                         \
    " xmlns:wd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""                          \
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""                                  \
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"                                 \
    "<SOAP-ENV:Header>"

// Endpoint, types, scopes, service address and metadata version of the camera:
// MAC, PTZ scope item (or ""), the camera's name (URL-encoded, as GetScopes
// shows it), address, HTTP port. Five scope items and two adjacent spaces
// when the PTZ item is empty.
#define ONVIF_WSD_ENDPOINT_BLOCK                                                             \
    " <wa:EndpointReference><wa:Address>urn:uuid:2419d68a-2dd2-21b2-a205-%s</wa:Address>"    \
    "</wa:EndpointReference>"                                                                \
    "<wd:Types>dn:NetworkVideoTransmitter tds:Device</wd:Types>"                             \
    "<wd:Scopes>onvif://www.onvif.org/Profile/Streaming onvif://www.onvif.org/Profile/T"    \
    " onvif://www.onvif.org/type/Network_Video_Transmitter %s"                               \
    " onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/%s </wd:Scopes>"         \
    "<wd:XAddrs>http://%s:%d/onvif/device_service</wd:XAddrs>"                               \
    "<wd:MetadataVersion>1</wd:MetadataVersion>"

// The scope item announced by cameras that can pan, tilt or zoom.
#define ONVIF_WSD_PTZ_SCOPE "onvif://www.onvif.org/type/ptz"

// Hello: MAC (MessageID), MAC, PTZ item, name, address, port.
inline constexpr char ONVIF_HELLO_REQ[] =
    ONVIF_WSD_ENVELOPE_OPEN
    "<wa:MessageID>uuid:2419d68a-2dd2-21b2-a205-%s</wa:MessageID>  "
    "<wa:RelatesTo>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
    "</wa:RelatesTo>"
    "<wa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery"
    "</wa:To>"
    "<wa:Action SOAP-ENV:mustUnderstand=\"true\">"
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</wa:Action>"
    "</SOAP-ENV:Header><SOAP-ENV:Body><wd:Hello>" ONVIF_WSD_ENDPOINT_BLOCK
    "</wd:Hello></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

// ProbeMatches: random MessageID suffix, the probe's MessageID, MAC, PTZ item,
// name, address, port.
inline constexpr char ONVIF_SCAN_RSP[] =
    ONVIF_WSD_ENVELOPE_OPEN
    "<wa:MessageID>uuid:2419d68a-2dd2-21b2-a205-%s</wa:MessageID>  "
    "<wa:RelatesTo>%s</wa:RelatesTo>"
    "<wa:To SOAP-ENV:mustUnderstand=\"true\">"
    "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wa:To>"
    "<wa:Action SOAP-ENV:mustUnderstand=\"true\">"
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wa:Action>"
    "</SOAP-ENV:Header><SOAP-ENV:Body><wd:ProbeMatches><wd:ProbeMatch>"
    ONVIF_WSD_ENDPOINT_BLOCK "</wd:ProbeMatch></wd:ProbeMatches></SOAP-ENV:Body>"
    "</SOAP-ENV:Envelope>\r\n";

// clang-format on
