// UDP multicast server and sender: joins the group on every IPv4 address,
// follows interfaces that come and go, answers datagrams through a callback.
// Called by the manager start and stop (WS-Discovery).
#include "transport/udp_multicast.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "transport/net_utils.h"
#include "transport/unique_fd.h"

namespace {

constexpr size_t kTextLen = 32;  // group, address and interface texts: 31 characters
constexpr uint64_t kScanPeriodMs = 1000;
constexpr int kWaitMs = 1000;
constexpr size_t kThreadStack = 512 * 1024;
constexpr const char *kDiscoveryGroup = "239.255.255.250";
constexpr int kDiscoveryPort = 3702;
constexpr const char *kLoopbackText = "127.0.0.1";

// One socket per non-loopback IPv4 interface address, in enumeration order.
struct UdpMultiSock {
    UniqueFd sock;
    std::string ip;
    std::string ifName;  // an alias label (eth0:1) is a name of its own
    // The interface's index when the socket was made: an interface deleted
    // and made again under the same name gets a new index, and the old
    // socket's membership and device binding then point nowhere.
    unsigned int ifIndex = 0;
};

struct IfAddrsFree {
    void operator()(struct ifaddrs *list) const {
        if (list) freeifaddrs(list);
    }
};
using IfAddrsList = std::unique_ptr<struct ifaddrs, IfAddrsFree>;

// The device behind a name or alias label (eth0:1 -> eth0): an alias is an
// address of its device, not a device the kernel can bind a socket to.
std::string BaseDevice(const std::string &ifName) { return ifName.substr(0, ifName.find(':')); }

unsigned int DeviceIndex(const std::string &ifName) {
    return if_nametoindex(BaseDevice(ifName).c_str());
}

// IPv4 interface addresses other than 127.0.0.1, as (name, address text).
struct IfAddress {
    std::string ifName;
    std::string ip;
};

std::vector<IfAddress> ListAddresses(bool logEach) {
    std::vector<IfAddress> out;
    struct ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        int err = errno;
        LOG_ERR("getifaddrs failed %s\n", strerror(err));
        return out;
    }
    IfAddrsList list(raw);
    for (struct ifaddrs *ifa = list.get(); ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !ifa->ifa_name) continue;
        const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(ifa->ifa_addr);
        char text[INET_ADDRSTRLEN] = {0};
        if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text))) continue;
        if (logEach)
            LOG_AS(COMMON_LOG_DEBUG, "[DEBUG]", "MultiAddrCreateAndListen", "%s IPV4 Address %s\n",
                   ifa->ifa_name, text);
        if (strcmp(text, kLoopbackText) == 0) continue;
        out.push_back({std::string(ifa->ifa_name).substr(0, kTextLen - 1), text});
    }
    return out;
}

// The options every discovery socket gets: no loop-back of our own
// multicasts, address reuse (one socket per address on one port), the widest
// TTL, and the binding to the address's device (an alias's base device). The
// binding is what keeps a socket to the datagrams of its own interface, so
// its result is checked: false when it failed (the socket is not used).
bool SetDiscoveryOptions(int fd, const std::string &ifName) {
    unsigned char loop = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop));
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    int ttl = 255;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    const std::string device = BaseDevice(ifName);
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                   static_cast<socklen_t>(device.size() + 1)) != 0) {
        int err = errno;
        LOG_ERR("bind to device %s failed %s\n", device.c_str(), strerror(err));
        return false;
    }
    return true;
}

// The receive side: only the groups this socket joined itself (by default a
// socket sees every group any socket of the host joined), and each datagram's
// destination address, which names the socket record a unicast probe is for.
// Both refine what the device binding already ensures, so a kernel (or an
// emulator) without them leaves the socket usable: no destination then
// means the socket's own record.
void SetReceiveOptions(int fd) {
    int off = 0;
    int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off));
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
}

}  // namespace

