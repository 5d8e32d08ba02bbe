// Test helper: camera and prober namespaces on one veth link, and datagram
// exchanges inside a namespace (see wsd_net.h).
#include "tests/support/wsd_net.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Sends and receives WS-Discovery datagrams inside network namespaces. WsdLink::Setup builds the
// camera and prober ends first; an exchange then sends one datagram and gathers what comes back to
// the same socket, while a listener joins the group and gathers what others send to it. Both
// receive through Collect, which runs for its whole time instead of stopping at the first
// datagram.
constexpr const char *kGroup = "239.255.255.250";

// Steady time, so a change of the system clock cannot stretch or cut a wait.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Collect(int fd, int collectMs, std::vector<UdpReply> *out) {
    const int64_t start = NowMs();
    int64_t end = start + collectMs;
    for (;;) {
        int64_t left = end - NowMs();
        if (left <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // anew; only that check ends the loop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut
        // short.
        char buf[65536];
        struct sockaddr_in from;
        socklen_t len = sizeof(from);
        ssize_t n =
            recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<struct sockaddr *>(&from), &len);
        if (n < 0) continue;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        // The time is counted from the start of collecting, so in an exchange it is close to the
        // delay since sending.
        out->push_back({text, ntohs(from.sin_port), std::string(buf, static_cast<size_t>(n)),
                        NowMs() - start});
    }
}

// The interface binding as well as the multicast interface: qemu-user (the
// armhf stage) does not pass IP_MULTICAST_IF on, and the namespace has no
// route to the group.
void MulticastVia(int fd, const std::string &ifName) {
    struct ip_mreqn m;
    memset(&m, 0, sizeof(m));
    m.imr_ifindex = static_cast<int>(if_nametoindex(ifName.c_str()));
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof(m));
    setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, ifName.c_str(),
               static_cast<socklen_t>(ifName.size() + 1));
}

}  // namespace

// The steps build on each other: support is checked before any namespace is made, and both must
// exist before the pair can join them. On failure *why holds the reason, and namespaces already
// made stay with the members.
bool WsdLink::Setup(const std::string &cameraMac, std::string *why) {
    if (!NetNs_Supported(why)) return false;
    camera_ = std::make_unique<NetNs>("wcam");
    prober_ = std::make_unique<NetNs>("wprb");
    if (!camera_->ok() || !prober_->ok()) {
        *why = "ip netns add failed";
        return false;
    }
    proberIf_ = NetNs_IfName("prb");
    // The camera's end is made under its final name inside its namespace,
    // where no other eth0 exists.
    if (!NetNs_VethPair(*camera_, "eth0", *prober_, proberIf_) ||
        camera_->Exec("ip link set dev eth0 address " + cameraMac) != 0) {
        *why = "veth pair failed";
        return false;
    }
    return true;
}

std::vector<UdpReply> Wsd_Exchange(const NetNs &ns, const std::string &ifName,
                                   const std::string &dest, int port, const std::string &payload,
                                   int collectMs) {
    return Wsd_ExchangeIn(ns.name(), ifName, dest, port, payload, collectMs);
}

std::vector<UdpReply> Wsd_ExchangeIn(const std::string &nsName, const std::string &ifName,
                                     const std::string &dest, int port, const std::string &payload,
                                     int collectMs) {
    std::vector<UdpReply> replies;
    NetNs_RunIn(nsName, [&] {
        // The socket is opened inside the namespace, since a socket belongs to the one it was
        // created in. It is not bound to a port, so the kernel picks one on sending and answers to
        // that port arrive here.
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        struct sockaddr_in to;
        memset(&to, 0, sizeof(to));
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, dest.c_str(), &to.sin_addr);
        // IN_MULTICAST expects host byte order, hence ntohl. A unicast destination is left to the
        // namespace's routes.
        if (IN_MULTICAST(ntohl(to.sin_addr.s_addr))) MulticastVia(fd, ifName);
        if (sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<struct sockaddr *>(&to),
                   sizeof(to)) >= 0)
            Collect(fd, collectMs, &replies);
        close(fd);
    });
    return replies;
}

std::vector<UdpReply> Wsd_Listen(const NetNs &ns, const std::string &ifName, int collectMs,
                                 const std::function<void()> &during) {
    std::vector<UdpReply> got;
    // Two flags, because the caller must be released whether or not joining worked: ready ends its
    // wait, and joined tells whether to go on.
    std::atomic<bool> ready{false};
    std::atomic<bool> joined{false};
    std::thread listener([&] {
        ns.Run([&] {
            int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd >= 0) {
                int one = 1;
                // Has to be set before bind; it lets the port be shared with another socket in the
                // namespace that sets it too.
                setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
                struct sockaddr_in local;
                memset(&local, 0, sizeof(local));
                local.sin_family = AF_INET;
                local.sin_port = htons(3702);
                struct ip_mreqn m;
                memset(&m, 0, sizeof(m));
                inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
                m.imr_ifindex = static_cast<int>(if_nametoindex(ifName.c_str()));
                if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) == 0 &&
                    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)) == 0)
                    joined.store(true);
            }
            // Set after joined, so a caller that sees ready also sees the final value of joined.
            ready.store(true);
            // The collecting time starts here, while during() runs in the other thread, so the
            // time it takes counts against collectMs.
            if (joined.load()) Collect(fd, collectMs, &got);
            if (fd >= 0) close(fd);
        });
        // Set once more in case the namespace could not be entered and the inner function never
        // ran; the caller would otherwise wait forever.
        ready.store(true);
    });
    while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Runs only after the group is joined, so that what it causes to be sent is not missed. If
    // joining failed it is not called, and the result is empty.
    if (joined.load()) during();
    // The thread writes to got, which may be read only after this.
    listener.join();
    return got;
}

bool Wsd_WaitUntil(const std::function<bool()> &cond, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last test after the deadline, so the condition is tried at least once even with ms 0,
    // and a change during the final sleep still counts.
    return cond();
}

// The id is inserted as given, without escaping. Pass a different one for each probe when the
// answers must be told apart.
std::string Wsd_Probe(const std::string &messageId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
           " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
           "<s:Header><a:MessageID>" +
           messageId +
           "</a:MessageID>"
           "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
           "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types>"
           "</d:Probe></s:Body></s:Envelope>";
}
