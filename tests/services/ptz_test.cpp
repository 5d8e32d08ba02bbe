// The PTZ actions against the in-memory configuration service: the preset
// list, the numbers SetPreset, GotoPreset and RemovePreset send, what a move
// becomes on a dome and on a lens camera, and the faults for values the
// camera cannot take, failed device requests and a camera without PTZ.
#include "services/ptz/ptz_moves.h"
#include "services/ptz/ptz_nodes.h"
#include "services/ptz/ptz_presets.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/manager_context.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/main_loop.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// The plain path is the list read. Commands on a preset add a query to it, such as ?Token=3 or
// ?Goto=7, and appear in the journal under that longer text.
constexpr const char *kPresets = "/Ptz/Preset";

// The kind is taken in two steps, and the order matters: OnvifMgr_TakeDeviceKind has no arguments,
// so the two fields must be stored before it runs. A test may call this again midway to turn the
// same fake camera into another kind.
void SetKind(int isOfDome, int lensSupport) {
    OnvifMgr_StoreCoreVersion([=](CoreVersionInfo *info) {
        info->IsOfDome = isOfDome;
        info->LensSupport = lensSupport;
    });
    OnvifMgr_TakeDeviceKind();
}

// The id check shows that the request text was recognised as some action, but the handler run is
// the one the caller names, not one looked up from the id. A test that pairs a handler with the
// wrong request is therefore not caught here. EXPECT is used because ASSERT cannot return from a
// function with a result.
std::string Call(int (*handler)(std::string *, XmlDetail *, const char *), const std::string &xml) {
    ParsedRequest req(xml);
    EXPECT_GE(req.id(), 0) << xml;
    return RunHandler(handler, &req);
}

// CH01 is a profile the handlers accept, so a fault from a request built here has a cause other
// than the profile.
std::string Ptz(const char *action, const std::string &inner) {
    return std::string("<tptz:") + action + "><tptz:ProfileToken>CH01</tptz:ProfileToken>" + inner +
           "</tptz:" + action + ">";
}

// GoogleTest builds a new fixture for each test, so the journal and the recorded merges start
// afresh. The device kind lives outside the fixture and has to be set and reset by hand.
class PtzTest : public ::testing::Test {
protected:
    // Presets on a dome unless a test says otherwise.
    void SetUp() override { SetKind(1, 0); }
    // Without this the kind of the last test would stay behind for whatever runs next in the same
    // process.
    void TearDown() override { SetKind(0, 0); }
    // The calls that are not list reads.
    std::vector<std::string> Commands() {
        // A journal entry is the verb, a blank and the path, and the filter drops exact matches of
        // the list read, keeping the order of the rest. Tests use Journal() directly when even a
        // list read would be wrong.
        std::vector<std::string> out;
        for (const std::string &c : cam_.Journal()) {
            if (c != "get /Ptz/Preset") out.push_back(c);
        }
        return out;
    }
    FakeCamera cam_;
    TestMainLoop loop_;  // keeps the preset names
};

TEST_F(PtzTest, GetPresetsListsTheCameraNumbersInItsOrder) {
    // The entry without a Token is skipped and does not end the list. No names are stored in this
    // test, so the names are made from the numbers, padded to three digits: 10 gives Preset010,
    // while its token stays 10.
    cam_.Set(kPresets, R"({"Presets":[{"Token":1},{"Token":2},{"Name":"lost"},{"Token":10}]})");
    SoapReply r(Call(OnvifAction_GetPresets, Ptz("GetPresets", "")));
    EXPECT_EQ(r.All("tt:Name"), (std::vector<std::string>{"Preset001", "Preset002", "Preset010"}));
    std::vector<std::string> tokens;
    // The token is an attribute, so the elements themselves are walked. Each search goes on from
    // the last match and is bounded by the tree's root; a null result ends the loop.
    for (mxml_node_t *n =
             mxmlFindElement(r.Tree(), r.Tree(), "tptz:Preset", nullptr, nullptr, MXML_DESCEND);
         n; n = mxmlFindElement(n, r.Tree(), "tptz:Preset", nullptr, nullptr, MXML_DESCEND)) {
        tokens.push_back(mxmlElementGetAttr(n, "token"));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"1", "2", "10"}));

    // A list that cannot be read is answered empty.
    cam_.Fail(kPresets, -1);
    SoapReply empty(Call(OnvifAction_GetPresets, Ptz("GetPresets", "")));
    EXPECT_TRUE(empty.All("tptz:Preset").empty());
}

