// Service addresses: the host and port of every address the daemon hands
// out, "http://" + the request's HostAddr header + ":" + the web server's
// HTTP port. Called by the capabilities, services, stream and snapshot URI
// and event subscription builders.
#pragma once

#include <string>

#include "soap/xml_escape.h"

struct XmlDetail;

// The request's whole HostAddr header value (an IPv6 literal in brackets),
// XML-escaped, ready for a template; "" without the header.
XmlText ServiceAddress_Host(const XmlDetail *detail);

struct ServiceAddress {
    XmlText host;  // as ServiceAddress_Host
    int port;      // httpPort of "/Webserver/Port"; 0 when it cannot be read
};
// Host of the request and the web server's port (one device request).
ServiceAddress ServiceAddress_Of(const XmlDetail *detail);
