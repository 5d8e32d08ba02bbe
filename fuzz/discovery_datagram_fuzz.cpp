// Fuzz target of the WS-Discovery datagram handling: raw bytes as the UDP
// server hands them over (cut to the buffer, NUL-terminated), through the
// decision table and the ProbeMatches. An answer must be whole XML that fits.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <mxml.h>

#include "discovery/adaptive_ip.h"
#include "discovery/ws_discovery.h"
#include "fuzz/guard_page.h"

namespace {

constexpr int kBufferLength = 8192;  // the manager's receive buffer

int FakeNetInfo(const char *, char *mac, char *addr) {
    strcpy(mac, "0012ab34cd56");
    strcpy(addr, "192.168.1.188");
    return 0;
}

int FakeHttpPort(int *port) {
    *port = 80;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    DiscoveryEnv env{};
    env.state = ONVIF_MGR_STARTED;
    env.kind = DeviceKind{data[0] & 1, (data[0] >> 1) & 1};
    env.silenceFile = nullptr;
    env.answersPerSecond = 0;
    env.netInfo = FakeNetInfo;
    env.httpPort = FakeHttpPort;
    env.adaptiveIp = nullptr;
    data++;
    size--;

    // The buffer ends right before an unreadable page: Mini-XML (not
    // instrumented) reading past it, or an answer written past it, stops the
    // run.
    std::vector<char> filled(kBufferLength, '\0');
    size_t n = size < kBufferLength - 1 ? size : kBufferLength - 1;
    memcpy(filled.data(), data, n);
    char *buffer = GuardPage_Copy(filled.data(), filled.size(), false);
    AdaptiveIp_ResetFixedFlag();
    int rc = Discovery_HandleDatagram(env, "eth0", buffer, kBufferLength, "192.168.1.20");
    if (rc != 0) return 0;

    size_t len = strnlen(buffer, kBufferLength);
    if (len == 0 || len >= kBufferLength) abort();
    if (len < 2 || buffer[len - 2] != '\r' || buffer[len - 1] != '\n') abort();
    mxml_node_t *tree = mxmlLoadString(nullptr, buffer, MXML_OPAQUE_CALLBACK);
    if (!tree) abort();  // an answer is always XML a recorder can read
    mxml_node_t *relates =
        mxmlFindElement(tree, tree, "wa:RelatesTo", nullptr, nullptr, MXML_DESCEND);
    if (!relates) abort();
    mxmlDelete(tree);
    return 0;
}
