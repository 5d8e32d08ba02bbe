// The consumer address of a push subscription (the wsa:Address a client
// sends in Subscribe), parsed strictly into the host, port and path that
// every Notify to it is sent with. Called by the Subscribe handler.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Longest host and path a subscription record holds (its fields are one
// byte longer): a dotted IPv4 address, since Notify goes to IPv4 addresses
// only, and a path (query included) of ordinary length. An address with a
// longer part is refused, never cut.
constexpr size_t CONSUMER_HOST_MAX = 15;
constexpr size_t CONSUMER_PATH_MAX = 512;

struct ConsumerAddress {
    char host[CONSUMER_HOST_MAX + 1];  // dotted IPv4 address
    char path[CONSUMER_PATH_MAX + 1];  // without its leading "/"; may be empty
    int32_t port;                      // 1..65535, 80 when the address names none
};

enum ConsumerAddressResult {
    CONSUMER_ADDRESS_OK = 0,
    CONSUMER_ADDRESS_NOT_HTTP = -1,  // no "http://" scheme
    CONSUMER_ADDRESS_BAD_HOST = -2,  // empty, user info, IPv6 literal, odd characters
    CONSUMER_ADDRESS_BAD_PORT = -3,  // empty, not decimal, 0 or above 65535
    CONSUMER_ADDRESS_BAD_PATH = -4,  // too long, or characters a request line cannot carry
    CONSUMER_ADDRESS_NOT_IPV4 = -5,  // a host name (or other host) the camera cannot notify
    CONSUMER_ADDRESS_NOT_PEER = -6,  // an address that names no other host on the network
};

// "http://host[:port][/path]", surrounding whitespace ignored, scheme in any
// letter case. The path runs to the end of the text: it may carry a query
// but no blank, control character, fragment or character outside URI
// syntax (it goes into the request line of every Notify). *out is filled
// only on success.
ConsumerAddressResult ConsumerAddress_Parse(const char *text, size_t len, ConsumerAddress *out);

// Whether a parsed consumer host names another host the camera may send
// Notify to. Refused: unspecified (0.0.0.0/8), limited broadcast and the
// rest of 240.0.0.0/4, multicast (224.0.0.0/4), link-local (169.254.0.0/16,
// which holds cloud metadata services), loopback (127.0.0.0/8) unless
// `allowLoopback`, and the camera's own interface addresses and their
// broadcast addresses: a subscription to one of them would make the camera
// post to itself (its own services and ports) or to many hosts at once.
// CONSUMER_ADDRESS_OK or CONSUMER_ADDRESS_NOT_PEER.
ConsumerAddressResult ConsumerAddress_CheckPeer(const char *host, bool allowLoopback);

// Short description of a result for the fault reason and the log.
const char *ConsumerAddress_ResultText(ConsumerAddressResult result);