TEST_F(PtzTest, SetPresetTakesTheGivenOrTheSmallestFreeNumber) {
    // With 1, 2 and 4 taken, the free number is 3. The fake list does not change when a preset is
    // put, so the second case gets 3 again.
    cam_.Set(kPresets, R"({"Presets":[{"Token":1},{"Token":2},{"Token":4}]})");
    // An empty PresetToken counts as none given. A given number is used whether the camera has it
    // (4) or not (12), unlike in GotoPreset and RemovePreset, where an unknown number is refused.
    const struct {
        const char *inner;
        const char *command;  // null: a fault, nothing sent
        const char *fault;
    } cases[] = {
        {"<tptz:PresetName>Gate</tptz:PresetName>", "put /Ptz/Preset?Token=3", nullptr},
        {"<tptz:PresetToken></tptz:PresetToken>", "put /Ptz/Preset?Token=3", nullptr},
        {"<tptz:PresetToken>Preset012</tptz:PresetToken>", "put /Ptz/Preset?Token=12", nullptr},
        {"<tptz:PresetToken>4</tptz:PresetToken>", "put /Ptz/Preset?Token=4", nullptr},
        {"<tptz:PresetToken>1.5</tptz:PresetToken>", nullptr,
         "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken"},
        {"<tptz:PresetToken>256</tptz:PresetToken>", nullptr,
         "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken"},
        {"<tptz:PresetToken>PT00H00M10S</tptz:PresetToken>", nullptr,
         "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken"},
    };
    for (const auto &c : cases) {
        // This empties the camera's journal between cases, but the name merges in loop_ add up
        // over the whole table. They are compared after the loop: the cases with tokens 12 and 4
        // bring no name and must add no merge.
        cam_.ClearJournal();
        const std::string reply = Call(OnvifAction_SetPreset, Ptz("SetPreset", c.inner));
        if (!c.command) {
            EXPECT_EQ(SoapFaultOf(reply), c.fault) << c.inner;
            // The whole journal is checked, not Commands(): a malformed token is refused before
            // the list is read.
            EXPECT_TRUE(cam_.Journal().empty()) << c.inner;
            continue;
        }
        EXPECT_EQ(Commands(), std::vector<std::string>{c.command}) << c.inner;
        const std::string uri = c.command;
        // The expected token is cut from the command behind its equals sign, so Token=12 expects
        // 12. The reply thus carries the plain number even when the client sent Preset012.
        EXPECT_EQ(SoapReply(reply).First("tptz:PresetToken"), uri.substr(uri.find('=') + 1));
    }
    // The name sent, and a new preset's empty one, before the camera stores it.
    EXPECT_EQ(loop_.Merges(), (std::vector<std::string>{R"({"PresetNames":{"3":"Gate"}})",
                                                        R"({"PresetNames":{"3":""}})"}));
}

// A rename the camera refuses leaves the name as it was: the fault answered
// must not come with a change.
TEST_F(PtzTest, ARenameTheCameraRefusesPutsTheNameBack) {
    // The name is merged before the camera is asked, so a refusal needs a second merge to undo the
    // first. Nothing was stored for preset 1 before, hence the empty name in the second merge.
    cam_.Set(kPresets, R"({"Presets":[{"Token":1}]})");
    // The failure is limited to put on this one URI.
    cam_.Fail("/Ptz/Preset?Token=1", -1, "put");
    EXPECT_EQ(
        SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset",
                                                    "<tptz:PresetToken>1</tptz:PresetToken>"
                                                    "<tptz:PresetName>Gate</tptz:PresetName>"))),
        "500 SOAP-ENV:Receiver ter:Action");
    EXPECT_EQ(loop_.Merges(), (std::vector<std::string>{R"({"PresetNames":{"1":"Gate"}})",
                                                        R"({"PresetNames":{"1":""}})"}));
}

