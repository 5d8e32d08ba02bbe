// WS-Discovery and adaptive IP of the real daemon, in network namespaces made
// here (root only): the camera's namespace with eth0 and an alias, a prober
// on the same link that also answers ARP for chosen addresses. The Hello at
// start, probes by multicast and unicast, the silence file, the recorder
// marker, and the adaptive-IP moves and the guards that prevent them.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/if_ether.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "discovery/adaptive_ip.h"
#include "services/device/network.h"
#include "tests/support/child_process.h"
#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"
#include "tests/support/wsd_net.h"
#include "transport/net_utils.h"

namespace {

constexpr const char *kGroup = "239.255.255.250";
constexpr const char *kCameraMac = "00:12:ab:34:cd:56";
constexpr const char *kEndpoint = "urn:uuid:2419d68a-2dd2-21b2-a205-0012ab34cd56";

struct Sent {
    std::string relatesTo, address, xaddrs, from;
};

Sent Parse(const UdpReply &r) {
    Sent s;
    s.from = r.from;
    s.relatesTo = SoapBodyTexts(r.data, "wa:RelatesTo").empty()
                      ? ""
                      : SoapBodyTexts(r.data, "wa:RelatesTo")[0];
    std::vector<std::string> a = SoapBodyTexts(r.data, "wa:Address");
    std::vector<std::string> x = SoapBodyTexts(r.data, "wd:XAddrs");
    s.address = a.empty() ? "" : a[0];
    s.xaddrs = x.empty() ? "" : x[0];
    return s;
}

cJSON *StateAt(const DaemonProcess &cam, const std::string &uri) {
    std::string out;
    if (cam.Camsim().Ctl({"state", "get", uri}, &out) != 0) return nullptr;
    return cJSON_Parse(out.c_str());
}

std::string JsonText(const cJSON *obj, const char *name) {
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, name);
    return cJSON_IsString(item) ? item->valuestring : std::string();
}

// The daemon's stored configuration (Modules/Onvif/Config of camsim's state file).
std::string StoredConfig(const DaemonProcess &cam, const char *name) {
    cJSON *root = cJSON_Parse(Child_ReadFile(cam.Camsim().StatePath()).c_str());
    const cJSON *cfg = cJSON_GetObjectItem(
        cJSON_GetObjectItem(cJSON_GetObjectItem(root, "Modules"), "Onvif"), "Config");
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(cfg, name);
    std::string value = cJSON_IsString(item)   ? item->valuestring
                        : cJSON_IsNumber(item) ? std::to_string(item->valueint)
                                               : "";
    cJSON_Delete(root);
    return value;
}

// camera: eth0 192.168.1.188/24 with the alias eth0:1 172.30.0.5/24; prober
// on the same link. The daemon runs in the camera's namespace; camsim stays
// here and is reached over its socket.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!link_.Setup(kCameraMac, &why)) GTEST_SKIP() << why;
        ASSERT_EQ(link_.Camera().Exec("ip addr add 192.168.1.188/24 dev eth0 && "
                                      "ip addr add 172.30.0.5/24 dev eth0 label eth0:1"),
                  0);
        cam_.SetDaemonNetns(link_.Camera().name());
        cam_.SetDaemonEnv("ONVIF_DISCOVERY_SILENCE_FILE", cam_.Dir() + "/no_response");
        cam_.SetDaemonEnv("ONVIF_MEDIA_SERVER_FILE", cam_.Dir() + "/MediaServer.json");
        FILE *f = fopen((cam_.Dir() + "/MediaServer.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("{\n  \"RtspPort\": 554\n}\n", f);
        fclose(f);
    }
    // The prober's addresses (the first is its probes' source).
    void ProberAt(const std::string &cidrs) { ASSERT_EQ(link_.Prober().Exec(cidrs), 0); }
    void FreshCamera(
        const std::string &config = R"({"AdaptiveIp":1,"FixedIp":0,"Timeout":86400})") {
        ASSERT_TRUE(cam_.StoreOnvifConfig(config));
        cam_.SetCamsimEnv("CAMSIM_DEFAULT_PASSWORD", cam_.AdminPassword());
    }
    std::vector<UdpReply> Probe(const std::string &dest, const std::string &id, int collectMs) {
        return Wsd_Exchange(link_.Prober(), link_.ProberIf(), dest, 3702, Wsd_Probe(id), collectMs);
    }
    std::string CameraAddr() {
        char addr[NET_INFO_TEXT_LEN] = {0};
        link_.Camera().Run([&] { Utils_GetNetDevInfo("eth0", nullptr, addr, nullptr); });
        return addr;
    }

    WsdLink link_;
    DaemonProcess cam_;
};

