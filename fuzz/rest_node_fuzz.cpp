// Fuzz target of the "/Onvif" REST node: any JSON request, as the access
// library delivers the camera's other components' calls, through the request
// check, the URI lookup and the get and put handlers, with a real main loop
// serving the configuration. The device access library is this file's own
// in-memory one (its definitions take the place of the stand-in's): the
// module's configuration is kept in memory, device calls fail.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>

#include "bridge/rest_channel.h"
#include "bridge/rest_node.h"
#include "fuzz/guard_page.h"
#include "platform/access.h"
#include "platform/common_json.h"
#include "runtime/manager.h"
#include "runtime/mq.h"
#include "runtime/timer.h"

namespace {

std::mutex g_lock;
std::string g_saved = "{}";

}  // namespace

int Access_Init(AccessHandle *, const CommonJson *, int, AccessRequestCb, void *) {
    return ACCESS_ERR_DISCONNECTED;
}
int Access_Unint(AccessHandle *) { return 0; }
int Access_CallFunctions(AccessHandle, const CommonJson *, CommonJson **reply, int) {
    if (reply) *reply = nullptr;
    return ACCESS_ERR_DISCONNECTED;
}
int Access_SubscribeEvent(AccessHandle, const char *, int, int, AccessEventCb, void *) { return 0; }
int Access_LoadConfigByType(AccessHandle, int, CommonJson **config) {
    *config = Common_Json_Parse("{}");
    return 0;
}
int Access_LoadConfig(AccessHandle, CommonJson **config) {
    std::lock_guard<std::mutex> guard(g_lock);
    *config = Common_Json_Parse(g_saved.c_str());
    return 0;
}
int Access_SaveConfig(AccessHandle, const CommonJson *config) {
    char *text = Common_Json_Print(config);
    std::lock_guard<std::mutex> guard(g_lock);
    g_saved = text != nullptr ? text : "{}";
    free(text);
    return 0;
}

namespace {

void OnTimer(uint32_t) {}
void OnMsg(uint32_t, void *, uint32_t) {}

// The main loop and the tree, made once for the whole run.
void SetUpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Timer_BlockSignal();
        RestOnvif_SetModuleHandle(reinterpret_cast<AccessHandle>(0x1));
        MqHandle *queue = nullptr;
        if (Mq_Init(&queue, 0) != 0) {
            abort();
        }
        std::thread([queue] { Mq_MsgLoop(queue, OnTimer, OnMsg, HandleReqData); }).detach();
        int32_t result = -1;
        while (Mq_Request(queue, ONVIF_REQ_LOAD_CFG, nullptr, 0, &result, nullptr, 0) != 0) {
            std::this_thread::yield();
        }
        if (Timer_Init(ONVIF_TIMER_COUNT, queue) != 0) {
            abort();
        }
        RestOnvif_Context()->queue.store(queue);
        if (RestTreeGenerate() != 0) {
            abort();
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    SetUpOnce();
    // The text ends right before an unreadable page: cJSON is not
    // instrumented.
    JsonPtr request(Common_Json_Parse(GuardPage_Copy(data, size, true)));
    if (!request) {
        return 0;
    }
    CommonJson *reply = nullptr;
    int callCtx = 0;
    if (RestModuleCalleeFunctions(&callCtx, request.get(), &reply, RestOnvif_Context()) != 0) {
        abort();
    }
    JsonPtr owned(reply);
    int code = 1;
    if (!owned || Common_Json_GetInt(owned.get(), "Header/Code", &code) != 0) {
        abort();
    }
    // The stored configuration stays a bounded document whatever is put.
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_saved.size() > 65536) {
        abort();
    }
    return 0;
}
