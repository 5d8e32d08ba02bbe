// Adaptive IP with its calls faked: the preconditions, the candidate rules,
// failed attempts that put the old address back, the writes of a success;
// and the RTSP port of the media server file with its modification-time cache.
#include "discovery/adaptive_ip.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/device/network.h"
#include "tests/support/log_capture.h"

namespace {

// The camera as the fake calls see it.
struct FakeCamera {
    std::string addr = "192.168.1.188";
    std::string mask = "255.255.0.0";
    int rtspPort = 554;
    int rtspViewers = 0;
    int defaultPassword = 1;
    bool setFails = false;
    bool netInfoUnreadable = false;
    std::set<std::string> inArpTable;
    std::set<std::string> answerFirst;   // answered at the first check
    std::set<std::string> answerSecond;  // answered only once the camera holds it
    std::deque<uint16_t> draws;          // Common_Rand16 values; then 100 for ever
    std::vector<std::string> sets;       // "addr/mask" of every interface change
    std::vector<std::string> arpChecks;
    int pauses = 0;
    NetEthCfg written{};
    int setNetInfoCalls = 0;
    std::string savedAddr;
};
// The fakes are free functions with no context argument, so they reach the running test's camera
// through this pointer. The fixture sets it in SetUp and clears it in TearDown; calling a fake
// outside that span would dereference null.
FakeCamera *s_cam = nullptr;

int LoadPort() { return s_cam->rtspPort; }
// Adds to the count instead of setting it, so the caller has to start from an initialised value.
// Viewers are counted just when the port asked for is the camera's own.
int CountConn(int port, int *count) {
    if (port == s_cam->rtspPort) *count += s_cam->rtspViewers;
    return 0;
}
int IsDefault() { return s_cam->defaultPassword; }
// Each output may be null and is then skipped. Address and mask come from the live state, so a
// query after SetDev sees the changed values.
int GetDev(const char *, char *mac, char *addr, char *mask) {
    if (mac) strcpy(mac, "00:12:AB:34:CD:56");
    if (addr) strcpy(addr, s_cam->addr.c_str());
    if (mask) strcpy(mask, s_cam->mask.c_str());
    return 0;
}
int InMap(const char *ip) { return s_cam->inArpTable.count(ip) ? 1 : 0; }
int Arping(const char *ip, const char *, const char *, const char *, uint64_t) {
    s_cam->arpChecks.push_back(ip);
    if (s_cam->answerFirst.count(ip)) return 1;
    return s_cam->answerSecond.count(ip) && s_cam->addr == ip ? 1 : 0;
}
// Records the request before it can fail, so a refused change still shows up in sets. A null mask
// leaves the old one in place and is recorded as "-".
int SetDev(const char *, const char *addr, const char *mask) {
    s_cam->sets.push_back(std::string(addr) + "/" + (mask ? mask : "-"));
    if (s_cam->setFails) return -1;
    s_cam->addr = addr;
    if (mask) s_cam->mask = mask;
    return 0;
}
// Hands out constant stored settings with DHCP on, whatever addr holds now, so a test can tell the
// fields the run replaced from those it passed through.
int ReqNet(NetEthCfg *cfg) {
    if (s_cam->netInfoUnreadable) return -1;
    strcpy(cfg->EthName, "eth0");
    cfg->EnableDhcp = 1;
    strcpy(cfg->IpAddrV4, "192.168.1.188");
    strcpy(cfg->IpMaskV4, "255.255.0.0");
    strcpy(cfg->GatewayV4, "192.168.1.1");
    return 0;
}
int SetNet(const NetEthCfg *cfg) {
    s_cam->written = *cfg;
    s_cam->setNetInfoCalls++;
    return 0;
}
int Save(const char *addr) {
    s_cam->savedAddr = addr;
    return 0;
}
// Once the queue is empty the value stays 100, which maps to 100 % 253 + 2 = 102. Drawing again
// then yields the same candidate each time.
uint16_t Rand16() {
    if (s_cam->draws.empty()) return 100;
    uint16_t v = s_cam->draws.front();
    s_cam->draws.pop_front();
    return v;
}
uint32_t Rand32() { return 0; }
void Pause(unsigned int) { s_cam->pauses++; }

// The entries are positional, so their order has to follow the members of AdaptiveIpOps.
const AdaptiveIpOps kFakeOps = {LoadPort, CountConn, IsDefault, GetDev, InMap,  Arping, SetDev,
                                ReqNet,   SetNet,    Save,      Rand16, Rand32, Pause};

// Rand16 values that give the last octets wanted (value % 253 + 2).
uint16_t Octet(int last) { return static_cast<uint16_t>(last - 2); }

class AdaptiveIp : public ::testing::Test {
protected:
    void SetUp() override {
        s_cam = &cam_;
        cfg_ = OnvifCfgStruct{};
        cfg_.adaptiveIp = 1;
        // The fixed flag lives outside the fixture and a successful run sets it, so it is cleared
        // on both sides of a test to keep one from influencing the next.
        AdaptiveIp_ResetFixedFlag();
    }
    void TearDown() override {
        AdaptiveIp_ResetFixedFlag();
        s_cam = nullptr;
    }
    // The default sender lies outside the camera's 192.168.x.x network, so a plain Run() asks for
    // a move into 10.0.0.x.
    int Run(const char *sender = "10.0.0.7") {
        return AdaptiveIp_Run(kFakeOps, "eth0", sender, cfg_);
    }
    FakeCamera cam_;
    OnvifCfgStruct cfg_{};
};

}  // namespace

