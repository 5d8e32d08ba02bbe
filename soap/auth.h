// Authentication: the credentials a request carries (HTTP Digest or
// WS-UsernameToken), their check by the configuration service, the
// default-password test, the 401 challenge and the policy table. Called by the
// dispatcher and the event subscriptions.
#pragma once

#include <stdint.h>

#include <string>

#include "bridge/credentials.h"

void HttpParser_GetAuthResult(const char *value, int len, AuthResult *auth);
int RestOnvif_PasswordCheck(AuthResult *auth);
int RestOnvif_IsDefaultPassword(void);

// What the dispatcher does with a recognised request.
enum AuthOutcome {
    AUTH_HANDLE_UNCHECKED = 0,  // authentication off, or default password under rule 2
    AUTH_HANDLE = 1,            // no credentials needed, or credentials accepted
    AUTH_CHALLENGE = 2,         // 401
    AUTH_REFUSE = 3,            // 400
    AUTH_UNAVAILABLE = 4,       // credentials given, the configuration service did not answer
};
// A Digest answer whose nonce this process did not issue, or issued longer
// ago than the nonce lifetime, gets AUTH_CHALLENGE without any device request.
//
// Replays are refused before any device request too (soap/replay_guard.h):
// a Digest answer whose uri is not the request's target (`target`, the
// request line's URL), whose nonce count was used before or lies too far
// below the highest accepted for that nonce (a fresh challenge, stale=true),
// and a UsernameToken whose Created lies outside ONVIF_TOKEN_WINDOW seconds
// around the camera's clock, or whose Nonce and Created were accepted within
// that window (400; the same client, `client` its address as the web server
// forwards it, may send the pair again for a moment: REPLAY_TOKEN_REPEAT_SEC).
AuthOutcome Auth_Decide(int authEnable, int needAuth, AuthResult *auth, const std::string &target,
                        const std::string &client = std::string());
// True when Auth_Decide would make a device request for this request (the
// credential check, or a default-password test not in the cache): the
// dispatcher then decides where requests that may wait run (in place or on
// the wait lane).
bool Auth_NeedsDeviceCall(int authEnable, int needAuth, const AuthResult *auth);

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

// Forgets the last default-password test (tests, and a camera whose
// password was just changed).
void Auth_ResetDefaultPasswordCache(void);
