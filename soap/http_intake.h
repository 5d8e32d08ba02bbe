// HTTP request intake: one http-parser pass over a forwarded request fills the
// URL, the body and the Authorization, RemoteAddr and HostAddr header values
// (pointers into the receive buffer). Called by the dispatcher.
#pragma once

#include <stdint.h>

struct AuthResult;

struct HttpRequest {
    const char *url;
    int32_t urlLen;
    const char *authorization;
    int32_t authorizationLen;
    const char *body;
    int32_t bodyLen;
    const char *remoteAddr;
    int32_t remoteAddrSize;  // value length + 1
    const char *hostAddr;
    int32_t hostAddrSize;  // value length + 1
};

// Always 0. Fills `auth` from an Authorization header when one is present.
int HttpParser_Post(const char *text, int len, HttpRequest *request, AuthResult *auth);
