// camrtsp as a client sees it, through ffprobe and ffmpeg (and a bare RTSP
// exchange): the three stream paths with the "?dev=1" query, H.264 at the resolution and frame rate
// of camsim's encoder attributes, a change taking effect on the next connection, the camera name
// and settings on the picture, the defaults without camsim, one shared encoder that stops with the
// last viewer, viewers as TCP connections the adaptive-IP guard counts, an orderly stop; the
// bit rate and H.264 profile of the encoder attributes, H.265 after a codec change.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/camrtsp_process.h"
#include "tests/support/camsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/pattern_text.h"
#include "tests/support/rtsp_probe.h"
#include "transport/net_utils.h"

#include <openssl/evp.h>

namespace {

const char kMainAttr[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream0";
const char kSubAttr[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";
const char kThirdAttr[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream2";

struct Expect {
    const char *path;
    const char *transport;
    int width, height;
    const char *frameRate;
};

void ExpectStreams(const CamrtspProcess &rtsp, const std::vector<Expect> &cases) {
    for (const Expect &e : cases) {
        SCOPED_TRACE(std::string(e.path) + " over " + e.transport);
        RtspStreamInfo info = Rtsp_Probe(rtsp.Url(e.path), e.transport);
        ASSERT_EQ(info.status, 0) << info.error << "\n" << rtsp.Log();
        EXPECT_EQ(info.codec, "h264");
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.frameRate, e.frameRate);
    }
}

// Sockets on camrtsp's port as the adaptive-IP guard counts them.
int GuardCount(int port) {
    int count = 0;
    EXPECT_EQ(Utils_CountTcpConnByPort(port, &count, "/proc/net/tcp"), 0);
    return count;
}

bool WaitGuardCount(int port, int want, int timeoutMs) {
    const int64_t until = Child_NowMs() + timeoutMs;
    while (GuardCount(port) != want) {
        if (Child_NowMs() >= until) return false;
        usleep(50000);
    }
    return true;
}

// A bare RTSP client on one TCP connection, RTP interleaved: requests and
// their replies, media bytes counted apart.
class RawRtsp {
public:
    explicit RawRtsp(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawRtsp() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }

    // From now on every request answers the server's Digest challenge as
    // this account, as a player given "rtsp://user:password@..." does.
    void SetAccount(const std::string &user, const std::string &password) {
        user_ = user;
        password_ = password;
    }

    // Sends one request; the reply's head ("" on time-out), its body skipped.
    // With an account, a 401 is answered once with Digest.
    std::string Request(const std::string &method, const std::string &url,
                        const std::string &headers = "") {
        std::string head = Send(method, url, headers + Authorization(method, url));
        if (user_.empty() || head.compare(0, 12, "RTSP/1.0 401") != 0) return head;
        const std::string challenge = Header(head, "WWW-Authenticate");
        realm_ = Param(challenge, "realm");
        nonce_ = Param(challenge, "nonce");
        return Send(method, url, headers + Authorization(method, url));
    }

    // A quoted parameter of a challenge ("" when absent).
    static std::string Param(const std::string &challenge, const std::string &name) {
        size_t at = challenge.find(name + "=\"");
        if (at == std::string::npos) return "";
        at += name.size() + 2;
        return challenge.substr(at, challenge.find('"', at) - at);
    }
    static std::string Header(const std::string &head, const std::string &name) {
        size_t at = head.find("\r\n" + name + ":");
        if (at == std::string::npos) return "";
        at += name.size() + 3;
        while (at < head.size() && head[at] == ' ') at++;
        return head.substr(at, head.find('\r', at) - at);
    }
    static std::string Md5Hex(const std::string &text) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < len; i++) {
            out.push_back(digits[md[i] >> 4]);
            out.push_back(digits[md[i] & 15]);
        }
        return out;
    }

private:
    std::string Authorization(const std::string &method, const std::string &url) const {
        if (user_.empty() || nonce_.empty()) return "";
        const std::string ha1 = Md5Hex(user_ + ":" + realm_ + ":" + password_);
        const std::string response = Md5Hex(ha1 + ":" + nonce_ + ":" + Md5Hex(method + ":" + url));
        return "Authorization: Digest username=\"" + user_ + "\", realm=\"" + realm_ +
               "\", nonce=\"" + nonce_ + "\", uri=\"" + url + "\", response=\"" + response +
               "\"\r\n";
    }

    std::string Send(const std::string &method, const std::string &url,
                     const std::string &headers) {
        const std::string text = method + " " + url +
                                 " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n" +
                                 headers + "\r\n";
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return "";
        for (;;) {
            SkipMedia();
            size_t end = in_.find("\r\n\r\n");
            if (!in_.empty() && in_[0] != '$' && end != std::string::npos) {
                std::string head = in_.substr(0, end + 4);
                size_t body = 0;
                size_t cl = head.find("Content-Length:");
                if (cl != std::string::npos)
                    body = static_cast<size_t>(atoi(head.c_str() + cl + 15));
                while (in_.size() < end + 4 + body)
                    if (!Fill()) return "";
                in_.erase(0, end + 4 + body);
                return head;
            }
            if (!Fill()) return "";
        }
    }

public:
    // Reads until `bytes` of interleaved media arrived; false on time-out.
    bool ReadMedia(size_t bytes) {
        while (media_ < bytes) {
            SkipMedia();
            if (media_ >= bytes) break;
            if (!Fill()) return false;
        }
        return true;
    }

private:
    bool Fill() {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in_.append(buf, static_cast<size_t>(n));
        return true;
    }
    // Drops whole interleaved frames ('$', channel, 16-bit length) at the front.
    void SkipMedia() {
        while (in_.size() >= 4 && in_[0] == '$') {
            size_t n =
                (static_cast<unsigned char>(in_[2]) << 8) | static_cast<unsigned char>(in_[3]);
            if (in_.size() < 4 + n) return;
            in_.erase(0, 4 + n);
            media_ += n;
        }
    }

    int fd_ = -1;
    int cseq_ = 0;
    std::string in_;
    size_t media_ = 0;
    std::string user_, password_, realm_, nonce_;
};

std::string HeaderValue(const std::string &head, const std::string &name) {
    size_t at = head.find(name + ":");
    if (at == std::string::npos) return "";
    at += name.size() + 1;
    while (at < head.size() && head[at] == ' ') at++;
    return head.substr(at, head.find_first_of(";\r", at) - at);
}

class CamRtsp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Rtsp_ToolsPresent())
            GTEST_SKIP() << "ffprobe and ffmpeg are needed (Debian's ffmpeg: make deps)";
        ASSERT_TRUE(sim_.Start()) << sim_.Log();
        ASSERT_TRUE(rtsp_.Start(&sim_)) << rtsp_.Log();
    }
    void Put(const std::string &uri, const std::string &json) {
        std::string out;
        ASSERT_EQ(sim_.Ctl({"state", "put", uri, json}, &out), 0) << out;
    }

    CamsimProcess sim_;
    CamrtspProcess rtsp_;
};

