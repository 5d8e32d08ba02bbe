// UDP multicast server and sender: argument refusals, and in throw-away
// network namespaces (root only) the socket per address, interfaces that come
// and go, datagram truncation, the callback's answer and the multicast send.
#include "transport/udp_multicast.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/wsd_net.h"
#include "transport/net_utils.h"

namespace {

int NoAnswer(UdpMultiServerCtx *, int, const char *, char *, int, const char *, void *) {
    return -1;
}

int OpenFds() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

// What the callback saw, and what it answers.
struct Seen {
    std::mutex lock;
    std::vector<std::string> ifNames;
    std::vector<size_t> lengths;
    std::vector<std::string> senders;
    std::vector<int> toGroup;
    int answer = -1;       // the callback's result
    std::string reply;     // written into the buffer when answer is 0
    int groupDelayMs = 0;  // answers to datagrams sent to the group wait this long
};

int Record(UdpMultiServerCtx *server, int, const char *ifName, char *buffer, int bufferLength,
           const char *sender, void *user) {
    Seen *seen = static_cast<Seen *>(user);
    std::lock_guard<std::mutex> lock(seen->lock);
    seen->toGroup.push_back(Utils_UdpMultiServerToGroup(server));
    if (seen->groupDelayMs > 0 && seen->toGroup.back() == 1)
        Utils_UdpMultiServerDeferReply(server, seen->groupDelayMs);
    seen->ifNames.push_back(ifName);
    seen->lengths.push_back(strlen(buffer));
    seen->senders.push_back(sender);
    if (seen->answer == 0) {
        memset(buffer, 0, static_cast<size_t>(bufferLength));
        memcpy(buffer, seen->reply.data(), seen->reply.size());
    }
    return seen->answer;
}

}  // namespace

TEST(UdpMultiServer, RefusesBadParametersAndStartsNothing) {
    LogCapture log;
    UdpMultiServerCtx *server = nullptr;
    const struct {
        int port, pollMs, bufferLength;
        UdpRecvCallback cb;
        bool handle;
    } cases[] = {
        {10, 1000, 8192, NoAnswer, true},  // port of 10
        {3702, 9, 8192, NoAnswer, true},   // poll period of 9 ms
        {3702, 1000, 0, NoAnswer, true},   // no buffer
        {3702, 1000, 8192, nullptr, true}, {3702, 1000, 8192, NoAnswer, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utils_UdpMultiServerStart("239.255.255.250", c.port, c.pollMs, c.bufferLength,
                                            c.cb, nullptr, c.handle ? &server : nullptr),
                  -1);
        EXPECT_EQ(server, nullptr);
    }
    EXPECT_EQ(log.Count("parameters error\n"), 5);
    EXPECT_EQ(Utils_UdpMultiServerStop(&server), -1);
    EXPECT_EQ(Utils_UdpMultiServerStop(nullptr), -1);
}

// camera: eth0 192.168.1.188/24 (and loopback); prober on the same link.
class UdpMultiNsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!link_.Setup("00:12:ab:34:cd:56", &why)) GTEST_SKIP() << why;
        ASSERT_EQ(link_.Camera().Exec("ip addr add 192.168.1.188/24 dev eth0"), 0);
        ASSERT_EQ(link_.Prober().Exec("ip addr add 192.168.1.20/24 dev " + link_.ProberIf()), 0);
    }
    void TearDown() override { Stop(); }

    void Start(int bufferLength = 8192, int sockets = 1) {
        fdsBefore_ = OpenFds();
        int rc = -2;
        // The server's thread is made here, so it lives in the camera's namespace.
        ASSERT_TRUE(link_.Camera().Run([&] {
            rc = Utils_UdpMultiServerStart("239.255.255.250", 3702, 1000, bufferLength, Record,
                                           &seen_, &server_);
        }));
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(Wsd_WaitUntil([&] { return Count() == sockets; }, 3000));
    }
    void Stop() {
        if (server_) {
            EXPECT_EQ(Utils_UdpMultiServerStop(&server_), 0);
        }
        server_ = nullptr;
    }
    int Count() { return Utils_UdpMultiServerSocketCount(server_); }
    std::vector<UdpReply> Probe(const std::string &dest, const std::string &payload,
                                int collectMs = 700) {
        return Wsd_Exchange(link_.Prober(), link_.ProberIf(), dest, 3702, payload, collectMs);
    }
    size_t Handled() {
        std::lock_guard<std::mutex> lock(seen_.lock);
        return seen_.lengths.size();
    }

    WsdLink link_;
    Seen seen_;
    UdpMultiServerCtx *server_ = nullptr;
    int fdsBefore_ = 0;
};

