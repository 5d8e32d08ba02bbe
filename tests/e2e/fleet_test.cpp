// A fleet of eight factory-fresh virtual cameras (scripts/virtual-camera
// --fleet 8 --fleet-fresh, root only): one probe from the recorder namespace
// moves every camera into the recorder's subnet on an address of its own,
// saved as its fixed address; a probe then finds all eight with distinct
// endpoints whose XAddrs answer GetDeviceInformation; the stop removes every
// namespace. A larger fleet on chained bridges: one probe with a default
// receive buffer finds every camera, the answers spread over the discovery
// delay; every process shares the host's mount namespace and sits in its
// camera's network namespace. A camera's reboot asked for while other
// cameras' requests come in is carried out, and two cameras rebooted one
// shortly after the other reboot side by side. A camera reports the
// recorder's address as its gateway and DNS server.
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/netns.h"
#include "tests/support/soap_client.h"
#include "tests/support/wsd_net.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCameras = 8;
constexpr const char *kFactoryPassword = "fleetFactory1";

// Reads NAME=value lines. The split is at the first =, so a value may contain further ones. Lines
// without = are skipped, and a last line without a line feed still counts.
std::map<std::string, std::string> ReadEnvFile(const std::string &path) {
    std::map<std::string, std::string> out;
    std::string text = Child_ReadFile(path);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return out;
}

// Walks Modules, Onvif, Config, FixedIpAddr. The cJSON getters pass a null on, so an unreadable
// file or a missing level ends as an empty string instead of a crash.
std::string FixedIpAddrOf(const std::string &statePath) {
    cJSON *root = cJSON_Parse(Child_ReadFile(statePath).c_str());
    const cJSON *cfg = cJSON_GetObjectItem(
        cJSON_GetObjectItem(cJSON_GetObjectItem(root, "Modules"), "Onvif"), "Config");
    const cJSON *addr = cJSON_GetObjectItemCaseSensitive(cfg, "FixedIpAddr");
    // Copied before cJSON_Delete, because valuestring belongs to the tree.
    std::string value = cJSON_IsString(addr) ? addr->valuestring : "";
    cJSON_Delete(root);
    return value;
}

