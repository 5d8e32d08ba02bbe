// PTZ through the real daemon against camsim, on each kind of camera: a
// preset set, listed, gone to and removed; moves and stops as the dome's
// query URIs and the lens camera's lens commands in camsim's journal; a fixed
// camera's fault. camsim is started with CAMSIM_KIND, as the launcher's --kind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

const char kPtzNs[] = "http://www.onvif.org/ver20/ptz/wsdl";
const char kImagingNs[] = "http://www.onvif.org/ver20/imaging/wsdl";

// A PTZ action with the prefix a client of its own would choose.
std::string Ptz(const std::string &action, const std::string &inner) {
    return "<p:" + action + " xmlns:p=\"" + kPtzNs + "\"><p:ProfileToken>CH01</p:ProfileToken>" +
           inner + "</p:" + action + ">";
}

std::string FocusMove(const char *speed) {
    return std::string("<i:Move xmlns:i=\"") + kImagingNs +
           "\"><i:VideoSourceToken>VideoSource_1</"
           "i:VideoSourceToken><i:Focus><tt:Continuous><tt:Speed>" +
           speed + "</tt:Speed></tt:Continuous></i:Focus></i:Move>";
}

class PtzDaemon : public ::testing::Test {
protected:
    void Start(const char *kind) {
        cam_.SetCamsimEnv("CAMSIM_KIND", kind);
        ASSERT_TRUE(cam_.StoreOnvifConfig(R"({"AuthEnable":0})") && cam_.StartCamsim() &&
                    cam_.StartDaemon() && cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000))
            << cam_.Log();
        cam_.Camsim().Journal(true);
    }
    std::string Send(const std::string &body) { return cam_.Request(SoapPost(SoapEnvelope(body))); }
    // "method uri data" of what camsim received since the last call.
    std::vector<std::string> Journal() {
        std::vector<std::string> out;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal(true)) {
            out.push_back(e.method + " " + e.uri + (e.data.empty() ? "" : " " + e.data));
        }
        return out;
    }
    DaemonProcess cam_;
};

TEST_F(PtzDaemon, APresetIsSetListedGoneToAndRemoved) {
    Start("dome");
    SoapReply set(Send(Ptz("SetPreset", "<p:PresetName>Gate</p:PresetName>")));
    const std::string token = set.First("tptz:PresetToken");
    EXPECT_EQ(token, "1");
    SoapReply second(Send(Ptz("SetPreset", "")));
    EXPECT_EQ(second.First("tptz:PresetToken"), "2");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"get /Ptz/Preset", "put /Ptz/Preset?Token=1",
                                                   "get /Ptz/Preset", "put /Ptz/Preset?Token=2"}));

    SoapReply list(Send(Ptz("GetPresets", "")));
    // The name sent, or one of the number.
    EXPECT_EQ(list.All("tt:Name"), (std::vector<std::string>{"Gate", "Preset002"}));

    SoapReply(Send(Ptz("GotoPreset", "<p:PresetToken>Preset001</p:PresetToken>")));
    SoapReply(Send(Ptz("RemovePreset", "<p:PresetToken>1</p:PresetToken>")));
    Journal();
    EXPECT_EQ(SoapReply(Send(Ptz("GetPresets", ""))).All("tt:Name"),
              std::vector<std::string>{"Preset002"});
    // The number is free again.
    EXPECT_EQ(SoapReply(Send(Ptz("SetPreset", ""))).First("tptz:PresetToken"), "1");

    // A preset the camera does not hold is the client's mistake; nothing is sent.
    Journal();
    EXPECT_EQ(SoapFaultOf(Send(Ptz("GotoPreset", "<p:PresetToken>9</p:PresetToken>"))),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken");
    EXPECT_EQ(SoapFaultOf(Send(Ptz("RemovePreset", "<p:PresetToken>9</p:PresetToken>"))),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"get /Ptz/Preset", "get /Ptz/Preset"}));
}