TEST_F(UdpMultiNsTest, AliasAddedAndRemovedFollowsWithoutLeakingSockets) {
    LogCapture log;
    Start();  // 127.0.0.1 on lo is left out: one socket, for eth0
    EXPECT_EQ(log.Count("lo IPV4 Address 127.0.0.1\n"), 1);
    EXPECT_EQ(log.Count("eth0 IPV4 Address 192.168.1.188\n"), 1);

    ASSERT_EQ(link_.Camera().Exec("ip addr add 172.30.0.5/24 dev eth0 label eth0:1"), 0);
    EXPECT_TRUE(Wsd_WaitUntil([&] { return Count() == 2; }, 2500)) << "alias joined within ~1 s";
    // A multicast probe now reaches both sockets, each under its own name.
    Probe("239.255.255.250", "hello");
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        std::vector<std::string> names = seen_.ifNames;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth0:1"}));
        for (const std::string &s : seen_.senders) EXPECT_EQ(s, "192.168.1.20");
    }

    ASSERT_EQ(link_.Camera().Exec("ip addr del 172.30.0.5/24 dev eth0 label eth0:1"), 0);
    EXPECT_TRUE(Wsd_WaitUntil([&] { return Count() == 1; }, 2500));
    // Sockets of the old list are closed: the eventfd and one socket remain.
    EXPECT_EQ(OpenFds(), fdsBefore_ + 2);
    Stop();
    EXPECT_EQ(OpenFds(), fdsBefore_);
}

// An alias's socket hears its own device only, and a unicast datagram goes to
// the record of the address it was sent to: an answer then names an address
// of the interface the probe came in on, the one it was sent to.
TEST_F(UdpMultiNsTest, AliasSocketHearsItsOwnDeviceAndUnicastFindsItsAddress) {
    ASSERT_EQ(link_.Camera().Exec("ip addr add 172.30.0.5/24 dev eth0 label eth0:1"), 0);
    ASSERT_TRUE(NetNs_VethPair(link_.Camera(), "eth1", link_.Prober(), "pr2x"));
    ASSERT_EQ(link_.Camera().Exec("ip addr add 10.9.0.2/24 dev eth1 && ip link set eth1 up"), 0);
    ASSERT_EQ(link_.Prober().Exec("ip addr add 10.9.0.1/24 dev pr2x && ip link set pr2x up && "
                                  "ip addr add 172.30.0.20/24 dev " +
                                  link_.ProberIf()),
              0);
    LogCapture log;
    Start(8192, 3);
    EXPECT_EQ(log.CountContaining("bind to device"), 0);
    auto names = [&] {
        std::lock_guard<std::mutex> lock(seen_.lock);
        std::vector<std::string> n = seen_.ifNames;
        std::sort(n.begin(), n.end());
        seen_.ifNames.clear();
        return n;
    };

    // A multicast probe on eth1 reaches eth1's socket alone, not the alias's.
    Wsd_Exchange(link_.Prober(), "pr2x", "239.255.255.250", 3702, "on eth1", 700);
    EXPECT_EQ(names(), (std::vector<std::string>{"eth1"}));
    // On eth0 it reaches both addresses of that device.
    Probe("239.255.255.250", "on eth0");
    EXPECT_EQ(names(), (std::vector<std::string>{"eth0", "eth0:1"}));
    // A unicast probe to the alias is the alias's; to eth0's address, eth0's.
    Probe("172.30.0.5", "to the alias");
    EXPECT_EQ(names(), (std::vector<std::string>{"eth0:1"}));
    Probe("192.168.1.188", "to eth0");
    EXPECT_EQ(names(), (std::vector<std::string>{"eth0"}));
}

