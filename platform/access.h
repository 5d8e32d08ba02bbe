// Device access library: the daemon's only way to the camera's configuration
// service. Registers the module, makes synchronous REST-style calls, stores the
// module's own configuration and delivers alarm events. Used by the bridge
// (request channel, service configuration, REST node), authentication and the
// alarm intake.
#pragma once

#include "platform/common_json.h"

// Return codes of the library.
enum AccessResult {
    ACCESS_OK = 0,
    ACCESS_ERR_PARAM = -1,         // bad arguments
    ACCESS_ERR_NOT_INIT = -2,      // the called module is not initialised (also a reply code)
    ACCESS_ERR_DISCONNECTED = -3,  // no connection to the configuration service right now
    ACCESS_ERR_TIMEOUT = -4,       // no reply within the call's time-out
    ACCESS_ERR_PROTOCOL = -5,      // malformed or oversized frame
    ACCESS_ERR_NO_CONFIG = -6,     // the module has no saved configuration
    ACCESS_ERR_AUTH = -8,          // the configuration service refused the credentials
};

struct AccessModule;
typedef AccessModule *AccessHandle;

// The module's request callback: the configuration service calls the module's
// REST node. `request` stays the library's; *reply (when reply is non-null)
// receives a document that the library takes over. Runs on a library thread.
typedef int (*AccessRequestCb)(void *callCtx, CommonJson *request, CommonJson **reply,
                               void *userData);
// Event callback: `event` stays the library's. Runs on a library thread.
typedef int (*AccessEventCb)(void *callCtx, const char *uri, CommonJson *event, void *reserved,
                             void *userData);

// Registers the module described by `reg` ({"SystemName", "ModuleName"}) and
// sets *handle. 0 on success. The library keeps the connection itself: after a
// restart of the configuration service it reconnects, registers and
// subscribes again.
int Access_Init(AccessHandle *handle, const CommonJson *reg, int flags, AccessRequestCb cb,
                void *userData);
int Access_Unint(AccessHandle *handle);

// Synchronous call. *reply receives the reply envelope ("Header/Uri",
// "Header/Code", "Header/Decribe", "Data"), owned by the caller, or null.
// Returns 0 when a reply came, else an AccessResult; ACCESS_ERR_AUTH comes
// without a reply. Safe from many threads at once.
int Access_CallFunctions(AccessHandle handle, const CommonJson *request, CommonJson **reply,
                         int timeoutMs);

int Access_SubscribeEvent(AccessHandle handle, const char *uri, int arg1, int arg2,
                          AccessEventCb cb, void *userData);

// type 1: the module's platform defaults. *config belongs to the caller.
int Access_LoadConfigByType(AccessHandle handle, int type, CommonJson **config);
// The module's saved configuration; ACCESS_ERR_NO_CONFIG when none was saved.
int Access_LoadConfig(AccessHandle handle, CommonJson **config);
int Access_SaveConfig(AccessHandle handle, const CommonJson *config);
