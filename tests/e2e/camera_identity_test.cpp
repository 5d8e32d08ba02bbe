// The virtual camera in a network namespace of its own (root only) as a
// recorder meets it: the same camera after a restart (MAC, so discovery
// endpoint, password, serial number), a SystemReboot after which it is gone
// for a moment and comes back with its Hello, and --reset giving a new one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/netns.h"
#include "tests/support/soap_client.h"

namespace fs = std::filesystem;

namespace {

const char kDeviceLine[] = "device service: http://";

// The first element text of `tag` in `xml` ("" when absent).
std::string ElementText(const std::string &xml, const std::string &tag) {
    const size_t open = xml.find("<" + tag + ">");
    if (open == std::string::npos) return "";
    const size_t from = open + tag.size() + 2;
    return xml.substr(from, xml.find('<', from) - from);
}

// WS-Discovery datagrams that reach this machine's end of the camera's link.
class DiscoveryListener {
public:
    ~DiscoveryListener() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(const std::string &localAddr, std::string *why) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1, off = 0;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Only the group on this link: other cameras on this machine say Hello too.
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(3702);
        ip_mreq m{};
        inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
        inet_pton(AF_INET, localAddr.c_str(), &m.imr_interface);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
            *why = std::string("cannot listen on 239.255.255.250:3702 at ") + localAddr + ": " +
                   strerror(errno);
            return false;
        }
        return true;
    }
    // The first datagram holding `text` and `also` within `ms`, or "".
    std::string WaitFor(const std::string &text, const std::string &also, int ms) {
        const int64_t until = Child_NowMs() + ms;
        while (Child_NowMs() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) continue;
            std::string d(buf, static_cast<size_t>(n));
            if (d.find(text) != std::string::npos && d.find(also) != std::string::npos) return d;
        }
        return "";
    }

private:
    int fd_ = -1;
};

class CameraOfItsOwn : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!NetNs_Supported(&why)) GTEST_SKIP() << why;
        for (const char *p : {"/onvifd", "/sim/camsim", "/sim/camsimctl"})
            if (access((std::string(ONVIF_BIN_DIR) + p).c_str(), X_OK) != 0)
                GTEST_SKIP() << p << " is not built";
        char tmpl[] = "/tmp/onvif-identity-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // A subnet of this test alone, new to this machine (the launcher
        // refuses one in use).
        const int n = static_cast<int>(getpid());
        srand(static_cast<unsigned>(n));
        for (int i = 0; i < 50 && net_.empty(); i++) {
            const std::string net = "10." + std::to_string(200 + (n + i) % 50) + "." +
                                    std::to_string(((n + i) / 50) % 250);
            std::string out;
            Child_Run({"sh", "-c", "ip -4 -o addr show; ip -4 route show"}, &out, nullptr, 5000);
            if (out.find(" " + net + ".") == std::string::npos &&
                out.find("\n" + net + ".") == std::string::npos && out.rfind(net + ".", 0) != 0)
                net_ = net;
        }
        ASSERT_FALSE(net_.empty()) << "no free 10.x.y.0/24 for the camera";
    }
    void TearDown() override {
        Stop();
        if (!dir_.empty() && !getenv("ONVIF_KEEP_TEST_DIR")) fs::remove_all(dir_);
    }

    // Starts the launcher; false (with a test failure) when it printed no address.
    bool Launch(const std::vector<std::string> &extra) {
        // A subnet that another test took meanwhile is refused: the next one.
        for (int attempt = 0;; attempt++) {
            ++starts_;
            out_ = dir_ + "/launcher" + std::to_string(starts_) + ".out";
            err_ = dir_ + "/launcher" + std::to_string(starts_) + ".err";
            std::vector<std::string> args = {"--build",     ONVIF_BIN_DIR, "--dir",
                                             dir_ + "/run", "--listen",    "8080"};
            args.insert(args.end(), extra.begin(), extra.end());
            pid_ = Child_Spawn(std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-camera", args,
                               Child_Env({{"VIRTUAL_CAMERA_NET", net_}}), out_, err_);
            // Until the address lines are out, or the launcher gave up.
            const int64_t until = Child_NowMs() + 90000;
            while (pid_ > 0 && Child_CountInFile(out_, "camsimctl: ") == 0 &&
                   Child_NowMs() < until) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                usleep(50000);
            }
            if (Child_CountInFile(out_, "camsimctl: ") > 0) break;
            if (attempt < 8 && Child_CountInFile(err_, "is in use on this machine") > 0) {
                net_ =
                    "10." + std::to_string(200 + rand() % 50) + "." + std::to_string(rand() % 250);
                continue;
            }
            ADD_FAILURE() << "no address line; launcher:\n" << Child_ReadFile(err_);
            return false;
        }
        const std::string out = Child_ReadFile(out_);
        const size_t at = out.find(kDeviceLine);
        const std::string line = out.substr(at, out.find('\n', at) - at);
        host_ = line.substr(sizeof kDeviceLine - 1,
                            line.find(':', sizeof kDeviceLine) - (sizeof kDeviceLine - 1));
        password_ = line.substr(line.rfind(' ') + 1);
        return true;
    }
    int Stop() {
        if (pid_ <= 0) return -1;
        const int rc = Child_End(pid_, 60000);
        pid_ = -1;
        return rc;
    }
    // A SOAP exchange through nginx; the body (curl's exit code in *rc).
    std::string Post(const std::string &body, bool auth, int *rc = nullptr) {
        std::vector<std::string> argv = {"curl",
                                         "-s",
                                         "--max-time",
                                         "20",
                                         "-H",
                                         "Content-Type: application/soap+xml",
                                         "--data-binary",
                                         SoapEnvelope(body)};
        if (auth) argv.insert(argv.end(), {"--digest", "-u", "admin:" + password_});
        argv.push_back("http://" + host_ + ":8080/onvif/device_service");
        std::string out;
        const int code = Child_Run(argv, &out, nullptr, 30000);
        if (rc) *rc = code;
        return out;
    }
    std::string Mac() {
        return ElementText(Post("<tds:GetNetworkInterfaces/>", true), "tt:HwAddress");
    }
    std::string Serial() {
        return ElementText(Post("<tds:GetDeviceInformation/>", false), "tds:SerialNumber");
    }
    int Ctl(const std::vector<std::string> &args, std::string *out = nullptr) {
        std::vector<std::string> argv = {std::string(ONVIF_BIN_DIR) + "/sim/camsimctl", "--socket",
                                         dir_ + "/run/camsim.sock"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string ignored;
        return Child_Run(argv, out ? out : &ignored, nullptr, 20000);
    }
    bool Accepts(const std::string &host, int port) {
        std::string out;
        return Child_Run({"bash", "-c", "exec 3<>/dev/tcp/" + host + "/" + std::to_string(port)},
                         &out, nullptr, 5000) == 0;
    }

    std::string dir_, net_, out_, err_, host_, password_;
    pid_t pid_ = -1;
    int starts_ = 0;
};

