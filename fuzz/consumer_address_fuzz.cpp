// Fuzz target of the client-supplied event texts: the consumer address of
// a Subscribe and the reference URL whose last "_" names a subscription.
// An accepted address must name an IPv4 host that Notify can connect to,
// hold only what a Notify request line and Host header can carry, be kept
// whole (never cut to the record's bounds), and read back the same when
// printed again; one let through as a peer is no unspecified, broadcast,
// multicast, link-local or (unless allowed) loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "events/consumer_address.h"
#include "events/event_reference.h"

namespace {

bool Printable(const char *text, const char *extra) {
    for (const char *p = text; *p; ++p) {
        bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                  (*p >= '0' && *p <= '9') || strchr(extra, *p) != nullptr;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    const char *text = reinterpret_cast<const char *>(data);

    ConsumerAddress out;
    if (ConsumerAddress_Parse(text, size, &out) == CONSUMER_ADDRESS_OK) {
        size_t hostLen = strnlen(out.host, sizeof out.host);
        size_t pathLen = strnlen(out.path, sizeof out.path);
        if (hostLen == 0 || hostLen > CONSUMER_HOST_MAX || pathLen > CONSUMER_PATH_MAX) abort();
        if (out.port < 1 || out.port > 65535) abort();
        if (!Printable(out.host, ".") || !Printable(out.path, "-._~!$&'()*+,;=:@/?%")) abort();
        struct in_addr ipv4;
        if (inet_pton(AF_INET, out.host, &ipv4) != 1) abort();
        // Whole: the path is the end of the text, bar surrounding blanks.
        std::string input(text, size);
        size_t last = input.find_last_not_of(" \t\r\n");
        if (pathLen > 0 && (last == std::string::npos || last + 1 < pathLen ||
                            input.compare(last + 1 - pathLen, pathLen, out.path) != 0))
            abort();
        // A host let through as a peer is none of the addresses that name
        // no other host (the camera's own are checked against its interfaces).
        const uint32_t addr = ntohl(ipv4.s_addr);
        if (ConsumerAddress_CheckPeer(out.host, true) == CONSUMER_ADDRESS_OK &&
            ((addr >> 24) == 0 || (addr >> 24) >= 224 || (addr >> 16) == 0xA9FEu))
            abort();
        if (ConsumerAddress_CheckPeer(out.host, false) == CONSUMER_ADDRESS_OK &&
            (addr >> 24) == 127)
            abort();
        std::string again =
            "http://" + std::string(out.host) + ":" + std::to_string(out.port) + "/" + out.path;
        ConsumerAddress back;
        if (ConsumerAddress_Parse(again.data(), again.size(), &back) != CONSUMER_ADDRESS_OK ||
            strcmp(back.host, out.host) != 0 || strcmp(back.path, out.path) != 0 ||
            back.port != out.port)
            abort();
    }

    uint32_t id = 1;
    bool found = EventRef_IdFromUrl(text, size, &id);
    if (!found && id != 0) abort();
    if (found) {
        std::string ref = EventRef_Address(XmlEscape("h"), 80, true, "t", id).str();
        uint32_t again = 0;
        if (!EventRef_IdFromUrl(ref.data(), ref.size(), &again) || again != id) abort();
    }
    return 0;
}