TEST_F(CamRtsp, EachPathStreamsH264AtItsEncoderResolution) {
    // camsim's fresh camera: 1920x1080@25, 704x576@25, 352x288@15.
    ExpectStreams(rtsp_, {
                             {"/ch01.264?dev=1", "tcp", 1920, 1080, "25/1"},
                             {"/ch01_sub.264?dev=1", "udp", 704, 576, "25/1"},
                             {"/ch01_third.264?dev=1", "tcp", 352, 288, "15/1"},
                             {"/ch01_sub.264", "tcp", 704, 576, "25/1"},
                             {"/ch01_third.264?dev=2", "udp", 352, 288, "15/1"},
                         });
    for (const char *path : {"/ch02.264?dev=1", "/", "/ch01.264x?dev=1"}) {
        RtspStreamInfo info = Rtsp_Probe(rtsp_.Url(path));
        EXPECT_NE(info.status, 0) << path;
        EXPECT_TRUE(info.codec.empty()) << path;
    }
}

// A recorder sends the camera's account to RTSP: DESCRIBE without it, or
// with a wrong password, gets 401 and a Digest challenge in the camera's
// realm; the account plays; CAMRTSP_OPEN=1 serves everybody.
TEST_F(CamRtsp, DescribeNeedsTheAccountUnlessTheStreamIsOpen) {
    const std::string url = rtsp_.BareUrl("/ch01.264?dev=1");
    struct Case {
        const char *what;
        std::string user, password;
        const char *status;
    } cases[] = {
        {"no credentials", "", "", "RTSP/1.0 401"},
        {"wrong password", rtsp_.User(), rtsp_.Password() + "x", "RTSP/1.0 401"},
        {"another user", "operator", rtsp_.Password(), "RTSP/1.0 401"},
        {"the account", rtsp_.User(), rtsp_.Password(), "RTSP/1.0 200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawRtsp r(rtsp_.Port());
        ASSERT_TRUE(r.Connected());
        if (!c.user.empty()) r.SetAccount(c.user, c.password);
        const std::string head = r.Request("DESCRIBE", url, "Accept: application/sdp\r\n");
        EXPECT_EQ(head.substr(0, 12), c.status) << head;
        if (head.compare(0, 12, "RTSP/1.0 401") == 0) {
            const std::string challenge = RawRtsp::Header(head, "WWW-Authenticate");
            EXPECT_EQ(challenge.substr(0, 7), "Digest ") << head;
            EXPECT_EQ(RawRtsp::Param(challenge, "realm"), "IPCamera") << head;
            EXPECT_FALSE(RawRtsp::Param(challenge, "nonce").empty()) << head;
        }
    }
    EXPECT_NE(Rtsp_Probe(rtsp_.BareUrl("/ch01_third.264?dev=1")).status, 0)
        << "ffprobe without the account";

    CamrtspProcess open;
    open.SetEnv("CAMRTSP_OPEN", "1");
    ASSERT_TRUE(open.Start(&sim_)) << open.Log();
    RawRtsp r(open.Port());
    ASSERT_TRUE(r.Connected());
    EXPECT_EQ(r.Request("DESCRIBE", open.BareUrl("/ch01.264?dev=1"), "Accept: application/sdp\r\n")
                  .substr(0, 12),
              "RTSP/1.0 200");
}

// ffprobe follows the server's Content-Base, which has no query. A client
// that appends the stream's control to the URL it was handed asks for
// ".../ch01_sub.264?dev=1/stream=0": that must find the stream too.
TEST_F(CamRtsp, ControlAppendedToTheQueryFindsTheStream) {
    for (const char *path : {"/ch01_sub.264?dev=1", "/ch01_sub.264"}) {
        SCOPED_TRACE(path);
        RawRtsp c(rtsp_.Port());
        ASSERT_TRUE(c.Connected());
        c.SetAccount(rtsp_.User(), rtsp_.Password());
        const std::string url = rtsp_.BareUrl(path);
        EXPECT_EQ(c.Request("DESCRIBE", url, "Accept: application/sdp\r\n").substr(0, 15),
                  "RTSP/1.0 200 OK");
        const std::string setup = c.Request("SETUP", url + "/stream=0",
                                            "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
        ASSERT_EQ(setup.substr(0, 15), "RTSP/1.0 200 OK") << setup << rtsp_.Log();
        const std::string session = HeaderValue(setup, "Session");
        ASSERT_FALSE(session.empty()) << setup;
        EXPECT_EQ(c.Request("PLAY", url, "Session: " + session + "\r\n").substr(0, 15),
                  "RTSP/1.0 200 OK");
        EXPECT_TRUE(c.ReadMedia(10000)) << "RTP arrives after PLAY";
        EXPECT_EQ(c.Request("TEARDOWN", url, "Session: " + session + "\r\n").substr(0, 15),
                  "RTSP/1.0 200 OK");
    }
}

TEST_F(CamRtsp, ChangedEncoderTakesEffectOnTheNextConnection) {
    ExpectStreams(rtsp_, {{"/ch01_sub.264?dev=1", "tcp", 704, 576, "25/1"}});
    Put(kSubAttr, R"({"Width":640,"Height":360,"Fps":10,"Bitrate":512})");
    ExpectStreams(rtsp_, {{"/ch01_sub.264?dev=1", "tcp", 640, 360, "10/1"}});
    // A broken member keeps the stream's default, the others stay camsim's.
    Put(kSubAttr, R"({"Width":"wide","Height":0})");
    ExpectStreams(rtsp_, {{"/ch01_sub.264?dev=1", "tcp", 640, 360, "10/1"}});
    Put(kSubAttr, R"({"Width":1280,"Height":720})");
    ExpectStreams(rtsp_, {{"/ch01_sub.264?dev=1", "tcp", 1280, 720, "10/1"}});
}

// What ffprobe reads of 10 s of each stream, measured on all at once.
struct RateCase {
    const char *path;
    int fps;
    int kbps;
    const char *codec, *profile;
};

void ExpectRates(const CamrtspProcess &rtsp, const std::vector<RateCase> &cases) {
    std::vector<RtspRate> rates(cases.size());
    std::vector<std::thread> probes;
    for (size_t i = 0; i < cases.size(); i++)
        probes.emplace_back(
            [&, i] { rates[i] = Rtsp_MeasureRate(rtsp.Url(cases[i].path), 10 * cases[i].fps); });
    for (std::thread &t : probes) t.join();
    for (size_t i = 0; i < cases.size(); i++) {
        const RateCase &c = cases[i];
        const RtspRate &r = rates[i];
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.kbps) + " kbit/s");
        ASSERT_EQ(r.status, 0) << r.error << "\n" << rtsp.Log();
        EXPECT_EQ(r.codec, c.codec);
        EXPECT_EQ(r.profile, c.profile);
        EXPECT_GE(r.pictures, 10 * c.fps - 2);
        EXPECT_NEAR(r.kbitPerS, c.kbps, c.kbps * 0.2) << "over " << r.seconds << " s";
    }
}