TEST_F(PtzTest, SetPresetWithoutAFreeNumberOrWithoutTheListSendsNothing) {
    // The text built is {"Presets":[{"Token":1},{"Token":2}, and so on up to 255, with a comma
    // before every entry but the first. All valid numbers are then in use, which is the case with
    // a fault of its own.
    std::string all = R"({"Presets":[)";
    for (int n = 1; n <= 255; ++n)
        all += (n > 1 ? "," : "") + std::string("{\"Token\":") + std::to_string(n) + "}";
    cam_.Set(kPresets, all + "]}");
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset", ""))),
              "500 SOAP-ENV:Receiver ter:Action ter:TooManyPresets");
    // The list read itself is in the journal, so the check is on Commands(): no put may follow
    // when there is no number to use.
    EXPECT_TRUE(Commands().empty());
    // Without the list, number 1 might be a preset in use.
    cam_.Set(kPresets, R"({"Tours":[]})");
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset", ""))),
              "500 SOAP-ENV:Receiver ter:Action");
    // A failed read gives the same general fault as an answer without a Presets array. Neither may
    // be taken for an empty list, which would make 1 look free and overwrite a stored position.
    cam_.Fail(kPresets, -1);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset", ""))),
              "500 SOAP-ENV:Receiver ter:Action");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PtzTest, GotoAndRemoveSendTheNumberOrAFault) {
    // The list must hold 7, because both actions look the number up before they send it. The bare
    // and the prefixed token lead to the same number, but the verbs differ: going to a preset is a
    // put, removing one is a delete.
    cam_.Set(kPresets, R"({"Presets":[{"Token":7}]})");
    SoapReply go(
        Call(OnvifAction_GotoPreset, Ptz("GotoPreset", "<tptz:PresetToken>7</tptz:PresetToken>")));
    SoapReply rm(Call(OnvifAction_RemovePreset,
                      Ptz("RemovePreset", "<tptz:PresetToken>Preset007</tptz:PresetToken>")));
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"put /Ptz/Preset?Goto=7", "delete /Ptz/Preset?Token=7"}));

    // The two commands above would otherwise still be in the journal when it is checked for being
    // empty after the loop.
    cam_.ClearJournal();
    // A missing, empty, zero or non-numeric token gets one and the same fault. No request goes out
    // for it, not even the list read.
    for (const char *inner :
         {"", "<tptz:PresetToken></tptz:PresetToken>", "<tptz:PresetToken>0</tptz:PresetToken>",
          "<tptz:PresetToken>seven</tptz:PresetToken>"}) {
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_GotoPreset, Ptz("GotoPreset", inner))),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken")
            << inner;
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_RemovePreset, Ptz("RemovePreset", inner))),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken")
            << inner;
    }
    EXPECT_TRUE(cam_.Journal().empty());

    // The camera fails the command: the receiver fault, not the empty answer.
    cam_.Fail("/Ptz/Preset?Goto=7", -1);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_GotoPreset,
                               Ptz("GotoPreset", "<tptz:PresetToken>7</tptz:PresetToken>"))),
              "500 SOAP-ENV:Receiver ter:Action");
}

TEST_F(PtzTest, GotoAndRemoveOfAPresetTheCameraDoesNotHave) {
    // The tokens tried below are within 1 to 255 and parse well, so it takes the list to refuse
    // them.
    cam_.Set(kPresets, R"({"Presets":[{"Token":1},{"Token":7}]})");
    // A well-formed token of no preset is the client's error, nothing is sent.
    for (const char *token : {"9", "Preset200", "255"}) {
        const std::string inner = std::string("<tptz:PresetToken>") + token + "</tptz:PresetToken>";
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_GotoPreset, Ptz("GotoPreset", inner))),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken")
            << token;
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_RemovePreset, Ptz("RemovePreset", inner))),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken")
            << token;
    }
    // The list has been read to decide, so the journal is not empty here; what counts is that no
    // command followed.
    EXPECT_TRUE(Commands().empty());
    // A list the camera cannot show leaves the decision to the camera.
    cam_.Fail(kPresets, -1, "get");
    SoapReply(
        Call(OnvifAction_GotoPreset, Ptz("GotoPreset", "<tptz:PresetToken>7</tptz:PresetToken>")));
    // Had the failed read counted as an empty list, preset 7 would have been refused as unknown.
    EXPECT_EQ(Commands(), std::vector<std::string>{"put /Ptz/Preset?Goto=7"});
}

