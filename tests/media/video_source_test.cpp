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

const char kInput[] = "/BoardSys/VideoInput/Attribute/Device0";

class VideoSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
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

TEST_F(VideoSourceTest, AudioEncoderFormByTheRequestsNamespace) {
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
