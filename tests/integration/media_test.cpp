// The media and analytics services through the real daemon against camsim:
// the device requests of GetProfiles, the RTSP port camsim reports, a motion
// grid changed by ModifyRules and kept across a camsim restart, a malformed
// grid that reaches nothing, and the snapshot download with its Digest
// challenge, its JPEG of the stream's size and its 503.
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/jpeg_size.h"
#include "tests/support/soap_client.h"

namespace {

const char kMedia[] = "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"";
const char kMedia2[] = "xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"";
const char kAnalytics[] = "xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"";
const char kMotionUri[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";

// The prefix is 9 characters long and atoi stops at the space after the code, so "HTTP/1.1 200 OK"
// gives 200. An empty reply or one of another form gives -1, which equals no real status.
int Status(const std::string &reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

// Takes one quoted parameter out of the Digest challenge, or "" when the header or the parameter
// is missing. The search is cut to that header line first, so the same text in a later header or
// the body cannot match.
std::string Challenge(const std::string &reply, const std::string &name) {
    const size_t line = reply.find("WWW-Authenticate: Digest ");
    if (line == std::string::npos) return "";
    const std::string h = reply.substr(line, reply.find("\r\n", line) - line);
    // The leading space makes the match a whole name: "nonce" would not be found inside "cnonce".
    // It also fits the first parameter, which follows "Digest ".
    size_t at = h.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    // Skips the space, the equals sign and the opening quote besides the name: 5 + 3 = 8
    // characters for realm.
    at += name.size() + 3;
    return h.substr(at, h.find('"', at) - at);
}

std::string Body(const std::string &reply) {
    const size_t head = reply.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : reply.substr(head + 4);
}

// camsim with the stored AuthEnable, then onvifd up to its start.
bool StartCamera(DaemonProcess *cam, int authEnable) {
    const std::string config = "{\"AuthEnable\":" + std::to_string(authEnable) + "}";
    // The order matters: the configuration must be stored before camsim starts, and camsim must
    // run before the daemon can finish its start. The first step that fails ends the chain and the
    // result is false.
    return cam->StoreOnvifConfig(config) && cam->StartCamsim() && cam->StartDaemon() &&
           cam->WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000);
}

class MediaThroughCamsim : public ::testing::Test {
protected:
    void SetUp() override {
        // Credentials stay out of the way here; the snapshot tests turn them on.
        ASSERT_TRUE(StartCamera(&cam_, 0)) << cam_.Log();
        // Drops the requests of the daemon's own start, so that the exact journal comparisons in
        // the tests see only what their own requests caused.
        cam_.Camsim().Journal(true);
    }

    // Sends the action without credentials and returns the raw reply, head included, so a caller
    // can check the status as well as parse the XML.
    std::string Post(const std::string &path, const std::string &action,
                     const std::string &host = "127.0.0.1") {
        return cam_.Request(SoapPostTo(path, SoapEnvelope(action), "", host));
    }

    // "method uri" of every request camsim received since the last call.
    std::vector<std::string> Journal() {
        std::vector<std::string> out;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal(true))
            out.push_back(e.method + " " + e.uri);
        return out;
    }

    // Reads the grid from camsim directly, not through the daemon, so it shows what the device
    // really holds. It leaves no entry in the journal, which the malformed grid test relies on.
    // The result is "" when there is no Rect.
    std::string Rect() {
        std::string out;
        cam_.Camsim().Ctl({"state", "get", kMotionUri}, &out);
        const size_t at = out.find("\"Rect\":\"");
        // The searched text "Rect":" is 8 characters long, so the value starts at at + 8 and runs
        // to the next quote.
        return at == std::string::npos ? "" : out.substr(at + 8, out.find('"', at + 8) - at - 8);
    }

    DaemonProcess cam_;
};

// The encoders' multicast groups are the camera's, from one read of the RTSP
// attributes (they used to be fixed texts a Set then wrote into the camera).
TEST_F(MediaThroughCamsim, ProfilesFromFiveDeviceRequests) {
    SoapReply reply(Post("/onvif/Media", std::string("<trt:GetProfiles ") + kMedia + "/>"));
    EXPECT_EQ(reply.All("tt:Width"), (std::vector<std::string>{"1920", "704"}));
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "get /BoardSys/VideoInput/Attribute/Device0",
                             "get /BoardSys/Video/Attribute/Device0/Channel0/Stream0",
                             "get /BoardSys/Video/Attribute/Device0/Channel0/Stream1",
                             "get /MediaServer/Rtsp/Attribute",
                             std::string("get ") + kMotionUri,
                         }));
    // Video and audio groups of each profile, in order.
    EXPECT_EQ(reply.All("tt:IPv4Address"),
              (std::vector<std::string>{"239.0.0.10", "238.255.0.5", "239.0.0.11", "238.255.0.6"}));
    EXPECT_EQ(reply.All("tt:TTL")[2], "64");
}