TEST_F(PtzDaemon, ADomeMovesAndStopsByQueryUri) {
    Start("dome");
    SoapReply(Send(Ptz("ContinuousMove",
                       "<p:Velocity><tt:PanTilt x=\"0.5\" y=\"-0.25\"/></p:Velocity>"
                       "<p:Timeout>PT5S</p:Timeout>")));
    SoapReply(Send(Ptz("ContinuousMove", "<p:Velocity><tt:Zoom x=\"-0.3\"/></p:Velocity>")));
    SoapReply(Send(FocusMove("1")));
    SoapReply(Send(Ptz("Stop", "<p:PanTilt>true</p:PanTilt><p:Zoom>true</p:Zoom>")));
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "put /Ptz/Move/Continuous?Pan=5&&Tilt=-2&Timeout=5",
                             "put /Ptz/Move/Continuous?Zoom=-3",
                             "put /Ptz/Move/Continuous?Focus=10&Timeout=60", "put /Ptz/Stop"}));
    // The stop most joysticks send: every velocity zero, in any combination.
    for (const char *velocity : {"<tt:PanTilt x=\"0\" y=\"0\"/><tt:Zoom x=\"0\"/>",
                                 "<tt:Zoom x=\"0\"/>", "<tt:PanTilt x=\"0\" y=\"0\"/>"}) {
        SoapReply(
            Send(Ptz("ContinuousMove", std::string("<p:Velocity>") + velocity + "</p:Velocity>")));
        EXPECT_EQ(Journal(), std::vector<std::string>{"put /Ptz/Stop"}) << velocity;
    }
}

TEST_F(PtzDaemon, ALensCameraZoomsAndFocusesByLensCommand) {
    Start("lens");
    SoapReply(Send(Ptz("ContinuousMove", "<p:Velocity><tt:Zoom x=\"0.5\"/></p:Velocity>")));
    // A joystick's move: pan and tilt with the zoom; the lens zooms.
    SoapReply(Send(Ptz("ContinuousMove",
                       "<p:Velocity><tt:PanTilt x=\"0.5\" y=\"0.5\"/>"
                       "<tt:Zoom x=\"-0.3\"/></p:Velocity>")));
    SoapReply(Send(FocusMove("-0.2")));
    SoapReply(Send(Ptz("Stop", "")));
    EXPECT_EQ(
        Journal(),
        (std::vector<std::string>{
            R"(put /BoardSys/Image/Cmd {"Type":11,"CmdParam":{"Device":0,"Speed":5,"Stop":0}})",
            R"(put /BoardSys/Image/Cmd {"Type":12,"CmdParam":{"Device":0,"Speed":3,"Stop":0}})",
            R"(put /BoardSys/Image/Cmd {"Type":14,"CmdParam":{"Device":0,"Speed":2,"Stop":0}})",
            R"(put /BoardSys/Image/Cmd {"Type":11,"CmdParam":{"Device":0,"Stop":1}})"}));
    // Pan and tilt alone: nothing the lens can do.
    EXPECT_EQ(SoapFaultOf(Send(Ptz("ContinuousMove",
                                   "<p:Velocity><tt:PanTilt x=\"0.5\" y=\"0.5\"/></p:Velocity>"))),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SpaceNotSupported");
    EXPECT_TRUE(Journal().empty());
}

TEST_F(PtzDaemon, AFixedCameraAnswersMovesWithAFault) {
    Start("fixed");
    EXPECT_EQ(
        SoapFaultOf(Send(Ptz("ContinuousMove", "<p:Velocity><tt:Zoom x=\"0.5\"/></p:Velocity>"))),
        "500 SOAP-ENV:Receiver ter:ActionNotSupported ter:PTZNotSupported");
    EXPECT_EQ(SoapFaultOf(Send(Ptz("Stop", ""))),
              "500 SOAP-ENV:Receiver ter:ActionNotSupported ter:PTZNotSupported");
    EXPECT_TRUE(Journal().empty());
    // The node is there all the same, as GetServices and GetCapabilities list PTZ.
    EXPECT_EQ(SoapReply(Send(Ptz("GetNodes", ""))).First("tt:Name"), "ptz0");
}

}  // namespace