struct UdpMultiServerCtx {
    char group[kTextLen] = {0};
    int port = 0;
    int pollMs = 0;
    pthread_t thread{};
    std::atomic<int> running{0};
    std::vector<char> buffer;
    int bufferLength = 0;
    UdpRecvCallback callback = nullptr;
    void *userData = nullptr;
    // Touched only by the receive thread while it runs.
    std::vector<UdpMultiSock> sockets;
    std::atomic<int> socketCount{0};
    // Written once by the stop so the thread leaves its wait at once.
    UniqueFd wake;
    uint64_t lastScanMs = 0;
    // The datagram in the callback: sent to the group; the callback's delay.
    bool toGroup = false;
    int replyDelayMs = 0;
    // Answers that wait for their time, in due order; receive thread only.
    struct Pending {
        uint64_t dueMs;
        int sock;
        struct in_addr source;  // the answering record's address
        struct sockaddr_in to;
        socklen_t toLen;
        std::string bytes;
    };
    std::deque<Pending> pending;
};

namespace {

// UdpCreateSocket: the record's socket joined to the group on its address and
// bound to the port; an invalid descriptor when any step failed.
UniqueFd UdpCreateSocket(const UdpMultiServerCtx *ctx, const UdpMultiSock &rec) {
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        LOG_ERR("socket creating err in udptalk\n");
        return fd;
    }
    struct ip_mreq mreq;
    memset(&mreq, 0, sizeof(mreq));
    if (inet_pton(AF_INET, ctx->group, &mreq.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, rec.ip.c_str(), &mreq.imr_interface) != 1 ||
        setsockopt(fd.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        int err = errno;
        LOG_ERR("setsockopt failed %s\n", strerror(err));
        return UniqueFd();
    }
    if (!SetDiscoveryOptions(fd.Get(), rec.ifName)) return UniqueFd();
    SetReceiveOptions(fd.Get());
    struct sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(ctx->port));
    if (bind(fd.Get(), reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0) {
        int err = errno;
        LOG_ERR("Bind error %s\n", strerror(err));
        return UniqueFd();
    }
    // Non-blocking: a readable report that turns out empty must not hang the thread.
    int flags = fcntl(fd.Get(), F_GETFL, 0);
    if (flags >= 0) fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
    return fd;
}

// The record a datagram received on `rec`'s socket is for: a multicast one
// is for every record of its device (each answers with its own address), a
// unicast one for the record of the address it was sent to (an alias's
// probe is answered with the alias's address, whichever socket the kernel
// gave it to), else the socket's own (a record keeps the address it was made
// for when the device's address changes). Null: the datagram came in on
// another device, and is left unanswered.
const UdpMultiSock *DatagramTarget(const UdpMultiServerCtx *ctx, const UdpMultiSock &rec,
                                   const struct msghdr &msg) {
    const struct in_pktinfo *info = nullptr;
    for (struct cmsghdr *c = CMSG_FIRSTHDR(const_cast<struct msghdr *>(&msg)); c;
         c = CMSG_NXTHDR(const_cast<struct msghdr *>(&msg), c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
            info = reinterpret_cast<const struct in_pktinfo *>(CMSG_DATA(c));
    }
    if (!info) return &rec;  // no packet information: the socket's own record
    if (info->ipi_ifindex > 0 && rec.ifIndex != 0 &&
        static_cast<unsigned int>(info->ipi_ifindex) != rec.ifIndex)
        return nullptr;
    if (IN_MULTICAST(ntohl(info->ipi_addr.s_addr))) return &rec;
    char dest[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &info->ipi_addr, dest, sizeof(dest))) return &rec;
    for (const UdpMultiSock &other : ctx->sockets) {
        if (other.ip == dest) return &other;
    }
    return &rec;
}

void DeleteAllSockets(UdpMultiServerCtx *ctx) {
    ctx->pending.clear();  // their sockets go now
    ctx->sockets.clear();  // each record closes its socket
    ctx->socketCount.store(0);
}

// MultiAddrCreateAndListen. False when the server is stopping.
bool MultiAddrCreateAndListen(UdpMultiServerCtx *ctx) {
    if (!ctx || ctx->running.load() != 1) {
        LOG_ERR("mgr state error \n");
        return false;
    }
    for (IfAddress &a : ListAddresses(true)) {
        UdpMultiSock rec;
        rec.ip = a.ip;
        rec.ifName = a.ifName;
        rec.ifIndex = DeviceIndex(rec.ifName);
        rec.sock = UdpCreateSocket(ctx, rec);
        // A record without a socket is left out; the next scan sees fewer
        // records than addresses and tries again.
        if (rec.sock.Valid()) ctx->sockets.push_back(std::move(rec));
    }
    ctx->socketCount.store(static_cast<int>(ctx->sockets.size()));
    ctx->lastScanMs = Common_GetSystemCount64();
    return true;
}

// True when the interfaces no longer match the sockets: an address under a
// name without a socket (or whose device was made anew), or a different
// number of addresses. A new address on a known name keeps its socket: the
// membership belongs to the device, not to the address.
bool InterfacesChanged(const UdpMultiServerCtx *ctx) {
    std::vector<IfAddress> now = ListAddresses(false);
    if (now.size() != ctx->sockets.size()) return true;
    for (const IfAddress &a : now) {
        bool found = false;
        for (const UdpMultiSock &rec : ctx->sockets) {
            if (rec.ifName == a.ifName) {
                found = rec.ifIndex == DeviceIndex(a.ifName);
                break;
            }
        }
        if (!found) return true;
    }
    return false;
}

// Sends an answer from `source`, the address of the record that answers (an
// alias's answer comes from the alias, the address the prober sent to and the
// answer names; a client that matches answers to the address it probed would
// drop one from the device's first address). A source that is no longer the
// camera's (adaptive IP moved the device; the kernel sends such a source
// rather than refuse it, and the prober's reverse-path filter drops the
// answer) leaves the choice to the kernel.
void SendAnswer(int sock, struct in_addr source, const char *data, size_t len,
                const struct sockaddr_in &to, socklen_t toLen) {
    struct iovec iov = {const_cast<char *>(data), len};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct in_pktinfo))];
    memset(control, 0, sizeof(control));
    struct msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_name = const_cast<struct sockaddr_in *>(&to);
    msg.msg_namelen = toLen;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (source.s_addr != htonl(INADDR_ANY) &&
        Utils_HostAddressKind(ntohl(source.s_addr)) == HOST_ADDRESS_OWN) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        struct cmsghdr *c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(struct in_pktinfo));
        struct in_pktinfo info;
        memset(&info, 0, sizeof(info));
        info.ipi_spec_dst = source;
        memcpy(CMSG_DATA(c), &info, sizeof(info));
        if (sendmsg(sock, &msg, 0) >= 0 || (errno != EINVAL && errno != EADDRNOTAVAIL)) return;
        msg.msg_control = nullptr;
        msg.msg_controllen = 0;
    }
    ssize_t sent = sendmsg(sock, &msg, 0);
    (void)sent;
}

