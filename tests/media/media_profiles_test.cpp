// GetProfiles and GetProfile against the in-memory configuration service:
// the device requests, the profile tokens of media1 and media2, the profile a
// token names whatever its prefix, the codec names of each service, the
// frame-rate fall-backs and the quality conversion.
#include "services/media/media_profiles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/media/video_device.h"
#include "tests/media/media_reply.h"
#include "tests/support/fake_camera.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// Paths the fake camera files its answers under, and which its journal repeats after "get ".
// Stream0 feeds the main profile and Stream1 the sub profile, so kSub and kSubAbility have to keep
// the same device, channel and stream numbers: the fall-back test sets both and expects them to
// describe one stream.
const char kInput[] = "/BoardSys/VideoInput/Attribute/Device0";
const char kMain[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream0";
const char kSub[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";
const char kSubAbility[] = "/BoardSys/Video/Ability/Venc/Device0/Channel0/Stream1";
const char kMotion[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";

// Only the values the tests vary are parameters. The fixed "Profiles":2 is what the replies show
// as "High". A format of 0 is answered as H264; 1 is an H.265 stream, which media1 and media2 name
// differently.
std::string Stream(int w, int h, int fps, int quality, int format) {
    return "{\"Width\":" + std::to_string(w) + ",\"Height\":" + std::to_string(h) +
           ",\"Fps\":" + std::to_string(fps) + ",\"Quality\":" + std::to_string(quality) +
           ",\"Iinterval\":50,\"BitrateCtrlMode\":1,\"EncodeFormat\":" + std::to_string(format) +
           ",\"Profiles\":2,\"Bitrate\":4096}";
}

// GoogleTest builds a new fixture for each test, so what one test sets or fails on camera_ is gone
// in the next. The ability cache lives outside the fixture and has to be emptied by hand.
class MediaProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this, a frame-rate range kept by an earlier test could answer for a stream here,
        // and results would depend on the order of the tests.
        VideoEncoderAbilityCache_Clear();
        camera_.Set(kInput, R"({"Width":1920,"Height":1080,"Fps":30,"Format":0})");
        camera_.Set(kMain, Stream(1920, 1080, 25, 1, 0));
        // Format 1 makes the sub stream H.265 while the main stream stays H.264, so the codec
        // checks can tell the two apart.
        camera_.Set(kSub, Stream(704, 576, 25, 2, 1));
        camera_.Set(kMotion, R"({"Enable":1,"Sensitivity":2,"BlockW":32,"BlockH":32,"Rect":""})");
    }

    FakeCamera camera_;
};

TEST_F(MediaProfilesTest, Media1ProfilesOfMainAndSubFromFiveDeviceRequests) {
    camera_.Set("/MediaServer/Rtsp/Attribute",
                R"({"Rtsp":{"RtspPort":554,"MultiCast":{"Enable":1,)"
                R"("MainVideo":{"IP":"239.0.0.10","Port":40000,"TTL":64},)"
                R"("SubVideo":{"IP":"239.0.0.11","Port":40002,"TTL":16}}}})");
    const std::string reply = RunMediaHandler(OnvifAction_GetProfiles, "<trt:GetProfiles/>");
    EXPECT_EQ(ReplyTokens(reply, "trt:Profiles"), (std::vector<std::string>{"CH01", "CH01_sub"}));
    // The whole journal is compared, so an extra, repeated or reordered request fails the test.
    // The input, RTSP and motion records are read once for both profiles, not once for each.
    EXPECT_EQ(camera_.Journal(), (std::vector<std::string>{
                                     std::string("get ") + kInput, std::string("get ") + kMain,
                                     std::string("get ") + kSub, "get /MediaServer/Rtsp/Attribute",
                                     std::string("get ") + kMotion}));
    SoapReply parsed(reply);
    // Every profile prints its video encoder before its audio encoder, so index 0 is the main
    // video, 1 the main audio and 2 the sub video. The port, TTL and AutoStart checks below use
    // index 2 in the same way.
    EXPECT_EQ(parsed.All("tt:Encoding")[0], "H264");
    EXPECT_EQ(parsed.All("tt:Encoding")[2], "H264") << "media1 shows an H.265 stream as H264";
    EXPECT_EQ(parsed.All("tt:H264Profile"), (std::vector<std::string>{"High", "High"}));
    // Each stream's own group, TTL and the camera's switch; audio keeps its fixed group.
    EXPECT_EQ(parsed.All("tt:IPv4Address"),
              (std::vector<std::string>{"239.0.0.10", "238.255.0.5", "239.0.0.11", "238.255.0.6"}));
    EXPECT_EQ(parsed.All("tt:Port")[2], "40002");
    EXPECT_EQ(parsed.All("tt:TTL")[2], "16");
    EXPECT_EQ(parsed.All("tt:AutoStart")[2], "true");
    // Two media1 profiles are close to 13 KB; nothing is cut (SoapReply
    // checks the length and the XML).
    EXPECT_GT(reply.size(), 12000u);
}

// In media1, GetProfiles narrows its answer to the token's profile if it shows that one.
// CH01_third names a stream it does not list, and the answer is then both profiles. Media2 refuses
// the same token, as the loop at the end checks.
TEST_F(MediaProfilesTest, ATokenNamesOneProfileWhateverItsPrefixOrCase) {
    const struct {
        int (*handler)(std::string *, XmlDetail *, const char *);
        std::string action;
        const char *element;
        std::vector<std::string> tokens;
    } kCases[] = {
        {OnvifAction_GetProfile,
         "<GetProfile "
         "xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><ProfileToken>cH01_SuB</ProfileToken></"
         "GetProfile>",
         "trt:Profile",
         {"CH01_sub"}},
        {OnvifAction_GetProfile,
         "<trt:GetProfile><trt:ProfileToken>CH01</trt:ProfileToken></trt:GetProfile>",
         "trt:Profile",
         {"CH01"}},
        {OnvifAction_GetProfile,
         "<ns0:GetProfile "
         "xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\"><ns0:ProfileToken>CH01_sub"
         "</ns0:ProfileToken></ns0:GetProfile>",
         "trt:Profile",
         {"CH01_sub"}},
        {OnvifAction_GetProfiles,
         "<trt:GetProfiles><ProfileToken>CH01_sub</ProfileToken></trt:GetProfiles>",
         "trt:Profiles",
         {"CH01_sub"}},
        {OnvifAction_GetProfiles,
         "<trt:GetProfiles><ProfileToken>CH01_third</ProfileToken></trt:GetProfiles>",
         "trt:Profiles",
         {"CH01", "CH01_sub"}},
        {OnvifAction_GetProfiles,
         "<tr2:GetProfiles><tr2:Token>Profile2_1_1_2</tr2:Token></tr2:GetProfiles>",
         "tr2:Profiles",
         {"Profile2_1_1_2"}},
    };
    for (const auto &c : kCases) {
        // The expected element also picks the service: one starting with "tr2" goes to the media2
        // URL, all others to media1.
        const std::string reply = RunMediaHandler(
            c.handler, c.action,
            std::string(c.element).find("tr2") == 0 ? "/onvif/Media2" : "/onvif/Media");
        EXPECT_EQ(ReplyTokens(reply, c.element), c.tokens) << c.action;
    }
    // GetProfile answers with one profile or none: a token naming none is a fault.
    const std::string reply = RunMediaHandler(OnvifAction_GetProfile,
                                              "<trt:GetProfile><trt:ProfileToken>CH01_third"
                                              "</trt:ProfileToken></trt:GetProfile>");
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 400"), 0) << reply;
    EXPECT_NE(reply.find("ter:NoProfile"), std::string::npos) << reply;
    // Media2's GetProfiles names the profile it wants: one the camera does not
    // show is no profile, not all of them.
    for (const char *token : {"bogus", "Profile2_1_1_3", "CH01_third"}) {
        // Two kinds of token are tried here: "bogus" has no known form, while Profile2_1_1_3 and
        // CH01_third are well formed but name the third stream, which GetProfiles does not list.
        // Both kinds must end in the same fault.
        EXPECT_EQ(SoapFaultOf(RunMediaHandler(OnvifAction_GetProfiles,
                                              std::string("<tr2:GetProfiles><tr2:Token>") + token +
                                                  "</tr2:Token></tr2:GetProfiles>",
                                              "/onvif/Media2")),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoProfile")
            << token;
    }
}

TEST_F(MediaProfilesTest, Media2ByItsUrlWithH265Named) {
    // The action element is in no namespace: the URL decides.
    const std::string reply =
        RunMediaHandler(OnvifAction_GetProfiles, "<GetProfiles/>", "/onvif/Media20");
    // The last number of a media2 token counts from 1, so Profile2_1_1_1 is stream 0 and
    // Profile2_1_1_2 is stream 1. The encoder tokens count alike.
    EXPECT_EQ(ReplyTokens(reply, "tr2:Profiles"),
              (std::vector<std::string>{"Profile2_1_1_1", "Profile2_1_1_2"}));
    EXPECT_EQ(ReplyTokens(reply, "tr2:VideoEncoder"),
              (std::vector<std::string>{"VideoEncoder2Token_1_1_1", "VideoEncoder2Token_1_1_2"}));
    SoapReply parsed(reply);
    EXPECT_EQ(parsed.All("tt:Encoding"),
              (std::vector<std::string>{"H264", "PCMU", "H265", "PCMU"}));
    EXPECT_NE(reply.find("tr2:GetProfilesResponse"), std::string::npos);
}

// The sub stream reports 0 fps in each case, which makes the handler look elsewhere: first the
// cached range, then the ability entry of the stream's size, last the video input. Quality is
// turned round as 5 minus the device's value, so 2 gives 3 and 0 gives 5; 7 would give -2 and is
// answered as 3.
TEST_F(MediaProfilesTest, FrameRateFallBacksAndQuality) {
    const struct {
        const char *why;
        bool cached;        // the sub stream's ability read before, with FpsRange 1-20
        bool abilityMatch;  // its ability lists the stream's size, with 12 fps
        int deviceQuality;
        const char *fps;
        const char *quality;
    } kCases[] = {
        {"cached FpsRange maximum", true, true, 2, "20", "3"},
        {"Fps of the ability's resolution", false, true, 0, "12", "5"},
        {"the input's frame rate", false, false, 7, "30", "3"},
    };
    for (const auto &c : kCases) {
        // The first case leaves the range 1-20 in the cache. If it stayed, the other two would
        // answer 20 instead of 12 and 30.
        VideoEncoderAbilityCache_Clear();
        // The first case also lists 704x576 with 12 fps, so its answer of 20 proves that the
        // cached range goes first. In the third case the width is 640, the entry does not match
        // the 704 stream, and the input's 30 is used.
        camera_.Set(kSubAbility,
                    std::string(R"({"Resolution":[{"W":)") + (c.abilityMatch ? "704" : "640") +
                        R"(,"H":576,"Fps":12}],"FpsRange":"1-20","EncType":["H264"]})");
        if (c.cached) {
            VideoEncoderAbility ability;
            // Called for its side effect: the read fills the cache that GetProfiles consults. The
            // local ability is not looked at.
            ASSERT_EQ(RestOnvif_RequestVideoEncoderCapability(0, 0, 1, &ability), 0);
        }
        camera_.Set(kSub, Stream(704, 576, 0, c.deviceQuality, 0));
        SoapReply parsed(RunMediaHandler(OnvifAction_GetProfiles, "<trt:GetProfiles/>"));
        // Index 1 is the sub profile; the main profile comes first and keeps its own 25 fps.
        EXPECT_EQ(parsed.All("tt:FrameRateLimit")[1], c.fps) << c.why;
        EXPECT_EQ(parsed.All("tt:Quality")[1], c.quality) << c.why;
    }
}

TEST_F(MediaProfilesTest, StreamsThatCannotBeReadAreLeftOut) {
    // The sub profile must keep its own token when the main stream drops out, not move up to CH01.
    camera_.Fail(kMain, -1);
    EXPECT_EQ(
        ReplyTokens(RunMediaHandler(OnvifAction_GetProfiles, "<trt:GetProfiles/>"), "trt:Profiles"),
        std::vector<std::string>{"CH01_sub"});
    camera_.Fail(kSub, -1);
    camera_.Fail(kInput, -1);
    camera_.Fail(kMotion, -1);
    const std::string reply = RunMediaHandler(OnvifAction_GetProfiles, "<trt:GetProfiles/>");
    // With no stream readable the answer is still a normal response with an empty list, not a
    // fault.
    EXPECT_TRUE(ReplyTokens(reply, "trt:Profiles").empty());
    EXPECT_NE(reply.find("<trt:GetProfilesResponse>"), std::string::npos) << reply;
}

}  // namespace
