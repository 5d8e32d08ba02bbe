// Fuzz target of the WS-UsernameToken's Created text: any text through the
// xsd:dateTime reader that places a token in its window around the camera's
// clock.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "soap/replay_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    // Element texts reach it as terminated strings.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    int64_t utc = 0;
    if (Replay_ParseDateTime(text.c_str(), &utc)) {
        // Four-digit years, offsets of at most 14:59: 0000..9999 in UTC seconds.
        if (utc < -62167219200LL - 15 * 3600 || utc > 253402300799LL + 15 * 3600) abort();
    }
    return 0;
}
