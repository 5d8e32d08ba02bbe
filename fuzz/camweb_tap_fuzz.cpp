// Fuzz target of camweb's wire tap: the input is a run of packets, each a
// two-byte big-endian length and that many bytes from the IP header on, fed
// to one tap as a camera's traffic. What it reports stays within its limits.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "sim/camweb_tap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 262144) return 0;
    CamWebTap tap;
    std::vector<CamWebTapEvent> events;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = static_cast<size_t>(data[at] << 8 | data[at + 1]);
        at += 2;
        if (n > size - at) n = size - at;
        tap.Packet(data + at, n, 1800000000.0, &events);
        at += n;
        if (tap.Streams() > kCamWebTapStreams) abort();
    }
    for (const CamWebTapEvent &ev : events)
        if (ev.path.size() > kCamWebTapMessageBytes || ev.consumer.size() > kCamWebTapMessageBytes)
            abort();
    return 0;
}
