// The video encoder actions against the in-memory configuration service: the
// bit-rate clamp and the quality mapping, what a change reads and puts (the
// multicast block from the RTSP attributes), the request forms of media1,
// media2 and clients with prefixes of their own, values that are refused
// before anything is written, failures answered as faults, the options and
// the I-frame request.
#include "services/media/video_encoder.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/media/video_device.h"
#include "soap/envelope.h"
#include "tests/media/media_reply.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// These URIs are the keys under which the fake camera stores its values and journals its calls.
// Stream numbers count from 0, while the last number of an encoder token counts from 1, so Stream1
// belongs to VideoEncoderToken_1_1_2 and Stream0 to VideoEncoderToken_1_1_1.
const char kSub[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";
const char kMain[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream0";
const char kSubAbility[] = "/BoardSys/Video/Ability/Venc/Device0/Channel0/Stream1";
const char kRtsp[] = "/MediaServer/Rtsp/Attribute";

// The starting state of the sub stream. Quality is on the device's scale, so 2 here is ONVIF
// quality 3. The expected put bodies below repeat these numbers for the members a request leaves
// out, so a value changed here must be changed there too.
const char kSubJson[] =
    R"({"Width":704,"Height":576,"Fps":25,"Quality":2,"Iinterval":50,"BitrateCtrlMode":0,)"
    R"("EncodeFormat":0,"Profiles":1,"Bitrate":1024})";
// Ranges are "low-high" strings, and the refusal tests lean on them: 60 frames per second, a GOP
// of 0, quality 9 and 1920x1080 fall outside these limits, and JPEG is missing from EncType. The
// two resolutions let a change to 640x360 pass.
const char kSubAbilityJson[] =
    R"({"Resolution":[{"W":704,"H":576,"Fps":25},{"W":640,"H":360,"Fps":25}],"EncType":["H264","H265"],)"
    R"("FpsRange":"1-25","BitrateRange":"128-2048","Iinterval":"1-100","EncQuality":"0-5",)"
    R"("Profiles":["Baseline","Main","High"]})";
// Both groups sit under one Enable flag. The main and sub groups differ in address and port, so a
// put that carried the wrong stream's group would show up in the compared text.
const char kRtspJson[] =
    R"({"Rtsp":{"RtspPort":554,"MultiCast":{"Enable":0,"MainVideo":{"IP":"239.0.0.10","Port":40000,"TTL":64},)"
    R"("SubVideo":{"IP":"239.0.0.11","Port":40002,"TTL":64}}}})";

// A media1 change of the sub stream, as a client writes the configuration
// it read back with one value changed.
std::string SetSub(const std::string &inner, const std::string &gov = "") {
    // Both arguments are pasted in as raw text. `gov` lands inside the opening tag right after the
    // token, so it must start with a space, as in ` GovLength="60"`, and `inner` must be
    // well-formed XML. The token is fixed, so tests of other tokens build their request by hand.
    return "<trt:SetVideoEncoderConfiguration><trt:Configuration "
           "token=\"VideoEncoderToken_1_1_2\"" +
           gov + ">" + inner +
           "</trt:Configuration><trt:ForcePersistence>true</trt:ForcePersistence>"
           "</trt:SetVideoEncoderConfiguration>";
}

// Skips the nine characters of "HTTP/1.1 " and lets atoi stop at the blank after the code, so
// "HTTP/1.1 200 OK" gives 200. A reply of 12 characters or fewer holds nothing after the code and
// gives -1, which matches no expected status.
int Status(const std::string &reply) { return reply.size() > 12 ? atoi(reply.c_str() + 9) : -1; }

// Gives each test a camera with a main and a sub stream, the abilities of the sub stream and the
// RTSP attributes. Tests overwrite single values through Set, make calls fail through Fail, and
// then judge a handler by its reply and by the puts and journal the camera recorded.
class VideoEncoderTest : public ::testing::Test {
protected:
    // The ability cache is reached through a free function and not through the fixture, so it is
    // emptied here; otherwise abilities read in an earlier test could answer for this one. The
    // main stream gets the sub stream's values, which is enough for the tests that list both
    // encoders.
    void SetUp() override {
        VideoEncoderAbilityCache_Clear();
        camera_.Set(kMain, kSubJson);
        camera_.Set(kSub, kSubJson);
        camera_.Set(kSubAbility, kSubAbilityJson);
        camera_.Set(kRtsp, kRtspJson);
    }
    // Each reply's sub-stream item sent back unchanged writes back the
    // stream as it is (EncodeFormat `codec`) and leaves multicast alone.
    void RoundTripsChangeNothing(int codec);

    // The requests are run without being handed this object; the tests reach the handlers' device
    // calls only through its journal. GoogleTest builds a new fixture for each test, so failures
    // and responders set in one test do not last into the next.
    FakeCamera camera_;
};

TEST(VideoEncoderValues, QualityMapping) {
    // ONVIF quality q is the device's 5 - q, both ways.
    for (int q = 0; q <= 5; ++q) EXPECT_EQ(VideoEncoder_DeviceQuality(q), 5 - q);
}

// The write sends the bit rate the change carries: a range kept from an
// earlier read must not clamp it. When the change's own read of the
// abilities failed, 3000 was written as 2048 and answered success.
TEST_F(VideoEncoderTest, TheWriteNeverClampsTheBitRateToAnOlderRange) {
    EXPECT_EQ(Status(RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                                     SetSub("<tt:Quality>3</tt:Quality>"))),
              200);  // the abilities (128-2048) are read and kept
    camera_.Fail(kSubAbility, -1);
    camera_.ClearJournal();
    const std::string reply = RunMediaHandler(
        OnvifAction_SetVideoEncoderConfiguration,
        SetSub("<tt:RateControl><tt:BitrateLimit>3000</tt:BitrateLimit></tt:RateControl>"));
    const auto puts = camera_.Puts(kSub);
    if (Status(reply) == 200) {
        ASSERT_EQ(puts.size(), 1u) << reply;
        EXPECT_EQ(JsonInt(puts[0].get(), "Bitrate"), 3000) << reply;
    } else {
        EXPECT_TRUE(puts.empty()) << reply;
    }
}

TEST_F(VideoEncoderTest, AChangeReadsTheStreamAndPutsItWhole) {
    const std::string reply = RunMediaHandler(
        OnvifAction_SetVideoEncoderConfiguration,
        SetSub(
            "<tt:Name>SubStream</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</"
            "tt:Encoding>"
            "<tt:Resolution><tt:Width>640</tt:Width><tt:Height>360</tt:Height></tt:Resolution>"
            "<tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>15.0</tt:FrameRateLimit>"
            "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>2000</tt:BitrateLimit></"
            "tt:RateControl>"
            "<tt:H264><tt:GovLength>30</tt:GovLength><tt:H264Profile>High</tt:H264Profile></"
            "tt:H264>"
            "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>239.1.2.3</"
            "tt:IPv4Address>"
            "</tt:Address><tt:Port>5000</tt:Port><tt:TTL>8</tt:TTL><tt:AutoStart>false</"
            "tt:AutoStart></tt:Multicast>"
            "<tt:SessionTimeout>PT00H00M00S</tt:SessionTimeout>",
            " GovLength=\"60\""));
    EXPECT_EQ(Status(reply), 200) << reply;
    EXPECT_NE(reply.find("trt:SetVideoEncoderConfigurationResponse"), std::string::npos) << reply;
    const auto puts = camera_.Puts(kSub);
    ASSERT_EQ(puts.size(), 1u);
    // Every member, in the camera's order; quality 5 as the device's 0, the rate control mode kept
    // without the attribute, the H264 element's GOP over the attribute's.
    EXPECT_EQ(JsonText(puts[0].get()),
              R"({"EncodeFormat":0,"Iinterval":30,"Profiles":2,"Width":640,"Height":360,)"
              R"("Bitrate":2000,"Fps":15,"Quality":0,"BitrateCtrlMode":0})");
    const auto multicast = camera_.Puts(kRtsp);
    ASSERT_EQ(multicast.size(), 1u);
    EXPECT_EQ(
        JsonText(multicast[0].get()),
        R"({"Rtsp":{"MultiCast":{"SubVideo":{"IP":"239.1.2.3","Port":5000,"TTL":8},"Enable":0}}})");
}

// AutoStart is shown from the camera's one multicast switch: sent back as
// shown it changes nothing; changed, it would start or stop the multicast
// of every stream, so it is refused with nothing written.
TEST_F(VideoEncoderTest, AutoStartIsTheCamerasSwitchAndCannotBeChangedForOneStream) {
    for (const char *autoStart : {"true", "1"}) {
        camera_.ClearJournal();
        const std::string reply = RunMediaHandler(
            OnvifAction_SetVideoEncoderConfiguration,
            SetSub(std::string("<tt:Quality>4</tt:Quality><tt:Multicast><tt:TTL>16</tt:TTL>"
                               "<tt:AutoStart>") +
                   autoStart + "</tt:AutoStart></tt:Multicast>"));
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal ter:ConfigModify")
            << reply;
        EXPECT_NE(reply.find("multicast switch"), std::string::npos) << reply;
        EXPECT_TRUE(camera_.Puts(kSub).empty());
        EXPECT_TRUE(camera_.Puts(kRtsp).empty());
    }
    camera_.ClearJournal();
    const std::string reply =
        RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                        SetSub("<tt:Multicast><tt:TTL>16</tt:TTL><tt:AutoStart>false</tt:AutoStart>"
                               "</tt:Multicast>"));
    EXPECT_EQ(Status(reply), 200) << reply;
    ASSERT_EQ(camera_.Puts(kRtsp).size(), 1u);
    EXPECT_EQ(
        JsonText(camera_.Puts(kRtsp)[0].get()),
        R"({"Rtsp":{"MultiCast":{"SubVideo":{"IP":"239.0.0.11","Port":40002,"TTL":16},"Enable":0}}})");
}

