// Encoder changes through the real daemon against camsim: a change that
// succeeds (its put bodies in the journal, the next reads, camsim's state and
// a snapshot of the new size), one the camera refuses, values that are no
// numbers or that the stream's abilities do not list (nothing reaches the
// camera), and the I-frame request.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/jpeg_size.h"
#include "tests/support/soap_client.h"

namespace {

const char kMedia[] = "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"";
const char kSubUri[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";

int Status(const std::string &reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

std::string SetSub(const std::string &inner) {
    return std::string("<trt:SetVideoEncoderConfiguration ") + kMedia +
           "><trt:Configuration token=\"VideoEncoderToken_1_1_2\">" + inner +
           "</trt:Configuration><trt:ForcePersistence>true</trt:ForcePersistence>"
           "</trt:SetVideoEncoderConfiguration>";
}

class EncoderThroughCamsim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cam_.StoreOnvifConfig(R"({"AuthEnable":0})"));
        ASSERT_TRUE(cam_.StartCamsim());
        ASSERT_TRUE(cam_.StartDaemon());
        ASSERT_TRUE(cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000)) << cam_.Log();
        cam_.Camsim().Journal(true);
    }

    std::string Post(const std::string &action) {
        return cam_.Request(SoapPostTo("/onvif/Media", SoapEnvelope(action)));
    }

    // The puts camsim received since the last call, as "uri data".
    std::vector<std::string> Puts() {
        std::vector<std::string> out;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal(true))
            if (e.method == "put") out.push_back(e.uri + " " + e.data);
        return out;
    }

    std::string State(const char *uri) {
        std::string out;
        cam_.Camsim().Ctl({"state", "get", uri}, &out);
        return out;
    }

    DaemonProcess cam_;
};

TEST_F(EncoderThroughCamsim, AChangeReachesTheCameraAndTheNextReads) {
    const std::string reply =
        Post(SetSub("<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>640</"
                    "tt:Width><tt:Height>360</tt:Height>"
                    "</tt:Resolution><tt:Quality>4</"
                    "tt:Quality><tt:RateControl><tt:FrameRateLimit>20</tt:FrameRateLimit>"
                    "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>768</"
                    "tt:BitrateLimit></tt:RateControl>"));
    ASSERT_EQ(Status(reply), 200) << reply;
    // The stream keeps its variable bit rate; its multicast section is not touched.
    EXPECT_EQ(Puts(),
              (std::vector<std::string>{
                  std::string(kSubUri) +
                      R"( {"EncodeFormat":0,"Iinterval":50,"Profiles":1,"Width":640,)"
                      R"("Height":360,"Bitrate":768,"Fps":20,"Quality":1,"BitrateCtrlMode":0})",
              }));
    EXPECT_NE(State(kSubUri).find(R"("Width":640,"Height":360,"Fps":20)"), std::string::npos)
        << State(kSubUri);

    SoapReply next(Post(std::string("<trt:GetVideoEncoderConfiguration ") + kMedia +
                        "><trt:ConfigurationToken>VideoEncoderToken_1_1_2</trt:ConfigurationToken>"
                        "</trt:GetVideoEncoderConfiguration>"));
    EXPECT_EQ(next.First("tt:Width"), "640");
    EXPECT_EQ(next.First("tt:FrameRateLimit"), "20");
    EXPECT_EQ(next.First("tt:BitrateLimit"), "768");
    EXPECT_EQ(next.First("tt:Quality"), "4");
    SoapReply profiles(Post(std::string("<trt:GetProfiles ") + kMedia + "/>"));
    EXPECT_EQ(profiles.All("tt:Width"), (std::vector<std::string>{"1920", "640"}));

    // The camera's picture of the sub stream has the new size.
    std::string snap = cam_.Request(
        "GET /onvif/GetSnapshot?stream=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRemoteAddr: 127.0.0.1\r\n"
        "HostAddr: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(Status(snap), 200) << snap.substr(0, 200);
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(snap.substr(snap.find("\r\n\r\n") + 4), &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

// The stream runs at a size its abilities no longer list: the camera refuses
// the whole record the change writes back.
TEST_F(EncoderThroughCamsim, TheCameraRefusesAndTheClientIsTold) {
    ASSERT_EQ(cam_.Camsim().Ctl({"state", "put", kSubUri, R"({"Width":800})"}), 0);
    const std::string before = State(kSubUri);
    cam_.Camsim().Journal(true);
    const std::string reply = Post(SetSub("<tt:Quality>3</tt:Quality>"));
    EXPECT_EQ(Status(reply), 500) << reply;
    EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos) << reply;
    int encoderPuts = 0;
    for (const std::string &put : Puts()) encoderPuts += put.rfind(kSubUri, 0) == 0;
    EXPECT_EQ(encoderPuts, 2) << "sent once more after the refusal";
    EXPECT_EQ(State(kSubUri), before);
}

TEST_F(EncoderThroughCamsim, GarbageAndValuesTheStreamCannotTakeReachNothing) {
    const std::string before = State(kSubUri);
    for (const char *inner :
         {"<tt:Resolution><tt:Width>640px</tt:Width><tt:Height>360</tt:Height></tt:Resolution>",
          "<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution>",
          "<tt:RateControl><tt:FrameRateLimit>-3</tt:FrameRateLimit></tt:RateControl>",
          "<tt:Quality>ten</tt:Quality>"}) {
        const std::string reply = Post(SetSub(inner));
        EXPECT_EQ(Status(reply), 400) << inner << "\n" << reply;
        EXPECT_NE(reply.find("ter:ConfigModify"), std::string::npos) << reply;
    }
    EXPECT_TRUE(Puts().empty());
    EXPECT_EQ(State(kSubUri), before);
}

TEST_F(EncoderThroughCamsim, SynchronizationPointAsksTheCameraForAnIFrame) {
    ASSERT_EQ(Status(Post(
                  std::string("<trt:SetSynchronizationPoint ") + kMedia +
                  "><trt:ProfileToken>CH01_sub</trt:ProfileToken></trt:SetSynchronizationPoint>")),
              200);
    EXPECT_EQ(Puts(),
              std::vector<std::string>{"/BoardSys/Video/ReqIFrame?Device=0&Channel=0&Stream=1 "});
}

}  // namespace