// The bit rate is the encoder's BitrateLimit, however little the test
// picture needs, and the stream is coded in the profile the camera shows.
// Baseline is coded as Constrained Baseline, which every Baseline decoder takes.
TEST_F(CamRtsp, StreamsAtItsBitRateInItsProfile) {
    Put(kMainAttr, R"({"Bitrate":8192,"Profiles":2})");
    Put(kSubAttr, R"({"Bitrate":2048,"Profiles":1})");
    Put(kThirdAttr, R"({"Bitrate":512,"Profiles":0})");
    ExpectRates(rtsp_, {
                           {"/ch01.264?dev=1", 25, 8192, "h264", "High"},
                           {"/ch01_sub.264?dev=1", 25, 2048, "h264", "Main"},
                           {"/ch01_third.264?dev=1", 15, 512, "h264", "Constrained Baseline"},
                       });
}

// EncodeFormat 1 (H.265) and 8 (H.265+) stream H.265 from the next
// connection on, at the bit rate; back to 0, H.264 again.
TEST_F(CamRtsp, StreamsH265AfterACodecChange) {
    Put(kSubAttr, R"({"EncodeFormat":1,"Bitrate":1024})");
    Put(kThirdAttr, R"({"EncodeFormat":8})");
    ExpectRates(rtsp_, {{"/ch01_sub.264?dev=1", 25, 1024, "hevc", "Main"}});
    RtspStreamInfo third = Rtsp_Probe(rtsp_.Url("/ch01_third.264?dev=1"));
    ASSERT_EQ(third.status, 0) << third.error;
    EXPECT_EQ(third.codec, "hevc");
    EXPECT_EQ(third.width, 352);
    EXPECT_EQ(rtsp_.CountLog("stream 1: encoder starts: 704x576 25fps 1024kbit/s, I-frame every 50 "
                             "frames, H.265 main"),
              1)
        << rtsp_.Log();
    Put(kSubAttr, R"({"EncodeFormat":0})");
    RtspStreamInfo sub = Rtsp_Probe(rtsp_.Url("/ch01_sub.264?dev=1"));
    EXPECT_EQ(sub.codec, "h264");
    EXPECT_EQ(sub.profile, "Main");
}

