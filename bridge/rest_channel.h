// Device request channel: wraps a method, a device URI, credentials and an
// optional body into the request envelope, calls the configuration service
// and hands back the reply's "Data". Every device adapter uses it.
#pragma once

#include <stdint.h>

#include "platform/access.h"
#include "platform/common_json.h"

struct AuthResult;

enum RestMethodType {
    REST_METHOD_GET = 0,
    REST_METHOD_PUT = 1,
    REST_METHOD_POST = 2,
    REST_METHOD_DELETE = 3
};

struct RestRequest {
    int method;               // RestMethodType
    const char *uri;          // borrowed
    AuthResult *credentials;  // required; zero-filled means the daemon acts for itself
    CommonJson *data;         // body or null; the channel takes it over and clears the field
};

// The process-wide module handle (set by RestOnvif_Init, cleared at exit).
AccessHandle RestOnvif_ModuleHandle(void);
void RestOnvif_SetModuleHandle(AccessHandle handle);

// Sends one request and waits for its reply (the wait limit is raised to at
// least 30000 ms). 0 on success; -1 for a bad method or a failure code in the
// reply, -2 while the configuration service reports the module not ready, or
// the access library's own non-zero return unchanged (ACCESS_ERR_AUTH = -8
// for refused credentials). *result (when given) receives the reply's "Data"
// or null, also on failure; the caller deletes it.
// A zero-filled credentials record is filled in with the daemon's internal
// identity (method 1, heap texts): release it with FreeAuthResult afterwards.
int RestOnvif_RestMethod(AccessHandle handle, RestRequest *request, CommonJson **result,
                         int timeoutMs);
// One request for the daemon itself: the module handle and the internal
// identity. The body (or null) is taken over; *data (when given) receives the
// reply's "Data" or null, else it is dropped. The status of
// RestOnvif_RestMethod.
int RestOnvif_SelfRequest(int method, const char *uri, CommonJson *body, JsonPtr *data,
                          int timeoutMs);
// The device-request budget of one request, kept in the request itself:
// its deadline (0: none), shared by all its device requests, and whether
// one of them found the configuration service unreachable (not connected,
// no reply in time, or the module not ready, -2). The dispatcher answers
// such a request with the "not ready" fault, whatever the handler made of
// the failure.
struct DeviceBudget {
    uint64_t deadlineMs = 0;
    bool unreachable = false;
};
// Lends `budget` to the device requests made on this thread while the scope
// lasts (the request runs on one thread at a time): each waits at most until
// its deadline, one made after it fails at once (ACCESS_ERR_TIMEOUT)
// without being sent, and each that finds the service unreachable says so
// in the budget. The handlers and adapters in between know nothing of it.
class DeviceBudgetScope {
public:
    explicit DeviceBudgetScope(DeviceBudget *budget);
    ~DeviceBudgetScope();
    DeviceBudgetScope(const DeviceBudgetScope &) = delete;
    DeviceBudgetScope &operator=(const DeviceBudgetScope &) = delete;

private:
    DeviceBudget *previous_;
};
// True for the statuses that mean the service did not answer (as above).
bool RestOnvif_IsUnreachableStatus(int status);

// A body-less command on the module handle with the internal identity; -1 for
// a null URI, -2 for an empty one, else the status of RestOnvif_RestMethod.
int RestOnvif_RequestUri(const char *uri, int method);
