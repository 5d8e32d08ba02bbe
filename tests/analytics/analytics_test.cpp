// The analytics actions against the in-memory configuration service: the
// reported sensitivity and cells, what a change puts (only Enable,
// Sensitivity and Rect), whatever prefixes the client binds, and the faults
// of a malformed value, a failed read and a failed write, none of which
// writes anything.
#include "services/analytics/analytics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// The key of the motion record in the fake camera; the journal entries contain it too, after the
// method name.
const char kMotionUri[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";

// The length has to match the BlockW and BlockH of 32 that MotionJson writes.
std::string Grid(char fill) { return std::string(32 * 32, fill); }

// The record as the camera returns it, with five members, two more than a change may put back. The
// rect text is inserted without JSON escaping, so it must hold plain characters such as 0 and 1.
std::string MotionJson(int enable, int level, const std::string &rect) {
    return "{\"Enable\":" + std::to_string(enable) + ",\"Sensitivity\":" + std::to_string(level) +
           ",\"BlockW\":32,\"BlockH\":32,\"Rect\":\"" + rect + "\"}";
}

// The cells of a mask with only cell 0 active (PackBits: a literal 0x80,
// then a run of 49 zero bytes).
std::string FirstCellOnly() {
    // 0xD0 is -48, a run of 49, so with the one literal byte the mask has its full 50 bytes.
    const uint8_t packed[] = {0x00, 0x80, 0xD0, 0x00};
    return tarq_onvif_BASE64Encode(packed, sizeof packed);
}

// The cells text goes into the attribute as it is, which lets a test send malformed values; it
// must not contain quotes or markup. MinCount is sent along because a client sends the whole rule,
// but no put carries it.
std::string ModifyRules(const std::string &cells) {
    return "<tan:ModifyRules xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\">"
           "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"
           "<tan:Rule Name=\"MyCellMotionDetectorRule\" "
           "Type=\"tt:CellMotionDetector\"><tt:Parameters>"
           "<tt:SimpleItem Name=\"MinCount\" Value=\"5\"/>"
           "<tt:SimpleItem Name=\"ActiveCells\" Value=\"" +
           cells + "\"/></tt:Parameters></tan:Rule></tan:ModifyRules>";
}

// The sensitivity is passed as text, not as a number, so that spaces, words and values beyond an
// int can be sent.
std::string ModifyModules(const std::string &sensitivity) {
    return "<tan:ModifyAnalyticsModules xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\">"
           "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"
           "<tan:AnalyticsModule Name=\"MyCellMotionModule\" "
           "Type=\"tt:CellMotionEngine\"><tt:Parameters>"
           "<tt:SimpleItem Name=\"Sensitivity\" Value=\"" +
           sensitivity + "\"/></tt:Parameters></tan:AnalyticsModule></tan:ModifyAnalyticsModules>";
}

// Runs a handler on a request text, then looks at the reply and at what reached the fake camera.
// Puts shows the written bodies and Journal shows the requests in order, so a test can prove that
// nothing was written or even read.
class AnalyticsTest : public ::testing::Test {
protected:
    // The starting state is detection on, level 3 (reported as 60) and no active cell. Tests that
    // change the record rely on these values for the members they leave alone.
    void SetUp() override { camera_.Set(kMotionUri, MotionJson(1, 3, Grid('0'))); }

    // Parses the request anew for each call, so one test can run several handlers in a row against
    // the same camera state.
    std::string Run(int (*handler)(std::string *, XmlDetail *, const char *),
                    const std::string &action) {
        ParsedRequest req(action, "192.168.1.64");
        return RunHandler(handler, &req);
    }
    JsonPtr StoredMotion() const { return camera_.Object(kMotionUri); }

    // The test framework creates a new fixture object for each test, so a record, a failure or a
    // journal entry set in one test does not reach the next.
    FakeCamera camera_;
};

TEST_F(AnalyticsTest, ReportsSensitivityAndCellsOfTheCamera) {
    // Level 3 is reported as 60, and "zwA=" is the mask of 50 zero bytes.
    const std::string body = SoapReplyBody(
        Run(OnvifAction_GetVideoAnalyticsConfigurations, "<trt:GetVideoAnalyticsConfigurations/>"));
    EXPECT_NE(body.find("Name=\"Sensitivity\" Value=\"60\""), std::string::npos) << body;
    EXPECT_NE(body.find("Name=\"ActiveCells\" Value=\"zwA=\""), std::string::npos) << body;
    EXPECT_NE(body.find("Name=\"MinCount\" Value=\"5\""), std::string::npos) << body;
    // Detection off reports 0; GetRules shows the cells with MinCount 4.
    camera_.Set(kMotionUri, MotionJson(0, 3, Grid('1')));
    // The stored level is still 3, so the 0 can come from Enable alone.
    const std::string modules =
        SoapReplyBody(Run(OnvifAction_GetAnalyticsModules,
                          "<tan:GetAnalyticsModules "
                          "xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"/>"));
    EXPECT_NE(modules.find("Name=\"Sensitivity\" Value=\"0\""), std::string::npos) << modules;
    const std::string rules = SoapReplyBody(
        Run(OnvifAction_GetRules,
            "<tan:GetRules xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"/>"));
    EXPECT_NE(rules.find("Value=\"0P8A8A==\""), std::string::npos) << rules;
    // GetRules answers MinCount 4 where the configuration above answered 5. Both are fixed by this
    // test, so a change to one must not carry over to the other.
    EXPECT_NE(rules.find("Name=\"MinCount\" Value=\"4\""), std::string::npos) << rules;

    // A failed read: detection off and every cell active.
    camera_.Fail(kMotionUri, -1);
    // The Get still answers with a full configuration when the camera does not, unlike the Modify
    // actions, which turn a failed read into a fault.
    const std::string failed = SoapReplyBody(
        Run(OnvifAction_GetVideoAnalyticsConfigurations, "<trt:GetVideoAnalyticsConfigurations/>"));
    EXPECT_NE(failed.find("Name=\"Sensitivity\" Value=\"0\""), std::string::npos) << failed;
    EXPECT_NE(failed.find("Value=\"0P8A8A==\""), std::string::npos) << failed;
}

TEST_F(AnalyticsTest, ModifyRulesPutsTheGridAndOnlyTheThreeMembers) {
    // The handler reads the record, replaces the grid and puts the result. The request says
    // nothing of Enable or Sensitivity, so their values in the put come from that read.
    const std::string reply = Run(OnvifAction_ModifyRules, ModifyRules(FirstCellOnly()));
    EXPECT_NE(reply.find("ModifyRulesResponse"), std::string::npos) << reply;
    const auto puts = camera_.Puts(kMotionUri);
    // Must stop the test when it fails, because puts[0] is used below.
    ASSERT_EQ(puts.size(), 1u);
    // Three members means that BlockW and BlockH, which the read returned, are not sent back.
    EXPECT_EQ(Common_Json_Size(puts[0].get()), 3) << JsonText(puts[0].get());
    EXPECT_EQ(JsonInt(puts[0].get(), "Enable"), 1);
    EXPECT_EQ(JsonInt(puts[0].get(), "Sensitivity"), 3);
    const std::string rect = Common_Json_GetItem(puts[0].get(), "Rect")->valuestring;
    // Cell 0 covers one block of the 32 x 32 grid, so one character out of 1024 is set.
    EXPECT_EQ(rect, "1" + std::string(1023, '0'));
    // The next read shows what was written.
    const std::string rules = SoapReplyBody(
        Run(OnvifAction_GetRules,
            "<tan:GetRules xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"/>"));
    // The cells come back as the same text because the grid is packed again in the same way: a
    // literal 0x80 and a run of 49 zeros.
    EXPECT_NE(rules.find("Value=\"" + FirstCellOnly() + "\""), std::string::npos) << rules;
}

TEST_F(AnalyticsTest, SensitivityChangesAsTheCameraLevels) {
    const struct {
        const char *value;
        int enable, level;
    } kCases[] = {{"20", 1, 1}, {"100", 1, 5}, {" 40 ", 1, 2}, {"0", 0, 3}};
    for (const auto &c : kCases) {
        camera_.Set(kMotionUri, MotionJson(1, 3, Grid('0')));
        camera_.ClearJournal();
        Run(OnvifAction_ModifyAnalyticsModules, ModifyModules(c.value));
        const auto puts = camera_.Puts(kMotionUri);
        ASSERT_EQ(puts.size(), 1u) << c.value;
        EXPECT_EQ(JsonInt(puts[0].get(), "Enable"), c.enable) << c.value;
        EXPECT_EQ(JsonInt(puts[0].get(), "Sensitivity"), c.level) << c.value;
        // The grid goes back unchanged.
        EXPECT_EQ(std::string(Common_Json_GetItem(puts[0].get(), "Rect")->valuestring), Grid('0'));
    }
}

// zeep binds its own prefixes (ns0 ... ns3) on the elements themselves.
TEST_F(AnalyticsTest, SetVideoAnalyticsConfigurationWithTheClientsOwnPrefixes) {
    // The handler has to go by namespace and local name, since neither tt nor trt appears here.
    // The request changes the module (80, level 4) and the rule (every cell active) together.
    const std::string action =
        "<ns0:SetVideoAnalyticsConfiguration xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\">"
        "<ns0:Configuration token=\"VideoAnalytics_1\" "
        "xmlns:ns1=\"http://www.onvif.org/ver10/schema\">"
        "<ns1:Name>VideoAnalytics1</ns1:Name><ns1:UseCount>6</ns1:UseCount>"
        "<ns1:AnalyticsEngineConfiguration><ns1:AnalyticsModule Name=\"MyCellMotionModule\" "
        "Type=\"ns1:CellMotionEngine\">"
        "<ns1:Parameters><ns1:SimpleItem Name=\"Sensitivity\" Value=\"80\"/></ns1:Parameters>"
        "</ns1:AnalyticsModule></ns1:AnalyticsEngineConfiguration>"
        "<ns1:RuleEngineConfiguration><ns1:Rule Name=\"MyCellMotionDetectorRule\" "
        "Type=\"ns1:CellMotionDetector\">"
        "<ns1:Parameters><ns1:SimpleItem Name=\"MinCount\" Value=\"5\"/>"
        "<ns1:SimpleItem Name=\"ActiveCells\" Value=\"0P8A8A==\"/></ns1:Parameters>"
        "</ns1:Rule></ns1:RuleEngineConfiguration></ns0:Configuration>"
        "<ns0:ForcePersistence>true</ns0:ForcePersistence></ns0:SetVideoAnalyticsConfiguration>";
    const std::string reply = Run(OnvifAction_SetVideoAnalyticsConfiguration, action);
    EXPECT_NE(reply.find("SetVideoAnalyticsConfigurationResponse"), std::string::npos) << reply;
    const auto puts = camera_.Puts(kMotionUri);
    // Both changes must arrive in one put. Two puts would let the camera run for a moment with the
    // new sensitivity and the old cells.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(JsonInt(puts[0].get(), "Sensitivity"), 4);
    EXPECT_EQ(std::string(Common_Json_GetItem(puts[0].get(), "Rect")->valuestring), Grid('1'));
}

TEST_F(AnalyticsTest, MalformedValuesAreRefusedAndNothingIsWritten) {
    const std::vector<uint8_t> shortMask(49, 0);
    const std::vector<uint8_t> packedShort = PackBitsEncode(shortMask.data(), shortMask.size());
    const uint8_t cutLiteral[] = {0x05, 0x01};
    const struct {
        int (*handler)(std::string *, XmlDetail *, const char *);
        std::string action;
        const char *subcode;
    } kCases[] = {
        {OnvifAction_ModifyRules, ModifyRules("not base64!"), "ter:InvalidRule"},
        {OnvifAction_ModifyRules, ModifyRules(tarq_onvif_BASE64Encode(cutLiteral, 2)),
         "ter:InvalidRule"},
        {OnvifAction_ModifyRules,
         ModifyRules(
             tarq_onvif_BASE64Encode(packedShort.data(), static_cast<int>(packedShort.size()))),
         "ter:InvalidRule"},
        {OnvifAction_ModifyAnalyticsModules, ModifyModules("high"), "ter:InvalidModule"},
        {OnvifAction_ModifyAnalyticsModules, ModifyModules("99999999999"), "ter:InvalidModule"},
        // Between the camera's steps: it would be stored as 20.
        {OnvifAction_ModifyAnalyticsModules, ModifyModules("15"), "ter:InvalidModule"},
    };
    for (const auto &c : kCases) {
        camera_.ClearJournal();
        const std::string reply = Run(c.handler, c.action);
        EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 400"), 0) << reply;
        EXPECT_NE(reply.find(c.subcode), std::string::npos) << reply;
        EXPECT_TRUE(camera_.Puts(kMotionUri).empty()) << c.action;
        // Refused before anything was read.
        EXPECT_TRUE(camera_.Journal().empty()) << c.action;
    }
}

TEST_F(AnalyticsTest, AFailedReadOrWriteIsTheReceiverFault) {
    camera_.Fail(kMotionUri, -1);
    // "zwA=" is a valid value, so the fault can come from the failed read alone.
    std::string reply = Run(OnvifAction_ModifyRules, ModifyRules("zwA="));
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 500"), 0) << reply;
    EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos) << reply;
    // The whole journal is one get: after a failed read there is no put, which would otherwise
    // write made-up values for the members the request did not name.
    EXPECT_EQ(camera_.Journal(), std::vector<std::string>{std::string("get ") + kMotionUri});

    // The read succeeds, the write does not.
    camera_.Heal(kMotionUri);
    // From here the responder answers in place of the stored record. The JSON text built for the
    // get is a temporary that lives until the end of the full expression, so its c_str() stays
    // valid during the parse.
    camera_.SetResponder([](const CommonJson *request, CommonJson **out, int) {
        const std::string method = JsonString(request, "Header/Method");
        *out = Common_Json_Parse(
            method == "get"
                ? ("{\"Header\":{\"Code\":0},\"Data\":" + MotionJson(1, 3, Grid('0')) + "}").c_str()
                : "{\"Header\":{\"Code\":-1}}");
        // The call itself succeeds; the put fails by the code in its reply header. The handler
        // must check that code and not just the return value.
        return 0;
    });
    // 20 is a valid sensitivity and the get succeeds, so the 500 comes from the put.
    reply = Run(OnvifAction_ModifyAnalyticsModules, ModifyModules("20"));
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 500"), 0) << reply;
}

// A read that succeeds without Data, or without a member the write sends
// back, is no read: written back, ModifyRules would switch detection off
// (Enable 0, Sensitivity 0) and ModifyAnalyticsModules would clear the grid.
TEST_F(AnalyticsTest, AReadWithoutWhatTheWriteSendsBackWritesNothing) {
    const struct {
        const char *what;
        const char *motion;  // null: success without Data
    } kReads[] = {
        {"success without data", nullptr},
        {"no Enable", R"({"Sensitivity":3,"BlockW":32,"BlockH":32,"Rect":"0"})"},
        {"no Sensitivity", R"({"Enable":1,"BlockW":32,"BlockH":32,"Rect":"0"})"},
        {"no Rect", R"({"Enable":1,"Sensitivity":3,"BlockW":32,"BlockH":32})"},
    };
    const struct {
        int (*handler)(std::string *, XmlDetail *, const char *);
        std::string action;
    } kSets[] = {
        {OnvifAction_ModifyRules, ModifyRules(FirstCellOnly())},
        {OnvifAction_ModifyAnalyticsModules, ModifyModules("40")},
    };
    for (const auto &read : kReads) {
        for (const auto &set : kSets) {
            camera_.Heal(kMotionUri);
            if (read.motion) {
                camera_.Set(kMotionUri, read.motion);
            } else {
                camera_.Fail(kMotionUri, 0, "get");
            }
            camera_.ClearJournal();
            const std::string reply = Run(set.handler, set.action);
            EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 500"), 0) << read.what << "\n" << reply;
            EXPECT_NE(reply.find("SOAP-ENV:Receiver"), std::string::npos) << read.what;
            EXPECT_TRUE(camera_.Puts(kMotionUri).empty()) << read.what;
        }
    }
}

TEST_F(AnalyticsTest, FixedRepliesNeedNoDevice) {
    // All four handlers get the same GetSupportedRules request, which shows that their answers do
    // not depend on the element they are given.
    for (auto handler : {OnvifAction_GetSupportedRules, OnvifAction_GetSupportedAnalyticsModules,
                         OnvifAction_GetPrivacyMaskOptions, OnvifAction_GetPrivacyMasks}) {
        SoapReply reply(Run(
            handler,
            "<tan:GetSupportedRules xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"/>"));
        // A tree exists only when the reply body could be parsed, so this is a check for
        // well-formed XML.
        EXPECT_NE(reply.Tree(), nullptr);
    }
    EXPECT_TRUE(camera_.Journal().empty());
}

}  // namespace