struct in_addr RecordAddress(const UdpMultiSock &rec) {
    struct in_addr a;
    if (inet_pton(AF_INET, rec.ip.c_str(), &a) != 1) a.s_addr = htonl(INADDR_ANY);
    return a;
}

// Sends the waiting answers that are due; the poll timeout until the next.
int SendDueReplies(UdpMultiServerCtx *ctx) {
    const uint64_t now = Common_GetSystemCount64();
    while (!ctx->pending.empty() && ctx->pending.front().dueMs <= now) {
        const UdpMultiServerCtx::Pending &p = ctx->pending.front();
        SendAnswer(p.sock, p.source, p.bytes.data(), p.bytes.size(), p.to, p.toLen);
        ctx->pending.pop_front();
    }
    if (ctx->pending.empty()) return kWaitMs;
    return static_cast<int>(std::min<uint64_t>(ctx->pending.front().dueMs - now, kWaitMs));
}

// Keeps the answer in the buffer for later, in due order (delays differ).
void QueueReply(UdpMultiServerCtx *ctx, int sock, struct in_addr source,
                const struct sockaddr_in &to, socklen_t toLen, int delayMs) {
    UdpMultiServerCtx::Pending p;
    p.dueMs = Common_GetSystemCount64() + static_cast<uint64_t>(delayMs);
    p.sock = sock;
    p.source = source;
    p.to = to;
    p.toLen = toLen;
    p.bytes.assign(ctx->buffer.data(), strnlen(ctx->buffer.data(), ctx->buffer.size()));
    auto at = std::upper_bound(
        ctx->pending.begin(), ctx->pending.end(), p.dueMs,
        [](uint64_t due, const UdpMultiServerCtx::Pending &q) { return due < q.dueMs; });
    ctx->pending.insert(at, std::move(p));
}

