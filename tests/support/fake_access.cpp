// The device access library's interface over the in-memory camera of
// tests/support/fake_camera.h: linked into the unit test programs in place
// of the access library stand-in.
#include "platform/access.h"
#include "tests/support/fake_camera.h"

// Passes access library calls on to the live FakeCamera, which keeps the state behind them. The
// calls that need a camera look it up on entry and return ACCESS_ERR_DISCONNECTED when there is
// none. The handle set by Access_Init is ignored by the later calls.
int Access_Init(AccessHandle *handle, const CommonJson *, int, AccessRequestCb cb, void *userData) {
    FakeCamera *cam = FakeCamera::Current();
    if (!handle) return ACCESS_ERR_PARAM;
    if (!cam) return ACCESS_ERR_DISCONNECTED;
    return cam->HandleInit(handle, cb, userData);
}

int Access_Unint(AccessHandle *handle) {
    if (handle) *handle = nullptr;
    return 0;
}

int Access_CallFunctions(AccessHandle, const CommonJson *request, CommonJson **reply,
                         int timeoutMs) {
    // Cleared ahead of the checks, so an error return leaves the caller with null and not an old
    // pointer.
    if (reply) *reply = nullptr;
    FakeCamera *cam = FakeCamera::Current();
    if (!request) return ACCESS_ERR_PARAM;
    return cam ? cam->HandleCall(request, reply, timeoutMs) : ACCESS_ERR_DISCONNECTED;
}

int Access_SubscribeEvent(AccessHandle, const char *uri, int, int, AccessEventCb cb,
                          void *userData) {
    FakeCamera *cam = FakeCamera::Current();
    return cam ? cam->HandleSubscribe(uri, cb, userData) : ACCESS_ERR_DISCONNECTED;
}

// Type 1 picks the platform defaults, any other value the saved configuration.
int Access_LoadConfigByType(AccessHandle, int type, CommonJson **config) {
    if (!config) return ACCESS_ERR_PARAM;
    *config = nullptr;
    FakeCamera *cam = FakeCamera::Current();
    return cam ? cam->HandleLoadConfig(type, config) : ACCESS_ERR_DISCONNECTED;
}

int Access_LoadConfig(AccessHandle, CommonJson **config) {
    if (!config) return ACCESS_ERR_PARAM;
    *config = nullptr;
    FakeCamera *cam = FakeCamera::Current();
    // Type 0 takes the saved branch of HandleLoadConfig, which answers ACCESS_ERR_NO_CONFIG when
    // nothing is saved.
    return cam ? cam->HandleLoadConfig(0, config) : ACCESS_ERR_DISCONNECTED;
}

int Access_SaveConfig(AccessHandle, const CommonJson *config) {
    FakeCamera *cam = FakeCamera::Current();
    return cam ? cam->HandleSaveConfig(config) : ACCESS_ERR_DISCONNECTED;
}