TEST_F(MediaThroughCamsim, StreamUriCarriesTheRtspPortAndTheWholeHost) {
    ASSERT_EQ(cam_.Camsim().Ctl(
                  {"state", "put", "/MediaServer/Rtsp/Attribute", R"({"Rtsp":{"RtspPort":8554}})"}),
              0);
    const std::string action =
        std::string("<trt:GetStreamUri ") + kMedia +
        "><trt:ProfileToken>profile2_1_1_2</trt:ProfileToken></trt:GetStreamUri>";
    // An IPv6 host has colons of its own. Cutting it at the first one would leave "fd00", and
    // without the brackets in the URI the port could not be told from the address.
    SoapReply reply(Post("/onvif/Media", action, "fd00::64"));
    EXPECT_EQ(reply.First("tt:Uri"), "rtsp://[fd00::64]:8554/ch01_sub.264?dev=1");
    EXPECT_EQ(Journal(), std::vector<std::string>{"get /MediaServer/Rtsp/Attribute"});
}

TEST_F(MediaThroughCamsim, ModifyRulesChangesTheGridAndItSurvivesARestart) {
    // Only cell 0 (row 0, column 0) active.
    const std::string cells = "AIDQAA==";
    const std::string modify =
        std::string("<tan:ModifyRules ") + kAnalytics +
        "><tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"
        "<tan:Rule Name=\"MyCellMotionDetectorRule\" Type=\"tt:CellMotionDetector\">"
        "<tt:Parameters><tt:SimpleItem Name=\"ActiveCells\" Value=\"" +
        cells + "\"/></tt:Parameters></tan:Rule></tan:ModifyRules>";
    ASSERT_EQ(Status(Post("/onvif/Analytics", modify)), 200);
    const std::vector<CamsimJournalEntry> journal = cam_.Camsim().Journal(true);
    // Stops the test here if the count differs, since the lines below index the second entry.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].method, "put");
    // The request named only ActiveCells, yet the put carries Enable and Sensitivity as well. The
    // grid is one character per position, 1 + 1023 = 1024 in all.
    EXPECT_EQ(journal[1].data,
              "{\"Enable\":1,\"Sensitivity\":3,\"Rect\":\"1" + std::string(1023, '0') + "\"}");
    EXPECT_EQ(Rect(), "1" + std::string(1023, '0'));

    const std::string getRules =
        std::string("<tan:GetRules ") + kAnalytics +
        "><tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken></tan:GetRules>";
    // The ActiveCells of a GetRules reply; "" while the camera is not ready.
    auto cellsShown = [&] {
        const std::string raw = Post("/onvif/Analytics", getRules);
        // An empty string never equals the expected cells, so the wait after the restart simply
        // tries again.
        if (Status(raw) != 200) return std::string();
        SoapReply reply(raw);
        mxml_node_t *n = mxmlFindElement(reply.Tree(), reply.Tree(), "tt:SimpleItem", "Name",
                                         "ActiveCells", MXML_DESCEND);
        return std::string(n != nullptr ? mxmlElementGetAttr(n, "Value") : "<none>");
    };
    EXPECT_EQ(cellsShown(), cells);
    ASSERT_TRUE(cam_.Camsim().Restart());
    // Checks camsim's own storage before the daemon is asked, so a failure here points at the
    // restart and not at the reconnection.
    EXPECT_EQ(Rect(), "1" + std::string(1023, '0'));
    // The access library reconnects by itself; until then reads fail (the
    // not-ready fault, or every cell active).
    std::string shown;
    // Up to 50 tries with 100 ms between them, so about 5 s plus the requests themselves. The last
    // answer stays in shown for the check after the loop.
    for (int i = 0; i < 50 && (shown = cellsShown()) != cells; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(shown, cells);
}

TEST_F(MediaThroughCamsim, AMalformedGridReachesNothing) {
    const std::string before = Rect();
    const struct {
        const char *value;
        const char *reason;  // what the fault says is wrong
    } kCases[] = {
        {"!!!!", "not base64"},
        {"BQE=", "not a PackBits stream"},        // a literal cut short
        {"0AA=", "not a mask of 22 x 18 cells"},  // 49 bytes
        // The padding's end is the value's end: this used to write "zwA=", an empty grid.
        {"zwA=-junk", "not base64"},
        // Nine runs of 128 bytes: PackBits, but far past the mask.
        {"gQCBAIEAgQCBAIEAgQCBAIEA", "expands past a mask of 22 x 18 cells"},
    };
    for (const auto &c : kCases) {
        const std::string modify =
            std::string("<tan:ModifyRules ") + kAnalytics +
            "><tan:Rule><tt:Parameters><tt:SimpleItem Name=\"ActiveCells\" Value=\"" + c.value +
            "\"/></tt:Parameters></tan:Rule></tan:ModifyRules>";
        const std::string reply = Post("/onvif/Analytics", modify);
        EXPECT_EQ(Status(reply), 400) << c.value << "\n" << reply;
        EXPECT_NE(reply.find("ter:InvalidArgVal"), std::string::npos) << reply;
        EXPECT_NE(reply.find(c.reason), std::string::npos) << c.value << "\n" << reply;
    }
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(Rect(), before);
}

// Runs with AuthEnable 1. Unlike the other fixture it does not empty the journal after the start.
class SnapshotThroughCamsim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartCamera(&cam_, 1)) << cam_.Log(); }

    static std::string Get(const std::string &target, const std::string &authorization = "") {
        std::string r = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Without an authorization the header is left out altogether, which is how Download draws
        // the challenge.
        if (!authorization.empty()) r += "Authorization: " + authorization + "\r\n";
        return r + "RemoteAddr: 127.0.0.1\r\nHostAddr: 127.0.0.1\r\n\r\n";
    }

    // The download of `target` answering the 401's challenge with `password`.
    std::string Download(const std::string &target, const std::string &password) {
        const std::string challenge = cam_.Request(Get(target));
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void. After a failure here the second request still goes out, with empty
        // challenge values.
        EXPECT_EQ(Status(challenge), 401) << challenge;
        // The digest covers the method and the URI, so the target must be the same string in the
        // request line and in the computation. Each call fetches its own challenge first.
        return cam_.Request(Get(target, DigestAuthorizationFor("GET", target, "admin", password,
                                                               Challenge(challenge, "realm"),
                                                               Challenge(challenge, "nonce"), true,
                                                               Challenge(challenge, "opaque"))));
    }

    DaemonProcess cam_;
};