TEST_F(CameraOfItsOwn, KeepsItsIdentityRebootsAndResets) {
    ASSERT_TRUE(Launch({}));
    EXPECT_EQ(host_, net_ + ".2");
    const std::string password = password_, mac = Mac(), serial = Serial();
    ASSERT_EQ(mac.size(), 17u) << mac;
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(Child_ReadFile(dir_ + "/run/password"), password + "\n");
    EXPECT_EQ(Stop(), 0) << Child_ReadFile(err_);
    EXPECT_NE(Child_ReadFile(out_).find("camera stopped"), std::string::npos)
        << Child_ReadFile(out_);

    // The same camera again: what a recorder stored still works.
    ASSERT_TRUE(Launch({}));
    EXPECT_EQ(password_, password);
    EXPECT_EQ(Mac(), mac);
    EXPECT_EQ(Serial(), serial);

    // SystemReboot: answered, then the camera is gone, says Hello with its
    // endpoint (from the same MAC) and answers again.
    DiscoveryListener hello;
    std::string why;
    if (!hello.Open(net_ + ".1", &why)) GTEST_SKIP() << why;
    const std::string reply = Post("<tds:SystemReboot/>", true);
    EXPECT_NE(reply.find("SystemRebootResponse"), std::string::npos) << reply;
    const std::string datagram = hello.WaitFor("Hello", "http://" + host_ + ":8080/", 60000);
    ASSERT_FALSE(datagram.empty()) << "no Hello after the reboot; launcher:\n"
                                   << Child_ReadFile(err_);
    std::string hex = mac;
    hex.erase(std::remove(hex.begin(), hex.end(), ':'), hex.end());
    std::string lower = datagram;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_NE(lower.find(hex), std::string::npos) << "the endpoint follows the MAC: " << datagram;
    int rc = -1;
    std::string info;
    for (int i = 0; i < 40 && info.find("GetDeviceInformationResponse") == std::string::npos; i++) {
        info = Post("<tds:GetDeviceInformation/>", false, &rc);
        if (info.find("GetDeviceInformationResponse") == std::string::npos) usleep(250000);
    }
    EXPECT_NE(info.find(serial), std::string::npos) << info;
    EXPECT_TRUE(Child_WaitInFile(err_, "camera back after the reboot", 1, 10000))
        << Child_ReadFile(err_);
    EXPECT_NE(Child_ReadFile(err_).find("rebooting"), std::string::npos) << Child_ReadFile(err_);
    std::string journal;
    Child_Run({std::string(ONVIF_BIN_DIR) + "/sim/camsimctl", "--socket", dir_ + "/run/camsim.sock",
               "journal"},
              &journal, nullptr, 10000);
    EXPECT_NE(journal.find("\"/Core/Power/Reboot\""), std::string::npos) << journal;
    EXPECT_EQ(Stop(), 0);

    // --reset: a new camera in the same folder (and on the same link).
    ASSERT_TRUE(Launch({"--reset"}));
    EXPECT_NE(password_, password);
    EXPECT_NE(Serial(), serial);
    EXPECT_EQ(Mac(), mac);
}

