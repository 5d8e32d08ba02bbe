// Shared reply texts: the namespace block of every SOAP envelope, the HTTP
// heads and the two fault bodies. Used by every reply builder and by auth.cpp.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// Templates are constexpr arrays, not pointers: XmlFormat<TEMPLATE> takes
// one as a template argument and checks the call's arguments against its
// conversions (%s an XmlText, %d an int, %f a double) when it compiles.

// Completes the start tag "<SOAP-ENV:Envelope " of a body template (its first
// %s); ends with ">".
inline constexpr char ONVIF_HTTP_XMLNS[] =
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\""
    " xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\""
    " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""
    " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\""
    " xmlns:xmime=\"http://tempuri.org/xmime.xsd\""
    " xmlns:xmime5=\"http://www.w3.org/2005/05/xmlmime\""
    " xmlns:xmime4=\"http://www.w3.org/2004/11/xmlmime\""
    " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:tmd=\"http://www.onvif.org/ver10/deviceIO/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
    " xmlns:trp=\"http://www.onvif.org/ver10/replay/wsdl\""
    " xmlns:tse=\"http://www.onvif.org/ver10/search/wsdl\""
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
    " xmlns:tptz1=\"http://www.onvif.org/ver10/ptz/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:timg1=\"http://www.onvif.org/ver10/imaging/wsdl\""
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:extXsd=\"http://www.onvif.org/ver10/extFunctions/wsdl\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\""
    " xmlns:tanae=\"http://www.onvif.org/ver20/analytics/wsdl/AnalyticsEngineBinding\""
    " xmlns:tanre=\"http://www.onvif.org/ver20/analytics/wsdl/RuleEngineBinding\">";

// Heads: one %d, the body's length in bytes.
inline constexpr char ONVIF_HTTP_200_HEAD[] =
    "HTTP/1.1 200 OK\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

inline constexpr char ONVIF_HTTP_400_HEAD[] =
    "HTTP/1.1 400 Bad Request\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

// Placeholders in order: realm, nonce, opaque (%s each), body length (%d).
// All three texts must be letters and digits only: clients split the
// challenge on "," and "=".
inline constexpr char ONVIF_HTTP_401_HEAD[] =
    "HTTP/1.1 401 Unauthorized\r\n"
    "WWW-Authenticate: Digest realm=\"%s\", qop=\"auth\", nonce=\"%s\", opaque=\"%s\"\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

// The same challenge for a Digest answer whose nonce was ours but expired:
// the client may retry with the new nonce without asking the user again.
// Placeholders as in ONVIF_HTTP_401_HEAD.
inline constexpr char ONVIF_HTTP_401_STALE_HEAD[] =
    "HTTP/1.1 401 Unauthorized\r\n"
    "WWW-Authenticate: Digest realm=\"%s\", qop=\"auth\", nonce=\"%s\", opaque=\"%s\", stale=true\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

// A snapshot download (an HTTP GET of a picture, no SOAP) that gets no
// picture: the camera's encoder gave none, its file cannot be read, the
// camera does not answer, or the request found no room to wait for it.
inline constexpr char ONVIF_HTTP_SNAPSHOT_503[] =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 24\r\n"
    "Retry-After: 1\r\n"
    "Connection: close\r\n"
    "\r\n"
    "snapshot not available\r\n";

// Fault bodies: one %s, ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_400_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Header></SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<SOAP-ENV:Fault xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\">\n"
    "\t\t\t<SOAP-ENV:Code>\n"
    "\t\t\t\t<SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>\n"
    "\t\t\t\t<SOAP-ENV:Subcode>\n"
    "\t\t\t\t\t<SOAP-ENV:Value>ter:NotAuthorized</SOAP-ENV:Value>\n"
    "\t\t\t\t</SOAP-ENV:Subcode>\n"
    "\t\t\t</SOAP-ENV:Code>\n"
    "\t\t\t<SOAP-ENV:Reason>\n"
    "\t\t\t\t<SOAP-ENV:Text xml:lang=\"en\">The security token could not be authenticated or authorized</SOAP-ENV:Text>\n"
    "\t\t\t</SOAP-ENV:Reason>\n"
    "\t\t</SOAP-ENV:Fault>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

inline constexpr char ONVIF_HTTP_401_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<SOAP-ENV:Fault xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\">\n"
    "\t\t\t<SOAP-ENV:Code>\n"
    "\t\t\t\t<SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>\n"
    "\t\t\t</SOAP-ENV:Code>\n"
    "\t\t\t<SOAP-ENV:Reason>\n"
    "\t\t\t\t<SOAP-ENV:Text xml:lang=\"en\">Error 401: HTTP 401 Unauthorized</SOAP-ENV:Text>\n"
    "\t\t\t</SOAP-ENV:Reason>\n"
    "\t\t</SOAP-ENV:Fault>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Head of a SOAP fault from the receiver side (the device could not do what
// was asked): one %d, the body's length in bytes.
inline constexpr char ONVIF_HTTP_500_HEAD[] =
    "HTTP/1.1 500 Internal Server Error\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

// Any SOAP 1.2 fault (HttpRsp_Fault): ONVIF_HTTP_XMLNS, the code value
// ("SOAP-ENV:Sender" or "SOAP-ENV:Receiver"), the subcode elements (empty or
// ONVIF_HTTP_FAULT_SUBCODE, nested), the reason text (escaped). The fault
// declares wsrf-rw itself, the prefix of the WS-ResourceFramework subcodes
// (wsrf-rw:ResourceUnknownFault), which no other reply uses.
inline constexpr char ONVIF_HTTP_FAULT_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<SOAP-ENV:Fault xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\">\n"
    "\t\t\t<SOAP-ENV:Code>\n"
    "\t\t\t\t<SOAP-ENV:Value>%s</SOAP-ENV:Value>%s\n"
    "\t\t\t</SOAP-ENV:Code>\n"
    "\t\t\t<SOAP-ENV:Reason>\n"
    "\t\t\t\t<SOAP-ENV:Text xml:lang=\"en\">%s</SOAP-ENV:Text>\n"
    "\t\t\t</SOAP-ENV:Reason>\n"
    "\t\t</SOAP-ENV:Fault>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// One subcode level: its value (escaped), then the next level or "".
inline constexpr char ONVIF_HTTP_FAULT_SUBCODE[] =
    "<SOAP-ENV:Subcode><SOAP-ENV:Value>%s</SOAP-ENV:Value>%s</SOAP-ENV:Subcode>";