TEST_F(VideoEncoderTest, TheMulticastSectionIsReadAndWrittenOnlyForAChangeOfIt) {
    // Only the frame rate changes: the rest goes back as it was read; the
    // RTSP attributes are not touched.
    RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                    SetSub("<tt:RateControl><tt:FrameRateLimit>10</tt:FrameRateLimit></"
                           "tt:RateControl>"));
    // Only Fps moves, from 25 to 10. The other eight members carry the numbers of kSubJson, which
    // is how the test sees that the handler merges the request into the settings it read before
    // writing.
    const auto puts = camera_.Puts(kSub);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(JsonText(puts[0].get()),
              R"({"EncodeFormat":0,"Iinterval":50,"Profiles":1,"Width":704,"Height":576,)"
              R"("Bitrate":1024,"Fps":10,"Quality":2,"BitrateCtrlMode":0})");
    // Journal entries are a method followed by the URI, so searching for the URI finds reads as
    // well as writes. A request without a Multicast element must cause neither.
    for (const std::string &call : camera_.Journal())
        EXPECT_EQ(call.find(kRtsp), std::string::npos);

    // A change of the port alone: the section as read, with the new port.
    camera_.ClearJournal();
    RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                    SetSub("<tt:Multicast><tt:Port>40010</tt:Port></tt:Multicast>"));
    ASSERT_EQ(camera_.Puts(kRtsp).size(), 1u);
    EXPECT_EQ(
        JsonText(camera_.Puts(kRtsp)[0].get()),
        R"({"Rtsp":{"MultiCast":{"SubVideo":{"IP":"239.0.0.11","Port":40010,"TTL":64},"Enable":0}}})");

    // The camera's own values sent back change nothing.
    camera_.Set(kRtsp, kRtspJson);
    // The port change above is still in the journal; without clearing it the check for no RTSP put
    // would count that earlier write.
    camera_.ClearJournal();
    RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                    SetSub("<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>"
                           "239.0.0.11</tt:IPv4Address></tt:Address><tt:Port>40002</tt:Port>"
                           "<tt:TTL>64</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"));
    EXPECT_TRUE(camera_.Puts(kRtsp).empty());
    // The comparison that suppresses an unchanged write covers the multicast section alone. The
    // encoder's own settings are still put once, even though this request names none of them.
    EXPECT_EQ(camera_.Puts(kSub).size(), 1u);
}