TEST_F(PtzTest, ContinuousMoveOnADomeSendsTheQueryUri) {
    SetKind(1, 0);
    // These rows follow the path from the XML attributes through parsing and scaling to the
    // request. PT00H00M05S becomes Timeout=5, PT1M becomes 60 and PT0.5S becomes 1, while a
    // pan/tilt of zeros turns into a stop that drops its PT5S.
    const struct {
        const char *velocity;
        const char *timeout;
        const char *uri;
    } cases[] = {
        {"<tt:PanTilt x=\"0.5\" y=\"-0.25\"/>", "PT00H00M05S",
         "/Ptz/Move/Continuous?Pan=5&&Tilt=-2&Timeout=5"},
        {"<tt:PanTilt x=\"-1\" y=\"0\"/>", "", "/Ptz/Move/Continuous?Pan=-10&&Tilt=0"},
        {"<tt:PanTilt x=\"0\" y=\"1\"/><tt:Zoom x=\"1\"/>", "",
         "/Ptz/Move/Continuous?Pan=0&&Tilt=10&Zoom=10"},
        {"<tt:PanTilt x=\"0.05\" y=\"0\"/>", "", "/Ptz/Move/Continuous?Pan=1&&Tilt=0"},
        {"<tt:PanTilt x=\"0\" y=\"0\"/><tt:Zoom x=\"0.3\"/>", "PT1M",
         "/Ptz/Move/Continuous?Zoom=3&Timeout=60"},
        {"<tt:Zoom x=\"-1\"/>", "PT0.5S", "/Ptz/Move/Continuous?Zoom=-10&Timeout=1"},
        {"<tt:PanTilt x=\"0\" y=\"0\"/>", "PT5S", "/Ptz/Stop"},
    };
    for (const auto &c : cases) {
        cam_.ClearJournal();
        std::string inner = std::string("<tptz:Velocity>") + c.velocity + "</tptz:Velocity>";
        // An empty string in the table means that the Timeout element is left out of the request,
        // not that it is sent empty.
        if (*c.timeout) inner += std::string("<tptz:Timeout>") + c.timeout + "</tptz:Timeout>";
        const std::string reply = Call(OnvifAction_ContinuousMove, Ptz("ContinuousMove", inner));
        EXPECT_NE(reply.find("<tptz:ContinuousMoveResponse></tptz:ContinuousMoveResponse>"),
                  std::string::npos)
            << reply;
        // The whole journal must be this one put: a move reads no preset list first.
        EXPECT_EQ(cam_.Journal(), std::vector<std::string>{std::string("put ") + c.uri})
            << c.velocity;
    }
}