TEST_F(Discovery, HelloAtStartThenOneAnswerPerAddress) {
    // One answer a second to a sender, and from the camera: a probe that
    // reaches both addresses counts once (each answer took one, and the
    // alias's was dropped).
    cam_.SetDaemonEnv("ONVIF_DISCOVERY_ANSWER_RATE", "1");
    cam_.SetDaemonEnv("ONVIF_DISCOVERY_ANSWER_BUDGET", "1");
    ProberAt("ip addr add 192.168.1.20/24 dev " + link_.ProberIf() +
             " && ip addr add 172.30.0.20/24 dev " + link_.ProberIf());
    bool started = false;
    std::vector<UdpReply> hello =
        Wsd_Listen(link_.Prober(), link_.ProberIf(), 6000, [&] { started = cam_.Start(); });
    ASSERT_TRUE(started) << cam_.Log();
    ASSERT_EQ(hello.size(), 1u) << cam_.Log();
    EXPECT_EQ(SoapBodyTexts(hello[0].data, "wa:Action")[0],
              "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello");
    EXPECT_EQ(Parse(hello[0]).address, kEndpoint);
    EXPECT_EQ(Parse(hello[0]).xaddrs, "http://192.168.1.188:80/onvif/device_service");

    // Multicast: one answer from each address of the camera, each naming its own.
    std::vector<UdpReply> answers = Probe(kGroup, "uuid:multicast-1", 1500);
    std::set<std::string> xaddrs;
    for (const UdpReply &r : answers) {
        Sent s = Parse(r);
        EXPECT_EQ(s.relatesTo, "uuid:multicast-1");
        EXPECT_EQ(s.address, kEndpoint);
        EXPECT_EQ(r.fromPort, 3702);
        xaddrs.insert(s.xaddrs);
    }
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(xaddrs, (std::set<std::string>{"http://192.168.1.188:80/onvif/device_service",
                                             "http://172.30.0.5:80/onvif/device_service"}));

    // Unicast to port 3702: one answer.
    answers = Probe("192.168.1.188", "uuid:unicast-1", 1000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Parse(answers[0]).relatesTo, "uuid:unicast-1");
    EXPECT_EQ(Parse(answers[0]).xaddrs, "http://192.168.1.188:80/onvif/device_service");

    // Neither another datagram nor anything while the silence file exists.
    EXPECT_TRUE(Wsd_Exchange(link_.Prober(), link_.ProberIf(), "192.168.1.188", 3702,
                             "<discovery><Hello/></discovery>", 700)
                    .empty());
    FILE *f = fopen((cam_.Dir() + "/no_response").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(Probe(kGroup, "uuid:silenced", 1000).empty());
    EXPECT_GE(cam_.CountLog("Onvif Discovery No Response!\n"), 1);
    unlink((cam_.Dir() + "/no_response").c_str());
    EXPECT_EQ(Probe("192.168.1.188", "uuid:after", 1000).size(), 1u);
}

TEST_F(Discovery, FreshCameraMovesIntoTheProbersSubnetPastAddressesInUse) {
    // The prober answers ARP for 10.0.0.2 to 10.0.0.127 (its own addresses).
    std::string batch = "ip addr add 10.0.0.7/24 dev " + link_.ProberIf();
    for (int i = 2; i <= 127; i++)
        if (i != 7)
            batch += " && ip addr add 10.0.0." + std::to_string(i) + "/32 dev " + link_.ProberIf();
    ProberAt(batch);
    FreshCamera();
    ASSERT_TRUE(cam_.Start()) << cam_.Log();

    std::vector<UdpReply> answers;
    ASSERT_TRUE(Wsd_WaitUntil(
        [&] {
            answers = Probe(kGroup, "uuid:adapt-1", 2000);
            return !answers.empty();
        },
        90000))
        << cam_.Log();
    std::string moved = CameraAddr();
    ASSERT_EQ(moved.rfind("10.0.0.", 0), 0u) << moved;
    int last = atoi(moved.c_str() + 7);
    EXPECT_GE(last, 128) << "an address the prober answers for was taken";
    EXPECT_LE(last, 254);
    for (const UdpReply &r : answers) {
        if (Parse(r).xaddrs.find("10.0.0.") != std::string::npos) {
            EXPECT_EQ(Parse(r).xaddrs, "http://" + moved + ":80/onvif/device_service");
        }
    }

    // The camera keeps the netmask it had and the settings follow the move.
    char mask[NET_INFO_TEXT_LEN] = {0};
    link_.Camera().Run([&] { Utils_GetNetDevInfo("eth0", nullptr, nullptr, mask); });
    EXPECT_STREQ(mask, "255.255.255.0");
    EXPECT_TRUE(Wsd_WaitUntil([&] { return StoredConfig(cam_, "FixedIpAddr") == moved; }, 5000));
    cJSON *eth = StateAt(cam_, "/NetWork/NetAttr/Eth/0");
    ASSERT_NE(eth, nullptr);
    EXPECT_EQ(JsonText(eth, "IpAddrV4"), moved);
    EXPECT_EQ(JsonText(eth, "GatewayV4"), "10.0.0.1");
    EXPECT_EQ(cJSON_GetObjectItem(eth, "EnableDhcp")->valueint, 0);
    cJSON_Delete(eth);

    // Once per process: the next probe is answered at once, from where it is.
    int checks = cam_.CountLog("try to checkip");
    answers = Probe(moved, "uuid:adapt-2", 1000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(cam_.CountLog("try to checkip"), checks);

    // A new process on the address it chose stays while the prober shares its /24.
    cam_.Signal(SIGINT);
    ASSERT_EQ(cam_.WaitDaemon(10000), 0);
    ASSERT_TRUE(cam_.StartDaemon());
    ASSERT_TRUE(cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE\n", 30000));
    answers = Probe(moved, "uuid:adapt-3", 1500);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(cam_.WaitForLog("Same network segment! adaptiveIp! NO MODIFY!\n", 3000));
    EXPECT_EQ(CameraAddr(), moved);
}

// Each row: a camera that would move, but for one thing.
TEST_F(Discovery, GuardsKeepTheCameraWhereItIs) {
    ProberAt("ip addr add 10.0.0.7/24 dev " + link_.ProberIf());
    enum Guard { RTSP_VIEWER, CHANGED_PASSWORD, RUN_TIME_OVER, RECORDER_MARKER };
    const struct {
        Guard guard;
        const char *what;
        const char *logText;
    } rows[] = {
        {RTSP_VIEWER, "a live RTSP viewer", "rtsp connectedNum is 1\n"},
        {CHANGED_PASSWORD, "a changed password", " ---------is not default password\n"},
        {RUN_TIME_OVER, "the adaptive run time is over", "fixedip:[1]t[0]\n"},
        {RECORDER_MARKER, "a recorder that manages addresses", "fixedip:[0]t[1]\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        auto cam = std::make_unique<DaemonProcess>();
        cam->SetDaemonNetns(link_.Camera().name());
        cam->SetDaemonEnv("ONVIF_MEDIA_SERVER_FILE", cam_.Dir() + "/MediaServer.json");
        ASSERT_TRUE(cam->StoreOnvifConfig(row.guard == RUN_TIME_OVER
                                              ? R"({"AdaptiveIp":1,"FixedIp":0,"Timeout":1})"
                                              : R"({"AdaptiveIp":1,"FixedIp":0,"Timeout":86400})"));
        cam->SetCamsimEnv("CAMSIM_DEFAULT_PASSWORD", row.guard == CHANGED_PASSWORD
                                                         ? "factory-password"
                                                         : cam->AdminPassword());
        // A viewer: an RTSP connection inside the camera (both ends count).
        int listener = -1, client = -1;
        if (row.guard == RTSP_VIEWER) {
            link_.Camera().Run([&] {
                listener = socket(AF_INET, SOCK_STREAM, 0);
                struct sockaddr_in a;
                memset(&a, 0, sizeof(a));
                a.sin_family = AF_INET;
                a.sin_port = htons(554);
                bind(listener, reinterpret_cast<struct sockaddr *>(&a), sizeof(a));
                listen(listener, 1);
                client = socket(AF_INET, SOCK_STREAM, 0);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                connect(client, reinterpret_cast<struct sockaddr *>(&a), sizeof(a));
            });
            ASSERT_GE(client, 0);
        }
        ASSERT_TRUE(cam->Start()) << cam->Log();
        if (row.guard == RUN_TIME_OVER) {
            ASSERT_TRUE(cam->WaitForLog("run time has been exceeded 1!\n", 5000));
        }
        if (row.guard == RECORDER_MARKER)
            Wsd_Exchange(link_.Prober(), link_.ProberIf(), kGroup, 3702, "<x>QPRMWKTHBYV</x>", 300);
        Probe(kGroup, "uuid:guarded", 500);
        EXPECT_TRUE(cam->WaitForLog(row.logText, 5000)) << cam->Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(cam->CountLog("try to checkip"), 0);
        EXPECT_EQ(CameraAddr(), "192.168.1.188");
        if (row.guard == RUN_TIME_OVER) {
            EXPECT_EQ(StoredConfig(*cam, "FixedIp"), "1");
        }
        if (client >= 0) close(client);
        if (listener >= 0) close(listener);
    }
}

// ARP answers for a candidate only once the camera has taken it: every
// candidate passes the first check and fails the second.
class SecondProbeAnswerer {
public:
    SecondProbeAnswerer(const NetNs &ns, const std::string &ifName) {
        thread_ = std::thread([this, &ns, ifName] {
            ns.Run([&] {
                int fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ARP));
                if (fd < 0) return;
                int ifIndex = static_cast<int>(if_nametoindex(ifName.c_str()));
                ready_.store(true);
                std::map<uint32_t, int> seen;
                while (!stop_.load()) {
                    struct pollfd p = {fd, POLLIN, 0};
                    if (poll(&p, 1, 100) <= 0) continue;
                    unsigned char in[64];
                    ssize_t n = recv(fd, in, sizeof(in), 0);
                    // A probe: request (1) with sender address 0.0.0.0.
                    if (n < 42 || in[20] != 0 || in[21] != 1) continue;
                    uint32_t sip, tip;
                    memcpy(&sip, in + 28, 4);
                    memcpy(&tip, in + 38, 4);
                    // Every second probe of an address: a candidate drawn
                    // twice fails its second check again.
                    if (sip != 0 || ++seen[tip] % 2 != 0) continue;
                    unsigned char out[60] = {0};
                    const unsigned char mac[6] = {0x02, 0, 0, 0, 0, 0x77};
                    memcpy(out, in + 6, 6);
                    memcpy(out + 6, mac, 6);
                    out[12] = 0x08, out[13] = 0x06, out[15] = 1, out[16] = 0x08;
                    out[18] = 6, out[19] = 4, out[21] = 2;
                    memcpy(out + 22, mac, 6);
                    memcpy(out + 28, &tip, 4);
                    memcpy(out + 32, in + 6, 6);
                    struct sockaddr_ll to;
                    memset(&to, 0, sizeof(to));
                    to.sll_family = AF_PACKET;
                    to.sll_ifindex = ifIndex;
                    to.sll_halen = 6;
                    memcpy(to.sll_addr, in + 6, 6);
                    if (sendto(fd, out, sizeof(out), 0, reinterpret_cast<struct sockaddr *>(&to),
                               sizeof(to)) > 0)
                        answered_++;
                }
                close(fd);
            });
            ready_.store(true);
        });
        while (!ready_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~SecondProbeAnswerer() {
        stop_.store(true);
        thread_.join();
    }
    int Answered() const { return answered_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false}, stop_{false};
    std::atomic<int> answered_{0};
};

// The procedure with the real interface, ARP and address calls; the waits
// drawn at random are 0 here, so ten failures take about ten seconds.
TEST_F(Discovery, TenFailedCandidatesLeaveTheOldAddress) {
    // The prober needs no address of its own: the procedure is handed the
    // sender, and an address the prober had could be a candidate.
    SecondProbeAnswerer answerer(link_.Prober(), link_.ProberIf());
    static std::vector<std::string> *s_sets = nullptr;
    std::vector<std::string> sets;
    s_sets = &sets;
    AdaptiveIpOps ops = AdaptiveIp_DefaultOps();
    ops.loadRtspPort = [] { return 0; };
    ops.isDefaultPassword = [] { return 1; };
    ops.checkIpInMap = [](const char *) { return 0; };
    ops.setNetDevInfo = [](const char *ifName, const char *addr, const char *mask) {
        s_sets->push_back(addr);
        return Utils_SetNetDevInfo(ifName, nullptr, addr, mask);
    };
    ops.requestNetInfo = [](NetEthCfg *) { return 0; };
    ops.setNetInfo = [](const NetEthCfg *) { return 0; };
    ops.saveFixedIpAddr = [](const char *) { return 0; };
    ops.rand32 = [] { return 0u; };
    ops.pauseMs = [](unsigned int) {};
    AdaptiveIp_ResetFixedFlag();
    int moved = -1;
    ASSERT_TRUE(link_.Camera().Run([&] {
        moved = AdaptiveIp_Run(ops, "eth0", "10.0.0.7", OnvifCfgStruct{0, 80, 1, 86400, 0, {}, 0});
    }));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(answerer.Answered(), 10);
    ASSERT_EQ(sets.size(), 20u);
    for (size_t i = 1; i < sets.size(); i += 2) EXPECT_EQ(sets[i], "192.168.1.188");
    EXPECT_EQ(CameraAddr(), "192.168.1.188");
    char mask[NET_INFO_TEXT_LEN] = {0};
    link_.Camera().Run([&] { Utils_GetNetDevInfo("eth0", nullptr, nullptr, mask); });
    EXPECT_STREQ(mask, "255.255.255.0");
    // The alias was never touched.
    EXPECT_EQ(link_.Camera().Exec("ip -4 addr show dev eth0 | grep -q '172.30.0.5/24'"), 0);
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 0);
}

}  // namespace