// The camera name and the encoder settings are legible on the decoded
// picture: what the stream shows is what camsim holds.
TEST_F(CamRtsp, PictureShowsTheCameraNameTimeAndSettings) {
    Put("/Core/Version", R"({"DeviceName":"Lobby East"})");
    Put(kThirdAttr, R"({"Width":640,"Height":360,"Fps":10,"Bitrate":1024})");
    std::vector<uint8_t> luma = Rtsp_GrabLuma(rtsp_.Url("/ch01_third.264?dev=1"), 640, 360);
    ASSERT_EQ(luma.size(), 640u * 360u) << rtsp_.Log();
    EXPECT_EQ(PatternText_ReadLine(luma.data(), 640, 1, 640, 360, 0, 10), "Lobby East");
    const std::string time = PatternText_ReadLine(luma.data(), 640, 1, 640, 360, 1, 19);
    EXPECT_EQ(time.substr(0, 2), "20") << time;
    EXPECT_EQ(time.substr(10, 1) + time.substr(13, 1) + time.substr(16, 1), " ::") << time;
    EXPECT_EQ(PatternText_ReadLine(luma.data(), 640, 1, 640, 360, 2, 24),
              "640x360 10fps 1024kbit/s");
}

// Viewers of a stream share one encoder; it stops when the last one leaves,
// and each viewer is a TCP connection on the RTSP port, as the adaptive-IP
// guard sees it.
TEST_F(CamRtsp, ViewersShareOneEncoderThatStopsWithTheLast) {
    const int idle = GuardCount(rtsp_.Port());  // the listener on 127.0.0.1 counts too
    const std::string viewerLog = sim_.Dir() + "/viewer.log";
    pid_t viewer = Rtsp_StartViewer(rtsp_.Url("/ch01_sub.264?dev=1"), 20, viewerLog);
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(rtsp_.WaitForLog("stream 1: encoder starts", 1, 20000)) << rtsp_.Log();
    EXPECT_TRUE(WaitGuardCount(rtsp_.Port(), idle + 1, 10000)) << "one viewer: one more connection";

    ExpectStreams(rtsp_, {{"/ch01_sub.264?dev=1", "tcp", 704, 576, "25/1"}});
    EXPECT_EQ(rtsp_.CountLog("stream 1: encoder starts"), 1)
        << "the second viewer joins the running encoder";
    EXPECT_EQ(rtsp_.CountLog("stream 1: encoder stopped"), 0);

    Child_End(viewer, 5000);
    EXPECT_TRUE(rtsp_.WaitForLog("stream 1: encoder stopped", 1, 15000)) << rtsp_.Log();
    EXPECT_TRUE(WaitGuardCount(rtsp_.Port(), idle, 10000));
    EXPECT_EQ(rtsp_.CountLog("encoder starts"), 1) << "nothing encodes without a viewer";
}