TEST_F(SnapshotThroughCamsim, DigestForGetBringsAJpegOfTheStreamsSize) {
    const struct {
        const char *target;
        int width, height;
    } kCases[] = {{"/onvif/GetSnapshot?stream=0", 1920, 1080},
                  {"/onvif/GetSnapshot?stream=1", 704, 576},
                  {"/onvif/GetSnapshot", 1920, 1080}};
    for (const auto &c : kCases) {
        const std::string reply = Download(c.target, cam_.AdminPassword());
        // Only the first 300 bytes are printed, to keep a whole binary JPEG out of the test
        // output.
        ASSERT_EQ(Status(reply), 200) << c.target << "\n" << reply.substr(0, 300);
        EXPECT_NE(reply.find("Content-Type: image/jpeg\r\n"), std::string::npos);
        const std::string jpeg = Body(reply);
        // The line end belongs to the searched text: without it a body of 1234 bytes would also
        // match a header saying 12345.
        EXPECT_NE(reply.find("Content-Length: " + std::to_string(jpeg.size()) + "\r\n"),
                  std::string::npos);
        int w = 0, h = 0;
        ASSERT_TRUE(JpegSize(jpeg, &w, &h)) << c.target;
        EXPECT_EQ(w, c.width) << c.target;
        EXPECT_EQ(h, c.height) << c.target;
    }
}

