// Device access library stand-in: the module side of the connection to the
// configuration service (camsim). Called by the daemon's bridge and alarm intake.
#include "platform/access.h"

int Access_Init(AccessHandle *handle, const CommonJson *, int, AccessRequestCb, void *)
{
    if (handle) *handle = nullptr;
    return ACCESS_ERR_DISCONNECTED;
}
int Access_Unint(AccessHandle *handle)
{
    if (handle) *handle = nullptr;
    return 0;
}
int Access_CallFunctions(AccessHandle, const CommonJson *, CommonJson **reply, int)
{
    if (reply) *reply = nullptr;
    return ACCESS_ERR_DISCONNECTED;
}
int Access_SubscribeEvent(AccessHandle, const char *, int, int, AccessEventCb, void *)
{
    return ACCESS_ERR_DISCONNECTED;
}
int Access_LoadConfigByType(AccessHandle, int, CommonJson **config)
{
    if (config) *config = nullptr;
    return ACCESS_ERR_DISCONNECTED;
}
int Access_LoadConfig(AccessHandle, CommonJson **config)
{
    if (config) *config = nullptr;
    return ACCESS_ERR_DISCONNECTED;
}
int Access_SaveConfig(AccessHandle, const CommonJson *) { return ACCESS_ERR_DISCONNECTED; }
