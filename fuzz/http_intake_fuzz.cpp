// Fuzz target of the request intake: raw bytes as the receive worker hands
// them to the dispatcher, through HTTP parsing, the debug-dump masking and
// the action recognition of the body.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz/guard_page.h"
#include "platform/common_mem.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/dispatch.h"
#include "soap/http_intake.h"

namespace {

// Every recorded field must lie inside the received bytes.
void CheckInside(const char *base, size_t size, const char *ptr, int32_t len) {
    if (ptr == nullptr) {
        return;
    }
    if (len < 0 || ptr < base || ptr + len > base + size) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) {
        return 0;  // one receive is at most 16384 bytes
    }
    const long blocksBefore = Common_MemOutstanding();
    // Exactly the received bytes, not terminated: the sanitizers see any read past them.
    std::vector<char> buffer(data, data + size);
    const char *base = buffer.data();

    HttpRequest request;
    AuthResult auth{};
    HttpParser_Post(base, static_cast<int>(size), &request, &auth);
    CheckInside(base, size, request.url, request.urlLen);
    CheckInside(base, size, request.authorization, request.authorizationLen);
    CheckInside(base, size, request.body, request.bodyLen);
    CheckInside(base, size, request.remoteAddr, request.remoteAddrSize - 1);
    CheckInside(base, size, request.hostAddr, request.hostAddrSize - 1);
    if ((request.hostAddr == nullptr && request.hostAddrSize != 0) ||
        (request.remoteAddr == nullptr && request.remoteAddrSize != 0)) {
        abort();
    }

    // Once more right before an unreadable page: http-parser is not
    // instrumented, a read past the bytes in there shows only as a fault.
    HttpRequest guarded;
    AuthResult guardedAuth{};
    HttpParser_Post(GuardPage_Copy(data, size, false), static_cast<int>(size), &guarded,
                    &guardedAuth);
    FreeAuthResult(&guardedAuth);

    Dispatch_MaskRequest(base, size);

    if (request.bodyLen > 0) {
        OnvifActionEntry entry{};
        XmlDetail detail{};
        const int id =
            XmlParserActionAndDetail(request.body, request.bodyLen, &auth, &entry, &detail);
        if (id < ONVIF_ACTION_LONG_PREFIX || id >= ONVIF_ACTION_COUNT) {
            abort();
        }
        XmlParser_FreeDetail(&detail);
    }
    FreeAuthResult(&auth);
    if (Common_MemOutstanding() != blocksBefore) {
        abort();  // a credential text was not released
    }
    return 0;
}
