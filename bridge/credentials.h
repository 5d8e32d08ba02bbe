// Credentials of a device request: the record that carries a client's HTTP
// Digest or WS-UsernameToken credentials, or the daemon's internal identity,
// to the configuration service. Used by the request channel, authentication
// and every device adapter (through the channel).
#pragma once

#include <stdint.h>

enum AuthMethod {
    AUTH_METHOD_NONE = 0,
    AUTH_METHOD_INTERNAL = 1,  // the daemon's own identity
    AUTH_METHOD_DIGEST = 2,
    AUTH_METHOD_USERNAME_TOKEN = 3,
};

// Every text is a heap copy (Common_Malloc) or null; FreeAuthResult releases
// them (secrets are wiped first).
struct AuthResult {
    int32_t present;
    int32_t method;
    char *userName;
    char *password;
    char *realm;
    char *qop;
    char *nonce;
    char *opaque;
    char *cnonce;
    char *uri;
    char *response;
    char *nc;
    char *httpMethod;
    char *tokenNonce;
    char *tokenCreated;
    char *tokenPasswordDigest;
    // The Digest "algorithm" parameter (null when absent): the configuration
    // service verifies MD5 only, so any other is refused before it.
    char *algorithm;
    // Set by Auth_Decide with AUTH_CHALLENGE when the Digest answer used one
    // of our nonces that has expired: the challenge then goes out with
    // stale=true (HttpRsp_Unauth401Stale). Cleared with the record.
    int32_t nonceStale;
};

void FreeAuthResult(AuthResult *auth);
// Replaces *field with a heap copy of text[0..len) (len < 0: up to the NUL).
void AuthResult_SetText(char **field, const char *text, int len);

// The daemon acting for itself: method 1, user name "(null)" and the internal
// service password (ONVIF_SERVICE_PASSWORD), written into `auth`.
void Credentials_SetInternal(AuthResult *auth);