TEST_F(AdaptiveIp, MovesIntoTheProbersSubnetAndSavesTheFixedSettings) {
    cam_.draws = {Octet(42)};
    EXPECT_EQ(Run(), 1);
    // The netmask the camera had stays (the kernel would give a 10.x address /8).
    EXPECT_EQ(cam_.sets, (std::vector<std::string>{"10.0.0.42/255.255.0.0"}));
    // The same candidate is checked twice: before the camera takes it and again while the camera
    // holds it.
    EXPECT_EQ(cam_.arpChecks, (std::vector<std::string>{"10.0.0.42", "10.0.0.42"}));
    EXPECT_EQ(cam_.pauses, 1);
    EXPECT_EQ(cam_.setNetInfoCalls, 1);
    EXPECT_EQ(cam_.written.EnableDhcp, 0);
    EXPECT_STREQ(cam_.written.IpAddrV4, "10.0.0.42");
    EXPECT_STREQ(cam_.written.GatewayV4, "10.0.0.1");
    EXPECT_STREQ(cam_.written.IpMaskV4, "255.255.0.0");  // as read
    EXPECT_EQ(cam_.savedAddr, "10.0.0.42");
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 1);

    // Interface settings that cannot be read are not written back emptied.
    cam_ = FakeCamera();
    cam_.netInfoUnreadable = true;
    AdaptiveIp_ResetFixedFlag();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(cam_.setNetInfoCalls, 0);
    EXPECT_EQ(cam_.savedAddr, "10.0.0.102");  // Rand16 100: the camera did move
}

TEST_F(AdaptiveIp, PreconditionsKeepTheCameraWhereItIs) {
    LogCapture log;
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture; camera and configuration are
        // passed in instead. A null logText means the row makes no claim about the log.
        void (*arrange)(FakeCamera *, OnvifCfgStruct *);
        const char *sender;
        const char *logText;
    };
    const Case cases[] = {
        {"an RTSP viewer", [](FakeCamera *c, OnvifCfgStruct *) { c->rtspViewers = 1; }, "10.0.0.7",
         nullptr},
        {"sender 0.x", [](FakeCamera *, OnvifCfgStruct *) {}, "0.0.0.0",
         "---------remoteIp is NULL!\n"},
        {"a changed password", [](FakeCamera *c, OnvifCfgStruct *) { c->defaultPassword = 0; },
         "10.0.0.7", "---------is not default password\n"},
        {"on its own address in the prober's subnet",
         [](FakeCamera *c, OnvifCfgStruct *cfg) {
             // Two things must hold for this refusal: the address shares the sender's subnet and
             // equals fixedIpAddr. With fixedIpAddr empty the same address does move, as the last
             // run of this test shows.
             c->addr = "10.0.0.42";
             strcpy(cfg->fixedIpAddr, "10.0.0.42");
         },
         "10.0.0.9", "Same network segment! adaptiveIp! NO MODIFY!\n"},
        {"no address", [](FakeCamera *c, OnvifCfgStruct *) { c->addr = ""; }, "10.0.0.7", nullptr},
    };
    for (const Case &c : cases) {
        // Assigning a fresh value resets the state but keeps the object where it is, so s_cam
        // stays valid.
        cam_ = FakeCamera();
        cfg_ = OnvifCfgStruct{};
        cfg_.adaptiveIp = 1;
        log.Clear();
        c.arrange(&cam_, &cfg_);
        EXPECT_EQ(Run(c.sender), 0) << c.what;
        EXPECT_TRUE(cam_.sets.empty()) << c.what;
        EXPECT_TRUE(cam_.arpChecks.empty()) << c.what;
        EXPECT_EQ(cam_.setNetInfoCalls, 0) << c.what;
        if (c.logText) {
            EXPECT_EQ(log.Count(c.logText), 1) << c.what;
        }
    }
    // Without a known RTSP port the viewer test is skipped.
    cam_ = FakeCamera();
    // CountConn would match port 0 and report the viewer, so the run can succeed only if that
    // count is not asked for or not heeded.
    cam_.rtspPort = 0;
    cam_.rtspViewers = 1;
    EXPECT_EQ(Run(), 1);
    // A camera that never adapted moves even when the prober shares its subnet.
    cam_ = FakeCamera();
    cam_.addr = "10.0.0.42";
    cfg_ = OnvifCfgStruct{};
    // The run before has set the fixed flag, yet this one still moves: AdaptiveIp_Armed looks at
    // the flag, AdaptiveIp_Run does not.
    EXPECT_EQ(Run("10.0.0.9"), 1);
}

