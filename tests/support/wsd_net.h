// Test helper: a camera namespace whose interface is named eth0 and a prober
// namespace on the same link, plus datagram exchanges from inside a namespace
// (multicast to the discovery group or unicast). Used by the UDP multicast,
// WS-Discovery and adaptive-IP tests; needs root (they skip otherwise).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/netns.h"

// camera: "eth0" with the given MAC; prober: a uniquely named interface.
// Addresses are added by the tests (ip addr add ... inside either namespace).
class WsdLink {
public:
    // False with *why filled when namespaces cannot be made here.
    bool Setup(const std::string &cameraMac, std::string *why);

    NetNs &Camera() { return *camera_; }
    NetNs &Prober() { return *prober_; }
    const std::string &ProberIf() const { return proberIf_; }

private:
    std::unique_ptr<NetNs> camera_;
    std::unique_ptr<NetNs> prober_;
    std::string proberIf_;
};

struct UdpReply {
    std::string from;  // sender address
    int fromPort = 0;
    std::string data;
    int64_t afterMs = 0;  // when it came, in ms after the send
};

// From a thread inside `ns`: sends `payload` to dest:port (a multicast
// destination goes out through ifName) from a fresh socket, then collects
// every datagram that comes back to that socket for collectMs.
std::vector<UdpReply> Wsd_Exchange(const NetNs &ns, const std::string &ifName,
                                   const std::string &dest, int port, const std::string &payload,
                                   int collectMs);
// The same in a namespace of ip netns named `nsName` (made by a script).
std::vector<UdpReply> Wsd_ExchangeIn(const std::string &nsName, const std::string &ifName,
                                     const std::string &dest, int port, const std::string &payload,
                                     int collectMs);

// From a thread inside `ns`: joins 239.255.255.250 on ifName, port 3702, and
// collects the datagrams that arrive within collectMs while `during` runs
// (called once the socket is ready, on the calling thread).
std::vector<UdpReply> Wsd_Listen(const NetNs &ns, const std::string &ifName, int collectMs,
                                 const std::function<void()> &during);

// Polls cond every 20 ms until it holds or ms have passed; its last value.
bool Wsd_WaitUntil(const std::function<bool()> &cond, int ms);

// A WS-Discovery probe for NetworkVideoTransmitter with the given MessageID.
std::string Wsd_Probe(const std::string &messageId);
