// Device request channel: wraps a method, a device URI, credentials and an
// optional body into the request envelope, calls the configuration service
// and hands back a copy of the reply's "Data". Every device adapter uses it.
#pragma once

#include "platform/access.h"
#include "platform/common_json.h"

struct AuthResult;

enum RestMethodType { REST_METHOD_GET = 0, REST_METHOD_PUT = 1, REST_METHOD_POST = 2, REST_METHOD_DELETE = 3 };

struct RestRequest {
    int method;          // RestMethodType
    const char *uri;     // borrowed
    AuthResult *credentials;  // required; zero-filled means the daemon acts for itself
    CommonJson *data;    // body or null; the channel takes it over and clears the field
};

// The process-wide module handle (set by RestOnvif_Init, cleared at exit).
AccessHandle RestOnvif_ModuleHandle(void);
void RestOnvif_SetModuleHandle(AccessHandle handle);

int RestOnvif_RestMethod(AccessHandle handle, RestRequest *request, CommonJson **result,
                         int timeoutMs);
int RestOnvif_RequestUri(const char *uri, int method);