TEST_F(AdaptiveIp, SkippedCandidatesAreNotCountedAndTenFailuresEndIt) {
    // 192.168.1.188 and an address in the ARP table are drawn again without
    // counting; ten answered candidates end the procedure without a change.
    cam_.inArpTable = {"192.168.1.50"};
    cam_.draws = {Octet(188), Octet(50)};
    for (int i = 0; i < 10; i++) {
        cam_.draws.push_back(Octet(60 + i));
        cam_.answerFirst.insert("192.168.1." + std::to_string(60 + i));
    }
    cam_.draws.push_back(Octet(99));  // would be free: never reached
    EXPECT_EQ(Run("192.168.1.7"), 0);
    // Twelve values are drawn, but .188 and .50 are dropped before any ARP check, leaving the ten
    // from .60 to .69.
    EXPECT_EQ(cam_.arpChecks.size(), 10u);
    EXPECT_EQ(cam_.arpChecks.front(), "192.168.1.60");
    EXPECT_TRUE(cam_.sets.empty());
    EXPECT_EQ(cam_.setNetInfoCalls, 0);
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 0);
}

TEST_F(AdaptiveIp, CandidateAnsweredAtTheSecondCheckGivesTheOldAddressBack) {
    LogCapture log;
    for (int i = 0; i < 10; i++) {
        cam_.draws.push_back(Octet(20 + i));
        cam_.answerSecond.insert("10.0.0." + std::to_string(20 + i));
    }
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(cam_.sets.size(), 20u);
    for (size_t i = 0; i < cam_.sets.size(); i += 2) {
        EXPECT_EQ(cam_.sets[i], "10.0.0." + std::to_string(20 + i / 2) + "/255.255.0.0");
        EXPECT_EQ(cam_.sets[i + 1], "192.168.1.188/255.255.0.0") << "restored after " << i / 2;
    }
    EXPECT_EQ(cam_.addr, "192.168.1.188");
    EXPECT_EQ(cam_.mask, "255.255.0.0");
    EXPECT_EQ(log.CountContaining("2]10.0.0."), 10);
    EXPECT_EQ(cam_.setNetInfoCalls, 0);

    // One failure, then a free candidate: the first check of the next one
    // runs from the old address again.
    cam_ = FakeCamera();
    cam_.draws = {Octet(20), Octet(30)};
    cam_.answerSecond = {"10.0.0.20"};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(cam_.sets,
              (std::vector<std::string>{"10.0.0.20/255.255.0.0", "192.168.1.188/255.255.0.0",
                                        "10.0.0.30/255.255.0.0"}));
    EXPECT_EQ(cam_.addr, "10.0.0.30");
}

TEST_F(AdaptiveIp, AddressChangeRefusedStopsWithoutStoringAnything) {
    LogCapture log;
    // No draw is queued, so the candidate is 10.0.0.102. Nobody answers for it, which takes the
    // run as far as the refused address change.
    cam_.setFails = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(cam_.setNetInfoCalls, 0);
    EXPECT_TRUE(cam_.savedAddr.empty());
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 0);
    EXPECT_EQ(cam_.addr, "192.168.1.188");
    EXPECT_EQ(log.CountContaining("adaptive ip stops"), 1);
}

