// The imaging actions against the in-memory configuration service: the
// settings as the camera's attribute groups hold them, the write of changed
// values only, and the faults for values out of range, failed writes and a
// video source the camera does not have.
#include "services/imaging/imaging.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

constexpr const char *kAttr = "/BoardSys/Image/Attribute/Device0";

std::string Set(const std::string &settings, const std::string &declare = "") {
    ParsedRequest req("<timg:SetImagingSettings" + declare +
                      "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"
                      "<timg:ImagingSettings>" +
                      settings + "</timg:ImagingSettings></timg:SetImagingSettings>");
    return RunHandler(OnvifAction_SetImagimgSetting, &req);
}

TEST(Imaging, GetShowsTheAttributesWithSharpnessOnlyWhileEnabled) {
    FakeCamera cam;
    cam.Set(kAttr, R"({"Brightness":60,"Saturation":70,"Contrast":80,"Enable":1,"Level":90})");
    ParsedRequest req(
        "<timg:GetImagingSettings><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"
        "</timg:GetImagingSettings>");
    SoapReply r(RunHandler(OnvifAction_GetImagingSettings, &req));
    EXPECT_EQ(r.First("tt:Brightness"), "60");
    EXPECT_EQ(r.First("tt:ColorSaturation"), "70");
    EXPECT_EQ(r.First("tt:Contrast"), "80");
    EXPECT_EQ(r.First("tt:Sharpness"), "90");
    // Both groups are asked for by type.
    ASSERT_EQ(cam.Journal().size(), 2u);
    JsonPtr last = cam.LastRequest();
    EXPECT_EQ(JsonInt(last.get(), "Data/Type"), 4);

    cam.Set(kAttr, R"({"Brightness":60,"Enable":0,"Level":90})");
    EXPECT_EQ(SoapReply(RunHandler(OnvifAction_GetImagingSettings, &req)).First("tt:Sharpness"),
              "0");

    // A camera that cannot be read shows zeros.
    cam.Fail(kAttr, -1);
    EXPECT_EQ(SoapReply(RunHandler(OnvifAction_GetImagingSettings, &req)).First("tt:Brightness"),
              "0");
}