// Every answer comes from the address of the record that answers: the
// alias's from the alias (it came from eth0's first address, and a client
// that matches an answer to the address it probed dropped it), at once or
// after its delay.
TEST_F(UdpMultiNsTest, AnswersComeFromTheAnsweringAddress) {
    ASSERT_EQ(link_.Camera().Exec("ip addr add 172.30.0.5/24 dev eth0 label eth0:1"), 0);
    ASSERT_EQ(link_.Prober().Exec("ip addr add 172.30.0.20/24 dev " + link_.ProberIf()), 0);
    Start(8192, 2);
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.answer = 0;
        seen_.reply = "answer";
    }
    auto sources = [](const std::vector<UdpReply> &replies) {
        std::vector<std::string> from;
        for (const UdpReply &r : replies) from.push_back(r.from);
        std::sort(from.begin(), from.end());
        return from;
    };
    for (int groupDelayMs : {0, 300}) {
        SCOPED_TRACE(groupDelayMs);
        {
            std::lock_guard<std::mutex> lock(seen_.lock);
            seen_.groupDelayMs = groupDelayMs;
        }
        EXPECT_EQ(sources(Probe("172.30.0.5", "to the alias")),
                  (std::vector<std::string>{"172.30.0.5"}));
        EXPECT_EQ(sources(Probe("192.168.1.188", "to eth0")),
                  (std::vector<std::string>{"192.168.1.188"}));
        EXPECT_EQ(sources(Probe("239.255.255.250", "to the group", 1000)),
                  (std::vector<std::string>{"172.30.0.5", "192.168.1.188"}));
    }
}

TEST_F(UdpMultiNsTest, NewAddressOnTheSameNameKeepsTheSocket) {
    Start();
    LogCapture log;
    int rc = -2;
    ASSERT_TRUE(link_.Camera().Run(
        [&] { rc = Utils_SetNetDevInfo("eth0", nullptr, "192.168.1.77", "255.255.255.0"); }));
    ASSERT_EQ(rc, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(log.Count("network dev changed \n"), 0);
    EXPECT_EQ(Count(), 1);
    // The membership belongs to the device: probes still arrive.
    Probe("239.255.255.250", "after the move");
    EXPECT_EQ(Handled(), 1u);
}

// Adaptive IP moves the device while its socket (and record) stay: the
// answers come from the address the device has now, not the record's old one
// (a prober whose reverse-path filter knows no route back drops those).
TEST_F(UdpMultiNsTest, AnswersAfterAMoveComeFromTheNewAddress) {
    Start();
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.answer = 0;
        seen_.reply = "answer";
    }
    int rc = -2;
    ASSERT_TRUE(link_.Camera().Run(
        [&] { rc = Utils_SetNetDevInfo("eth0", nullptr, "10.5.0.7", "255.255.255.0"); }));
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(link_.Prober().Exec("ip addr add 10.5.0.20/24 dev " + link_.ProberIf()), 0);
    for (const char *dest : {"10.5.0.7", "239.255.255.250"}) {
        SCOPED_TRACE(dest);
        std::vector<UdpReply> r = Probe(dest, "after the move");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].from, "10.5.0.7");
    }
}

TEST_F(UdpMultiNsTest, LinkDownUpAndInterfaceMadeAgainStillReceive) {
    Start();
    ASSERT_EQ(link_.Camera().Exec("ip link set eth0 down && ip link set eth0 up"), 0);
    ASSERT_TRUE(Wsd_WaitUntil(
        [&] { return link_.Camera().Exec("ip link show eth0 | grep -q 'state UP'") == 0; }, 5000));
    EXPECT_TRUE(Wsd_WaitUntil(
        [&] {
            Probe("239.255.255.250", "link back", 300);
            return Handled() >= 1;
        },
        5000));

    // The same name and address on a new device: the old socket's binding and
    // membership point at a device that is gone, so the server must rebuild.
    size_t before = Handled();
    ASSERT_EQ(link_.Camera().Exec("ip link del eth0"), 0);
    ASSERT_TRUE(NetNs_VethPair(link_.Camera(), "eth0", link_.Prober(), link_.ProberIf()));
    ASSERT_EQ(link_.Camera().Exec("ip addr add 192.168.1.188/24 dev eth0"), 0);
    ASSERT_EQ(link_.Prober().Exec("ip addr add 192.168.1.20/24 dev " + link_.ProberIf()), 0);
    EXPECT_TRUE(Wsd_WaitUntil(
        [&] {
            Probe("239.255.255.250", "new device", 300);
            return Handled() > before;
        },
        6000));
}

