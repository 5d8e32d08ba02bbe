// Fuzz target of the action handlers: any body recognised as an action of
// the device, media, imaging, PTZ, OSD or analytics services runs its
// handler, as the dispatcher's call does once the request is authenticated,
// against camsim's camera in memory, fresh for each input
// (fuzz/handler_env.h). The first byte picks the path the request came to
// (bit 0: media2's or another's) and the kind of camera (the bits above). A reply is empty or a
// whole HTTP reply whose Content-Length is its body, and that body is XML. Subscriptions and pull
// points are left out: they keep state and threads of their own beyond one
// request.
#include <stdint.h>

#include <string>

#include "fuzz/handler_env.h"
#include "services/handler_table.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/http_intake.h"

namespace {

bool KeepsState(int id) {
    switch (id) {
    case ONVIF_ACTION_Subscribe:
    case ONVIF_ACTION_Renew:
    case ONVIF_ACTION_Unsubscribe:
    case ONVIF_ACTION_CreatePullPointSubscription:
    case ONVIF_ACTION_PullMessages:
    case ONVIF_ACTION_PullPointSetSynchronizationPoint: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 16384) return 0;
    HandlerEnv_Fresh(data[0] >> 1);
    // Only the media2 path changes what a request is.
    static const char *const kPaths[] = {"/onvif/device_service", "/onvif/Media20"};
    const std::string url = kPaths[data[0] & 1];
    const std::string host = "192.168.1.188";
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);

    HttpRequest http{};
    http.url = url.c_str();
    http.urlLen = static_cast<int32_t>(url.size());
    http.hostAddr = host.c_str();
    http.hostAddrSize = static_cast<int32_t>(host.size() + 1);
    OnvifActionEntry entry{};
    XmlDetail detail{};
    detail.request = &http;
    AuthResult auth{};
    const int id = XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth,
                                            &entry, &detail);
    if (id >= 0 && !KeepsState(id)) {
        const OnvifFunMapEntry &row = s_onvif_fun_map[static_cast<size_t>(id)];
        std::string reply;
        if (row.beforePause != nullptr) {
            row.beforePause(&reply, &detail, body.c_str());
            HandlerEnv_CheckReply(reply);
        }
        if (reply.empty() && row.handler != nullptr) {
            row.handler(&reply, &detail, body.c_str());
            HandlerEnv_CheckReply(reply);
        }
    }
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    return 0;
}
