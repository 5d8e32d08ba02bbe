// Network interface utilities: kernel tables read from fixture files, netmask
// conversion, and the interface ioctls and ARP probe on veth pairs in
// throw-away network namespaces (root only).
#include "transport/net_utils.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/if_ether.h>
#include <netpacket/packet.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "tests/support/log_capture.h"
#include "tests/support/netns.h"

namespace {

// Checks the network helpers on two levels: the table readers and the mask conversion work on
// text, while the interface and ARP calls run against the kernel. TempFile supplies tables for the
// first group and removes them at scope end. For the second, NetNsTest builds a fresh pair of
// joined namespaces per test, and calls run inside the camera's namespace through Run, whose
// lambda stores results in locals that are checked afterwards. Those locals usually start at -2, a
// value the helpers are not expected to return, so a call that never ran cannot pass for a result.
// LogCapture must exist before the calls whose log lines are counted.
class TempFile {
public:
    explicit TempFile(const std::string &content) {
        char tmpl[] = "/tmp/onvif_netutils_XXXXXX";
        int fd = mkstemp(tmpl);
        // mkstemp rewrites the six X's in place, so the name is copied only after the call.
        path_ = tmpl;
        if (fd >= 0) {
            ssize_t n = write(fd, content.data(), content.size());
            (void)n;
            close(fd);
        }
    }
    ~TempFile() { unlink(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

int CountLogLinesStarting(const LogCapture &log, const std::string &prefix) {
    int n = 0;
    // compare clips the range to the line's length, so a line shorter than the prefix is simply
    // unequal. Matching a prefix lets tests count failures whose error text depends on the
    // machine.
    for (const LoggedLine &l : log.Lines())
        if (l.text.compare(0, prefix.size(), prefix) == 0) n++;
    return n;
}

}  // namespace

TEST(NetMaskToPrefixLen, CountsOneBits) {
    const struct {
        const char *mask;
        int expected;
    } cases[] = {
        {"255.255.255.0", 24},   {"255.255.0.0", 16},
        {"255.0.0.0", 8},        {"0.0.0.0", 0},
        {"255.255.255.252", 30}, {"255.0.255.0", 16},  // not contiguous
        {"255.255.255.255", 32},                       // a host route, not an error
        {"not-a-mask", -1},      {"", -1},
        {nullptr, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetMaskToPrefixLen(c.mask), c.expected) << (c.mask ? c.mask : "(null)");
}

TEST(CheckIpInMap, MatchesWholeAddressAtLineStart) {
    TempFile arp(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.50     0x1         0x2         00:11:22:33:44:55     *        eth0\n"
        "10.0.0.1         0x1         0x2         00:11:22:33:44:66     *        eth0\n");
    EXPECT_EQ(CheckIpInMap("192.168.1.50", arp.path()), 1);
    EXPECT_EQ(CheckIpInMap("10.0.0.1", arp.path()), 1);
    // The space after the address is part of the key.
    EXPECT_EQ(CheckIpInMap("192.168.1.5", arp.path()), 0);
    // A tail of another entry's address is no match either.
    EXPECT_EQ(CheckIpInMap("0.0.1", arp.path()), 0);
    // In the table "168.1.50" is also followed by a space, so the trailing space alone would let
    // it match; only the tie to the line start rejects it.
    EXPECT_EQ(CheckIpInMap("168.1.50", arp.path()), 0);
    // A table that cannot be opened counts as "not found", not as an error.
    EXPECT_EQ(CheckIpInMap("192.168.1.5", "/nonexistent/arp"), 0);
    EXPECT_EQ(CheckIpInMap(nullptr, arp.path()), 0);
}

TEST(CheckIpInMap, SeesEntriesBeyondTheFirstPage) {
    std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n";
    // Each row is 73 or 74 bytes, so the entry looked up below starts more than 7,300 bytes into
    // the file. A reader that stopped after one 4096-byte block would miss it.
    for (int i = 0; i < 100; i++)
        table += "10.1." + std::to_string(i) +
                 ".1     0x1         0x2         00:11:22:33:44:55     *        eth0\n";
    table += "192.168.7.7      0x1         0x2         00:11:22:33:44:77     *        eth0\n";
    ASSERT_GT(table.size(), 4096u);
    TempFile arp(table);
    EXPECT_EQ(CheckIpInMap("192.168.7.7", arp.path()), 1);
}

TEST(CountTcpConnByPort, CountsBoundSocketsNotWildcardListeners) {
    // The tail, 277 characters into this line, looks like the start of a row for port 554. It must
    // not be counted, which a reader taking long lines in fixed pieces could do.
    std::string longLine = "   9: 0100A8C0:0050 0200A8C0:C351 01 " + std::string(240, '0') +
                           " x: 0100A8C0:022A tail\n";
    TempFile tcp(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 00000000:022A 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
        "0 1001 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100A8C0:022A 0200A8C0:C350 01 00000000:00000000 00:00000000 00000000     0        "
        "0 1002 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:022A 0100007F:C352 06 00000000:00000000 00:00000000 00000000     0        "
        "0 0 3 0000000000000000\n"
        "   3: 0100A8C0:0050 0200A8C0:C353 01 00000000:00000000 00:00000000 00000000     0        "
        "0 1003 1 0000000000000000 20 4 30 10 -1\n" +
        longLine);
    int count = 0;
    // Ports are hexadecimal in the table: 554 is 022A and 80 is 0050. Row 2 counts although its
    // state is 06 rather than 01, so the state does not decide; row 0 is left out for its all-zero
    // local address.
    EXPECT_EQ(Utils_CountTcpConnByPort(554, &count, tcp.path()), 0);
    EXPECT_EQ(count, 2);  // 0100A8C0:022A and 0100007F:022A; 00000000:022A listens
    count = 5;            // the caller's counter is added to
    // Row 3 and the long line are the two matches, so 5 becomes 7.
    EXPECT_EQ(Utils_CountTcpConnByPort(80, &count, tcp.path()), 0);
    EXPECT_EQ(count, 7);
    count = 0;
    // No match is still success: the result is 0 and the counter stays as it was.
    EXPECT_EQ(Utils_CountTcpConnByPort(8554, &count, tcp.path()), 0);
    EXPECT_EQ(count, 0);
}

TEST(CountTcpConnByPort, RefusesBadArguments) {
    int count = 0;
    EXPECT_EQ(Utils_CountTcpConnByPort(0, &count, "/proc/net/tcp"), -1);
    EXPECT_EQ(Utils_CountTcpConnByPort(-5, &count, "/proc/net/tcp"), -1);
    EXPECT_EQ(Utils_CountTcpConnByPort(554, nullptr, "/proc/net/tcp"), -1);
    // Unlike CheckIpInMap, an unreadable table is an error here, so the caller can tell it from
    // zero connections.
    EXPECT_EQ(Utils_CountTcpConnByPort(554, &count, "/nonexistent/tcp"), -1);
    EXPECT_EQ(count, 0);
}

TEST(NetDevInfo, ArgumentAndInterfaceErrorsAreLogged) {
    LogCapture log;
    char mac[NET_INFO_TEXT_LEN] = "untouched";
    EXPECT_EQ(Utils_GetNetDevInfo(nullptr, mac, nullptr, nullptr), -1);
    EXPECT_EQ(OnvifMgr_GetNetInfo(nullptr, mac, nullptr, nullptr), -1);
    EXPECT_EQ(log.Count("ifname is null\n"), 2);
    EXPECT_STREQ(mac, "untouched");

    // Both changes are tried even when the first fails (here: no such
    // interface, or no privilege to change one).
    log.Clear();
    EXPECT_EQ(Utils_SetNetDevInfo("onvnosuch0", nullptr, "10.213.9.1", "255.255.255.0"), -1);
    // Only the prefix is compared because the error after it differs with the privileges of the
    // user running the test.
    EXPECT_EQ(CountLogLinesStarting(log, "ret="), 2);

    log.Clear();
    // One bad argument per call: a null address, a null MAC, a MAC of three bytes, and an octet
    // above 255. Each must log exactly one line, four together.
    EXPECT_EQ(Utils_ArpingCheckIp(nullptr, "0.0.0.0", "00:11:22:33:44:55", "eth0", 0), -1);
    EXPECT_EQ(Utils_ArpingCheckIp("10.0.0.1", "0.0.0.0", nullptr, "eth0", 0), -1);
    EXPECT_EQ(Utils_ArpingCheckIp("10.0.0.1", "0.0.0.0", "00:11:22", "eth0", 0), -1);
    EXPECT_EQ(Utils_ArpingCheckIp("10.0.0.300", "0.0.0.0", "00:11:22:33:44:55", "eth0", 0), -1);
    EXPECT_EQ(log.Count("param error\n"), 4);
}

// Two namespaces joined by a veth pair: "camera" (interface cam) and "peer"
// (interface peer, address 10.213.1.2/24).
class NetNsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on both
        // namespaces being there.
        if (!NetNs_Supported(&why)) GTEST_SKIP() << why;
        camera_ = std::make_unique<NetNs>("cam");
        peer_ = std::make_unique<NetNs>("peer");
        ASSERT_TRUE(camera_->ok() && peer_->ok());
        cam_ = NetNs_IfName("cam");
        peerIf_ = NetNs_IfName("per");
        ASSERT_TRUE(NetNs_VethPair(*camera_, cam_, *peer_, peerIf_));
        ASSERT_EQ(camera_->Exec("ip link set dev " + cam_ + " address 00:12:ab:34:cd:56"), 0);
        // Only the peer gets an address. The camera's interface stays without one, which the first
        // test below depends on; tests that need one set it themselves.
        ASSERT_EQ(peer_->Exec("ip addr add 10.213.1.2/24 dev " + peerIf_), 0);
    }

    // Probes `ip` from the camera namespace; *ms receives the time it took.
    int Probe(const char *ip, uint64_t extraMs, int64_t *ms) {
        int rv = -2;
        bool joined = camera_->Run([&] {
            // The clock is read inside the lambda, so entering the namespace does not count
            // towards the measured time.
            uint64_t start = Common_GetSystemCount64();
            rv = Utils_ArpingCheckIp(ip, "10.213.1.1", "00:12:AB:34:CD:56", cam_.c_str(), extraMs);
            *ms = static_cast<int64_t>(Common_GetSystemCount64() - start);
        });
        // A fatal ASSERT needs a void function, so a failed join is only recorded here and rv is
        // returned as -2.
        EXPECT_TRUE(joined);
        return rv;
    }

    std::unique_ptr<NetNs> camera_;
    std::unique_ptr<NetNs> peer_;
    std::string cam_;
    std::string peerIf_;
};

TEST_F(NetNsTest, MacFormsAndInterfaceWithoutAddress) {
    LogCapture log;
    char mac1[NET_INFO_TEXT_LEN] = {0};
    char mac2[NET_INFO_TEXT_LEN] = {0};
    char addr[NET_INFO_TEXT_LEN] = "untouched";
    int r1 = 0;
    int r2 = 0;
    ASSERT_TRUE(camera_->Run([&] {
        r1 = OnvifMgr_GetNetInfo(cam_.c_str(), mac1, nullptr, nullptr);
        r2 = Utils_GetNetDevInfo(cam_.c_str(), mac2, addr, nullptr);
    }));
    EXPECT_EQ(r1, 0);
    // The same hardware address comes back in two forms: plain lower-case digits here, upper case
    // with colons from Utils_GetNetDevInfo.
    EXPECT_STREQ(mac1, "0012ab34cd56");
    // No IPv4 address yet: the MAC is still filled, one failure logged.
    EXPECT_EQ(r2, -1);
    EXPECT_STREQ(mac2, "00:12:AB:34:CD:56");
    EXPECT_STREQ(addr, "untouched");
    EXPECT_EQ(CountLogLinesStarting(log, "ret="), 1);
}

TEST_F(NetNsTest, SetAddressAndNetmaskThenReadThemBack) {
    int set = -2;
    int get = -2;
    char addr[NET_INFO_TEXT_LEN] = {0};
    char mask[NET_INFO_TEXT_LEN] = {0};
    ASSERT_TRUE(camera_->Run([&] {
        // Linux gives a 10.x address set by ioctl a default mask of /8, so reading back /16 shows
        // that the netmask was applied too.
        set = Utils_SetNetDevInfo(cam_.c_str(), nullptr, "10.213.1.1", "255.255.0.0");
        get = Utils_GetNetDevInfo(cam_.c_str(), nullptr, addr, mask);
    }));
    EXPECT_EQ(set, 0);
    EXPECT_EQ(get, 0);
    EXPECT_STREQ(addr, "10.213.1.1");
    EXPECT_STREQ(mask, "255.255.0.0");
    // Asks the ip tool as well, so that a setter and getter sharing one mistake cannot agree with
    // each other unnoticed.
    EXPECT_EQ(camera_->Exec("ip -4 addr show dev " + cam_ + " | grep -q 10.213.1.1/16"), 0);
}

// Capabilities are per thread: this thread alone loses CAP_NET_ADMIN.
bool DropNetAdmin() {
    struct __user_cap_header_struct hdr = {_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface carries 64 capability bits in two 32-bit halves, so the kernel
    // expects two elements.
    struct __user_cap_data_struct data[2];
    memset(data, 0, sizeof(data));
    if (syscall(SYS_capget, &hdr, data) != 0) return false;
    // CAP_NET_ADMIN is 12, so this clears bit 12 of element 0. The sets are read first because
    // capset replaces them whole, and the other bits must survive.
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    return syscall(SYS_capset, &hdr, data) == 0;
}

TEST_F(NetNsTest, AddressChangeWithoutPrivilegeFailsAndIsLogged) {
    LogCapture log;
    bool dropped = false;
    int set = -2;
    ASSERT_TRUE(camera_->Run([&] {
        dropped = DropNetAdmin();
        if (dropped)
            set = Utils_SetNetDevInfo(cam_.c_str(), nullptr, "10.213.1.1", "255.255.255.0");
    }));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(set, -1);
    // One line for the address and one for the netmask: the second change is tried although the
    // first was refused.
    EXPECT_EQ(log.Count("ret=1(Operation not permitted)\n", COMMON_LOG_ERROR), 2);
    EXPECT_NE(camera_->Exec("ip -4 addr show dev " + cam_ + " | grep -q 10.213.1.1"), 0);
}

TEST_F(NetNsTest, ProbeAnsweredByPeerMeansInUse) {
    LogCapture log;
    int64_t ms = 0;
    EXPECT_EQ(Probe("10.213.1.2", 500, &ms), 1);
    // The wait limit is 500 + 1000 ms; the other 3000 ms are slack for a loaded machine.
    EXPECT_LT(ms, 1500 + 3000);
    EXPECT_EQ(log.Count("10.213.1.2 belongs to someone\n"), 1);
}

TEST_F(NetNsTest, UnansweredProbeIsFreeAfterTheWaitLimit) {
    int64_t ms = 0;
    EXPECT_EQ(Probe("10.213.1.3", 500, &ms), 0);
    // The limit is the extra wait plus one second; generous above it.
    EXPECT_GE(ms, 1450);
    EXPECT_LT(ms, 1500 + 3000);
}

// While the camera probes 10.213.1.3, the peer keeps announcing another
// address with ARP replies aimed at the probed address: they must not end the wait.
TEST_F(NetNsTest, ForeignArpReplyDoesNotEndTheWait) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        peer_->Run([&] {
            int fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ARP));
            // Failure is not reported from this thread; sent then stays 0 and the check on it at
            // the end fails.
            if (fd < 0) return;
            struct sockaddr_ll to;
            memset(&to, 0, sizeof(to));
            to.sll_family = AF_PACKET;
            to.sll_protocol = htons(ETH_P_ARP);
            to.sll_ifindex = static_cast<int>(if_nametoindex(peerIf_.c_str()));
            to.sll_halen = 6;
            memset(to.sll_addr, 0xff, 6);
            // An ARP packet takes 14 + 28 = 42 bytes; the zeros after it pad the frame to
            // Ethernet's minimum of 60 without checksum.
            unsigned char frame[60] = {0};
            const unsigned char peerMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
            memset(frame, 0xff, 6);
            memcpy(frame + 6, peerMac, 6);
            // EtherType 0x0806 (ARP), then hardware type 1 (Ethernet), protocol 0x0800 (IPv4), and
            // address lengths 6 and 4.
            frame[12] = 0x08;
            frame[13] = 0x06;
            frame[14] = 0x00;
            frame[15] = 0x01;
            frame[16] = 0x08;
            frame[17] = 0x00;
            frame[18] = 6;
            frame[19] = 4;
            frame[20] = 0x00;
            frame[21] = 0x02;  // reply
            memcpy(frame + 22, peerMac, 6);
            in_addr_t other = inet_addr("10.213.1.9");
            in_addr_t probed = inet_addr("10.213.1.3");
            memcpy(frame + 28, &other, 4);
            memset(frame + 32, 0xff, 6);
            memcpy(frame + 38, &probed, 4);
            while (!stop.load()) {
                if (sendto(fd, frame, sizeof(frame), 0, reinterpret_cast<struct sockaddr *>(&to),
                           sizeof(to)) == static_cast<ssize_t>(sizeof(frame)))
                    sent++;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            close(fd);
        });
    });
    int64_t ms = 0;
    int rv = Probe("10.213.1.3", 500, &ms);
    // Must come before the join, since the sender loops until it sees the flag. The join in turn
    // must come before the locals the thread uses by reference go out of scope.
    stop.store(true);
    sender.join();
    // At one frame per 50 ms a 1500 ms probe sees about 30; more than 5 proves that the wait
    // really was disturbed.
    EXPECT_GT(sent.load(), 5);
    EXPECT_EQ(rv, 0);
    EXPECT_GE(ms, 1450);
}
