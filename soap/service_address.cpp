// Service addresses: host from the forwarded request, port from the camera's
// web server. Called by the builders of service addresses.
#include "soap/service_address.h"

#include "bridge/web_server.h"
#include "soap/action_table.h"
#include "soap/http_intake.h"
#include "soap/xml_escape.h"

XmlText ServiceAddress_Host(const XmlDetail *detail) {
    const HttpRequest *request = detail ? detail->request : nullptr;
    if (!request || !request->hostAddr || request->hostAddrSize < 2) return XmlText();
    // The whole header value: a cut host would be a wrong address.
    std::string host(request->hostAddr, static_cast<size_t>(request->hostAddrSize - 1));
    // An IPv6 literal needs its brackets in a URL, or its last group reads as the port.
    if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
    return XmlEscape(host);
}

ServiceAddress ServiceAddress_Of(const XmlDetail *detail) {
    WebServerPorts ports = {0, 0};
    RestOnvif_RequestWebServer(&ports);
    return ServiceAddress{ServiceAddress_Host(detail), static_cast<int>(ports.httpPort)};
}
