// Authentication: the credentials a request carries (HTTP Digest or
// WS-UsernameToken), their check by the configuration service, the
// default-password test, the 401 challenge and the policy table. Called by the
// dispatcher and the event subscriptions.
#pragma once

#include <stdint.h>

#include <string>

enum AuthMethod {
    AUTH_METHOD_NONE = 0,
    AUTH_METHOD_INTERNAL = 1,  // the daemon's own identity
    AUTH_METHOD_DIGEST = 2,
    AUTH_METHOD_USERNAME_TOKEN = 3,
};

// Every text is a heap copy (Common_Malloc) or null; FreeAuthResult releases them.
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
};

void FreeAuthResult(AuthResult *auth);
// Replaces *field with a heap copy of text[0..len) (len < 0: up to the NUL).
void AuthResult_SetText(char **field, const char *text, int len);

void HttpParser_GetAuthResult(const char *value, int len, AuthResult *auth);
int RestOnvif_PasswordCheck(AuthResult *auth);
int RestOnvif_IsDefaultPassword(void);

// What the dispatcher does with a recognised request.
enum AuthOutcome {
    AUTH_HANDLE_UNCHECKED = 0,  // authentication off, or default password under rule 2
    AUTH_HANDLE = 1,            // no credentials needed, or credentials accepted
    AUTH_CHALLENGE = 2,         // 401
    AUTH_REFUSE = 3,            // 400
};
AuthOutcome Auth_Decide(int authEnable, int needAuth, AuthResult *auth);

// The 401 challenge with a fresh nonce and opaque.
int HttpRsp_Unauth401(std::string *reply);