TEST_F(PtzTest, ContinuousMoveOnALensCameraSendsTheLensCommand) {
    SetKind(0, 1);
    // A positive zoom gives Type 11, a negative or zero one Type 12. A zoom of 0 is sent as Stop 1
    // without a Speed field, not as Speed 0.
    const struct {
        const char *velocity;
        const char *data;  // null: refused, nothing sent
    } cases[] = {
        {"<tt:Zoom x=\"0.5\"/>", R"({"Type":11,"CmdParam":{"Device":0,"Speed":5,"Stop":0}})"},
        {"<tt:Zoom x=\"-1\"/>", R"({"Type":12,"CmdParam":{"Device":0,"Speed":10,"Stop":0}})"},
        {"<tt:Zoom x=\"0.05\"/>", R"({"Type":11,"CmdParam":{"Device":0,"Speed":1,"Stop":0}})"},
        {"<tt:PanTilt x=\"0\" y=\"0\"/><tt:Zoom x=\"0.4\"/>",
         R"({"Type":11,"CmdParam":{"Device":0,"Speed":4,"Stop":0}})"},
        // Joystick clients send both: the lens takes the zoom.
        {"<tt:PanTilt x=\"0.5\" y=\"0.5\"/><tt:Zoom x=\"0.5\"/>",
         R"({"Type":11,"CmdParam":{"Device":0,"Speed":5,"Stop":0}})"},
        {"<tt:PanTilt x=\"-1\" y=\"0\"/><tt:Zoom x=\"0\"/>",
         R"({"Type":12,"CmdParam":{"Device":0,"Stop":1}})"},
        // Nothing a lens can do.
        {"<tt:PanTilt x=\"0.5\" y=\"0.5\"/>", nullptr},
        {"<tt:PanTilt x=\"0\" y=\"0\"/>", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        cam_.ClearJournal();
        const std::string reply = Call(OnvifAction_ContinuousMove,
                                       Ptz("ContinuousMove", std::string("<tptz:Velocity>") +
                                                                 c.velocity + "</tptz:Velocity>"));
        if (!c.data) {
            // With no zoom in the velocity there is no lens command, and the client is told that
            // the space is not supported. The empty Velocity element ends here as well.
            EXPECT_EQ(SoapFaultOf(reply),
                      "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SpaceNotSupported")
                << c.velocity;
            EXPECT_TRUE(cam_.Journal().empty()) << c.velocity;
            continue;
        }
        EXPECT_NE(reply.find("<tptz:ContinuousMoveResponse>"), std::string::npos) << reply;
        std::vector<JsonPtr> puts = cam_.Puts("/BoardSys/Image/Cmd");
        // ASSERT ends the test here, since the next line would read past the end of an empty
        // vector.
        ASSERT_EQ(puts.size(), 1u) << c.velocity;
        // The body is compared as text, so the order of the fields counts too.
        EXPECT_EQ(JsonText(puts[0].get()), c.data) << c.velocity;
        EXPECT_EQ(cam_.Journal().size(), 1u);
    }
}

TEST_F(PtzTest, MovesTheCameraCannotTakeAreRefused) {
    SetKind(1, 0);
    // Values that do not parse or lie outside -1 to 1, and a missing Velocity, share one fault.
    // The time-out has another: PT2M is well formed but too long, where PT1M is accepted on a
    // dome, and 5000 is not a duration.
    const struct {
        std::string inner;
        const char *fault;
    } cases[] = {
        {"<tptz:Velocity><tt:PanTilt x=\"1.5\" y=\"0\"/></tptz:Velocity>", "ter:InvalidVelocity"},
        {"<tptz:Velocity><tt:PanTilt x=\"0\" y=\"NaN\"/></tptz:Velocity>", "ter:InvalidVelocity"},
        {"<tptz:Velocity><tt:Zoom x=\"fast\"/></tptz:Velocity>", "ter:InvalidVelocity"},
        {"", "ter:InvalidVelocity"},
        {"<tptz:Velocity><tt:Zoom x=\"1\"/></tptz:Velocity><tptz:Timeout>PT2M</tptz:Timeout>",
         "ter:TimeoutNotSupported"},
        {"<tptz:Velocity><tt:Zoom x=\"1\"/></tptz:Velocity><tptz:Timeout>5000</tptz:Timeout>",
         "ter:TimeoutNotSupported"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_ContinuousMove, Ptz("ContinuousMove", c.inner))),
                  std::string("400 SOAP-ENV:Sender ter:InvalidArgVal ") + c.fault)
            << c.inner;
    }
    // An absolute focus position is refused with a settings fault; the continuous form with a
    // speed is the one that is served.
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_Move,
                               "<timg:Move><timg:VideoSourceToken>V</timg:VideoSourceToken>"
                               "<timg:Focus><tt:Absolute><tt:Position>0.5</tt:Position>"
                               "</tt:Absolute></timg:Focus></timg:Move>")),
              "400 SOAP-ENV:Sender ter:InvalidArgVal ter:SettingsInvalid");
    // This has to come before the failing stop below, which does reach the camera.
    EXPECT_TRUE(cam_.Journal().empty());

    // The camera fails the command.
    cam_.Fail("/Ptz/Stop", -1);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_Stop, Ptz("Stop", ""))),
              "500 SOAP-ENV:Receiver ter:Action");
}