// The multicast record cannot be read, or the reply lacks the stream's
// section: a write-back would erase the stream's group, so nothing is written.
TEST_F(VideoEncoderTest, AMulticastChangeWithoutTheStreamsSectionWritesNothing) {
    // The quality change is valid on its own and would be written if the handler put the stream
    // before looking at the multicast section. Sending both in one request makes the test check
    // that the section is read first and that a failure there holds back the whole change.
    const std::string change =
        SetSub("<tt:Quality>4</tt:Quality><tt:Multicast><tt:TTL>16</tt:TTL></tt:Multicast>");
    // In all three cases the read of the RTSP attributes gives no usable sub stream section, but
    // in different ways: a success code with nothing behind it, an error code, and a well-formed
    // record that has only MainVideo.
    const struct {
        const char *what;
        std::function<void()> arrange;
    } kCases[] = {
        {"success without data", [&] { camera_.Fail(kRtsp, 0, "get"); }},
        {"a failure code", [&] { camera_.Fail(kRtsp, -1, "get"); }},
        {"no section of the sub stream",
         [&] {
             // The record parses and has a MultiCast object, so a check for the outer object alone
             // would pass. Only the missing SubVideo tells that there is nothing to merge a new
             // TTL of 16 into.
             camera_.Set(kRtsp, R"({"Rtsp":{"RtspPort":554,"MultiCast":{"Enable":0,)"
                                R"("MainVideo":{"IP":"239.0.0.10","Port":40000,"TTL":64}}}})");
         }},
    };
    for (const auto &c : kCases) {
        // Each case starts from a working camera: Heal takes back the failure of the case before
        // and Set restores the full record. Both must run before arrange(), or they would undo the
        // fault it has just set up.
        camera_.Heal(kRtsp);
        camera_.Set(kRtsp, kRtspJson);
        c.arrange();
        camera_.ClearJournal();
        const std::string reply = RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration, change);
        EXPECT_EQ(Status(reply), 500) << c.what << "\n" << reply;
        // The fault must blame the receiver, since the request itself is valid and the camera is
        // what failed. Refused values are answered with 400 instead.
        EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos) << c.what;
        EXPECT_TRUE(camera_.Puts(kSub).empty()) << c.what;
        EXPECT_TRUE(camera_.Puts(kRtsp).empty()) << c.what;
    }
}

// What GetVideoEncoderConfiguration(s) of media1 and media2 show, sent back
// unchanged: the stream's settings are written back as they are (its rate
// control mode, which media1 does not show, included) and the multicast
// groups the replies print are not written into the camera.
TEST_F(VideoEncoderTest, ARoundTripOfWhatTheRepliesShowChangesNothing) {
    // H.265 shows as H264 in media1 and H.265+ as H265 in media2: neither
    // name sent back may change the codec (media1's is refused).
    for (const int codec : {0, 1, 8}) {
        // The checks run inside a shared helper, so without this trace a failure there would not
        // tell which of the three codecs it belongs to.
        SCOPED_TRACE(codec);
        camera_.Set(kSub, StrFormat(R"({"Width":704,"Height":576,"Fps":25,"Quality":2,)"
                                    R"("Iinterval":50,"BitrateCtrlMode":0,"EncodeFormat":%d,)"
                                    R"("Profiles":1,"Bitrate":1024})",
                                    codec));
        // For codecs 1 and 8 the abilities list no H264 at all, yet media1 sends that name back.
        // They also give no resolutions and no ranges, so the round trip must pass without any
        // limits to compare with.
        camera_.Set(kSubAbility, codec == 0 ? std::string(kSubAbilityJson)
                                            : std::string(R"({"EncType":["H265","H265+"]})"));
        RoundTripsChangeNothing(codec);
    }
}

void VideoEncoderTest::RoundTripsChangeNothing(int codec) {
    const std::string kUnchanged =
        StrFormat(R"({"EncodeFormat":%d,"Iinterval":50,"Profiles":1,"Width":704,"Height":576,)"
                  R"("Bitrate":1024,"Fps":25,"Quality":2,"BitrateCtrlMode":0})",
                  codec);
    const struct {
        const char *get;
        const char *url;
        const char *element;  // the configuration element of the reply
        const char *set;      // the Set's action element
    } kCases[] = {
        {"<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>VideoEncoderToken_1_1_2"
         "</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>",
         "/onvif/Media", "trt:Configuration", "trt"},
        {"<trt:GetVideoEncoderConfigurations/>", "/onvif/Media", "trt:Configurations", "trt"},
        {"<tr2:GetVideoEncoderConfigurations><tr2:ConfigurationToken>VideoEncoder2Token_1_1_2"
         "</tr2:ConfigurationToken></tr2:GetVideoEncoderConfigurations>",
         "/onvif/Media20", "tr2:Configurations", "tr2"},
    };
    for (const auto &c : kCases) {
        const std::string got =
            RunMediaHandler(c.get == kCases[0].get ? OnvifAction_GetVideoEncoderConfiguration
                                                   : OnvifAction_GetVideoEncoderConfigurations,
                            c.get, c.url);
        // The sub stream's item, renamed to the Set's Configuration.
        const std::string open = std::string("<") + c.element + " token=\"VideoEncoder";
        size_t from = got.rfind(open);
        ASSERT_NE(from, std::string::npos) << got;
        const std::string close = std::string("</") + c.element + ">";
        const size_t to = got.find(close, from);
        std::string config =
            got.substr(from + strlen(c.element) + 1, to - from - strlen(c.element) - 1);
        config =
            std::string("<") + c.set + ":Configuration" + config + "</" + c.set + ":Configuration>";
        ASSERT_NE(config.find("VideoEncoder"), std::string::npos) << config;
        ASSERT_NE(config.find("_1_1_2\""), std::string::npos) << config;
        camera_.ClearJournal();
        const std::string reply =
            RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                            std::string("<") + c.set + ":SetVideoEncoderConfiguration>" + config +
                                "</" + c.set + ":SetVideoEncoderConfiguration>",
                            c.url);
        if (codec != 0 && strcmp(c.set, "trt") == 0) {
            // Media1's H264 for an H.265 stream: the client is told, nothing written.
            EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal ter:ConfigModify")
                << reply;
            EXPECT_NE(reply.find("media1 cannot name"), std::string::npos) << reply;
            EXPECT_TRUE(camera_.Puts(kSub).empty()) << c.get;
            EXPECT_TRUE(camera_.Puts(kRtsp).empty()) << c.get;
            continue;
        }
        EXPECT_EQ(Status(reply), 200) << c.get << "\n" << config << "\n" << reply;
        const auto puts = camera_.Puts(kSub);
        ASSERT_EQ(puts.size(), 1u) << c.get;
        EXPECT_EQ(JsonText(puts[0].get()), kUnchanged) << c.get;
        EXPECT_TRUE(camera_.Puts(kRtsp).empty()) << c.get;
    }
}

TEST_F(VideoEncoderTest, TheRateControlModeChangesOnlyWhenTheRequestSaysSo) {
    const struct {
        int start;
        const char *attribute;  // "" for none
        int want;
    } kCases[] = {
        {0, "", 0},
        {1, "", 1},
        {0, " ConstantBitRate=\"true\"", 1},
        {1, " ConstantBitRate=\" false \"", 0},
        {0, " ConstantBitRate=\"1\"", 1},
        {1, " ConstantBitRate=\"0\"", 0},
    };
    for (const auto &c : kCases) {
        camera_.Set(kSub, std::string(R"({"Width":704,"Height":576,"Fps":25,"Quality":2,)") +
                              R"("Iinterval":50,"EncodeFormat":0,"Profiles":1,"Bitrate":1024,)" +
                              "\"BitrateCtrlMode\":" + std::to_string(c.start) + "}");
        camera_.ClearJournal();
        RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                        SetSub(std::string("<tt:RateControl") + c.attribute +
                               "><tt:BitrateLimit>512</tt:BitrateLimit></tt:RateControl>"));
        const auto puts = camera_.Puts(kSub);
        ASSERT_EQ(puts.size(), 1u) << c.attribute;
        EXPECT_EQ(JsonInt(puts[0].get(), "BitrateCtrlMode"), c.want) << c.start << c.attribute;
        EXPECT_EQ(JsonInt(puts[0].get(), "Bitrate"), 512);
    }
}