// Whether the datagram of `msg` was addressed to the group.
bool SentToGroup(const struct msghdr &msg, const char *group) {
    struct in_addr want;
    if (inet_pton(AF_INET, group, &want) != 1) return false;
    for (struct cmsghdr *c = CMSG_FIRSTHDR(const_cast<struct msghdr *>(&msg)); c;
         c = CMSG_NXTHDR(const_cast<struct msghdr *>(&msg), c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
        struct in_pktinfo info;
        memcpy(&info, CMSG_DATA(c), sizeof(info));
        return info.ipi_addr.s_addr == want.s_addr;
    }
    return false;
}

// Waits up to ms on the wake descriptor alone (the pause after a receive error).
void PauseUnlessStopped(UdpMultiServerCtx *ctx, int ms) {
    struct pollfd p = {ctx->wake.Get(), POLLIN, 0};
    poll(&p, 1, ms);
}

void *UdpMulticastServerThread(void *arg) {
    UdpMultiServerCtx *ctx = static_cast<UdpMultiServerCtx *>(arg);
    prctl(PR_SET_NAME, "UdpMulticastServerThread", 0, 0, 0);
    if (!MultiAddrCreateAndListen(ctx)) return nullptr;

    std::vector<struct pollfd> fds;
    while (ctx->running.load() == 1) {
        if (Common_GetSystemCount64() - ctx->lastScanMs > kScanPeriodMs) {
            if (InterfacesChanged(ctx)) {
                LOG_DBG("network dev changed \n");
                DeleteAllSockets(ctx);
                if (!MultiAddrCreateAndListen(ctx)) return nullptr;
            } else {
                ctx->lastScanMs = Common_GetSystemCount64();
            }
        }

        memset(ctx->buffer.data(), 0, ctx->buffer.size());
        // poll rather than select: descriptors above FD_SETSIZE stay usable.
        fds.clear();
        for (const UdpMultiSock &rec : ctx->sockets) fds.push_back({rec.sock.Get(), POLLIN, 0});
        fds.push_back({ctx->wake.Get(), POLLIN, 0});
        int n = poll(fds.data(), fds.size(), SendDueReplies(ctx));
        SendDueReplies(ctx);

        if (ctx->running.load() != 1) {
            DeleteAllSockets(ctx);
            LOG_WARN("discovery thread exit \n");
            return nullptr;
        }
        if (n == 0) continue;
        if (n < 0) {
            int err = errno;
            if (err == EINTR) continue;
            LOG_ERR("select error %s\n", strerror(err));
            DeleteAllSockets(ctx);
            if (!MultiAddrCreateAndListen(ctx)) return nullptr;
            continue;
        }

        size_t ready = 0;
        while (ready < ctx->sockets.size() && !(fds[ready].revents & (POLLIN | POLLERR))) ready++;
        if (ready == ctx->sockets.size()) continue;
        const UdpMultiSock &rec = ctx->sockets[ready];
        std::string ifName = rec.ifName;
        int sock = rec.sock.Get();

        struct sockaddr_in from;
        socklen_t fromLen = sizeof(from);
        memset(&from, 0, sizeof(from));
        // One byte stays free for the terminator; a longer datagram is cut.
        struct iovec iov = {ctx->buffer.data(), static_cast<size_t>(ctx->bufferLength - 1)};
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct in_pktinfo))];
        struct msghdr msg;
        memset(&msg, 0, sizeof(msg));
        msg.msg_name = &from;
        msg.msg_namelen = fromLen;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        ssize_t got = recvmsg(sock, &msg, 0);
        fromLen = msg.msg_namelen;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // An empty datagram is a datagram, not a broken socket: rebuilding
        // and pausing on it would let anyone silence discovery with one
        // empty packet a second.
        if (got == 0) continue;
        if (got < 0) {
            int err = errno;
            LOG_ERR("recvfrom err %s\n", strerror(err));
            DeleteAllSockets(ctx);
            PauseUnlessStopped(ctx, 1000);
            if (!MultiAddrCreateAndListen(ctx)) return nullptr;
            continue;
        }
        const UdpMultiSock *target = DatagramTarget(ctx, rec, msg);
        if (!target) continue;
        ifName = target->ifName;
        const struct in_addr source = RecordAddress(*target);
        ctx->buffer[static_cast<size_t>(got)] = '\0';

        char sender[kTextLen] = {0};
        if (!inet_ntop(AF_INET, &from.sin_addr, sender, sizeof(sender))) sender[0] = '\0';
        ctx->toGroup = SentToGroup(msg, ctx->group);
        ctx->replyDelayMs = 0;
        int rc = ctx->callback(ctx, sock, ifName.c_str(), ctx->buffer.data(), ctx->bufferLength,
                               sender, ctx->userData);
        if (rc == 0 && from.sin_family != 0 && ctx->replyDelayMs > 0 &&
            ctx->pending.size() < UDP_REPLY_PENDING_MAX) {
            QueueReply(ctx, sock, source, from, fromLen, ctx->replyDelayMs);
        } else if (rc == 0 && from.sin_family != 0) {
            size_t len = strnlen(ctx->buffer.data(), ctx->buffer.size());
            SendAnswer(sock, source, ctx->buffer.data(), len, from, fromLen);
        }
    }
    // The stop cleared the flag between two passes.
    DeleteAllSockets(ctx);
    LOG_WARN("discovery thread exit \n");
    return nullptr;
}

}  // namespace