TEST_F(PtzTest, FocusAndStopByKindAndService) {
    const std::string focus =
        "<timg:Move><timg:VideoSourceToken>V</timg:VideoSourceToken><timg:Focus>"
        "<tt:Continuous><tt:Speed>-0.7</tt:Speed></tt:Continuous></timg:Focus></timg:Move>";
    // Both flags are set and the dome wins, so the focus speed of -0.7 goes out as a URI with
    // Focus=-7 and not as a lens command.
    SetKind(1, 1);
    std::string reply = Call(OnvifAction_Move, focus);
    EXPECT_NE(reply.find("<timg:MoveResponse></timg:MoveResponse>"), std::string::npos) << reply;
    // Stop names the pan/tilt alone, yet the command sent is the general stop.
    reply = Call(OnvifAction_Stop, Ptz("Stop", "<tptz:PanTilt>true</tptz:PanTilt>"));
    EXPECT_NE(reply.find("<tptz:StopResponse></tptz:StopResponse>"), std::string::npos) << reply;
    EXPECT_EQ(cam_.Journal(),
              (std::vector<std::string>{"put /Ptz/Move/Continuous?Focus=-7&Timeout=60",
                                        "put /Ptz/Stop"}));

    // The same focus request now becomes a lens command: the sign selects Type 14 and the size
    // gives Speed 7.
    SetKind(0, 1);
    cam_.ClearJournal();
    SoapReply(Call(OnvifAction_Move, focus));
    // The focus stop of the imaging service is a row of its own, which
    // answers in its own namespace.
    const std::string imagingStop =
        "<timg:Stop><timg:VideoSourceToken>V</timg:VideoSourceToken></timg:Stop>";
    // Both requests have an element called Stop and differ in their namespace, so the lookup must
    // take the namespace into account to give two ids.
    EXPECT_EQ(ParsedRequest(imagingStop).id(), ONVIF_ACTION_ImagingStop);
    EXPECT_EQ(ParsedRequest(Ptz("Stop", "")).id(), ONVIF_ACTION_Stop);
    reply = Call(OnvifAction_ImagingStop, imagingStop);
    EXPECT_NE(reply.find("<timg:StopResponse></timg:StopResponse>"), std::string::npos) << reply;
    std::vector<JsonPtr> puts = cam_.Puts("/BoardSys/Image/Cmd");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(JsonText(puts[0].get()), R"({"Type":14,"CmdParam":{"Device":0,"Speed":7,"Stop":0}})");
    // The lens stop is Type 11 even though the move before it was a focus command with Type 14.
    EXPECT_EQ(JsonText(puts[1].get()), R"({"Type":11,"CmdParam":{"Device":0,"Stop":1}})");
}

TEST_F(PtzTest, ACameraWithoutPtzAnswersMovesWithAFault) {
    SetKind(0, 0);
    const std::string focus =
        "<timg:Move><timg:VideoSourceToken>V</timg:VideoSourceToken><timg:Focus>"
        "<tt:Continuous><tt:Speed>1</tt:Speed></tt:Continuous></timg:Focus></timg:Move>";
    // This is a receiver fault, since the requests below are well formed and it is the camera that
    // lacks the function.
    const std::string fault = "500 SOAP-ENV:Receiver ter:ActionNotSupported ter:PTZNotSupported";
    EXPECT_EQ(SoapFaultOf(
                  Call(OnvifAction_ContinuousMove,
                       Ptz("ContinuousMove", "<tptz:Velocity><tt:Zoom x=\"1\"/></tptz:Velocity>"))),
              fault);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_Move, focus)), fault);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_Stop, Ptz("Stop", ""))), fault);
    // Presets move the head as well: the same fault, nothing stored or sent.
    cam_.Set(kPresets, R"({"Presets":[{"Token":1}]})");
    // Preset 1 is in the list, so a NoToken fault cannot hide the one expected.
    const std::string token = "<tptz:PresetToken>1</tptz:PresetToken>";
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_GotoPreset, Ptz("GotoPreset", token))), fault);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset", token))), fault);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetPreset, Ptz("SetPreset", ""))), fault);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_RemovePreset, Ptz("RemovePreset", token))), fault);
    // Not even the list was read, so the device kind is checked before any preset work begins.
    EXPECT_TRUE(cam_.Journal().empty());
}