// The third stream's abilities list Baseline alone: its own profile is
// taken, by media1's H264Profile and media2's Profile attribute.
TEST_F(VideoEncoderTest, AnH264ProfileTheAbilitiesListIsTaken) {
    camera_.Set(kSubAbility, R"({"Resolution":[{"W":704,"H":576,"Fps":25}],"EncType":["H264"],)"
                             R"("FpsRange":"1-25","BitrateRange":"128-2048","Iinterval":"1-100",)"
                             R"("EncQuality":"0-5","Profiles":["Baseline"]})");
    // The same profile is asked for in both services: media1 names it in a child of the H264
    // element, media2 in an attribute of Configuration. Main and High are valid names but are
    // missing from this list, so they are refused with 400.
    const struct {
        std::string action;
        const char *url;
        int status;
    } kCases[] = {
        {SetSub("<tt:H264><tt:GovLength>50</tt:GovLength><tt:H264Profile>Baseline</"
                "tt:H264Profile></tt:H264>"),
         "/onvif/Media", 200},
        {"<tr2:SetVideoEncoderConfiguration><tr2:Configuration token=\"VideoEncoder2Token_1_1_2\" "
         "Profile=\"Baseline\"><tt:Encoding>H264</tt:Encoding></tr2:Configuration>"
         "</tr2:SetVideoEncoderConfiguration>",
         "/onvif/Media20", 200},
        {SetSub("<tt:H264><tt:H264Profile>Main</tt:H264Profile></tt:H264>"), "/onvif/Media", 400},
        {"<tr2:SetVideoEncoderConfiguration><tr2:Configuration token=\"VideoEncoder2Token_1_1_2\" "
         "Profile=\"High\"/></tr2:SetVideoEncoderConfiguration>",
         "/onvif/Media20", 400},
    };
    for (const auto &c : kCases) {
        camera_.ClearJournal();
        const std::string reply =
            RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration, c.action, c.url);
        EXPECT_EQ(Status(reply), c.status) << c.action << "\n" << reply;
        const auto puts = camera_.Puts(kSub);
        // A refused profile must leave no put at all, an accepted one exactly one. The check of
        // the body below is skipped when nothing was written, as puts[0] would not exist.
        ASSERT_EQ(puts.size(), c.status == 200 ? 1u : 0u) << c.action;
        if (!puts.empty()) {
            // The stream starts with Profiles 1, so the 0 written for Baseline comes from the
            // request and not from the stored value.
            EXPECT_EQ(JsonInt(puts[0].get(), "Profiles"), 0) << c.action;
        }
    }
}

TEST_F(VideoEncoderTest, RequestFormsOfMedia1Media2AndOwnPrefixes) {
    const struct {
        std::string action;
        const char *url;
        const char *response;
        int encodeFormat;
    } kCases[] = {
        // media2, as its GetVideoEncoderConfigurations shows it
        {"<tr2:SetVideoEncoderConfiguration><tr2:Configuration token=\"VideoEncoder2Token_1_1_2\" "
         "GovLength=\"40\">"
         "<tt:Encoding>H265</tt:Encoding><tt:Resolution><tt:Width>640</tt:Width><tt:Height>360</"
         "tt:Height>"
         "</tt:Resolution></tr2:Configuration></tr2:SetVideoEncoderConfiguration>",
         "/onvif/Media20", "tr2:SetVideoEncoderConfigurationResponse", 1},
        // zeep: prefixes of its own, bound on the elements
        {"<ns0:SetVideoEncoderConfiguration xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\" "
         "xmlns:ns1=\"http://www.onvif.org/ver10/schema\"><ns0:Configuration "
         "token=\"VideoEncoderToken_1_1_2\" GovLength=\"40\">"
         "<ns1:Encoding>H264</ns1:Encoding><ns1:Resolution><ns1:Width>640</"
         "ns1:Width><ns1:Height>360</ns1:Height>"
         "</ns1:Resolution></ns0:Configuration></ns0:SetVideoEncoderConfiguration>",
         "/onvif/Media", "trt:SetVideoEncoderConfigurationResponse", 0},
        // the default namespace, children without prefix
        {"<SetVideoEncoderConfiguration "
         "xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><Configuration "
         "token=\"VideoEncoderToken_1_1_2\" "
         "GovLength=\"40\"><Encoding>H264</Encoding><Resolution><Width>640</Width>"
         "<Height>360</Height></Resolution></Configuration></SetVideoEncoderConfiguration>",
         "/onvif/Media", "trt:SetVideoEncoderConfigurationResponse", 0},
    };
    for (const auto &c : kCases) {
        camera_.Set(kSub, R"({"Width":704,"Height":576,"Fps":25,"Quality":2,"Iinterval":50,)"
                          R"("BitrateCtrlMode":0,"EncodeFormat":3,"Profiles":1,"Bitrate":1024})");
        camera_.ClearJournal();
        const std::string reply =
            RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration, c.action, c.url);
        EXPECT_NE(reply.find(c.response), std::string::npos) << reply;
        const auto puts = camera_.Puts(kSub);
        ASSERT_EQ(puts.size(), 1u) << c.action;
        EXPECT_EQ(JsonInt(puts[0].get(), "EncodeFormat"), c.encodeFormat) << c.action;
        EXPECT_EQ(JsonInt(puts[0].get(), "Width"), 640) << c.action;
        EXPECT_EQ(JsonInt(puts[0].get(), "Iinterval"), 40) << c.action;
    }
}

