// Fuzz target of the Digest Authorization header: any header value through
// the parameter reader and the nonce check that decides whether a device
// request is made for it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/common_mem.h"
#include "soap/auth.h"

namespace {

void CheckText(const char *text, size_t limit) {
    if (text != nullptr && strlen(text) > limit) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    const long blocksBefore = Common_MemOutstanding();
    // Exactly the header's bytes, not terminated.
    std::vector<char> value(data, data + size);
    AuthResult auth{};
    HttpParser_GetAuthResult(value.data(), static_cast<int>(size), &auth);
    if (auth.present != 1 || auth.method != AUTH_METHOD_DIGEST || auth.httpMethod == nullptr) {
        abort();
    }
    for (const char *text : {auth.userName, auth.realm, auth.qop, auth.nonce, auth.opaque,
                             auth.cnonce, auth.uri, auth.response, auth.nc}) {
        CheckText(text, 1023);
    }
    const AuthNonceCheck check = Auth_CheckNonce(auth.nonce, Auth_NonceClock());
    if (check != AUTH_NONCE_VALID && check != AUTH_NONCE_STALE && check != AUTH_NONCE_FORGED) {
        abort();
    }
    FreeAuthResult(&auth);
    if (Common_MemOutstanding() != blocksBefore) {
        abort();
    }
    return 0;
}
