// Network interface utilities: interface ioctls, the ARP conflict probe and
// the kernel ARP / TCP tables. Called by discovery, adaptive IP and GetNetworkInterfaces.
#include "transport/net_utils.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netinet/if_ether.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/settings.h"
#include "transport/unique_fd.h"

std::atomic<uint32_t> raddr{0};
std::atomic<uint32_t> laddr{0};

namespace {

struct FileCloser {
    void operator()(FILE *fp) const {
        if (fp) fclose(fp);
    }
};

enum MacForm { MAC_FORM_DISCOVERY, MAC_FORM_ARP };

constexpr int ARP_FRAME_LEN = 60;
constexpr int ARP_FRAME_MIN = 42;  // Ethernet header + ARP payload for IPv4
constexpr uint64_t ARP_BASE_WAIT_MS = 1000;

// One probe at a time: raddr / laddr belong to it.
std::mutex s_arping_lock;

void FillIfName(struct ifreq *ifr, const char *ifName) {
    memset(ifr, 0, sizeof(*ifr));
    // IFNAMSIZ includes the terminator; longer names are cut, as the kernel would.
    snprintf(ifr->ifr_name, sizeof(ifr->ifr_name), "%s", ifName);
}

void AddrText(const struct sockaddr *sa, char *out) {
    const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(sa);
    char text[INET_ADDRSTRLEN] = {0};
    // inet_ntop writes what inet_ntoa would, without its static buffer.
    if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text))) text[0] = '\0';
    snprintf(out, NET_INFO_TEXT_LEN, "%s", text);
}

// One interface ioctl on a request whose name is filled in; a failure is
// logged under `fn`, the public function that was called.
bool InterfaceIoctl(const char *fn, int fd, unsigned long request, struct ifreq *ifr) {
    if (ioctl(fd, request, ifr) >= 0) return true;
    int err = errno;
    LOG_AS(COMMON_LOG_ERROR, "[ERROR]", fn, "ret=%d(%s)\n", err, strerror(err));
    return false;
}

// Logs under `fn`, the public function that was called.
int QueryInterface(const char *fn, int fd, const char *ifName, MacForm form, char *mac, char *addr,
                   char *mask) {
    int result = 0;
    struct ifreq ifr;

    if (mac) {
        FillIfName(&ifr, ifName);
        if (!InterfaceIoctl(fn, fd, SIOCGIFHWADDR, &ifr)) {
            result = -1;
        } else {
            const unsigned char *b =
                reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data);
            if (form == MAC_FORM_DISCOVERY)
                snprintf(mac, NET_INFO_TEXT_LEN, "%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                         b[4], b[5]);
            else
                snprintf(mac, NET_INFO_TEXT_LEN, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2],
                         b[3], b[4], b[5]);
        }
    }
    if (addr) {
        FillIfName(&ifr, ifName);
        if (!InterfaceIoctl(fn, fd, SIOCGIFADDR, &ifr))
            result = -1;
        else
            AddrText(&ifr.ifr_addr, addr);
    }
    if (mask) {
        FillIfName(&ifr, ifName);
        if (!InterfaceIoctl(fn, fd, SIOCGIFNETMASK, &ifr))
            result = -1;
        else
            AddrText(&ifr.ifr_netmask, mask);
    }
    return result;
}

int SetInterfaceAddr(const char *fn, int fd, const char *ifName, unsigned long request,
                     const char *text) {
    struct ifreq ifr;
    FillIfName(&ifr, ifName);
    struct sockaddr_in *sin = reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_addr);
    sin->sin_family = AF_INET;
    if (inet_pton(AF_INET, text, &sin->sin_addr) != 1) {
        LOG_AS(COMMON_LOG_ERROR, "[ERROR]", fn, "ret=%d(%s)\n", EINVAL, strerror(EINVAL));
        return -1;
    }
    return InterfaceIoctl(fn, fd, request, &ifr) ? 0 : -1;
}

// The datagram socket for the interface ioctls of a public call, or -1 (a
// null name is logged; a socket failure only when logSocketFailure is set).
int InterfaceSocket(const char *ifName, bool logSocketFailure) {
    if (!ifName) {
        LOG_WARN("ifname is null\n");
        return -1;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 && logSocketFailure) {
        int err = errno;
        LOG_ERR("create socket failed %s\n", strerror(err));
    }
    return fd;
}

void PutU16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v & 0xff);
}