TEST_F(VideoEncoderTest, ValuesThatAreNotNumbersOrNotAllowedWriteNothing) {
    const struct {
        std::string inner;
        const char *why;
    } kCases[] = {
        {"<tt:Resolution><tt:Width>wide</tt:Width><tt:Height>360</tt:Height></tt:Resolution>",
         "Width"},
        {"<tt:Resolution><tt:Width>640</tt:Width><tt:Height></tt:Height></tt:Resolution>",
         "Height"},
        {"<tt:Quality>0x3</tt:Quality>", "Quality"},
        // A fraction the camera could only take cut off.
        {"<tt:RateControl><tt:FrameRateLimit>12.5</tt:FrameRateLimit></tt:RateControl>",
         "FrameRateLimit is not a whole number"},
        {"<tt:H264><tt:GovLength>25.5</tt:GovLength></tt:H264>", "GovLength"},
        {"<tt:RateControl><tt:BitrateLimit>1e99</tt:BitrateLimit></tt:RateControl>",
         "BitrateLimit"},
        {"<tt:Multicast><tt:Address><tt:IPv4Address>300.1.1.1</tt:IPv4Address></tt:Address></"
         "tt:Multicast>",
         "IPv4"},
        {"<tt:Multicast><tt:Port>70000</tt:Port></tt:Multicast>", "port"},
        // Numbers the stream's abilities do not allow.
        {"<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution>",
         "resolution"},
        {"<tt:Encoding>JPEG</tt:Encoding>", "MJPEG"},
        {"<tt:RateControl><tt:FrameRateLimit>60</tt:FrameRateLimit></tt:RateControl>",
         "frame rate"},
        {"<tt:Quality>9</tt:Quality>", "quality"},
        {"<tt:H264><tt:GovLength>0</tt:GovLength></tt:H264>", "GOP"},
        // Above the stream's range: it was written as the maximum, answered 200.
        {"<tt:RateControl><tt:BitrateLimit>9000</tt:BitrateLimit></tt:RateControl>", "bit rate"},
        {"<tt:RateControl><tt:BitrateLimit>0</tt:BitrateLimit></tt:RateControl>", "bit rate"},
        // Values the camera cannot honour, or that are no value of their kind.
        {"<tt:Encoding>MPEG4</tt:Encoding>", "encoding"},
        {"<tt:Encoding>H265</tt:Encoding>", "encoding"},  // not a media1 name
        {"<tt:RateControl><tt:EncodingInterval>5</tt:EncodingInterval></tt:RateControl>",
         "encoding interval"},
        {"<tt:RateControl ConstantBitRate=\"maybe\"><tt:BitrateLimit>512</tt:BitrateLimit>"
         "</tt:RateControl>",
         "ConstantBitRate"},
        {"<tt:H264><tt:H264Profile>Extended</tt:H264Profile></tt:H264>", "H.264 profile"},
        {"<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>10.0.0.1</"
         "tt:IPv4Address></tt:Address></tt:Multicast>",
         "multicast address"},
        {"<tt:Multicast><tt:Address><tt:Type>IPv6</tt:Type><tt:IPv6Address>ff02::1</"
         "tt:IPv6Address></tt:Address></tt:Multicast>",
         "IPv4 only"},
        {"<tt:Multicast><tt:AutoStart>yes</tt:AutoStart></tt:Multicast>", "AutoStart"},
        // The camera keeps no session time-out: it was ignored, answered 200.
        {"<tt:SessionTimeout>PT60S</tt:SessionTimeout>", "session time-out"},
        {"<tt:SessionTimeout>PT0.5S</tt:SessionTimeout>", "session time-out"},
        {"<tt:SessionTimeout>0</tt:SessionTimeout>", "session time-out"},
    };
    for (const auto &c : kCases) {
        camera_.ClearJournal();
        const std::string reply =
            RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration, SetSub(c.inner));
        EXPECT_EQ(Status(reply), 400) << c.inner << "\n" << reply;
        EXPECT_NE(reply.find("ter:ConfigModify"), std::string::npos) << reply;
        EXPECT_NE(reply.find(c.why), std::string::npos) << reply;
        EXPECT_TRUE(camera_.Puts(kSub).empty()) << c.inner;
        EXPECT_TRUE(camera_.Puts(kRtsp).empty()) << c.inner;
    }
    // A GovLength attribute that is no number.
    const std::string reply = RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                                              SetSub("", " GovLength=\"long\""));
    EXPECT_EQ(Status(reply), 400) << reply;
    // Tokens naming no encoder of the camera, also those that do not parse
    // (they must not fall back to the main stream).
    for (const char *token : {"VideoEncoderToken_1_1_9", "x", "VideoEncoderToken_1_1_99999999999",
                              "VideoEncoderToken_1_1_1x", ""}) {
        camera_.ClearJournal();
        const std::string noConfig = RunMediaHandler(
            OnvifAction_SetVideoEncoderConfiguration,
            std::string("<trt:SetVideoEncoderConfiguration><trt:Configuration token=\"") + token +
                "\"><tt:Quality>3</tt:Quality></trt:Configuration>"
                "</trt:SetVideoEncoderConfiguration>");
        EXPECT_NE(noConfig.find("ter:NoConfig"), std::string::npos) << token << "\n" << noConfig;
        EXPECT_TRUE(camera_.Journal().empty()) << token;
    }
}

TEST_F(VideoEncoderTest, FailuresAreReceiverFaultsAndNothingAskedIsNothingDone) {
    // Without a Configuration element no device request is made.
    std::string reply = RunMediaHandler(
        OnvifAction_SetVideoEncoderConfiguration,
        "<trt:SetVideoEncoderConfiguration><trt:ForcePersistence>true</trt:ForcePersistence>"
        "</trt:SetVideoEncoderConfiguration>");
    // A request that names no configuration is answered as a success, not as a fault.
    EXPECT_EQ(Status(reply), 200);
    EXPECT_TRUE(camera_.Journal().empty());

    // The current settings cannot be read: nothing is written.
    camera_.Fail(kSub, -1);
    reply = RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                            SetSub("<tt:Quality>3</tt:Quality>"));
    // The change needs the current settings to fill in the members the client left out, so a
    // failed read ends the request with 500 before any put of the stream or the multicast section.
    EXPECT_EQ(Status(reply), 500) << reply;
    EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos);
    EXPECT_TRUE(camera_.Puts(kSub).empty());
    EXPECT_TRUE(camera_.Puts(kRtsp).empty());
    camera_.Heal(kSub);

    // The camera refuses the write: sent once more, then the fault.
    camera_.ClearJournal();
    // From here on the responder answers in place of the stored values. Reads of the three
    // resources succeed with their usual data, and only a put to the sub stream is turned down.
    // The refusal sits in Header/Code (-5) while the call itself returns 0, so the handler must
    // look into the answer to notice it.
    camera_.SetResponder([](const CommonJson *request, CommonJson **out, int) {
        const std::string method = JsonString(request, "Header/Method");
        const std::string uri = JsonString(request, "Header/Uri");
        std::string data = uri == kRtsp         ? kRtspJson
                           : uri == kSubAbility ? kSubAbilityJson
                                                : kSubJson;
        *out = Common_Json_Parse(method == "put" && uri == kSub
                                     ? R"({"Header":{"Code":-5}})"
                                     : ("{\"Header\":{\"Code\":0},\"Data\":" + data + "}").c_str());
        return 0;
    });
    reply = RunMediaHandler(OnvifAction_SetVideoEncoderConfiguration,
                            SetSub("<tt:Quality>3</tt:Quality>"));
    EXPECT_EQ(Status(reply), 500) << reply;
    int encoderPuts = 0;
    // Compares the whole journal entry, so the reads of the same URI, recorded with another
    // method, are not counted. The comparison gives 0 or 1, which is added up.
    for (const std::string &call : camera_.Journal())
        encoderPuts += call == std::string("put ") + kSub;
    // One first attempt and one repeat. More would mean that the handler keeps trying, one that it
    // gave up without the second try.
    EXPECT_EQ(encoderPuts, 2);
}

