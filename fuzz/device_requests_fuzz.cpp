// Fuzz target of the device service's request parsers: any body recognised
// as an action, then every parameter reader of the device service run on its
// action element (scopes, date and time with the time zone, network
// interface), as their handlers do before any device request.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "services/device/date_time.h"
#include "services/device/device_info.h"
#include "services/device/network.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    // Bodies reach the handlers as terminated texts.
    std::string body(reinterpret_cast<const char *>(data), size);
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    const int id = XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth,
                                            &entry, &detail);
    if (id >= 0) {
        std::string name;
        if (XmlParser_SetScope(&detail, &name) == 0 && name.size() > body.size()) {
            abort();
        }
        CoreTimeAll time;
        memset(&time, 0, sizeof(time));
        TimeZoneCfgText zone;
        memset(&zone, 0, sizeof(zone));
        bool hasTz = false;
        XmlParser_SetSystemDateAndTime(detail.actionNode, &time, &zone, &hasTz);
        if (memchr(zone.zoneName, '\0', sizeof(zone.zoneName)) == nullptr) {
            abort();
        }
        NetEthCfg net;
        memset(&net, 0, sizeof(net));
        XmlParser_SetNetworkInterfaces(detail.actionNode, &net);
        if (memchr(net.EthName, '\0', sizeof(net.EthName)) == nullptr ||
            memchr(net.IpAddrV4, '\0', sizeof(net.IpAddrV4)) == nullptr ||
            memchr(net.IpMaskV4, '\0', sizeof(net.IpMaskV4)) == nullptr) {
            abort();
        }
    }
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    return 0;
}