uint16_t GetU16(const unsigned char *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The 60-byte broadcast ARP request with sender address 0.0.0.0.
void BuildArpProbe(unsigned char *frame, const unsigned char mac[6], uint32_t target) {
    memset(frame, 0, ARP_FRAME_LEN);
    memset(frame, 0xff, 6);            // Ethernet destination: broadcast
    memcpy(frame + 6, mac, 6);         // Ethernet source
    PutU16(frame + 12, ETH_P_ARP);     // EtherType
    PutU16(frame + 14, ARPHRD_ETHER);  // hardware type
    PutU16(frame + 16, ETH_P_IP);      // protocol type
    frame[18] = 6;
    frame[19] = 4;
    PutU16(frame + 20, ARPOP_REQUEST);
    memcpy(frame + 22, mac, 6);  // sender hardware address
    // 28..31 sender protocol address stays 0.0.0.0
    memset(frame + 32, 0xff, 6);     // target hardware address
    memcpy(frame + 38, &target, 4);  // target protocol address (network order)
}

// 1 when fd is readable within ms, 0 on time-out, -1 with errno on failure.
// select cannot take descriptors from FD_SETSIZE on; poll then does the wait.
int WaitReadable(int fd, uint64_t ms) {
    // One wait of at most a day keeps the time-out within a 32-bit time_t.
    if (ms > 86400000ULL) ms = 86400000ULL;
    if (fd >= FD_SETSIZE) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        return n > 0 ? 1 : n;
    }
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    int n = select(fd + 1, &readable, nullptr, nullptr, &tv);
    return n > 0 ? (FD_ISSET(fd, &readable) ? 1 : 0) : n;
}

// Sends the probe and waits; 1 in use, 0 no answer, -1 read error.
int Arpping(const char *ip, const char *srcIp, uint32_t target, const unsigned char mac[6],
            const char *ifName, uint64_t limitMs) {
    LOG_WARN("-----1 raddr:[%s] laddr:[%s]]\n", ip, srcIp);
    raddr.store(target);
    struct in_addr src;
    laddr.store(inet_pton(AF_INET, srcIp, &src) == 1 ? src.s_addr : 0);

    UniqueFd fd(socket(PF_PACKET, SOCK_PACKET, htons(ETH_P_ARP)));
    if (!fd.Valid()) {
        LOG_ERR("Could not open raw socket/n");
        return 0;
    }

    unsigned char frame[ARP_FRAME_LEN];
    BuildArpProbe(frame, mac, target);
    LOG_WARN("-----2 raddr:[%x] laddr:[%x]]\n", static_cast<unsigned>(raddr.load()),
             static_cast<unsigned>(laddr.load()));

    struct sockaddr to;
    memset(&to, 0, sizeof(to));
    // SOCK_PACKET addresses the interface by name in sa_data (not terminated
    // when the name fills it; the kernel reads at most its size).
    memcpy(to.sa_data, ifName, strnlen(ifName, sizeof(to.sa_data)));
    if (sendto(fd.Get(), frame, sizeof(frame), 0, &to, sizeof(to)) < 0) {
        int err = errno;
        LOG_ERR("sendto %s failed: %s\n", ifName, strerror(err));
    }

    int rv = 0;
    uint64_t start = Common_GetSystemCount64();
    for (;;) {
        uint64_t elapsed = Common_GetSystemCount64() - start;
        if (elapsed >= limitMs) break;
        uint64_t rest = limitMs - elapsed;
        int n = WaitReadable(fd.Get(), rest);
        if (n < 0) {
            int err = errno;
            LOG_ERR("Error on ARPING request: %s/n", strerror(err));
            // Keep waiting, but do not spin on a persistent failure.
            if (err != EINTR) Common_Sleep(0, 10000);
            continue;
        }
        if (n == 0) continue;
        unsigned char in[ARP_FRAME_LEN];
        ssize_t got = recv(fd.Get(), in, sizeof(in), 0);
        if (got < 0) {
            LOG_ERR("recv no ok !\n");
            rv = -1;
            break;
        }
        // Only a whole ARP reply whose sender is the probed address counts;
        // other ARP traffic (other hosts, other addresses, our own request) does not.
        if (got < ARP_FRAME_MIN) continue;
        if (GetU16(in + 12) != ETH_P_ARP || GetU16(in + 20) != ARPOP_REPLY) continue;
        uint32_t sender;
        memcpy(&sender, in + 28, 4);
        if (sender == target) {
            rv = 1;
            break;
        }
    }
    LOG_WARN("rv:[%d]\n", rv);
    return rv;
}

}  // namespace

int OnvifMgr_GetNetInfo(const char *ifName, char *mac, char *addr, char *mask) {
    UniqueFd fd(InterfaceSocket(ifName, false));
    if (!fd.Valid()) return -1;
    return QueryInterface(__func__, fd.Get(), ifName, MAC_FORM_DISCOVERY, mac, addr, mask);
}

int Utils_GetNetDevInfo(const char *ifName, char *mac, char *addr, char *mask) {
    UniqueFd fd(InterfaceSocket(ifName, true));
    if (!fd.Valid()) return -1;
    return QueryInterface(__func__, fd.Get(), ifName, MAC_FORM_ARP, mac, addr, mask);
}

int Utils_SetNetDevInfo(const char *ifName, const char * /*unused*/, const char *addr,
                        const char *mask) {
    UniqueFd fd(InterfaceSocket(ifName, true));
    if (!fd.Valid()) return -1;
    int result = 0;
    if (addr && SetInterfaceAddr(__func__, fd.Get(), ifName, SIOCSIFADDR, addr) < 0) result = -1;
    if (mask && SetInterfaceAddr(__func__, fd.Get(), ifName, SIOCSIFNETMASK, mask) < 0) result = -1;
    return result;
}