std::vector<std::string> NamespacesWithPrefix(const std::string &prefix) {
    std::vector<std::string> out;
    // ip netns keeps an entry here for each named namespace. If the directory does not exist, the
    // list is empty.
    if (DIR *d = opendir("/run/netns")) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

std::string NamespaceOf(const std::string &pid, const char *kind) {
    char link[PATH_MAX] = {0};
    const std::string path = "/proc/" + pid + "/ns/" + kind;
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
}

// One SOAP request from the recorder namespace `rec` to the camera at `addr`.
std::string AskCamera(const std::string &rec, const std::string &addr, const std::string &password,
                      const std::string &body) {
    std::string out;
    Child_Run({"ip", "netns", "exec", rec, "curl", "-s", "--max-time", "20", "--digest", "-u",
               "admin:" + password, "-H", "Content-Type: application/soap+xml", "--data-binary",
               SoapEnvelope(body), "http://" + addr + "/onvif/device_service"},
              &out, nullptr, 30000);
    return out;
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // TearDown runs after a skip too, with dir_ empty and pid_ still -1. Both are tested there
        // before anything is removed or signalled.
        if (!NetNs_Supported(&why)) GTEST_SKIP() << why;
        char tmpl[] = "/tmp/onvif-fleet-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        Stop();
        if (!dir_.empty() && !getenv("ONVIF_KEEP_TEST_DIR")) fs::remove_all(dir_);
    }
    void Stop() {
        // Makes a second call harmless, and keeps kill away from -1, which would signal every
        // process the test may reach.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits up to 600 times 50 ms, 30 seconds, because the script needs time after SIGTERM to
        // take its namespaces down. SIGKILL leaves it no chance to do so and is the last resort.
        for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If the loop has already collected the child, this call returns -1 and not 0, so nothing
        // is killed.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    // Starts scripts/virtual-fleet with `args` and waits until it is up; its
    // fleet.env.
    std::map<std::string, std::string> StartFleet(const std::vector<std::string> &args,
                                                  const std::map<std::string, std::string> &env) {
        std::vector<std::string> argv = {"--build", ONVIF_BIN_DIR, "--dir", dir_ + "/run"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = Child_Spawn(std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-fleet", argv,
                           Child_Env(env), dir_ + "/fleet.out", dir_ + "/fleet.err");
        if (pid_ <= 0 || !Child_WaitInFile(dir_ + "/fleet.out", "fleet: ip netns exec", 1, 120000))
            return {};
        return ReadEnvFile(dir_ + "/run/fleet.env");
    }

    std::string dir_;
    pid_t pid_ = -1;
};

TEST_F(Fleet, FactoryFreshCamerasSpreadOverTheRecordersSubnet) {
    std::string script = std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-camera";
    pid_ = Child_Spawn(script,
                       {"--fleet", std::to_string(kCameras), "--fleet-fresh", "--build",
                        ONVIF_BIN_DIR, "--dir", dir_ + "/run", "--password", kFactoryPassword},
                       Child_Env({}), dir_ + "/fleet.out", dir_ + "/fleet.err");
    ASSERT_GT(pid_, 0);
    // The script prints this line when the fleet is up. If it does not come, the failure shows the
    // script's error output.
    ASSERT_TRUE(Child_WaitInFile(dir_ + "/fleet.out", "fleet: ip netns exec", 1, 120000))
        << Child_ReadFile(dir_ + "/fleet.err");
    std::map<std::string, std::string> env = ReadEnvFile(dir_ + "/run/fleet.env");
    const std::string rec = env["FLEET_RECORDER_NS"];
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(env["FLEET_RECORDER_ADDR"], "10.77.0.1");

    // Every camera adapts on the probes it sees; the answers come once it moved.
    std::map<std::string, std::string> byEndpoint;  // endpoint -> XAddrs
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (byEndpoint.size() < static_cast<size_t>(kCameras) &&
           std::chrono::steady_clock::now() < deadline) {
        // Repeats the probe until all cameras have been heard or the time is up, since a camera
        // may still be moving while the others answer.
        for (const UdpReply &r : Wsd_ExchangeIn(rec, "eth0", "239.255.255.250", 3702,
                                                Wsd_Probe("uuid:fleet-adapt"), 2000)) {
            std::vector<std::string> a = SoapBodyTexts(r.data, "wa:Address");
            std::vector<std::string> x = SoapBodyTexts(r.data, "wd:XAddrs");
            // Keyed by endpoint, so a camera that answers several rounds counts once, and its
            // latest XAddrs replaces the earlier one.
            if (!a.empty() && !x.empty()) byEndpoint[a[0]] = x[0];
        }
    }
    ASSERT_EQ(byEndpoint.size(), static_cast<size_t>(kCameras));

    // One probe now finds all of them, each on an address of its own there.
    std::vector<UdpReply> answers =
        Wsd_ExchangeIn(rec, "eth0", "239.255.255.250", 3702, Wsd_Probe("uuid:fleet-once"), 2000);
    std::set<std::string> endpoints, hosts;
    for (const UdpReply &r : answers) {
        // The second probe has an id of its own, so a late answer to the rounds above would show
        // up here.
        EXPECT_EQ(SoapBodyTexts(r.data, "wa:RelatesTo")[0], "uuid:fleet-once");
        endpoints.insert(SoapBodyTexts(r.data, "wa:Address")[0]);
        std::string xaddr = SoapBodyTexts(r.data, "wd:XAddrs")[0];
        std::string host = xaddr.substr(7, xaddr.find(':', 7) - 7);
        EXPECT_EQ(host.rfind("10.77.0.", 0), 0u) << xaddr;
        // The address a camera announces must be the one its reply came from.
        EXPECT_EQ(host, r.from);
        hosts.insert(host);

        // The XAddr answers, with the factory password.
        std::string out;
        // Run inside the recorder's namespace, so the request takes the same way as the probe.
        int rc = Child_Run(
            {"ip", "netns", "exec", rec, "curl", "-s", "--max-time", "20", "--digest", "-u",
             std::string("admin:") + kFactoryPassword, "-H", "Content-Type: application/soap+xml",
             "--data-binary", SoapEnvelope("<tds:GetDeviceInformation/>"), xaddr},
            &out, nullptr, 30000);
        EXPECT_EQ(rc, 0) << xaddr;
        // curl returns 0 for an HTTP error as well, because -f is not given, so the response
        // element is what proves the call worked.
        EXPECT_NE(out.find("GetDeviceInformationResponse"), std::string::npos) << xaddr << out;
    }
    // Sets drop duplicates, so a size of eight means that no two cameras share an endpoint or an
    // address.
    EXPECT_EQ(endpoints.size(), static_cast<size_t>(kCameras));
    EXPECT_EQ(hosts.size(), static_cast<size_t>(kCameras));

    // Each camera saved the address it took as its fixed address.
    std::set<std::string> saved;
    for (int k = 1; k <= kCameras; k++)
        saved.insert(FixedIpAddrOf(dir_ + "/run/cam" + std::to_string(k) + "/camsim-state.json"));
    // A camera that saved nothing would put an empty string into the set and make the two differ.
    EXPECT_EQ(saved, hosts);

    // The stop takes every namespace (and so the bridge and the veth pairs) along.
    std::string prefix = rec.substr(0, rec.find('-') + 1);
    // Eight cameras and two more, the recorder's among them. Counting before the stop shows that
    // the prefix really finds them, so the empty list afterwards means something.
    EXPECT_EQ(NamespacesWithPrefix(prefix).size(), static_cast<size_t>(kCameras + 2));
    // Stopped here and not left to TearDown, so that the cleanup can be checked. The later call
    // then finds pid_ at -1 and returns.
    Stop();
    EXPECT_TRUE(NamespacesWithPrefix(prefix).empty());
}

// Without the answer delay all the cameras answer one probe within a few
// milliseconds, and a recorder's default receive buffer holds about 90 of
// the answers. 48 cameras are fewer than that, so the spread is what shows
// the delay at work; 4 bridges of 16 ports carry them.
TEST_F(Fleet, OneProbeFindsEveryCameraWithAnswersSpreadOverTheDelay) {
    constexpr int kCount = 48;
    std::string script = std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-fleet";
    pid_ = Child_Spawn(
        script,
        {"--count", std::to_string(kCount), "--build", ONVIF_BIN_DIR, "--dir", dir_ + "/run"},
        Child_Env({{"VIRTUAL_FLEET_BRIDGE_PORTS", "16"}}), dir_ + "/fleet.out",
        dir_ + "/fleet.err");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(Child_WaitInFile(dir_ + "/fleet.out", "fleet: ip netns exec", 1, 120000))
        << Child_ReadFile(dir_ + "/fleet.err");
    std::map<std::string, std::string> env = ReadEnvFile(dir_ + "/run/fleet.env");
    const std::string rec = env["FLEET_RECORDER_NS"];
    ASSERT_FALSE(rec.empty());

    std::vector<UdpReply> answers =
        Wsd_ExchangeIn(rec, "eth0", "239.255.255.250", 3702, Wsd_Probe("uuid:fleet-all"), 3000);
    std::set<std::string> endpoints, hosts;
    int64_t last = 0;
    for (const UdpReply &r : answers) {
        ASSERT_EQ(SoapBodyTexts(r.data, "wa:RelatesTo").size(), 1u) << r.data;
        EXPECT_EQ(SoapBodyTexts(r.data, "wa:RelatesTo")[0], "uuid:fleet-all");
        endpoints.insert(SoapBodyTexts(r.data, "wa:Address")[0]);
        const std::string xaddr = SoapBodyTexts(r.data, "wd:XAddrs")[0];
        EXPECT_EQ(xaddr, "http://" + r.from + ":80/onvif/device_service");
        hosts.insert(r.from);
        last = std::max(last, r.afterMs);
    }
    EXPECT_EQ(endpoints.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(hosts.size(), static_cast<size_t>(kCount));
    EXPECT_TRUE(hosts.count("10.77.0.10") && hosts.count("10.77.0.57"))
        << "cameras 1 and 48 on .10 and .57, across the bridges";
    EXPECT_GE(last, 100) << "the answers come over the delay, not all at once";

    // Each process has its camera's network namespace and the host's mounts.
    const std::string ourMounts = NamespaceOf("self", "mnt");
    const std::string ourNet = NamespaceOf("self", "net");
    std::set<std::string> nets;
    for (const auto &kv : env) {
        if (kv.first.rfind("FLEET_PID_", 0) != 0) continue;
        SCOPED_TRACE(kv.first);
        EXPECT_EQ(NamespaceOf(kv.second, "mnt"), ourMounts);
        const std::string net = NamespaceOf(kv.second, "net");
        EXPECT_NE(net, ourNet);
        if (kv.first.rfind("FLEET_PID_onvifd", 0) == 0) nets.insert(net);
    }
    EXPECT_EQ(nets.size(), static_cast<size_t>(kCount)) << "a namespace per camera";

    std::string prefix = rec.substr(0, rec.find('-') + 1);
    Stop();
    EXPECT_TRUE(NamespacesWithPrefix(prefix).empty());
}

// The onvifd processes in the network namespace /run/netns/NAME.
std::set<pid_t> OnvifdIn(const std::string &nsName) {
    std::set<pid_t> out;
    struct stat ns;
    if (stat(("/run/netns/" + nsName).c_str(), &ns) != 0) return out;
    const std::string want = "net:[" + std::to_string(ns.st_ino) + "]";
    if (DIR *d = opendir("/proc")) {
        while (struct dirent *e = readdir(d)) {
            const std::string pid = e->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            // By its program: the daemon names its main thread after itself.
            char exe[PATH_MAX] = {0};
            const std::string link = "/proc/" + pid + "/exe";
            const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
            const std::string program = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
            if (program.find("/onvifd") == std::string::npos) continue;
            if (NamespaceOf(pid, "net") != want) continue;
            out.insert(static_cast<pid_t>(std::stol(pid)));
        }
        closedir(d);
    }
    return out;
}

// Camera 2 asks for a reboot while a burst of other cameras' signals comes in
// (a scenario's reboot reaches every camera at once): each signal runs the
// launcher's request handler again in the middle of the first one, and a
// request list shared by those runs was emptied there, so camera 2 never
// rebooted (its SystemReboot answered, nothing happened). It reboots; camera 1
// stays as it was.
TEST_F(Fleet, ARebootAskedForDuringOtherCamerasSignalsIsCarriedOut) {
    std::string script = std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-fleet";
    pid_ = Child_Spawn(
        script, {"--count", "2", "--build", ONVIF_BIN_DIR, "--dir", dir_ + "/run", "--rtsp-open"},
        Child_Env({{"VIRTUAL_CAMERA_REBOOT_SECONDS", "1"}}), dir_ + "/fleet.out",
        dir_ + "/fleet.err");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(Child_WaitInFile(dir_ + "/fleet.out", "fleet: ip netns exec", 1, 120000))
        << Child_ReadFile(dir_ + "/fleet.err");
    std::map<std::string, std::string> env = ReadEnvFile(dir_ + "/run/fleet.env");
    const std::string rec = env["FLEET_RECORDER_NS"];
    ASSERT_FALSE(rec.empty());
    const std::string prefix = rec.substr(0, rec.find('-') + 1);
    const std::set<pid_t> first = OnvifdIn(prefix + "c1"), second = OnvifdIn(prefix + "c2");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);

    // camsim's request: a line in the camera's request file, then SIGUSR1.
    {
        FILE *f = fopen((dir_ + "/run/cam2/launcher-requests").c_str(), "a");
        ASSERT_NE(f, nullptr);
        fputs("reboot\n", f);
        fclose(f);
    }
    for (int i = 0; i < 300; ++i) {
        kill(pid_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::set<pid_t> now;
    for (int i = 0; i < 300; ++i) {
        now = OnvifdIn(prefix + "c2");
        if (now.size() == 1 && now != second) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(now.size(), 1u);
    EXPECT_NE(now, second) << "camera 2 did not reboot\n" << Child_ReadFile(dir_ + "/fleet.err");
    EXPECT_EQ(OnvifdIn(prefix + "c1"), first);
}

// A camera on the recorder's segment shows the network it sits on: its
// default gateway and DNS server are the recorder's address. The camera's
// namespace had no default route, so camsim kept the factory 192.168.1.1
// for both, an address nothing in the fleet has.
TEST_F(Fleet, CamerasReportTheRecordersAddressAsGatewayAndDns) {
    constexpr const char *kPassword = "fleetNet1";
    std::map<std::string, std::string> env =
        StartFleet({"--count", "2", "--password", kPassword}, {});
    const std::string rec = env["FLEET_RECORDER_NS"];
    ASSERT_FALSE(rec.empty()) << Child_ReadFile(dir_ + "/fleet.err");
    for (const char *cam : {"10.77.0.10", "10.77.0.11"}) {
        SCOPED_TRACE(cam);
        const std::string gw = AskCamera(rec, cam, kPassword, "<tds:GetNetworkDefaultGateway/>");
        EXPECT_EQ(SoapBodyTexts(gw, "tt:IPv4Address"), std::vector<std::string>{"10.77.0.1"}) << gw;
        const std::vector<std::string> dns =
            SoapBodyTexts(AskCamera(rec, cam, kPassword, "<tds:GetDNS/>"), "tt:IPv4Address");
        ASSERT_FALSE(dns.empty());
        EXPECT_EQ(dns[0], "10.77.0.1");
    }
    // A DNS server set on the camera is its own: it stays at the next start.
    std::string out;
    ASSERT_EQ(Child_Run({"env", "CAMSIM_SOCKET=" + dir_ + "/run/cam2/camsim.sock",
                         ONVIF_BIN_DIR "/sim/camsimctl", "state", "put", "/NetWork/NetAttr/DNS",
                         R"({"Dns1V4": "10.77.0.53"})"},
                        &out, nullptr, 10000),
              0)
        << out;
    Stop();
    env = StartFleet({"--count", "2", "--password", kPassword}, {});
    ASSERT_FALSE(env["FLEET_RECORDER_NS"].empty()) << Child_ReadFile(dir_ + "/fleet.err");
    const std::vector<std::string> dns =
        SoapBodyTexts(AskCamera(env["FLEET_RECORDER_NS"], "10.77.0.11", kPassword, "<tds:GetDNS/>"),
                      "tt:IPv4Address");
    ASSERT_FALSE(dns.empty());
    EXPECT_EQ(dns[0], "10.77.0.53");
}

// Two cameras rebooted one shortly after the other reboot side by side: the
// launcher served one camera's reboot to the end (its wait included) before
// it took the next one's, so the last of N came back N reboot times later.
// Here the two are seen down at the same moment, and both come back; the
// third stays as it was.
TEST_F(Fleet, CamerasRebootedOneAfterTheOtherRebootSideBySide) {
    constexpr const char *kPassword = "fleetReboot1";
    std::map<std::string, std::string> env =
        StartFleet({"--count", "3", "--password", kPassword, "--rtsp-open"},
                   {{"VIRTUAL_CAMERA_REBOOT_SECONDS", "2"}});
    const std::string rec = env["FLEET_RECORDER_NS"];
    ASSERT_FALSE(rec.empty()) << Child_ReadFile(dir_ + "/fleet.err");
    const std::string prefix = rec.substr(0, rec.find('-') + 1);
    const std::set<pid_t> before1 = OnvifdIn(prefix + "c1"), before2 = OnvifdIn(prefix + "c2"),
                          before3 = OnvifdIn(prefix + "c3");
    ASSERT_EQ(before1.size(), 1u);
    ASSERT_EQ(before2.size(), 1u);

    const std::string reply = AskCamera(rec, "10.77.0.10", kPassword, "<tds:SystemReboot/>");
    EXPECT_NE(reply.find("SystemRebootResponse"), std::string::npos) << reply;
    // The second while the first camera's reboot is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string out;
    EXPECT_EQ(Child_Run({"env", "CAMSIM_SOCKET=" + dir_ + "/run/cam2/camsim.sock",
                         ONVIF_BIN_DIR "/sim/camsimctl", "power", "reboot"},
                        &out, nullptr, 10000),
              0)
        << out;

    bool bothDown = false, back1 = false, back2 = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!(back1 && back2) && std::chrono::steady_clock::now() < deadline) {
        const std::set<pid_t> now1 = OnvifdIn(prefix + "c1"), now2 = OnvifdIn(prefix + "c2");
        if (now1.empty() && now2.empty()) bothDown = true;
        back1 = back1 || (now1.size() == 1 && now1 != before1);
        back2 = back2 || (now2.size() == 1 && now2 != before2);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_TRUE(back1 && back2) << Child_ReadFile(dir_ + "/fleet.err");
    EXPECT_TRUE(bothDown) << "the reboots ran one after the other\n"
                          << Child_ReadFile(dir_ + "/fleet.err");
    EXPECT_EQ(OnvifdIn(prefix + "c3"), before3);
    // Both cameras answer again.
    for (const char *cam : {"10.77.0.10", "10.77.0.11"}) {
        std::string info;
        for (int i = 0; i < 100 && info.find("GetDeviceInformationResponse") == std::string::npos;
             i++) {
            info = AskCamera(rec, cam, kPassword, "<tds:GetDeviceInformation/>");
            if (info.find("GetDeviceInformationResponse") == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_NE(info.find("GetDeviceInformationResponse"), std::string::npos) << cam;
    }
}

}  // namespace
