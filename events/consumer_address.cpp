// Strict parser of a push subscriber's consumer address. Called by the
// Subscribe handler (and its fuzz target).
#include "events/consumer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "transport/net_utils.h"

namespace {

// Splits a consumer address into host, port and path in one left-to-right scan, and separately
// judges whether a host may be notified. ConsumerAddress_Parse moves one position through scheme,
// authority and path with the help of the character tests, returning at the first broken rule and
// writing the caller's struct only after the last check. It does not call
// ConsumerAddress_CheckPeer, so a caller that needs both verdicts makes both calls.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsHostChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '.' || c == '-'; }

// RFC 3986 pchar plus "/" and "?" (path and query); "%" for escapes.
bool IsPathChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    // strchr also finds the terminating NUL of its set, so without the first test a zero byte
    // inside the text would pass and end the stored path early.
    return c != '\0' && strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr;
}

}  // namespace

ConsumerAddressResult ConsumerAddress_CheckPeer(const char *host, bool allowLoopback) {
    struct in_addr ipv4;
    if (!host || inet_pton(AF_INET, host, &ipv4) != 1) return CONSUMER_ADDRESS_NOT_PEER;
    const uint32_t addr = ntohl(ipv4.s_addr);
    const uint32_t first = addr >> 24;
    if (first == 0 || first >= 224) return CONSUMER_ADDRESS_NOT_PEER;  // 0/8, 224/4, 240/4
    if ((addr >> 16) == 0xA9FEu) return CONSUMER_ADDRESS_NOT_PEER;     // 169.254/16
    // Settled before the interface lookup, so `allowLoopback` alone decides for 127/8.
    if (first == 127) return allowLoopback ? CONSUMER_ADDRESS_OK : CONSUMER_ADDRESS_NOT_PEER;
    // One of the camera's own addresses, or a segment's broadcast, names no
    // other host.
    return Utils_HostAddressKind(addr) != HOST_ADDRESS_OTHER ? CONSUMER_ADDRESS_NOT_PEER
                                                             : CONSUMER_ADDRESS_OK;
}

ConsumerAddressResult ConsumerAddress_Parse(const char *text, size_t len, ConsumerAddress *out) {
    if (!text) return CONSUMER_ADDRESS_NOT_HTTP;
    size_t begin = 0, end = len;
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;

    static const char kScheme[] = "http://";
    const size_t schemeLen = sizeof kScheme - 1;
    // Keeps the scheme loop inside the text, which is bounded by `len` and needs no terminator.
    if (end - begin < schemeLen) return CONSUMER_ADDRESS_NOT_HTTP;
    for (size_t i = 0; i < schemeLen; ++i) {
        char c = text[begin + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return CONSUMER_ADDRESS_NOT_HTTP;
    }
    size_t pos = begin + schemeLen;

    // Authority: host, then ":port"; it ends at the path or the query.
    const size_t hostBegin = pos;
    while (pos < end && IsHostChar(text[pos])) ++pos;
    const size_t hostLen = pos - hostBegin;
    if (hostLen == 0) return CONSUMER_ADDRESS_BAD_HOST;
    int32_t port = 80;
    bool hasPort = false;
    if (pos < end && text[pos] == ':') {
        hasPort = true;
        ++pos;
        const size_t portBegin = pos;
        int32_t value = 0;
        // Five digits at most keep the value at or below 99999, so it cannot overflow. A sixth
        // digit is left unread and refused below: "00080" gives 80, "000080" is an error.
        while (pos < end && IsDigit(text[pos]) && pos - portBegin < 5) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == portBegin || (pos < end && IsDigit(text[pos])) || value < 1 || value > 65535)
            return CONSUMER_ADDRESS_BAD_PORT;
        port = value;
    }
    if (pos < end && text[pos] != '/' && text[pos] != '?') {
        // '@' (user info), '[' (IPv6 literal) or anything else a host cannot hold.
        return hasPort || text[pos] == ':' ? CONSUMER_ADDRESS_BAD_PORT : CONSUMER_ADDRESS_BAD_HOST;
    }

    // What Notify can connect to: the same reading of the host as its connect.
    char host[CONSUMER_HOST_MAX + 1];
    struct in_addr ipv4;
    // Must come before the copy: the buffer holds 15 characters and the terminator inet_pton
    // needs.
    if (hostLen > CONSUMER_HOST_MAX) return CONSUMER_ADDRESS_NOT_IPV4;
    memcpy(host, text + hostBegin, hostLen);
    host[hostLen] = '\0';
    if (inet_pton(AF_INET, host, &ipv4) != 1) return CONSUMER_ADDRESS_NOT_IPV4;

    // Drops one slash only: "//a" is stored as "/a", and an address going straight from host to
    // "?x=1" keeps "?x=1" as its path.
    if (pos < end && text[pos] == '/') ++pos;
    const size_t pathLen = end - pos;
    if (pathLen > CONSUMER_PATH_MAX) return CONSUMER_ADDRESS_BAD_PATH;
    for (size_t i = pos; i < end; ++i)
        if (!IsPathChar(text[i])) return CONSUMER_ADDRESS_BAD_PATH;

    // The extra byte is the host's terminator; the path has none in `text`, so it is added after
    // the copy.
    memcpy(out->host, host, hostLen + 1);
    memcpy(out->path, text + pos, pathLen);
    out->path[pathLen] = '\0';
    out->port = port;
    return CONSUMER_ADDRESS_OK;
}

const char *ConsumerAddress_ResultText(ConsumerAddressResult result) {
    switch (result) {
    case CONSUMER_ADDRESS_OK: return "valid";
    case CONSUMER_ADDRESS_NOT_HTTP: return "the consumer address is not an http:// address";
    case CONSUMER_ADDRESS_BAD_HOST: return "the consumer address has no usable host";
    case CONSUMER_ADDRESS_BAD_PORT: return "the consumer address has an invalid port";
    case CONSUMER_ADDRESS_BAD_PATH: return "the consumer address path is too long or invalid";
    case CONSUMER_ADDRESS_NOT_IPV4:
        return "the consumer host is not an IPv4 address: the camera notifies IPv4 addresses only";
    case CONSUMER_ADDRESS_NOT_PEER:
        return "the consumer host is not another host's address (unspecified, broadcast, "
               "multicast, loopback, link-local or the camera's own)";
    }
    // Reached only for a value outside the enumerators, so callers always get a printable text.
    return "invalid consumer address";
}
