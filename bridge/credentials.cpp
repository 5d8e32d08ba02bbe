// Credentials of a device request: the AuthResult record's texts and the
// daemon's internal identity. Called by the request channel and authentication.
#include "bridge/credentials.h"

#include <string.h>

#include <openssl/crypto.h>

#include "platform/common_mem.h"
#include "runtime/settings.h"

namespace {

// Manages the heap texts of an AuthResult: each one set here is the record's own NUL-terminated
// copy, and an old one is overwritten before it is freed, as it may be a password. Fields must
// start out null; freeing resets them to null, so a record can be freed twice or reused.
void WipeAndFree(char **field) {
    if (*field) {
        OPENSSL_cleanse(*field, strlen(*field));
        COMMON_FREE(*field);
        *field = nullptr;
    }
}

}  // namespace

void AuthResult_SetText(char **field, const char *text, int len) {
    if (!field) return;
    // The old text goes first, so `text` must not point into the same field.
    WipeAndFree(field);
    if (!text) return;
    size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
    char *copy = static_cast<char *>(COMMON_MALLOC(n + 1));
    if (!copy) return;
    memcpy(copy, text, n);
    copy[n] = '\0';
    *field = copy;
}

void FreeAuthResult(AuthResult *auth) {
    if (!auth) return;
    // A new text field of the record must be listed here, or it is neither wiped nor freed.
    char **fields[] = {&auth->userName,     &auth->password,
                       &auth->realm,        &auth->qop,
                       &auth->nonce,        &auth->opaque,
                       &auth->cnonce,       &auth->uri,
                       &auth->response,     &auth->nc,
                       &auth->httpMethod,   &auth->tokenNonce,
                       &auth->tokenCreated, &auth->tokenPasswordDigest,
                       &auth->algorithm};
    for (char **f : fields) WipeAndFree(f);
}

void Credentials_SetInternal(AuthResult *auth) {
    if (!auth) return;
    auth->method = AUTH_METHOD_INTERNAL;
    AuthResult_SetText(&auth->userName, "(null)", -1);
    AuthResult_SetText(&auth->password, Settings_Get().servicePassword.c_str(), -1);
}
