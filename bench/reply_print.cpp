// The reply printer's cost per reply: GetCapabilities (fourteen texts and
// numbers into a 3 KB body) and GetVideoEncoderConfigurations' items,
// printed with XmlFormat and, for comparison, with the printf into a growing
// string that builders used before it. Prints nanoseconds per reply; no
// pass or fail.
//   bench/reply_print [ROUNDS]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "services/device/device_templates.h"
#include "services/media/encoder_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"

namespace {

double NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

template <typename Fn>
double NsPerRound(long rounds, Fn fn) {
    size_t sink = 0;
    const double start = NowNs();
    for (long i = 0; i < rounds; ++i) sink += fn(static_cast<int>(i));
    const double ns = (NowNs() - start) / static_cast<double>(rounds);
    // Keeps the work from being optimised away.
    if (sink == 1) puts("");
    return ns;
}

size_t CapabilitiesXml(int port) {
    const XmlText h = XmlEscape("192.168.1.10");
    return XmlFormat<ONVIF_HTTP_CAPABILITIES_BODY>(ONVIF_XMLNS, h, port, h, port, h, port, h, port,
                                                   h, port, h, port)
        .size();
}

size_t CapabilitiesPrintf(int port) {
    const XmlText h = XmlEscape("192.168.1.10");
    const char *t = h.c_str();
    return StrFormat(ONVIF_HTTP_CAPABILITIES_BODY, ONVIF_HTTP_XMLNS, t, port, t, port, t, port, t,
                     port, t, port, t, port)
        .size();
}

size_t ItemsXml(int n) {
    XmlText items;
    const XmlText p = XmlText::Trusted("trt"), name = XmlText::Trusted("MainStream");
    for (int i = 1; i <= 3; ++i) {
        XmlAppend<ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM>(
            &items, p, i, 50, name, XmlText::Trusted("H264"), 1920, 1080, 5, XmlBoolean(true), 25,
            4096 + n % 7, XmlText::Trusted("239.0.0.1"), 5000, 64, XmlBoolean(false), p);
    }
    return items.size();
}

size_t ItemsPrintf(int n) {
    std::string items;
    for (int i = 1; i <= 3; ++i) {
        StrAppendF(&items, ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS_ITEM, "trt", i, 50,
                   "MainStream", "H264", 1920, 1080, 5, "true", 25, 4096 + n % 7, "239.0.0.1", 5000,
                   64, "false", "trt");
    }
    return items.size();
}

}  // namespace

int main(int argc, char **argv) {
    const long rounds = argc > 1 ? atol(argv[1]) : 200000;
    if (rounds <= 0) {
        fprintf(stderr, "reply_print: ROUNDS must be a positive number, got %s\n", argv[1]);
        return 2;
    }
    if (CapabilitiesXml(80) != CapabilitiesPrintf(80) || ItemsXml(1) != ItemsPrintf(1)) {
        fprintf(stderr, "reply_print: FAILED: the two printers print different texts\n");
        return 1;
    }
    printf("GetCapabilities body: XmlFormat %.0f ns, printf %.0f ns\n",
           NsPerRound(rounds, CapabilitiesXml), NsPerRound(rounds, CapabilitiesPrintf));
    printf("three encoder items:  XmlAppend %.0f ns, printf %.0f ns\n",
           NsPerRound(rounds, ItemsXml), NsPerRound(rounds, ItemsPrintf));
    return 0;
}
