// Video sources and audio against the in-memory configuration service: the
// input's live size in the service that was asked, zeros when it cannot be
// read, and the audio encoder's media1 or media2 form by the request's
// namespace.
#include "services/media/video_source.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/media_reply.h"
#include "tests/support/fake_camera.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// Sends media requests through RunMediaHandler and compares the reply text with what the fake
// camera holds. The fixture stores one input document under kInput before each test, so the sizes
// and the frame rate expected in the replies are the ones set there. The first test makes that key
// fail partway, so its checks of the live size have to come before that step. The audio test needs
// no camera value and ends by requiring an empty journal.
const char kInput[] = "/BoardSys/VideoInput/Attribute/Device0";

class VideoSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Width, height and rate are three different numbers, so a reply that mixed them up would
        // not match.
        camera_.Set(kInput, R"({"Width":2560,"Height":1440,"Fps":30,"Format":0})");
    }

    FakeCamera camera_;
};

TEST_F(VideoSourceTest, TheInputInTheServiceThatWasAsked) {
    std::string reply =
        RunMediaHandler(OnvifAction_GetVideoSources, "<GetVideoSources/>", "/onvif/Media20");
    EXPECT_NE(reply.find("<tr2:GetVideoSourcesResponse>"), std::string::npos) << reply;
    reply = RunMediaHandler(OnvifAction_GetVideoSources, "<trt:GetVideoSources/>");
    EXPECT_NE(reply.find("<trt:VideoSources token=\"VideoSource_1\">"), std::string::npos) << reply;
    SoapReply sources(reply);
    EXPECT_EQ(sources.First("tt:Framerate"), "30");
    EXPECT_EQ(sources.All("tt:Width"), std::vector<std::string>{"2560"});

    reply = RunMediaHandler(OnvifAction_GetVideoSourceConfigurations,
                            "<tr2:GetVideoSourceConfigurations/>", "/onvif/Media20");
    EXPECT_NE(reply.find("<tr2:Configurations token=\"VideoSourceConfig_1_1\">"), std::string::npos)
        << reply;
    EXPECT_NE(reply.find("width=\"2560\" height=\"1440\""), std::string::npos) << reply;
    reply = RunMediaHandler(OnvifAction_GetAudioSourceConfigurations,
                            "<tr2:GetAudioSourceConfigurations/>", "/onvif/Media20");
    EXPECT_NE(reply.find("<tr2:GetAudioSourceConfigurationsResponse>"), std::string::npos) << reply;

    camera_.Fail(kInput, -1);
    reply = RunMediaHandler(OnvifAction_GetVideoSourceConfiguration,
                            "<trt:GetVideoSourceConfiguration/>");
    EXPECT_NE(reply.find("width=\"0\" height=\"0\""), std::string::npos) << reply;
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 200"), 0);
}

// The camera's one source configuration by its token, or none named; a
// token that is not the camera's is refused, not answered with its one.
TEST_F(VideoSourceTest, SourceConfigurationsByTheirToken) {
    const struct {
        const char *action;
        const char *url;
        const char *answer;  // the status line's code and a text of the answer
    } kCases[] = {
        {"<trt:GetVideoSourceConfiguration><trt:ConfigurationToken>VideoSourceConfig_1_1"
         "</trt:ConfigurationToken></trt:GetVideoSourceConfiguration>",
         "/onvif/Media", "200 token=\"VideoSourceConfig_1_1\""},
        {"<trt:GetVideoSourceConfiguration><trt:ConfigurationToken>VideoSourceConfig_1_2"
         "</trt:ConfigurationToken></trt:GetVideoSourceConfiguration>",
         "/onvif/Media", "400 ter:NoConfig"},
        {"<tr2:GetVideoSourceConfigurations><tr2:ConfigurationToken>VideoSourceConfig_1_1"
         "</tr2:ConfigurationToken></tr2:GetVideoSourceConfigurations>",
         "/onvif/Media20", "200 token=\"VideoSourceConfig_1_1\""},
        {"<tr2:GetVideoSourceConfigurations><tr2:ConfigurationToken>VideoSource_1"
         "</tr2:ConfigurationToken></tr2:GetVideoSourceConfigurations>",
         "/onvif/Media20", "400 ter:NoConfig"},
        {"<tr2:GetVideoSourceConfigurations><tr2:ProfileToken>Profile2_1_1_2"
         "</tr2:ProfileToken></tr2:GetVideoSourceConfigurations>",
         "/onvif/Media20", "200 token=\"VideoSourceConfig_1_1\""},
        {"<tr2:GetVideoSourceConfigurations><tr2:ProfileToken>Profile2_1_2_1"
         "</tr2:ProfileToken></tr2:GetVideoSourceConfigurations>",
         "/onvif/Media20", "400 ter:NoProfile"},
    };
    for (const auto &c : kCases) {
        const bool one = std::string(c.action).find("Configurations>") == std::string::npos &&
                         std::string(c.action).find("Configurations/>") == std::string::npos;
        const std::string reply = RunMediaHandler(one ? OnvifAction_GetVideoSourceConfiguration
                                                      : OnvifAction_GetVideoSourceConfigurations,
                                                  c.action, c.url);
        const std::string answer(c.answer);
        EXPECT_EQ(reply.compare(9, 3, answer.substr(0, 3)), 0) << c.action << "\n" << reply;
        EXPECT_NE(reply.find(answer.substr(4)), std::string::npos) << c.action << "\n" << reply;
    }
}

TEST_F(VideoSourceTest, AudioEncoderFormByTheRequestsNamespace) {
    // The three cases are sent without a path. The second binds ns0 to the media1 namespace, so
    // the form has to follow the namespace and not the spelling of the prefix.
    const struct {
        std::string action;
        const char *token;
        const char *response;
    } kCases[] = {
        {"<trt:GetAudioEncoderConfiguration/>", "AudioEncoderToken_1",
         "trt:GetAudioEncoderConfigurationResponse"},
        {"<ns0:GetAudioEncoderConfiguration xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\"/>",
         "AudioEncoderToken_1", "trt:GetAudioEncoderConfigurationResponse"},
        {"<tr2:GetAudioEncoderConfiguration/>", "AudioEncoder2Token_1",
         "tr2:GetAudioEncoderConfigurationResponse"},
    };
    for (const auto &c : kCases) {
        const std::string reply =
            RunMediaHandler(OnvifAction_GetAudioEncoderConfiguration, c.action);
        EXPECT_NE(reply.find(c.response), std::string::npos) << reply;
        // The closing quote is part of the search, so a longer token such as AudioEncoderToken_10
        // would not match.
        EXPECT_NE(reply.find(std::string("token=\"") + c.token + "\""), std::string::npos) << reply;
    }
    const std::string list =
        RunMediaHandler(OnvifAction_GetAudioEncoderConfigurations,
                        "<tr2:GetAudioEncoderConfigurations/>", "/onvif/Media20");
    EXPECT_NE(list.find("<tr2:Configurations token=\"AudioEncoder2Token_1\">"), std::string::npos)
        << list;
    EXPECT_NE(list.find("<tt:Encoding>PCMU</tt:Encoding>"), std::string::npos) << list;
    EXPECT_TRUE(camera_.Journal().empty());
}

}  // namespace