TEST(Imaging, SetWritesTheGivenValuesOfEachGroup) {
    FakeCamera cam;
    cam.Set(kAttr,
            R"({"Brightness":128,"Saturation":128,"Contrast":128,"Hue":5,"Enable":1,"Level":128})");
    // zeep's own prefixes, and a whole step written as a float.
    const std::string reply =
        Set("<ns1:Brightness>60.0</ns1:Brightness><ns1:Contrast>200</ns1:Contrast>",
            " xmlns:ns1=\"http://www.onvif.org/ver10/schema\"");
    SoapReply r(reply);
    EXPECT_NE(reply.find("<timg:SetImagingSettingsResponse>"), std::string::npos);
    std::vector<JsonPtr> puts = cam.Puts(kAttr);
    ASSERT_EQ(puts.size(), 1u);  // sharpness untouched: its group is not written
    EXPECT_EQ(JsonInt(puts[0].get(), "Type"), 15);
    EXPECT_EQ(JsonInt(puts[0].get(), "Brightness"), 60);
    EXPECT_EQ(JsonInt(puts[0].get(), "Contrast"), 200);
    EXPECT_EQ(JsonInt(puts[0].get(), "Saturation"), 128);
    EXPECT_EQ(JsonInt(puts[0].get(), "Hue"), 5);  // members it does not own go back as read

    cam.ClearJournal();
    SoapReply(Set("<tt:Sharpness>0</tt:Sharpness>"));
    puts = cam.Puts(kAttr);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(JsonInt(puts[0].get(), "Type"), 4);
    EXPECT_EQ(JsonInt(puts[0].get(), "Enable"), 0);

    // A setting without a value is no number: refused, nothing written.
    cam.ClearJournal();
    EXPECT_EQ(SoapFaultOf(Set("<tt:Brightness></tt:Brightness>")),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SettingsInvalid");
    EXPECT_TRUE(cam.Journal().empty());
}

// The camera has one video source: a request for another neither reads nor
// changes it.
TEST(Imaging, AnotherVideoSourceIsNoSource) {
    FakeCamera cam;
    cam.Set(kAttr, R"({"Brightness":128,"Saturation":128,"Contrast":128,"Enable":1,"Level":128})");
    const std::string other = "<timg:VideoSourceToken>VideoSource_2</timg:VideoSourceToken>";
    const struct {
        int (*handler)(std::string *, XmlDetail *, const char *);
        std::string request;
    } cases[] = {
        {OnvifAction_GetImagingSettings,
         "<timg:GetImagingSettings>" + other + "</timg:GetImagingSettings>"},
        {OnvifAction_SetImagimgSetting,
         "<timg:SetImagingSettings>" + other +
             "<timg:ImagingSettings><tt:Brightness>10</tt:Brightness></timg:ImagingSettings>"
             "</timg:SetImagingSettings>"},
        {OnvifAction_GetOptions, "<timg:GetOptions>" + other + "</timg:GetOptions>"},
        {OnvifAction_GetMoveOptions, "<timg:GetMoveOptions>" + other + "</timg:GetMoveOptions>"},
    };
    for (const auto &c : cases) {
        ParsedRequest req(c.request);
        EXPECT_EQ(SoapFaultOf(RunHandler(c.handler, &req)),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoSource")
            << c.request;
    }
    EXPECT_TRUE(cam.Journal().empty());
}

TEST(Imaging, SetRefusesValuesOutOfRangeAndReportsFailedWrites) {
    FakeCamera cam;
    cam.Set(kAttr, R"({"Brightness":128,"Saturation":128,"Contrast":128})");
    for (const char *bad :
         {"<tt:Brightness>256</tt:Brightness>", "<tt:Contrast>-1</tt:Contrast>",
          "<tt:Sharpness>bright</tt:Sharpness>", "<tt:ColorSaturation>NaN</tt:ColorSaturation>",
          // The camera keeps whole steps: 60.7 would be stored as 60.
          "<tt:Brightness>60.7</tt:Brightness>"}) {
        EXPECT_EQ(SoapFaultOf(Set(bad)),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SettingsInvalid")
            << bad;
    }
    EXPECT_TRUE(cam.Journal().empty());

    SoapReply(Set("<tt:Brightness>255</tt:Brightness>"));
    // The camera refuses the write.
    cam.Fail(kAttr, -1, "put");
    ExpectReceiverFault(Set("<tt:Brightness>10</tt:Brightness>"));
    // A group read without a member it would write back is not written.
    cam.Heal(kAttr);
    cam.Set(kAttr, R"({"Brightness":128,"Contrast":128})");
    cam.ClearJournal();
    ExpectReceiverFault(Set("<tt:Brightness>10</tt:Brightness>"));
    EXPECT_TRUE(cam.Puts(kAttr).empty());
    // Nor one that cannot be read at all.
    cam.Fail(kAttr, -1);
    ExpectReceiverFault(Set("<tt:Sharpness>10</tt:Sharpness>"));
    EXPECT_TRUE(cam.Puts(kAttr).empty());
}

TEST(Imaging, SetRefusesSettingsOutsideTheOptionsWhole) {
    FakeCamera cam;
    cam.Set(kAttr, R"({"Brightness":128,"Saturation":128,"Contrast":128,"Enable":1,"Level":128})");
    // What GetOptions offers is what SetImagingSettings takes.
    ParsedRequest options(
        "<timg:GetOptions><timg:VideoSourceToken>VideoSource_1"
        "</timg:VideoSourceToken></timg:GetOptions>");
    SoapReply r(RunHandler(OnvifAction_GetOptions, &options));
    mxml_node_t *offered =
        mxmlFindElement(r.Tree(), r.Tree(), "timg:ImagingOptions", nullptr, nullptr, MXML_DESCEND);
    ASSERT_NE(offered, nullptr);
    std::vector<std::string> names;
    for (mxml_node_t *n = mxmlGetFirstChild(offered); n; n = mxmlGetNextSibling(n)) {
        if (mxmlGetType(n) == MXML_ELEMENT) names.push_back(mxmlGetElement(n));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tt:Brightness", "tt:ColorSaturation", "tt:Contrast",
                                               "tt:Sharpness"}));
    for (const std::string &name : names) {
        cam.ClearJournal();
        const std::string reply = Set("<" + name + ">7</" + name + ">");
        EXPECT_NE(reply.find("<timg:SetImagingSettingsResponse>"), std::string::npos) << name;
        EXPECT_EQ(cam.Puts(kAttr).size(), 1u) << name;
    }

    // Settings this camera does not have, alone or beside ones it has.
    for (const char *settings : {
             "<tt:IrCutFilter>ON</tt:IrCutFilter>",
             "<tt:WideDynamicRange><tt:Mode>ON</tt:Mode></tt:WideDynamicRange>",
             "<tt:Brightness>60</tt:Brightness><tt:BacklightCompensation><tt:Mode>ON</tt:Mode>"
             "</tt:BacklightCompensation>",
             "<tt:Exposure><tt:Mode>AUTO</tt:Mode></tt:Exposure><tt:Contrast>10</tt:Contrast>",
             "<tt:Brightness>60</tt:Brightness><tt:Extension><tt:ImageStabilization><tt:Mode>ON"
             "</tt:Mode></tt:ImageStabilization></tt:Extension>",
         }) {
        cam.ClearJournal();
        EXPECT_EQ(SoapFaultOf(Set(settings)),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SettingsInvalid")
            << settings;
        EXPECT_TRUE(cam.Journal().empty()) << settings;
    }
}

}  // namespace
