// Authentication: the credentials a request carries (HTTP Digest or
// WS-UsernameToken), their check by the configuration service, the
// default-password test, the 401 challenge and the policy table. Called by the
// dispatcher and the event subscriptions.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/access.h"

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
    // Set by Auth_Decide with AUTH_CHALLENGE when the Digest answer used one
    // of our nonces that has expired: the challenge then goes out with
    // stale=true (HttpRsp_Unauth401Stale). Cleared with the record.
    int32_t nonceStale;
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
// A Digest answer whose nonce this process did not issue, or issued longer
// ago than the nonce lifetime, gets AUTH_CHALLENGE without any device request.
AuthOutcome Auth_Decide(int authEnable, int needAuth, AuthResult *auth);

// The 401 challenge with a fresh nonce and opaque.
int HttpRsp_Unauth401(std::string *reply);
// The same challenge marked stale=true, for an expired nonce of ours.
int HttpRsp_Unauth401Stale(std::string *reply);

// Digest nonces: a timestamp, random bytes and an HMAC-SHA256 tag under a
// per-process secret, all hex. A Digest answer is taken to the configuration
// service only when its nonce is one of ours and not older than the lifetime
// (ONVIF_DIGEST_NONCE_LIFETIME seconds, default 300).
enum AuthNonceCheck {
    AUTH_NONCE_VALID = 0,
    AUTH_NONCE_STALE = 1,   // ours, but expired
    AUTH_NONCE_FORGED = 2,  // not issued by this process (or malformed)
};
// Monotonic seconds, the clock nonces are stamped with.
int64_t Auth_NonceClock(void);
int Auth_NonceLifetime(void);
std::string Auth_IssueNonce(int64_t nowSec);
AuthNonceCheck Auth_CheckNonce(const char *nonce, int64_t nowSec);

// Test seams, not used by the daemon. The password check (null restores
// RestOnvif_PasswordCheck) and the access call of the default-password test
// (null restores Access_CallFunctions); the cache reset forgets the last test.
typedef int (*AuthPasswordCheckFn)(AuthResult *auth);
void Auth_SetPasswordCheckHook(AuthPasswordCheckFn fn);
typedef int (*AuthAccessCallFn)(AccessHandle handle, const CommonJson *request, CommonJson **reply,
                                int timeoutMs);
void Auth_SetAccessCallHook(AuthAccessCallFn fn);
void Auth_ResetDefaultPasswordCache(void);