TEST_F(CamRtsp, StopsInOrderWhileSomebodyWatches) {
    pid_t viewer = Rtsp_StartViewer(rtsp_.Url("/ch01.264?dev=1"), 20, sim_.Dir() + "/viewer.log");
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(rtsp_.WaitForLog("stream 0: encoder starts", 1, 20000)) << rtsp_.Log();
    EXPECT_EQ(rtsp_.Stop(), 0) << rtsp_.Log();
    EXPECT_EQ(rtsp_.CountLog("stream 0: encoder stopped"), 1) << rtsp_.Log();
    EXPECT_EQ(rtsp_.CountLog("camrtsp: stopped"), 1) << rtsp_.Log();
    Child_End(viewer, 5000);
}

TEST(CamRtspAlone, DefaultsWithoutTheConfigurationService) {
    if (!Rtsp_ToolsPresent())
        GTEST_SKIP() << "ffprobe and ffmpeg are needed (Debian's ffmpeg: make deps)";
    CamrtspProcess rtsp;
    ASSERT_TRUE(rtsp.Start(nullptr)) << rtsp.Log();
    ExpectStreams(rtsp, {
                            {"/ch01.264?dev=1", "tcp", 1920, 1080, "25/1"},
                            {"/ch01_sub.264?dev=1", "tcp", 640, 360, "25/1"},
                            {"/ch01_third.264?dev=1", "tcp", 320, 240, "15/1"},
                        });
    EXPECT_EQ(rtsp.CountLog("configuration service not reachable"), 3) << rtsp.Log();
}