TEST_F(UdpMultiNsTest, DatagramsAreTruncatedAndAnsweredAsTheCallbackSays) {
    Start(64);
    LogCapture log;
    // 64 bytes and more reach the callback cut to 63 and terminated.
    Probe("192.168.1.188", std::string(64, 'x'), 300);
    Probe("192.168.1.188", std::string(200, 'y'), 300);
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        EXPECT_EQ(seen_.lengths, (std::vector<size_t>{63, 63}));
    }

    // A callback that returns 0 with a cleared buffer sends an empty datagram.
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.answer = 0;
        seen_.reply = "";
    }
    std::vector<UdpReply> r = Probe("192.168.1.188", "probe");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, "");
    EXPECT_EQ(r[0].fromPort, 3702);
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.reply = "answer";
    }
    r = Probe("192.168.1.188", "probe");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, "answer");
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.answer = -1;
    }
    EXPECT_TRUE(Probe("192.168.1.188", "probe").empty());

    // An empty datagram is ignored: no rebuild, no pause, the next one is served.
    size_t before = Handled();
    Probe("192.168.1.188", "", 100);
    Probe("192.168.1.188", "next", 300);
    EXPECT_EQ(Handled(), before + 1);
    EXPECT_EQ(log.CountContaining("recvfrom err"), 0);
    EXPECT_EQ(log.Count("network dev changed \n"), 0);
}

// A deferred answer waits on the server's queue while the thread serves
// the next datagram: the answer to a unicast datagram sent after a group
// one comes first, the group's after its delay, each to its own sender.
TEST_F(UdpMultiNsTest, DeferredAnswerWaitsWithoutHoldingTheThread) {
    Start();
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        seen_.answer = 0;
        seen_.reply = "answer";
        seen_.groupDelayMs = 800;
    }
    std::vector<UdpReply> group, direct;
    std::thread multicast([&] { group = Probe("239.255.255.250", "to the group", 2000); });
    ASSERT_TRUE(Wsd_WaitUntil([&] { return Handled() == 1; }, 3000));
    direct = Probe("192.168.1.188", "to the camera", 500);
    multicast.join();
    ASSERT_EQ(direct.size(), 1u) << "served while the group's answer waits";
    EXPECT_EQ(direct[0].data, "answer");
    EXPECT_LT(direct[0].afterMs, 500);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].data, "answer");
    EXPECT_EQ(group[0].fromPort, 3702);
    EXPECT_GE(group[0].afterMs, 800);
    {
        std::lock_guard<std::mutex> lock(seen_.lock);
        EXPECT_EQ(seen_.toGroup, (std::vector<int>{1, 0}));
    }

    // A stop with an answer waiting drops it and ends at once.
    std::vector<UdpReply> late;
    std::thread waiting([&] { late = Probe("239.255.255.250", "dropped", 1500); });
    ASSERT_TRUE(Wsd_WaitUntil([&] { return Handled() == 3; }, 3000));
    Stop();
    waiting.join();
    EXPECT_TRUE(late.empty());
}

TEST_F(UdpMultiNsTest, SendtoMulticastGoesOutOnTheNamedInterface) {
    std::string hello = std::string(3000, 'h');
    int rc = -2;
    std::vector<UdpReply> got = Wsd_Listen(link_.Prober(), link_.ProberIf(), 800, [&] {
        link_.Camera().Run([&] { rc = Utils_SendtoMulticast(hello.data(), hello.size(), "eth0"); });
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, hello);
    EXPECT_EQ(got[0].from, "192.168.1.188");
    int bad = -2;
    link_.Camera().Run([&] { bad = Utils_SendtoMulticast("x", 1, "nosuch0"); });
    EXPECT_EQ(bad, -1);  // bound to no device: no route to the group
}
