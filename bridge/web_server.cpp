// The camera's web-server ports: the "/Webserver/Port" device adapter. Called
// by every builder of a service address.
#include "bridge/web_server.h"

#include "bridge/rest_channel.h"
#include "platform/common_log.h"

namespace {
constexpr int kReadTimeoutMs = 1000;
}  // namespace

int RestOnvif_RequestWebServer(WebServerPorts *ports) {
    if (!ports) return -1;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/Webserver/Port", nullptr, &data, kReadTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    int v = 0;
    if (data && Common_Json_GetInt(data.get(), "httpPort", &v) == 0) ports->httpPort = v;
    if (data && Common_Json_GetInt(data.get(), "httpsPort", &v) == 0) ports->httpsPort = v;
    return 0;
}