// A read that succeeds without Data, or without a member the write sends
// back, is no read: writing it back would give the stream a GOP of 0, the
// Baseline profile and variable bit rate the client never asked for.
TEST_F(VideoEncoderTest, AReadWithoutWhatTheWriteSendsBackWritesNothing) {
    const struct {
        const char *what;
        std::function<void()> arrange;
    } kCases[] = {
        {"success without data", [&] { camera_.Fail(kSub, 0, "get"); }},
        {"no Iinterval",
         [&] {
             camera_.Set(kSub,
                         R"({"Width":704,"Height":576,"Fps":25,"Quality":2,)"
                         R"("BitrateCtrlMode":1,"EncodeFormat":0,"Profiles":1,"Bitrate":1024})");
         }},
        {"no Profiles",
         [&] {
             camera_.Set(kSub, R"({"Width":704,"Height":576,"Fps":25,"Quality":2,"Iinterval":50,)"
                               R"("BitrateCtrlMode":1,"EncodeFormat":0,"Bitrate":1024})");
         }},
        {"BitrateCtrlMode null",
         [&] {
             camera_.Set(kSub, R"({"Width":704,"Height":576,"Fps":25,"Quality":2,"Iinterval":50,)"
                               R"("BitrateCtrlMode":null,"EncodeFormat":0,"Profiles":1,)"
                               R"("Bitrate":1024})");
         }},
    };
    for (const auto &c : kCases) {
        camera_.Heal(kSub);
        camera_.Set(kSub, kSubJson);
        c.arrange();
        camera_.ClearJournal();
        const std::string reply = RunMediaHandler(
            OnvifAction_SetVideoEncoderConfiguration,
            SetSub("<tt:Quality>4</tt:Quality><tt:Multicast><tt:TTL>16</tt:TTL></tt:Multicast>"));
        EXPECT_EQ(Status(reply), 500) << c.what << "\n" << reply;
        EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos) << c.what;
        EXPECT_TRUE(camera_.Puts(kSub).empty()) << c.what;
        EXPECT_TRUE(camera_.Puts(kRtsp).empty()) << c.what;
    }
}

