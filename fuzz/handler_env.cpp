// The fuzz targets' camera, main loop and reply check (fuzz/handler_env.h).
#include "fuzz/handler_env.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include <mxml.h>

#include "bridge/rest_channel.h"
#include "platform/access.h"
#include "platform/common_json.h"
#include "runtime/manager.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"
#include "runtime/timer.h"
#include "sim/camsim_state.h"
#include "sim/camsim_uri.h"

namespace {

std::mutex g_lock;  // the camera and the module's saved configuration
CamsimSettings g_settings;
CamsimState g_state;
// The index is the kind number that HandlerEnv_Fresh takes, and g_fresh is filled in the same
// order.
constexpr const char *kKinds[HANDLER_ENV_KINDS] = {"fixed", "dome", "lens"};
WireDoc g_fresh[HANDLER_ENV_KINDS];  // each kind of camera as it was loaded
// HandlerEnv_Fresh restores the camera only, so this text carries over from one input to the next.
std::string g_saved = "{}";

}  // namespace

int Access_Init(AccessHandle *, const CommonJson *, int, AccessRequestCb, void *) {
    return ACCESS_ERR_DISCONNECTED;
}
int Access_Unint(AccessHandle *) { return 0; }
// Two levels of result: the return value covers the call itself, while a refusal by the camera
// still returns 0 and travels as Code in the reply's Header. The caller owns the reply.
int Access_CallFunctions(AccessHandle, const CommonJson *request, CommonJson **reply, int) {
    *reply = nullptr;
    const cJSON *header = cJSON_GetObjectItem(request, "Header");
    const char *method = cJSON_GetStringValue(cJSON_GetObjectItem(header, "Method"));
    const char *uri = cJSON_GetStringValue(cJSON_GetObjectItem(header, "Uri"));
    // A missing Header ends here too, since cJSON's lookups pass a null on as null.
    if (method == nullptr || uri == nullptr) return ACCESS_ERR_PARAM;
    std::lock_guard<std::mutex> guard(g_lock);
    CamsimUriContext ctx;
    ctx.state = &g_state;
    ctx.settings = &g_settings;
    ctx.authMethod = 1;
    WireDoc data;
    std::string describe;
    const int code =
        CamsimUri_Handle(&ctx, method, uri, cJSON_GetObjectItem(request, "Data"), &data, &describe);
    cJSON *out = cJSON_CreateObject();
    cJSON *h = cJSON_AddObjectToObject(out, "Header");
    cJSON_AddStringToObject(h, "Uri", uri);
    cJSON_AddNumberToObject(h, "Code", code);
    cJSON_AddStringToObject(h, "Decribe", code == 0 ? "Success" : describe.c_str());
    // The release matters: the reply tree now owns the data, which would otherwise be freed twice.
    if (data) cJSON_AddItemToObject(out, "Data", data.release());
    *reply = out;
    return 0;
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
    // Printed before the lock is taken, so only the swap of the saved text is guarded.
    char *text = Common_Json_Print(config);
    std::lock_guard<std::mutex> guard(g_lock);
    g_saved = text != nullptr ? text : "{}";
    free(text);
    return 0;
}

namespace {

// Timer ticks and plain messages are dropped; only requests, through HandleReqData, do work on the
// loop.
void OnTimer(uint32_t) {}
void OnMsg(uint32_t, void *, uint32_t) {}

// camsim's fresh camera of each kind (its state file in a folder of its
// own, written once) and the main loop, made once for the whole run.
void SetUpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int kind = 0; kind < HANDLER_ENV_KINDS; ++kind) {
            // Declared inside the loop because mkdtemp overwrites the X's, and each turn needs the
            // template anew.
            char dir[] = "/tmp/onvif-fuzz-XXXXXX";
            if (mkdtemp(dir) == nullptr) abort();
            g_settings.statePath = std::string(dir) + "/state.json";
            g_settings.snapDir = dir;
            g_settings.kind = kKinds[kind];
            std::string error;
            if (g_state.Load(g_settings, &error) != 0) abort();
            // The file goes first, as rmdir removes only an empty folder.
            unlink(g_settings.statePath.c_str());
            rmdir(dir);
            // A deep copy, because g_state is loaded again for the next kind and later changed by
            // requests.
            g_fresh[kind].reset(cJSON_Duplicate(g_state.Root(), 1));
        }

        // Ahead of the thread's start, as a new thread inherits its creator's signal mask.
        Timer_BlockSignal();
        // The Access functions above ignore their handle, so this value is never dereferenced
        // there.
        RestOnvif_SetModuleHandle(reinterpret_cast<AccessHandle>(0x1));
        MqHandle *queue = nullptr;
        if (Mq_Init(&queue, 0) != 0) abort();
        std::thread([queue] { Mq_MsgLoop(queue, OnTimer, OnMsg, HandleReqData); }).detach();
        int32_t result = -1;
        // Repeated until the request goes through, as the thread just started may not be serving
        // the queue yet.
        while (Mq_Request(queue, ONVIF_REQ_LOAD_CFG, nullptr, 0, &result, nullptr, 0) != 0) {
            std::this_thread::yield();
        }
        if (Timer_Init(ONVIF_TIMER_COUNT, queue) != 0) abort();
        s_onvif_mgr_ct.mqHandle.store(queue);
    });
}

}  // namespace

void HandlerEnv_Fresh(int kind) {
    // Called before g_lock is taken: the loop thread's Access calls need that lock, so waiting for
    // the thread while holding it could hang.
    SetUpOnce();
    // Kind 4 becomes 1; a negative one becomes 0, since -1 % 3 is -1 in C++ and would index before
    // the array.
    kind = kind < 0 ? 0 : kind % HANDLER_ENV_KINDS;
    std::lock_guard<std::mutex> guard(g_lock);
    cJSON *root = g_state.Root();
    for (const cJSON *item = g_fresh[kind]->child; item != nullptr; item = item->next) {
        // The replacement frees the old member and takes over the duplicate, so g_fresh stays
        // untouched and g_state keeps its root.
        cJSON_ReplaceItemInObjectCaseSensitive(root, item->string, cJSON_Duplicate(item, 1));
    }
    // The kind as the daemon took it from the camera when it started.
    int dome = 0, lens = 0;
    CamsimKind_Identity(kKinds[kind], &dome, &lens);
    OnvifMgr_StoreCoreVersion([dome, lens](CoreVersionInfo *v) {
        v->IsOfDome = dome;
        v->LensSupport = lens;
    });
    OnvifMgr_TakeDeviceKind();
}

void HandlerEnv_CheckReply(const std::string &reply) {
    if (reply.empty()) return;
    const size_t head = reply.find("\r\n\r\n");
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || head == std::string::npos) abort();
    const size_t at = reply.find("Content-Length: ");
    // A match beyond the blank line lies in the body and does not count as the header.
    if (at == std::string::npos || at > head) abort();
    const std::string body = reply.substr(head + 4);
    // 16 is the length of "Content-Length: ", and strtoul stops at the line's end:
    // "Content-Length: 42" demands exactly 42 bytes after the blank line.
    if (strtoul(reply.c_str() + at + 16, nullptr, 10) != body.size()) abort();
    if (body.empty()) return;
    mxml_node_t *tree = mxmlLoadString(nullptr, body.c_str(), MXML_OPAQUE_CALLBACK);
    if (tree == nullptr) abort();  // a reply a client cannot read
    mxmlDelete(tree);
}