int Utils_UdpMultiServerStart(const char *group, int port, int pollMs, int bufferLength,
                              UdpRecvCallback callback, void *userData,
                              UdpMultiServerCtx **handle) {
    if (pollMs <= 9 || port <= 10 || port > 65535 || !callback || bufferLength <= 0 || !handle ||
        !group) {
        LOG_ERR("parameters error\n");
        return -1;
    }
    std::unique_ptr<UdpMultiServerCtx> ctx(new UdpMultiServerCtx());
    snprintf(ctx->group, sizeof(ctx->group), "%s", group);
    ctx->port = port;
    ctx->pollMs = pollMs;
    ctx->buffer.assign(static_cast<size_t>(bufferLength), '\0');
    ctx->bufferLength = bufferLength;
    ctx->callback = callback;
    ctx->userData = userData;
    ctx->wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!ctx->wake.Valid()) {
        int err = errno;
        LOG_ERR("eventfd failed %s\n", strerror(err));
        return -1;
    }
    ctx->running.store(1);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    int rc = pthread_create(&ctx->thread, &attr, UdpMulticastServerThread, ctx.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG_ERR("create udp thread failed %s\n", strerror(rc));
        return -1;
    }
    *handle = ctx.release();
    return 0;
}

int Utils_UdpMultiServerStop(UdpMultiServerCtx **handle) {
    if (!handle || !*handle || (*handle)->running.load() != 1) return -1;
    UdpMultiServerCtx *ctx = *handle;
    ctx->running.store(0);
    uint64_t one = 1;
    ssize_t n = write(ctx->wake.Get(), &one, sizeof(one));
    (void)n;
    pthread_join(ctx->thread, nullptr);
    DeleteAllSockets(ctx);
    delete ctx;
    *handle = nullptr;
    return 0;
}

int Utils_UdpMultiServerToGroup(UdpMultiServerCtx *server) {
    return server && server->toGroup ? 1 : 0;
}

void Utils_UdpMultiServerDeferReply(UdpMultiServerCtx *server, int delayMs) {
    if (server) server->replyDelayMs = std::max(0, std::min(delayMs, UDP_REPLY_DELAY_MAX_MS));
}

int Utils_UdpMultiServerSocketCount(UdpMultiServerCtx *server) {
    return server ? server->socketCount.load() : 0;
}

int Utils_SendtoMulticast(const char *data, size_t length, const char *ifName) {
    if (!data || !ifName) return -1;
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return -1;
    if (!SetDiscoveryOptions(fd.Get(), ifName)) return -1;
    struct sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, kDiscoveryGroup, &to.sin_addr);
    size_t done = 0;
    do {
        ssize_t sent = sendto(fd.Get(), data + done, length - done, 0,
                              reinterpret_cast<struct sockaddr *>(&to), sizeof(to));
        if (sent < 0) {
            int err = errno;
            if (err == EINTR) continue;
            LOG_ERR("%s\n", strerror(err));
            return -1;
        }
        done += static_cast<size_t>(sent);
    } while (done < length);
    return 0;
}
