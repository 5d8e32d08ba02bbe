// GetStreamUri and GetSnapshotUri against the in-memory configuration
// service: the stream of each token, the RTSP and web ports with their
// fall-backs, whole and escaped hosts, and the media2 forms.
#include "services/media/media_uri.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/media_reply.h"
#include "tests/support/fake_camera.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// Stream addresses take their port from the RTSP record, snapshot addresses from the web server's,
// so each can fail without the other.
const char kRtsp[] = "/MediaServer/Rtsp/Attribute";
const char kWeb[] = "/Webserver/Port";

class MediaUriTest : public ::testing::Test {
protected:
    // Neither port is the usual one for its protocol, so a handler that ignored the camera's
    // record and used a default would be noticed. Multicast is off, which the refusal test relies
    // on.
    void SetUp() override {
        camera_.Set(
            kRtsp, R"({"Rtsp":{"RtspPort":8554,"HttpPort":80,"Auth":1,"MultiCast":{"Enable":0}}})");
        camera_.Set(kWeb, R"({"httpPort":8080,"httpsPort":443})");
    }

    // Returns the address from a reply, with "media2 " in front when the reply has the media2
    // element. One string comparison thus checks the address and the service's form together.
    std::string Uri(int (*handler)(std::string *, XmlDetail *, const char *),
                    const std::string &action, const std::string &host = "192.168.1.64",
                    const std::string &url = "/onvif/Media") {
        const std::string reply = RunMediaHandler(handler, action, url, host);
        SoapReply parsed(reply);
        const bool media2 = reply.find("<tr2:Uri>") != std::string::npos;
        return media2 ? "media2 " + parsed.First("tr2:Uri") : parsed.First("tt:Uri");
    }

    FakeCamera camera_;
};

// The token goes into the XML as it stands. An empty one still sends a ProfileToken element, which
// is a different request from one without that element.
std::string StreamUri(const std::string &token) {
    return "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream></trt:StreamSetup>"
           "<trt:ProfileToken>" +
           token + "</trt:ProfileToken></trt:GetStreamUri>";
}

std::string SnapshotUri(const std::string &token) {
    return "<trt:GetSnapshotUri><trt:ProfileToken>" + token +
           "</trt:ProfileToken></trt:GetSnapshotUri>";
}