TEST_F(SnapshotThroughCamsim, NoPictureWithoutTheAccount) {
    const std::string target = "/onvif/GetSnapshot?stream=0";
    // A client's first Basic attempt gets the Digest challenge as well.
    const std::string basic = cam_.Request(Get(target, "Basic YWRtaW46YWRtaW4="));
    EXPECT_EQ(Status(basic), 401) << basic;
    EXPECT_NE(basic.find("WWW-Authenticate: Digest "), std::string::npos) << basic;
    // A wrong password is answered with 400, not with a second challenge.
    EXPECT_EQ(Status(Download(target, "not-the-password")), 400);
    // A Digest answer computed for POST does not open a GET.
    const std::string challenge = cam_.Request(Get(target));
    // Everything but the method is right here, so only the method inside the hash can cause the
    // refusal.
    const std::string wrongMethod = cam_.Request(Get(
        target, DigestAuthorizationFor("POST", target, "admin", cam_.AdminPassword(),
                                       Challenge(challenge, "realm"), Challenge(challenge, "nonce"),
                                       true, Challenge(challenge, "opaque"))));
    EXPECT_NE(Status(wrongMethod), 200);
    // Looks at everything since camsim started: none of the refused requests may have made the
    // daemon fetch a picture.
    for (const CamsimJournalEntry &e : cam_.Camsim().Journal())
        EXPECT_EQ(e.uri.find("/BoardSys/Snap"), std::string::npos);
}

TEST_F(SnapshotThroughCamsim, NoPictureIsA503NotSilence) {
    ASSERT_EQ(
        cam_.Camsim().Ctl({"fault", "/BoardSys/Snap/Device0/Channel0/Stream0", "--code", "-1"}), 0);
    std::string reply = Download("/onvif/GetSnapshot?stream=0", cam_.AdminPassword());
    EXPECT_EQ(Status(reply), 503) << reply;
    EXPECT_EQ(Body(reply), "snapshot not available\r\n");
}

// A stream the camera does not have is the client's mistake: 404, and the
// encoder is not asked for a picture of it.
TEST_F(SnapshotThroughCamsim, AStreamTheCameraDoesNotHaveIsA404WithoutADeviceRequest) {
    for (const char *stream : {"-1", "3", "7"}) {
        cam_.Camsim().Journal(true);
        const std::string reply =
            Download(std::string("/onvif/GetSnapshot?stream=") + stream, cam_.AdminPassword());
        EXPECT_EQ(Status(reply), 404) << stream << "\n" << reply;
        EXPECT_NE(reply.find("Content-Length: " + std::to_string(Body(reply).size()) + "\r\n"),
                  std::string::npos)
            << reply;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal())
            EXPECT_EQ(e.uri.find("/BoardSys/Snap"), std::string::npos) << stream << " " << e.uri;
    }
    // The third stream is one of the camera's.
    EXPECT_EQ(Status(Download("/onvif/GetSnapshot?stream=2", cam_.AdminPassword())), 200);
}

}  // namespace

