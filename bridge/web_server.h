// The camera's web-server ports ("/Webserver/Port"): the port of every
// service address the daemon hands out (capabilities, services, stream and
// snapshot URIs, event subscriptions, discovery). Called by the services,
// the event service and discovery.
#pragma once

#include <stdint.h>

struct WebServerPorts {
    int32_t httpPort;
    int32_t httpsPort;
};

// 0, or -1 after logging "error\n" (the ports stay as the caller set them).
int RestOnvif_RequestWebServer(WebServerPorts *ports);