// Without GStreamer's x265 element a stream set to H.265 still streams: as
// H.264, with a log line that names the missing package. camrtsp sees every
// plugin but x265 (links in a folder, a registry of its own).
TEST(CamRtspWithoutX265, StreamSetToH265IsH264) {
    if (!Rtsp_ToolsPresent())
        GTEST_SKIP() << "ffprobe and ffmpeg are needed (Debian's ffmpeg: make deps)";
    CamsimProcess sim;
    ASSERT_TRUE(sim.Start()) << sim.Log();
    std::string out;
    ASSERT_EQ(sim.Ctl({"state", "put", kSubAttr, R"({"EncodeFormat":1})"}, &out), 0) << out;
    const std::string plugins = sim.Dir() + "/plugins";
    ASSERT_EQ(mkdir(plugins.c_str(), 0700), 0);
    DIR *d = opendir(ONVIF_GST_PLUGINS_DIR);
    ASSERT_NE(d, nullptr) << ONVIF_GST_PLUGINS_DIR;
    int linked = 0;
    while (struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0 ||
            name == "libgstx265.so")
            continue;
        const std::string from = std::string(ONVIF_GST_PLUGINS_DIR) + "/" + name;
        if (symlink(from.c_str(), (plugins + "/" + name).c_str()) == 0) linked++;
    }
    closedir(d);
    ASSERT_GT(linked, 0);
    CamrtspProcess rtsp;
    rtsp.SetEnv("GST_PLUGIN_SYSTEM_PATH_1_0", plugins);
    rtsp.SetEnv("GST_PLUGIN_PATH_1_0", "");
    rtsp.SetEnv("GST_REGISTRY_1_0", sim.Dir() + "/registry.bin");
    ASSERT_TRUE(rtsp.Start(&sim)) << rtsp.Log();
    RtspStreamInfo info = Rtsp_Probe(rtsp.Url("/ch01_sub.264?dev=1"));
    ASSERT_EQ(info.status, 0) << info.error << "\n" << rtsp.Log();
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(rtsp.CountLog("stream 1 is set to H.265, but GStreamer has no x265enc"), 1)
        << rtsp.Log();
}

TEST(CamRtspAlone, RefusesAPortThatIsNoPort) {
    for (const char *port : {"rtsp", "65536", "-1", "554x"}) {
        CamrtspProcess rtsp;
        rtsp.SetEnv("CAMRTSP_PORT", port);
        EXPECT_FALSE(rtsp.Start(nullptr, 5000)) << port;
        EXPECT_EQ(rtsp.Stop(), 2) << port;
        EXPECT_EQ(rtsp.CountLog("CAMRTSP_PORT: not a port"), 1) << rtsp.Log();
    }
}

}  // namespace