// A token the camera does not have is refused and sends nothing: each was
// answered as the camera's own (a move of another profile moved this one).
TEST_F(PtzTest, TokensTheCameraHasNotAreRefused) {
    cam_.Set(kPresets, R"({"Presets":[{"Token":1}]})");
    // It builds the same request as Ptz() but for profile CH09, which the camera does not have.
    const auto other = [](const char *action, const std::string &inner) {
        return std::string("<tptz:") + action + "><tptz:ProfileToken>CH09</tptz:ProfileToken>" +
               inner + "</tptz:" + action + ">";
    };
    const std::string noProfile = "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoProfile";
    const std::string noConfig = "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoConfig";
    const std::string preset = "<tptz:PresetToken>1</tptz:PresetToken>";
    // The fault depends on what the token names: a profile gives NoProfile, a node NoEntity and a
    // configuration NoConfig. The camera is a dome here and preset 1 exists, so the token is the
    // one thing wrong in each request.
    const struct {
        int (*handler)(std::string *, XmlDetail *, const char *);
        std::string request;
        std::string fault;
    } cases[] = {
        {OnvifAction_ContinuousMove,
         other("ContinuousMove", "<tptz:Velocity><tt:Zoom x=\"1\"/></tptz:Velocity>"), noProfile},
        {OnvifAction_Stop, other("Stop", ""), noProfile},
        {OnvifAction_GetPresets, other("GetPresets", ""), noProfile},
        {OnvifAction_SetPreset, other("SetPreset", ""), noProfile},
        {OnvifAction_GotoPreset, other("GotoPreset", preset), noProfile},
        {OnvifAction_RemovePreset, other("RemovePreset", preset), noProfile},
        {OnvifAction_GetNode, "<tptz:GetNode><tptz:NodeToken>ptz1</tptz:NodeToken></tptz:GetNode>",
         "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoEntity"},
        {OnvifAction_GetConfiguration,
         "<tptz:GetConfiguration><tptz:PTZConfigurationToken>x</tptz:PTZConfigurationToken>"
         "</tptz:GetConfiguration>",
         noConfig},
        {OnvifAction_GetConfigurationOptions,
         "<tptz:GetConfigurationOptions><tptz:ConfigurationToken>x</tptz:ConfigurationToken>"
         "</tptz:GetConfigurationOptions>",
         noConfig},
    };
    for (const auto &c : cases) {
        cam_.ClearJournal();
        EXPECT_EQ(SoapFaultOf(Call(c.handler, c.request)), c.fault) << c.request;
        EXPECT_TRUE(Commands().empty()) << c.request;
    }
    // The camera's own, and a media2 profile, are served.
    for (const auto &served :
         {std::make_pair(OnvifAction_GetNode,
                         "<tptz:GetNode><tptz:NodeToken>ptz0</tptz:NodeToken></tptz:GetNode>"),
          std::make_pair(OnvifAction_GetConfigurationOptions,
                         "<tptz:GetConfigurationOptions><tptz:ConfigurationToken>ptz0"
                         "</tptz:ConfigurationToken></tptz:GetConfigurationOptions>"),
          std::make_pair(OnvifAction_GetPresets,
                         "<tptz:GetPresets><tptz:ProfileToken>Profile2_1_1_1</tptz:ProfileToken>"
                         "</tptz:GetPresets>")}) {
        // The first 12 characters of the reply hold the protocol and the status code, which is
        // enough to tell an answer from a fault.
        EXPECT_EQ(Call(served.first, served.second).compare(0, 12, "HTTP/1.1 200"), 0)
            << served.second;
    }
}

TEST_F(PtzTest, NodesConfigurationsAndToursAreFixed) {
    SoapReply nodes(Call(OnvifAction_GetNodes, "<tptz:GetNodes/>"));
    // The limit told to clients matches the highest number a preset token may have; the two must
    // change together.
    EXPECT_EQ(nodes.First("tt:MaximumNumberOfPresets"), "255");
    SoapReply config(
        Call(OnvifAction_GetConfiguration,
             "<tptz:GetConfiguration><tptz:PTZConfigurationToken>ptz0</tptz:PTZConfigurationToken>"
             "</tptz:GetConfiguration>"));
    EXPECT_EQ(config.First("tt:NodeToken"), "ptz0");
    SoapReply tours(Call(OnvifAction_GetPresetTours, Ptz("GetPresetTours", "")));
    EXPECT_TRUE(tours.All("tptz:PresetTour").empty());
    // The tour list is empty, so asking for a single tour ends in the token fault.
    EXPECT_EQ(
        SoapFaultOf(Call(OnvifAction_GetPresetTour,
                         Ptz("GetPresetTour", "<tptz:PresetTourToken>1</tptz:PresetTourToken>"))),
        "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken");
    // None of these answers needed a request to the camera.
    EXPECT_TRUE(cam_.Journal().empty());
}

}  // namespace