TEST_F(AdaptiveIp, ArpTableThatKnowsTheWholeSubnetDoesNotHangTheProbe) {
    // Covers all 253 octets that value % 253 + 2 can give. Skipped candidates do not count towards
    // the ten failures, so the run needs a separate limit on draws to end here.
    for (int i = 2; i <= 254; i++) cam_.inArpTable.insert("10.0.0." + std::to_string(i));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(cam_.arpChecks.empty());
}

TEST_F(AdaptiveIp, ArmedOnlyOnTheCamerasInterface) {
    OnvifCfgStruct cfg{};
    cfg.adaptiveIp = 1;
    EXPECT_TRUE(AdaptiveIp_Armed(cfg, "eth0"));
    EXPECT_FALSE(AdaptiveIp_Armed(cfg, "eth0:1"));
    EXPECT_FALSE(AdaptiveIp_Armed(cfg, nullptr));
    // The flag outranks cfg.adaptiveIp, which is still 1; TearDown clears it again.
    AdaptiveIp_SetFixedFlag();
    EXPECT_FALSE(AdaptiveIp_Armed(cfg, "eth0"));
}

namespace {

// A temporary file of its own for each test, removed with the object, whose content and
// modification time are set separately.
class MediaServerFile {
public:
    MediaServerFile() {
        // mkstemp writes the final name over the six X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/onvif_mediaserverXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        path_ = tmpl;
    }
    ~MediaServerFile() { unlink(path_.c_str()); }
    // Replaces the whole content and, as a side effect, moves the modification time to now; a test
    // that needs a known time calls SetTime afterwards.
    void Write(const std::string &text) {
        FILE *f = fopen(path_.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    void SetTime(time_t sec) {
        // The first entry is the access time, the second the modification time. Zero nanoseconds
        // make two calls with the same second give identical stamps.
        struct timespec t[2] = {{sec, 0}, {sec, 0}};
        utimensat(AT_FDCWD, path_.c_str(), t, 0);
    }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace

TEST(RtspPort, ReadFromTheFirstRtspPortLine) {
    // Absent, zero and out-of-range ports all come back as 0; 9999999 is above 65535, the largest
    // TCP port.
    const struct {
        const char *text;
        int port;
    } cases[] = {
        {"{\n  \"RtspPort\": 554,\n  \"HttpPort\": 80\n}\n", 554},
        {"{\"Rtsp\": {\"RtspPort\": 8554, \"Auth\": 1}}", 8554},  // first digit run of the line
        {"RtspPort=0554\n", 554},                                 // leading 0 is skipped
        {"\"HttpPort\": 80\n", 0},                                // no RtspPort line
        {"\"RtspPort\": 0\n", 0},
        {"\"RtspPort\": 9999999\n", 0},  // no port at all
        {"", 0},
    };
    MediaServerFile file;
    for (const auto &c : cases) {
        file.Write(c.text);
        // Port and stamp start afresh for each text, since rewrites in quick succession may share
        // a modification time and the cached port would then answer for the next case.
        int32_t port = 0;
        int64_t stamp = 0;
        EXPECT_EQ(LoadRtspPortFromFile(file.path(), &port, &stamp), c.port) << c.text;
        EXPECT_EQ(port, c.port) << "cached only when found: " << c.text;
    }
    int32_t port = 0;
    int64_t stamp = 0;
    EXPECT_EQ(LoadRtspPortFromFile("/nonexistent/MediaServer.json", &port, &stamp), 0);
}

TEST(RtspPort, CachedWhileTheModificationTimeStays) {
    MediaServerFile file;
    file.Write("\"RtspPort\": 554\n");
    file.SetTime(1700000000);
    int32_t port = 0;
    int64_t stamp = 0;
    ASSERT_EQ(LoadRtspPortFromFile(file.path(), &port, &stamp), 554);
    // Capturing starts after the first load, so the single line counted at the end belongs to the
    // reload.
    LogCapture log;
    file.Write("\"RtspPort\": 8554\n");
    // Puts the old time back after the rewrite. The file now says 8554 but 554 is still returned,
    // which shows that the time decides and not the content.
    file.SetTime(1700000000);
    EXPECT_EQ(LoadRtspPortFromFile(file.path(), &port, &stamp), 554);
    EXPECT_EQ(log.Count("load rtsp port from cfgfiles \n"), 0);
    file.SetTime(1700000001);
    EXPECT_EQ(LoadRtspPortFromFile(file.path(), &port, &stamp), 8554);
    EXPECT_EQ(log.Count("load rtsp port from cfgfiles \n"), 1);
}