TEST_F(VideoEncoderTest, ConfigurationsOfMedia1AndMedia2) {
    camera_.Set(
        kSub,
        R"({"Width":704,"Height":576,"Fps":25,"Quality":2,"Iinterval":50,"BitrateCtrlMode":1,)"
        R"("EncodeFormat":1,"Profiles":1,"Bitrate":1024})");
    // media2 without a token: main and sub.
    std::string reply = RunMediaHandler(OnvifAction_GetVideoEncoderConfigurations,
                                        "<tr2:GetVideoEncoderConfigurations/>", "/onvif/Media20");
    EXPECT_EQ(ReplyTokens(reply, "tr2:Configurations"),
              (std::vector<std::string>{"VideoEncoder2Token_1_1_1", "VideoEncoder2Token_1_1_2"}));
    SoapReply media2(reply);
    EXPECT_EQ(media2.All("tt:Name"), (std::vector<std::string>{"MainStream", "SubStream"}));
    EXPECT_EQ(media2.All("tt:Encoding"), (std::vector<std::string>{"H264", "H265"}));

    // media1 with the sub stream's token: that one, with its rate control mode.
    reply = RunMediaHandler(
        OnvifAction_GetVideoEncoderConfigurations,
        "<trt:GetVideoEncoderConfigurations><trt:ConfigurationToken>VideoEncoderToken_1_1_2"
        "</trt:ConfigurationToken></trt:GetVideoEncoderConfigurations>");
    EXPECT_EQ(ReplyTokens(reply, "trt:Configurations"),
              std::vector<std::string>{"VideoEncoderToken_1_1_2"});
    EXPECT_NE(reply.find("<tt:RateControl ConstantBitRate=\"true\">"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<tt:Encoding>H264</tt:Encoding>"), std::string::npos)
        << "media1 names no H.265";

    // One configuration, media2 form, of the sub stream: its own multicast group.
    reply = RunMediaHandler(
        OnvifAction_GetVideoEncoderConfiguration,
        "<tr2:GetVideoEncoderConfiguration><tr2:ConfigurationToken>VideoEncoder2Token_1_1_2"
        "</tr2:ConfigurationToken></tr2:GetVideoEncoderConfiguration>",
        "/onvif/Media20");
    EXPECT_EQ(ReplyTokens(reply, "tr2:Configuration"),
              std::vector<std::string>{"VideoEncoder2Token_1_1_2"});
    SoapReply one(reply);
    EXPECT_EQ(one.First("tt:IPv4Address"), "239.0.0.11");
    EXPECT_EQ(one.First("tt:Port"), "40002");
    EXPECT_EQ(one.First("tt:TTL"), "64");
    EXPECT_EQ(one.First("tt:AutoStart"), "false");
    EXPECT_EQ(one.First("tt:Encoding"), "H265");

    // zeep's own prefix for media1 is answered in media1.
    reply = RunMediaHandler(
        OnvifAction_GetVideoEncoderConfiguration,
        "<ns0:GetVideoEncoderConfiguration xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\">"
        "<ns0:ConfigurationToken>VideoEncoderToken_1_1_2</ns0:ConfigurationToken>"
        "</ns0:GetVideoEncoderConfiguration>");
    EXPECT_EQ(ReplyTokens(reply, "trt:Configuration"),
              std::vector<std::string>{"VideoEncoderToken_1_1_2"});

    for (const char *token : {"VideoEncoderToken_1_1_7", "VideoEncoderToken_2_1_1", "x",
                              "VideoEncoderToken_1_1_99999999999", "VideoEncoder2Token_1_1_1"}) {
        reply = RunMediaHandler(
            OnvifAction_GetVideoEncoderConfiguration,
            std::string("<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>") + token +
                "</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>");
        EXPECT_NE(reply.find("ter:NoConfig"), std::string::npos) << token;
    }
}

// Media2 clients find a profile's encoder by asking with its ProfileToken
// and take the first entry: only that profile's encoder is answered.
TEST_F(VideoEncoderTest, ConfigurationsOfAProfileAndTokensThatNameNone) {
    // When both tokens are sent they narrow each other. Two valid tokens that do not belong
    // together give a 200 with an empty list, whereas a token that names nothing is a fault of its
    // own kind. Token numbers start at 1, so the one ending in 0 names no encoder.
    const struct {
        const char *tokens;  // the request's token elements
        std::vector<std::string> want;
        const char *fault;  // "" for a 200
    } kCases[] = {
        {"<tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken>", {"VideoEncoder2Token_1_1_2"}, ""},
        {"<tr2:ProfileToken>Profile2_1_1_1</tr2:ProfileToken>", {"VideoEncoder2Token_1_1_1"}, ""},
        {"<tr2:ConfigurationToken>VideoEncoder2Token_1_1_2</tr2:ConfigurationToken>"
         "<tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken>",
         {"VideoEncoder2Token_1_1_2"},
         ""},
        // An encoder of another profile: none of this profile's.
        {"<tr2:ConfigurationToken>VideoEncoder2Token_1_1_1</tr2:ConfigurationToken>"
         "<tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken>",
         {},
         ""},
        {"<tr2:ProfileToken>bogus</tr2:ProfileToken>", {}, "ter:NoProfile"},
        {"<tr2:ConfigurationToken>bogus</tr2:ConfigurationToken>", {}, "ter:NoConfig"},
        {"<tr2:ConfigurationToken>VideoEncoder2Token_1_1_0</tr2:ConfigurationToken>",
         {},
         "ter:NoConfig"},
    };
    for (const auto &c : kCases) {
        const std::string reply =
            RunMediaHandler(OnvifAction_GetVideoEncoderConfigurations,
                            std::string("<tr2:GetVideoEncoderConfigurations>") + c.tokens +
                                "</tr2:GetVideoEncoderConfigurations>",
                            "/onvif/Media20");
        // An empty string in `fault` marks the rows that expect a normal reply; only for those is
        // the list of tokens compared.
        if (c.fault[0] != '\0') {
            EXPECT_EQ(Status(reply), 400) << c.tokens << "\n" << reply;
            EXPECT_NE(reply.find(c.fault), std::string::npos) << c.tokens << "\n" << reply;
        } else {
            EXPECT_EQ(Status(reply), 200) << c.tokens << "\n" << reply;
            EXPECT_EQ(ReplyTokens(reply, "tr2:Configurations"), c.want) << c.tokens;
        }
    }
}

// The options of a profile are those of its own stream, media1 and media2.
TEST_F(VideoEncoderTest, OptionsForAProfileTokenAreThoseOfItsStream) {
    camera_.Set("/BoardSys/Video/Ability/Venc/Device0/Channel0/Stream0",
                R"({"Resolution":[{"W":1920,"H":1080,"Fps":25}],"EncType":["H264"],)"
                R"("FpsRange":"1-25","BitrateRange":"512-8192","Iinterval":"1-100",)"
                R"("EncQuality":"0-5"})");
    const struct {
        const char *action;
        const char *url;
        std::vector<std::string> widths;  // empty: NoProfile
    } kCases[] = {
        {"<trt:GetVideoEncoderConfigurationOptions><trt:ProfileToken>CH01_sub</trt:ProfileToken>"
         "</trt:GetVideoEncoderConfigurationOptions>",
         "/onvif/Media",
         {"704", "640"}},
        {"<tr2:GetVideoEncoderConfigurationOptions><tr2:ProfileToken>Profile2_1_1_2"
         "</tr2:ProfileToken></tr2:GetVideoEncoderConfigurationOptions>",
         "/onvif/Media20",
         {"704", "640"}},
        {"<trt:GetVideoEncoderConfigurationOptions><trt:ProfileToken>CH01</trt:ProfileToken>"
         "</trt:GetVideoEncoderConfigurationOptions>",
         "/onvif/Media",
         {"1920"}},
        {"<tr2:GetVideoEncoderConfigurationOptions/>", "/onvif/Media20", {"1920"}},
        {"<tr2:GetVideoEncoderConfigurationOptions><tr2:ProfileToken>bogus"
         "</tr2:ProfileToken></tr2:GetVideoEncoderConfigurationOptions>",
         "/onvif/Media20",
         {}},
    };
    for (const auto &c : kCases) {
        const std::string reply =
            RunMediaHandler(OnvifAction_GetVideoEncoderConfigurationOptions, c.action, c.url);
        if (c.widths.empty()) {
            EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoProfile");
            continue;
        }
        SoapReply parsed(reply);
        std::vector<std::string> widths = parsed.All("tt:Width");
        // Media1 shows each codec's sizes again in the extension.
        widths.resize(c.widths.size());
        EXPECT_EQ(widths, c.widths) << c.action << "\n" << reply;
    }
}

TEST_F(VideoEncoderTest, OptionsOfEachCodecOnce) {
    // The 0x0 entry stands between two real sizes, so the one after it is lost if reading stops
    // there. "Other" stands before H265+ to show where the list of codecs ends.
    camera_.Set(
        kSubAbility,
        R"({"Resolution":[{"W":704,"H":576,"Fps":25},{"W":0,"H":0,"Fps":0},)"
        R"({"W":640,"H":360,"Fps":25}],"EncType":["H264","H265","MJPEG","Other","H265+"],)"
        R"("FpsRange":"1-25","BitrateRange":"128-2048","Iinterval":"1-100","EncQuality":"0-5"})");
    const std::string action =
        "<trt:GetVideoEncoderConfigurationOptions><trt:ConfigurationToken>VideoEncoderToken_1_1_2"
        "</trt:ConfigurationToken></trt:GetVideoEncoderConfigurationOptions>";
    std::string reply = RunMediaHandler(OnvifAction_GetVideoEncoderConfigurationOptions, action);
    SoapReply media1(reply);
    // One block per codec, JPEG first, each again (with its bit rates) in the extension.
    EXPECT_EQ(media1.All("tt:JPEG").size(), 2u) << reply;
    // The abilities name H264 before MJPEG, but the reply has to put the JPEG block first, as the
    // comparison of positions below checks.
    EXPECT_EQ(media1.All("tt:H264").size(), 2u) << reply;
    EXPECT_LT(reply.find("<tt:JPEG>"), reply.find("<tt:H264>"));
    // One bit rate range for each of the two codecs, not for each of the four blocks: only the
    // blocks in the extension carry it.
    EXPECT_EQ(media1.All("tt:BitrateRange").size(), 2u);
    // Four blocks with 704x576 and 640x360 make 8. Had the 0x0 entry been passed on, the count
    // would be 12.
    EXPECT_EQ(media1.All("tt:ResolutionsAvailable").size(), 8u)
        << "two sizes in each of the four blocks";

    reply = RunMediaHandler(
        OnvifAction_GetVideoEncoderConfigurationOptions,
        "<tr2:GetVideoEncoderConfigurationOptions><tr2:ConfigurationToken>VideoEncoder2Token_1_1_2"
        "</tr2:ConfigurationToken></tr2:GetVideoEncoderConfigurationOptions>",
        "/onvif/Media20");
    SoapReply media2(reply);
    // The encoder types up to the first the camera names no codec with.
    EXPECT_EQ(media2.All("tt:Encoding"), (std::vector<std::string>{"H264", "H265", "JPEG"}));
    // "1-100" becomes two numbers with a blank between them, and "1-25" is written out as every
    // whole rate from the highest down. The blank after the last rate is part of the compared
    // text.
    EXPECT_NE(reply.find("GovLengthRange=\"1 100\" FrameRatesSupported=\"25 24 23 22 21 20 19 18 "
                         "17 16 15 14 13 12 11 "
                         "10 9 8 7 6 5 4 3 2 1 \""),
              std::string::npos)
        << reply;

    // A capability that cannot be read: empty ranges, no codec.
    camera_.Fail(kSubAbility, -1);
    // The requests above have already read the abilities with success. This one must still show
    // the failed read, and not answer from what was read before. The action is the media1 one used
    // at the start.
    SoapReply empty(RunMediaHandler(OnvifAction_GetVideoEncoderConfigurationOptions, action));
    EXPECT_TRUE(empty.All("tt:H264").empty());
    EXPECT_EQ(empty.All("tt:Min"), std::vector<std::string>{"0"});
}

// Media2 must name at least one codec with at least one size: where the
// capability names none (a type the camera cannot name, a failed read), the
// stream's current codec and size are its options.
TEST_F(VideoEncoderTest, Media2OptionsNameACodecAndASizeWhateverTheCapability) {
    const std::string action =
        "<tr2:GetVideoEncoderConfigurationOptions><tr2:ConfigurationToken>VideoEncoder2Token_1_1_2"
        "</tr2:ConfigurationToken></tr2:GetVideoEncoderConfigurationOptions>";
    const struct {
        const char *ability;  // null: the read fails
        const char *encoding;
        std::vector<std::string> widths;
    } kCases[] = {
        {R"({"Resolution":[{"W":640,"H":360,"Fps":25}],"EncType":["MPEG4","H264"],)"
         R"("FpsRange":"1-25","BitrateRange":"128-2048","Iinterval":"1-100","EncQuality":"0-5"})",
         "H264",
         {"640"}},
        {R"({"Resolution":[],"EncType":["H265"],"FpsRange":"1-25","BitrateRange":"128-2048",)"
         R"("Iinterval":"1-100","EncQuality":"0-5"})",
         "H265",
         {"704"}},
        {nullptr, "H264", {"704"}},
    };
    for (const auto &c : kCases) {
        if (c.ability != nullptr) {
            camera_.Set(kSubAbility, c.ability);
        } else {
            camera_.Fail(kSubAbility, -1);
        }
        const std::string reply = RunMediaHandler(OnvifAction_GetVideoEncoderConfigurationOptions,
                                                  action, "/onvif/Media20");
        SoapReply parsed(reply);
        EXPECT_EQ(parsed.All("tt:Encoding"), std::vector<std::string>{c.encoding}) << reply;
        EXPECT_EQ(parsed.All("tt:Width"), c.widths) << reply;
        EXPECT_EQ(parsed.All("tt:BitrateRange").size(), 1u) << reply;
    }
}

TEST_F(VideoEncoderTest, SynchronizationPointRequestsAnIFrameOfTheProfilesStream) {
    const struct {
        std::string action;
        const char *url;
        const char *request;  // "" for none
        const char *response;
    } kCases[] = {
        {"<trt:SetSynchronizationPoint><trt:ProfileToken>CH01_sub</trt:ProfileToken></"
         "trt:SetSynchronizationPoint>",
         "/onvif/Media", "put /BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=1", "trt:"},
        {"<trt:SetSynchronizationPoint><trt:ProfileToken>CH01</trt:ProfileToken></"
         "trt:SetSynchronizationPoint>",
         "/onvif/Media", "put /BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=0", "trt:"},
        {"<tr2:SetSynchronizationPoint><tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken></"
         "tr2:SetSynchronizationPoint>",
         "/onvif/Media20", "put /BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=1", "tr2:"},
        {"<trt:SetSynchronizationPoint/>", "/onvif/Media", "", "trt:"},
        // The profile lookup of GetProfile, letter case ignored as there.
        {"<trt:SetSynchronizationPoint><trt:ProfileToken>ch01_sub</trt:ProfileToken></"
         "trt:SetSynchronizationPoint>",
         "/onvif/Media", "put /BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=1", "trt:"},
        {"<trt:SetSynchronizationPoint><trt:ProfileToken>CH01_third</trt:ProfileToken></"
         "trt:SetSynchronizationPoint>",
         "/onvif/Media", "put /BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=2", "trt:"},
    };
    for (const auto &c : kCases) {
        camera_.ClearJournal();
        const std::string reply =
            RunMediaHandler(OnvifAction_SetSynchronizationPoint, c.action, c.url);
        EXPECT_EQ(Status(reply), 200) << reply;
        EXPECT_NE(reply.find(std::string(c.response) + "SetSynchronizationPointResponse"),
                  std::string::npos)
            << reply;
        EXPECT_EQ(camera_.Journal(),
                  c.request[0] ? std::vector<std::string>{c.request} : std::vector<std::string>{})
            << c.action;
    }
    // A token that names no profile asks for no I-frame (it used to be one of
    // the main stream, answered 200).
    for (const char *token : {"Profile2_1_1_0", "bogus", "CH01_suX", "Profile2_x", ""}) {
        camera_.ClearJournal();
        EXPECT_EQ(SoapFaultOf(RunMediaHandler(
                      OnvifAction_SetSynchronizationPoint,
                      std::string("<trt:SetSynchronizationPoint><trt:ProfileToken>") + token +
                          "</trt:ProfileToken></trt:SetSynchronizationPoint>")),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoProfile")
            << token;
        EXPECT_TRUE(camera_.Journal().empty()) << token;
    }
    std::string reply;
    camera_.Fail("/BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=1", -1);
    reply = RunMediaHandler(
        OnvifAction_SetSynchronizationPoint,
        "<trt:SetSynchronizationPoint><trt:ProfileToken>CH01_sub</trt:ProfileToken></"
        "trt:SetSynchronizationPoint>");
    EXPECT_EQ(Status(reply), 500) << reply;
}

}  // namespace