// What a scenario asks of the launcher: the stream stops and comes back
// (the launcher does not take the stopped camrtsp for a crash), and the
// camera moves to another address, which its network record then reports.
TEST_F(CameraOfItsOwn, StreamAndAddressFollowTheLaunchersRequests) {
    ASSERT_TRUE(Launch({"--rtsp-port", "8554"}));
    if (access(ONVIF_BIN_DIR "/sim/camrtsp", X_OK) == 0) {
        ASSERT_TRUE(Accepts(host_, 8554));
        ASSERT_EQ(Ctl({"power", "stream-stop"}), 0);
        ASSERT_TRUE(Child_WaitInFile(err_, "stream stops", 1, 20000)) << Child_ReadFile(err_);
        EXPECT_FALSE(Accepts(host_, 8554));
        ASSERT_EQ(Ctl({"power", "stream-start"}), 0);
        ASSERT_TRUE(Child_WaitInFile(err_, "stream is back", 1, 20000)) << Child_ReadFile(err_);
        EXPECT_TRUE(Accepts(host_, 8554));
    }
    const std::string moved = net_ + ".3";
    ASSERT_EQ(Ctl({"power", "address", moved + "/24"}), 0);
    ASSERT_TRUE(Child_WaitInFile(err_, "address is now " + moved, 1, 20000))
        << Child_ReadFile(err_);
    host_ = moved;
    const std::string reply = Post("<tds:GetNetworkInterfaces/>", true);
    EXPECT_EQ(ElementText(reply, "tt:Address"), moved) << reply;
    EXPECT_EQ(Ctl({"power", "address", "10.1.2.3"}), 1) << "no prefix: refused";
    EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the launcher runs on:\n"
                                                  << Child_ReadFile(err_);
}

// A VIRTUAL_CAMERA_NET the camera cannot have is refused before anything
// starts, in words that say what is wrong with it.
TEST(VirtualCameraNet, BadValuesAreRefusedAndSaidWhy) {
    const struct {
        const char *net, *says;
    } cases[] = {
        {"10.213", "give the first three octets of the camera's /24"},
        {"10.213.213.0", "give the first three octets"},
        {"10.2x3.1", "give the first three octets"},
        {"10.300.1", "300 is no octet (0 to 255)"},
        {"127.0.0", "127.x.x.x is not a network a camera can have"},
        {"0.1.2", "0.x.x.x is not a network a camera can have"},
        {"239.1.1", "239.x.x.x is multicast or reserved"},
    };
    char tmpl[] = "/tmp/onvif-net-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    for (const auto &c : cases) {
        std::string out, err;
        const int rc =
            Child_Run({"env", "VIRTUAL_CAMERA_NET=" + std::string(c.net),
                       std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-camera", "--build",
                       ONVIF_BIN_DIR, "--dir", std::string(tmpl) + "/run", "--private-net"},
                      &out, &err, 30000);
        EXPECT_EQ(rc, 1) << c.net << ": " << err;
        EXPECT_NE(
            err.find("virtual-camera: VIRTUAL_CAMERA_NET '" + std::string(c.net) + "': " + c.says),
            std::string::npos)
            << c.net << ": " << err;
        EXPECT_TRUE(out.empty()) << c.net << ": nothing started: " << out;
    }
    fs::remove_all(tmpl);
}

}  // namespace