int Utils_ArpingCheckIp(const char *ip, const char *srcIp, const char *srcMac, const char *ifName,
                        uint64_t extraWaitMs) {
    if (!ip || !srcIp || !srcMac || !ifName) {
        LOG_ERR("param error\n");
        return -1;
    }
    // An address or MAC that does not parse would put garbage on the wire.
    struct in_addr target;
    unsigned int m[6];
    char tail;
    if (inet_pton(AF_INET, ip, &target) != 1 ||
        sscanf(srcMac, "%02x:%02x:%02x:%02x:%02x:%02x%c", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
               &tail) != 6) {
        LOG_ERR("param error\n");
        return -1;
    }
    unsigned char mac[6];
    for (int i = 0; i < 6; i++) mac[i] = static_cast<unsigned char>(m[i]);

    uint64_t limitMs =
        extraWaitMs > UINT64_MAX - ARP_BASE_WAIT_MS ? UINT64_MAX : extraWaitMs + ARP_BASE_WAIT_MS;
    int rv;
    {
        std::lock_guard<std::mutex> probe(s_arping_lock);
        rv = Arpping(ip, srcIp, target.s_addr, mac, ifName, limitMs);
    }
    if (rv == 1) {
        LOG_ERR("%s belongs to someone\n", ip);
        return 1;
    }
    return 0;
}

int CheckIpInMap(const char *ip, const char *table) {
    if (!ip || !*ip) return 0;
    std::string path = table ? table : Settings_Get().procArp;
    std::unique_ptr<FILE, FileCloser> fp(fopen(path.c_str(), "r"));
    if (!fp) return 0;

    // Each entry starts with the address followed by blanks; matching at the
    // start of a line keeps 2.168.1.5 from matching 192.168.1.5.
    std::string key = std::string(ip) + " ";
    char *line = nullptr;
    size_t cap = 0;
    int found = 0;
    while (getline(&line, &cap, fp.get()) >= 0) {
        if (strncmp(line, key.c_str(), key.size()) == 0) {
            found = 1;
            break;
        }
    }
    free(line);
    if (found) LOG_DBG("get same ip in tab\n");
    return found;
}

int Utils_CountTcpConnByPort(int port, int *count, const char *table) {
    if (!count || port <= 0) return -1;
    std::string path = table ? table : Settings_Get().procTcp;
    std::unique_ptr<FILE, FileCloser> fp(fopen(path.c_str(), "r"));
    if (!fp) return -1;

    char line[256];
    bool midLine = false;
    while (fgets(line, sizeof(line), fp.get())) {
        size_t len = strlen(line);
        bool whole = len > 0 && line[len - 1] == '\n';
        // The remainder of an over-long line is not an entry of its own.
        bool skip = midLine;
        midLine = !whole;
        if (skip) continue;

        char local[16] = {0};
        char portText[8] = {0};
        if (sscanf(line, "%*[^:]: %15[^:]:%7[^ ]", local, portText) != 2) continue;
        if (local[0] == '\0') continue;
        char *end = nullptr;
        long value = strtol(portText, &end, 16);
        if (end == portText) continue;
        if (value == port && strcmp(local, "00000000") != 0) (*count)++;
    }
    return 0;
}

int NetMaskToPrefixLen(const char *mask) {
    if (!mask) return -1;
    // inet_aton reports failure apart from the value, so the /32 mask
    // 255.255.255.255 is not mistaken for an error.
    struct in_addr value;
    if (inet_aton(mask, &value) == 0) return -1;
    return __builtin_popcount(static_cast<uint32_t>(value.s_addr));
}

HostAddressKind Utils_HostAddressKind(uint32_t addr) {
    struct IfAddrsFree {
        void operator()(struct ifaddrs *list) const { freeifaddrs(list); }
    };
    auto ipv4Of = [](const struct sockaddr *sa) -> uint32_t {
        if (!sa || sa->sa_family != AF_INET) return 0;
        return ntohl(reinterpret_cast<const struct sockaddr_in *>(sa)->sin_addr.s_addr);
    };
    struct ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) != 0) return HOST_ADDRESS_OTHER;
    std::unique_ptr<struct ifaddrs, IfAddrsFree> list(raw);
    HostAddressKind kind = HOST_ADDRESS_OTHER;
    for (const struct ifaddrs *ifa = list.get(); ifa; ifa = ifa->ifa_next) {
        const uint32_t own = ipv4Of(ifa->ifa_addr);
        if (own == 0) continue;
        if (own == addr) return HOST_ADDRESS_OWN;
        const uint32_t mask = ipv4Of(ifa->ifa_netmask);
        if (((ifa->ifa_flags & IFF_BROADCAST) && ipv4Of(ifa->ifa_broadaddr) == addr) ||
            ((~mask & ~1u) != 0 && (own | ~mask) == addr))
            kind = HOST_ADDRESS_SEGMENT_BROADCAST;
    }
    return kind;
}