// The service a request is for is decided once, from the namespace of its
// action element, and every media, media2 and OSD handler answers in it,
// whatever address the request was posted to: a tr2 request at the device
// service's address used to get media2 replies from some handlers and media
// replies from others, and a trt request at media2's the other way round. A
// request in no namespace goes by the address (media2 at "/onvif/Media20").
TEST_F(MediaThroughCamsim, EveryMediaActionAnswersInItsNamespacesService) {
    struct Action {
        const char *name;
        const char *media1;  // its parameters in the media namespace ("%:" the prefix)
        const char *media2;  // in the media2 namespace; null: a media action only
    };
    const char kProfile1[] = "<%:ProfileToken>CH01</%:ProfileToken>";
    const char kProfile2[] = "<%:ProfileToken>Profile2_1_1_1</%:ProfileToken>";
    const char kOsd[] = "<%:OSDToken>OSDToken_DateTimeOSD</%:OSDToken>";
    const Action actions[] = {
        {"GetProfiles", "", ""},
        {"GetProfile", kProfile1, kProfile2},
        {"GetStreamUri", kProfile1,
         "<%:Protocol>RTSP</%:Protocol><%:ProfileToken>Profile2_1_1_1</%:ProfileToken>"},
        {"GetSnapshotUri", kProfile1, kProfile2},
        {"GetVideoEncoderConfigurationOptions", "", ""},
        {"GetVideoEncoderConfiguration",
         "<%:ConfigurationToken>VideoEncoderToken_1_1_1</%:ConfigurationToken>",
         "<%:ConfigurationToken>VideoEncoder2Token_1_1_1</%:ConfigurationToken>"},
        {"GetVideoEncoderConfigurations", "", ""},
        {"SetSynchronizationPoint", kProfile1, kProfile2},
        {"GetVideoSources", "", ""},
        {"GetVideoSourceConfigurations", "", ""},
        {"GetAudioEncoderConfiguration", "", ""},
        {"GetAudioEncoderConfigurations", "", ""},
        {"GetAudioEncoderConfigurationOptions", "", ""},
        {"GetAudioSourceConfigurations", "", ""},
        {"GetOSDs", "", ""},
        {"GetOSD", kOsd, kOsd},
        {"GetOSDOptions", "", ""},
        {"AddVideoEncoderConfiguration",
         "<%:ProfileToken>CH01</%:ProfileToken>"
         "<%:ConfigurationToken>VideoEncoderToken_1_1_1</%:ConfigurationToken>",
         nullptr},
        {"GetVideoSourceConfiguration", "", nullptr},
        {"GetAudioSources", "", nullptr},

        {"GetVideoAnalyticsConfigurations", "", nullptr},
    };
    const char *const paths[] = {"/onvif/device_service", "/onvif/Media", "/onvif/Media20"};
    const auto request = [](const Action &a, const std::string &prefix, const char *params) {
        std::string inner = params;
        const std::string qualifier = prefix.empty() ? "" : prefix + ":";
        for (size_t at; (at = inner.find("%:")) != std::string::npos;)
            inner.replace(at, 2, qualifier);
        std::string open = a.name;
        if (prefix == "trt") open = "trt:" + open + " " + kMedia;
        if (prefix == "tr2") open = "tr2:" + open + " " + kMedia2;
        const std::string close = prefix.empty() ? a.name : prefix + ":" + a.name;
        return "<" + open + ">" + inner + "</" + close + ">";
    };
    for (const Action &a : actions) {
        for (const char *prefix : {"trt", "tr2"}) {
            const bool media2 = prefix[2] == '2';
            if (media2 && a.media2 == nullptr) continue;
            const std::string action = request(a, prefix, media2 ? a.media2 : a.media1);
            for (const char *path : paths) {
                SCOPED_TRACE(std::string(a.name) + " in " + prefix + " to " + path);
                const std::string reply = Post(path, action);
                EXPECT_EQ(Status(reply), 200) << reply;
                EXPECT_NE(reply.find("<" + std::string(prefix) + ":" + a.name + "Response"),
                          std::string::npos)
                    << reply;
            }
        }
        // No namespace: the address says which.
        for (const char *path : paths) {
            const bool media2 = a.media2 != nullptr && strcmp(path, "/onvif/Media20") == 0;
            SCOPED_TRACE(std::string(a.name) + " in no namespace to " + path);
            const std::string reply = Post(path, request(a, "", media2 ? a.media2 : a.media1));
            EXPECT_NE(reply.find(std::string(media2 ? "<tr2:" : "<trt:") + a.name + "Response"),
                      std::string::npos)
                << reply;
        }
    }
}
