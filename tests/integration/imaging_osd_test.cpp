// Imaging and OSD through the real daemon against camsim: image settings
// written, read back and kept in camsim's state; a text OSD created, changed
// and deleted, with camsim's journal showing each write, through media and
// media2 with prefixes of the client's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common_json.h"
#include "tests/support/daemon_process.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"

namespace {

// Requests bind these URIs to prefixes of their own (i, m and s), while the replies are searched
// for tt, trt and tr2, so the daemon has to match elements by namespace and not by the client's
// prefix.
const char kImagingNs[] = "http://www.onvif.org/ver20/imaging/wsdl";
const char kSchemaNs[] = "http://www.onvif.org/ver10/schema";
constexpr const char *kMul = "/BoardSys/Osd/MulString/Attribute/All";

// Each test gets its own camera simulator and daemon, so the OSD slots and image values start
// fresh. Authentication is stored as off because the requests carry no credentials.
class ImagingOsdDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        // The steps are chained in order: the configuration must be stored before the daemon
        // starts, and the first step that fails skips the rest and prints the daemon's log.
        ASSERT_TRUE(cam_.StoreOnvifConfig(R"({"AuthEnable":0})") && cam_.StartCamsim() &&
                    cam_.StartDaemon() && cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000))
            << cam_.Log();
        // Drops the traffic of the daemon's start, so that the first Writes() of a test holds only
        // what the test caused.
        cam_.Camsim().Journal(true);
    }
    std::string Send(const std::string &body) { return cam_.Request(SoapPost(SoapEnvelope(body))); }
    // Everything the camera received except reads, since the last call. Reading the journal also
    // empties it, so a second call straight after the first finds nothing; store the result if it
    // is needed twice.
    std::vector<CamsimJournalEntry> Writes() {
        std::vector<CamsimJournalEntry> out;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal(true)) {
            if (e.method != "get") out.push_back(e);
        }
        return out;
    }
    // Asks camsim directly and not through the daemon, so a wrong value cannot be hidden by the
    // daemon's own reply. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    JsonPtr State(const char *uri) {
        std::string text;
        EXPECT_EQ(cam_.Camsim().Ctl({"state", "get", uri}, &text), 0);
        return JsonParse(text);
    }
    DaemonProcess cam_;
};

// The same builder serves media and media2, since only the namespace bound to m differs. The inner
// XML is inserted as it stands.
std::string Media(const char *ns, const std::string &action, const std::string &inner) {
    return "<m:" + action + " xmlns:m=\"" + ns + "\" xmlns:s=\"" + kSchemaNs + "\">" + inner +
           "</m:" + action + ">";
}

// The text goes in unescaped, so callers pass XML entities such as &amp; themselves. Position and
// font size are fixed, and the create test checks what they become in the camera's record.
std::string TextOsd(const std::string &token, const std::string &text) {
    return "<m:OSD token=\"" + token +
           "\"><s:VideoSourceConfigurationToken>VideoSourceConfig_1_1</"
           "s:VideoSourceConfigurationToken>"
           "<s:Type>Text</s:Type><s:Position><s:Type>Custom</s:Type><s:Pos x=\"-0.5\" y=\"0.5\"/>"
           "</s:Position><s:TextString><s:Type>Plain</s:Type><s:FontSize>2</"
           "s:FontSize><s:PlainText>" +
           text + "</s:PlainText></s:TextString></m:OSD>";
}

TEST_F(ImagingOsdDaemon, ImageSettingsAreWrittenAndReadBack) {
    const std::string get =
        std::string("<i:GetImagingSettings xmlns:i=\"") + kImagingNs +
        "\"><i:VideoSourceToken>VideoSource_1</i:VideoSourceToken></i:GetImagingSettings>";
    // The value before the change, which shows that the 60 read later comes from the write.
    EXPECT_EQ(SoapReply(Send(get)).First("tt:Brightness"), "128");
    SoapReply(Send(
        std::string("<i:SetImagingSettings xmlns:i=\"") + kImagingNs + "\" xmlns:s=\"" + kSchemaNs +
        "\"><i:VideoSourceToken>VideoSource_1</i:VideoSourceToken><i:ImagingSettings>"
        "<s:Brightness>60.7</s:Brightness><s:Sharpness>40</s:Sharpness></i:ImagingSettings>"
        "</i:SetImagingSettings>"));
    // Taking the journal here also leaves it empty for the refused request at the end of the test.
    std::vector<CamsimJournalEntry> writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].uri, "/BoardSys/Image/Attribute/Device0");
    SoapReply after(Send(get));
    // The fraction is cut, not rounded: 60.7 becomes 60, where rounding would give 61.
    EXPECT_EQ(after.First("tt:Brightness"), "60");
    EXPECT_EQ(after.First("tt:Sharpness"), "40");
    // Contrast was not in the request and keeps its value.
    EXPECT_EQ(after.First("tt:Contrast"), "128");
    JsonPtr state = State("/BoardSys/Image/Attribute/Device0");
    EXPECT_EQ(JsonInt(state.get(), "Color/Brightness"), 60);

    // A setting the camera does not have, beside one it has: refused whole.
    EXPECT_EQ(SoapFaultOf(Send(std::string("<i:SetImagingSettings xmlns:i=\"") + kImagingNs +
                               "\" xmlns:s=\"" + kSchemaNs +
                               "\"><i:VideoSourceToken>VideoSource_1</i:VideoSourceToken>"
                               "<i:ImagingSettings><s:Brightness>10</s:Brightness>"
                               "<s:IrCutFilter>ON</s:IrCutFilter></i:ImagingSettings>"
                               "</i:SetImagingSettings>")),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SettingsInvalid");
    // The valid brightness of 10 was not sent either, so the whole request is checked before the
    // first write.
    EXPECT_TRUE(Writes().empty());
}

