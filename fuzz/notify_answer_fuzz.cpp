// Fuzz target of a push subscriber's answer to a Notify: the start of the
// answer as the camera keeps it, read for its status line and its end. A
// status is three digits of an "HTTP/" line, an answer is complete only
// once its head has ended, and more bytes never make a complete answer
// incomplete again.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "events/notify_delivery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return 0;
    const char *text = reinterpret_cast<const char *>(data);
    const std::string input(text, size);
    for (size_t received : {size, size + 1, size + 4096}) {
        NotifyAnswer answer = NotifyAnswer_Read(text, size, received);
        if (answer.status != 0 && (answer.status < 100 || answer.status > 999)) abort();
        if (answer.status != 0 && input.compare(0, 5, "HTTP/") != 0) abort();
        if (answer.statusLine != (input.find("\r\n") != std::string::npos)) abort();
        if (answer.complete && input.find("\r\n\r\n") == std::string::npos) abort();
        if (answer.complete) {
            NotifyAnswer more = NotifyAnswer_Read(text, size, received + 1);
            if (!more.complete || more.status != answer.status) abort();
        }
    }
    return 0;
}