// An empty or absent token means the main stream here, while a token that is present but unknown
// is refused in a later test. A media2 token is also accepted at the media1 URL, since the token
// alone picks the stream.
TEST_F(MediaUriTest, StreamUrlOfEachToken) {
    const struct {
        std::string action;
        const char *url;
    } kCases[] = {
        {StreamUri("profile2_1_1_2"), "rtsp://192.168.1.64:8554/ch01_sub.264?dev=1"},
        {StreamUri("CH01_SUB"), "rtsp://192.168.1.64:8554/ch01_sub.264?dev=1"},
        {StreamUri("CH01_third"), "rtsp://192.168.1.64:8554/ch01_third.264?dev=1"},
        {StreamUri("CH01"), "rtsp://192.168.1.64:8554/ch01.264?dev=1"},
        {StreamUri(""), "rtsp://192.168.1.64:8554/ch01.264?dev=1"},
        {"<trt:GetStreamUri/>", "rtsp://192.168.1.64:8554/ch01.264?dev=1"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(Uri(OnvifAction_GetStreamUri, c.action), c.url) << c.action;
    EXPECT_EQ(
        Uri(OnvifAction_GetStreamUri,
            "<tr2:GetStreamUri><tr2:Protocol>RTSP</tr2:Protocol><tr2:ProfileToken>Profile2_1_1_2"
            "</tr2:ProfileToken></tr2:GetStreamUri>",
            "192.168.1.64", "/onvif/Media20"),
        "media2 rtsp://192.168.1.64:8554/ch01_sub.264?dev=1");
}

// The steps build on each other: the RTSP record stays failed from its Fail call to the end, while
// the web record is healed halfway.
TEST_F(MediaUriTest, PortFallBacksAndHostsAsTheClientSentThem) {
    // A port of 0 in a record that can be read counts as no port, and gives 554 just as a failed
    // read does.
    camera_.Set(kRtsp, R"({"Rtsp":{"RtspPort":0}})");
    EXPECT_EQ(Uri(OnvifAction_GetStreamUri, StreamUri("CH01")),
              "rtsp://192.168.1.64:554/ch01.264?dev=1");
    camera_.Fail(kRtsp, -1);
    EXPECT_EQ(Uri(OnvifAction_GetStreamUri, StreamUri("CH01")),
              "rtsp://192.168.1.64:554/ch01.264?dev=1");
    camera_.Fail(kWeb, -1);
    // The web port has no such default: when its record cannot be read, the address is still
    // answered, with port 0.
    EXPECT_EQ(Uri(OnvifAction_GetSnapshotUri, SnapshotUri("CH01")),
              "http://192.168.1.64:0/onvif/GetSnapshot?stream=0");
    // The snapshot addresses below expect 8080 again, so the web record has to be readable from
    // here on.
    camera_.Heal(kWeb);

    // An IPv6 literal gets its brackets, a long name is not cut, markup is escaped
    // (SoapReply parses the reply, so the text comes back unescaped).
    const std::string longName = "camera-in-the-north-east-corner-of-the-loading-bay.example.com";
    EXPECT_EQ(Uri(OnvifAction_GetSnapshotUri, SnapshotUri("CH01"), "fe80::1"),
              "http://[fe80::1]:8080/onvif/GetSnapshot?stream=0");
    // The port is 554 and not 8554 because the RTSP record is still failing.
    EXPECT_EQ(Uri(OnvifAction_GetStreamUri, StreamUri("CH01"), longName),
              "rtsp://" + longName + ":554/ch01.264?dev=1");
    EXPECT_EQ(Uri(OnvifAction_GetSnapshotUri, SnapshotUri("CH01"), "a<b>&c"),
              "http://a<b>&c:8080/onvif/GetSnapshot?stream=0");
}

// Snapshot addresses carry the stream number counted from 0, while media2 tokens count from 1:
// profile2_1_1_3 becomes stream=2. A request without a token gets stream 0.
TEST_F(MediaUriTest, SnapshotStreamOfEachToken) {
    const struct {
        std::string action;
        int stream;
    } kCases[] = {
        {SnapshotUri("CH01_sub"), 1},       {SnapshotUri("CH01"), 0},
        {SnapshotUri("CH01_third"), 2},     {SnapshotUri("Profile2_1_1_2"), 1},
        {SnapshotUri("profile2_1_1_3"), 2}, {"<trt:GetSnapshotUri/>", 0},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(Uri(OnvifAction_GetSnapshotUri, c.action),
                  "http://192.168.1.64:8080/onvif/GetSnapshot?stream=" + std::to_string(c.stream))
            << c.action;
    }
    // The same lookup through media2: only the reply's element changes, not the address.
    EXPECT_EQ(Uri(OnvifAction_GetSnapshotUri,
                  "<tr2:GetSnapshotUri><tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken></"
                  "tr2:GetSnapshotUri>",
                  "192.168.1.64", "/onvif/Media20"),
              "media2 http://192.168.1.64:8080/onvif/GetSnapshot?stream=1");
}

// A token no profile has is refused, not answered with another profile's
// stream or picture; so is a multicast setup on a camera that streams none.
TEST_F(MediaUriTest, UnknownProfilesAndMulticastAreRefused) {
    // The near misses matter most. Profile2_0_1_2 has a wrong first number, Profile2_1_1 lacks the
    // stream number, and Profile2_1_1_4 is one past the third stream. The two multicast cases name
    // valid profiles, so only the transport can be the reason for their refusal.
    const struct {
        std::string action;
        const char *url;
        const char *subcode;
    } kCases[] = {
        {StreamUri("unknown"), "/onvif/Media", "ter:NoProfile"},
        {SnapshotUri("Profile2_0_1_2"), "/onvif/Media", "ter:NoProfile"},
        {SnapshotUri("Profile2_1_1"), "/onvif/Media", "ter:NoProfile"},
        {SnapshotUri("VideoSource_1"), "/onvif/Media", "ter:NoProfile"},
        {"<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Multicast</tt:Stream>"
         "<tt:Transport><tt:Protocol>UDP</tt:Protocol></tt:Transport></trt:StreamSetup>"
         "<trt:ProfileToken>CH01</trt:ProfileToken></trt:GetStreamUri>",
         "/onvif/Media", "ter:InvalidStreamSetup"},
        {"<tr2:GetStreamUri><tr2:Protocol>RtspMulticast</tr2:Protocol>"
         "<tr2:ProfileToken>Profile2_1_1_1</tr2:ProfileToken></tr2:GetStreamUri>",
         "/onvif/Media20", "ter:InvalidStreamSetup"},
        {"<tr2:GetStreamUri><tr2:Protocol>RTSP</tr2:Protocol>"
         "<tr2:ProfileToken>Profile2_1_1_4</tr2:ProfileToken></tr2:GetStreamUri>",
         "/onvif/Media20", "ter:NoProfile"},
    };
    for (const auto &c : kCases) {
        // The table names no handler, so it is picked from the action's text.
        const bool snapshot = c.action.find("GetSnapshotUri") != std::string::npos;
        const std::string reply =
            RunMediaHandler(snapshot ? OnvifAction_GetSnapshotUri : OnvifAction_GetStreamUri,
                            c.action, c.url, "192.168.1.64");
        EXPECT_NE(reply.find("HTTP/1.1 400"), std::string::npos) << c.action;
        EXPECT_NE(reply.find(c.subcode), std::string::npos) << c.action << "\n" << reply;
        // A refusal must not carry an address either, or a client that reads the text and not the
        // status could still open another profile's stream or picture.
        EXPECT_EQ(reply.find("rtsp://"), std::string::npos) << c.action;
        EXPECT_EQ(reply.find("GetSnapshot?"), std::string::npos) << c.action;
    }
    // Unicast over UDP and over the RTSP connection are served.
    EXPECT_EQ(Uri(OnvifAction_GetStreamUri,
                  "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                  "<tt:Transport><tt:Protocol>UDP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                  "<trt:ProfileToken>CH01_sub</trt:ProfileToken></trt:GetStreamUri>"),
              "rtsp://192.168.1.64:8554/ch01_sub.264?dev=1");
}

}  // namespace