TEST_F(ImagingOsdDaemon, ATextOsdIsCreatedChangedAndDeleted) {
    const char *media = "http://www.onvif.org/ver10/media/wsdl";
    const char *media2 = "http://www.onvif.org/ver20/media/wsdl";
    // The fresh camera shows its channel name and the time: the extra slot is free.
    SoapReply created(Send(Media(media, "CreateOSD", TextOsd("new", "Dock &amp; Yard"))));
    // The token "new" sent by the client is not kept; the daemon answers with the slot's own
    // token, which the later change and delete must use.
    EXPECT_EQ(created.First("trt:OSDToken"), "OSDToken_MultiOSD");
    std::vector<CamsimJournalEntry> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].uri, kMul);
    JsonPtr state = State(kMul);
    char text[128] = "";
    Common_Json_GetTextAt(state.get(), 0, "MulOsdList/String", text, sizeof text);
    // The entity arrives at the camera decoded, as a plain ampersand.
    EXPECT_STREQ(text, "Dock & Yard");
    int v = 0;
    Common_Json_GetIntAt(state.get(), 0, "MulOsdList/X", &v);
    // ONVIF positions run from -1 to 1, so x = -0.5 lies a quarter of the way across: (-0.5 + 1) /
    // 2 = 0.25, and 0.25 * 1024 = 256.
    EXPECT_EQ(v, 256);
    Common_Json_GetIntAt(state.get(), 0, "MulOsdList/Size", &v);
    EXPECT_EQ(v, 20);

    // Both text slots are in use now.
    EXPECT_EQ(SoapFaultOf(Send(Media(media2, "CreateOSD", TextOsd("more", "x")))),
              "500 SOAP-ENV:Receiver ter:Action ter:MaxOSDs");
    EXPECT_TRUE(Writes().empty());

    // An OSD created through media is changed through media2 under the same token.
    const std::string set =
        Send(Media(media2, "SetOSD", TextOsd("OSDToken_MultiOSD", "Dock &lt;2&gt;")));
    EXPECT_NE(set.find("<tr2:SetOSDResponse>"), std::string::npos) << set;
    ASSERT_EQ(Writes().size(), 1u);
    const std::string list = Send(Media(media2, "GetOSDs", ""));
    // The camera holds plain angle brackets, so the daemon has to escape them again for the reply
    // to stay valid XML.
    EXPECT_NE(list.find("<tt:PlainText>Dock &lt;2&gt;</tt:PlainText>"), std::string::npos) << list;

    SoapReply(Send(Media(media, "DeleteOSD", "<m:OSDToken>OSDToken_MultiOSD</m:OSDToken>")));
    writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].uri, kMul);
    state = State(kMul);
    // Deleting switches the slot off in the same record. v still holds 20 from the size check, so
    // a 0 here is no leftover.
    Common_Json_GetIntAt(state.get(), 0, "MulOsdList/Enable", &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(SoapReply(Send(Media(media, "GetOSDs", ""))).All("trt:OSDs").size(), 2u);

    // A text longer than the camera's field is refused, not cut.
    EXPECT_EQ(SoapFaultOf(Send(Media(media, "CreateOSD", TextOsd("new", std::string(128, 'x'))))),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:ConfigModify");
    EXPECT_TRUE(Writes().empty());

    // A channel-name read that answers without the slot is no read: the name
    // in use is not taken for a free slot.
    ASSERT_EQ(cam_.Camsim().Ctl({"fault", "/BoardSys/Osd/ChannelName/Attribute/All", "--code", "0",
                                 "--count", "1"}),
              0);
    ExpectReceiverFault(Send(Media(media, "CreateOSD", TextOsd("new", "New"))));
    EXPECT_TRUE(Writes().empty());
    state = State("/BoardSys/Osd/ChannelName/Attribute/All");
    Common_Json_GetTextAt(state.get(), 0, "NameOsdList/String", text, sizeof text);
    // The buffer last held "Dock & Yard", so a match shows that the name was read now and that the
    // failed create did not overwrite it.
    EXPECT_STREQ(text, "Camera 01");
}

}  // namespace
