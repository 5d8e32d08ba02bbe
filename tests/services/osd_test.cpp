// The OSD actions against the in-memory configuration service: what the
// camera's slots look like to media and media2 clients, what SetOSD,
// CreateOSD and DeleteOSD write (unit conversions, formats, the slot choice),
// texts escaped both ways, and the faults instead of success.
#include "services/osd/osd.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// The tests compare these three pointers by address and not by text. Table rows must therefore
// name the constants; an equal string literal may have another address.
constexpr const char *kChan = "/BoardSys/Osd/ChannelName/Attribute/All";
constexpr const char *kTime = "/BoardSys/Osd/Time/Attribute/All";
constexpr const char *kMul = "/BoardSys/Osd/MulString/Attribute/All";

struct Slots {
    const char *chan;
    const char *time;
    const char *mul;
};

// Two elements per list: every element is written, element 0 is read.
void SetUpCamera(FakeCamera *cam, int chanOn = 1, int timeOn = 1, int mulOn = 0) {
    // UseRemoteBm is 0 in this slot, so its size is Size, 35, and BitMapSize is there only to be
    // ignored. The text contains markup characters so that a reply without escaping would be
    // noticed.
    cam->Set(
        kChan,
        R"({"NameOsdList":[{"String":"A&B <1>","Enable":)" + std::to_string(chanOn) +
            R"(,"Size":35,"UseRemoteBm":0,"BitMapSize":20,"X":0,"Y":0},{"String":"x","Enable":0}]})");
    // The second element has nothing but Enable. A write that covers both elements therefore has
    // to add the missing members to it.
    cam->Set(kTime, R"({"TimeOsdList":[{"Enable":)" + std::to_string(timeOn) +
                        R"(,"Size":30,"X":512,"Y":512,"Style":4,"HourStyle":1},{"Enable":0}]})");
    // Here UseRemoteBm is 1, so BitMapSize, 40, is the size that counts and the Size of 10 must
    // not show up anywhere.
    cam->Set(kMul,
             R"({"MulOsdList":[{"String":"extra","Enable":)" + std::to_string(mulOn) +
                 R"(,"Size":10,"UseRemoteBm":1,"BitMapSize":40,"X":768,"Y":256},{"Enable":0}]})");
}

// Builds one OSD element under the given prefix. The inner text goes in as raw XML, so a caller
// has to escape its characters or send them in CDATA.
std::string Osd(const std::string &token, const std::string &inner, const char *p = "trt") {
    return std::string("<") + p + ":OSD token=\"" + token + "\">" +
           "<tt:VideoSourceConfigurationToken>VideoSourceConfig_1_1</"
           "tt:VideoSourceConfigurationToken>"
           "<tt:Type>Text</tt:Type>" +
           inner + "</" + p + ":OSD>";
}

// The pos argument is a complete tt:Pos element. Left empty, the request names the position type
// but gives no coordinates, and the slot is expected to stay where it is.
std::string TextOsd(const std::string &token, const std::string &text, const char *pos = "",
                    const char *p = "trt") {
    return Osd(token,
               std::string("<tt:Position><tt:Type>Custom</tt:Type>") + pos +
                   "</tt:Position><tt:TextString><tt:Type>Plain</tt:Type><tt:PlainText>" + text +
                   "</tt:PlainText></tt:TextString>",
               p);
}

// Sends no tt:Pos and no font size, so a test using it can check that these settings keep their
// stored values.
std::string DateTimeOsd(const std::string &token, const char *date, const char *time) {
    return Osd(token, std::string("<tt:Position><tt:Type>Custom</tt:Type></tt:Position>"
                                  "<tt:TextString><tt:Type>DateAndTime</tt:Type><tt:DateFormat>") +
                          date + "</tt:DateFormat><tt:TimeFormat>" + time +
                          "</tt:TimeFormat></tt:TextString>");
}

// Returns the whole reply, be it an answer or a fault, because many of these tests expect a fault.
// It only checks that the request is a known action, so the caller has to pair the handler with
// the matching XML.
std::string Call(int (*handler)(std::string *, XmlDetail *, const char *), const std::string &xml) {
    ParsedRequest req(xml);
    EXPECT_GE(req.id(), 0) << xml;
    return RunHandler(handler, &req);
}

TEST(Osd, GetOsdsShowsTheEnabledSlotsInOnvifUnits) {
    FakeCamera cam;
    SetUpCamera(&cam, 1, 1, 1);
    const std::string reply = Call(OnvifAction_GetOSDs, "<trt:GetOSDs/>");
    SoapReply r(reply);
    mxml_node_t *tree = r.Tree();
    // The loop below walks this tree, so a reply that does not parse has to end the test here.
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> tokens;
    std::vector<std::string> pos;
    for (mxml_node_t *n = mxmlFindElement(tree, tree, "trt:OSDs", nullptr, nullptr, MXML_DESCEND);
         n; n = mxmlFindElement(n, tree, "trt:OSDs", nullptr, nullptr, MXML_DESCEND)) {
        tokens.push_back(mxmlElementGetAttr(n, "token"));
        // The search starts and ends at this OSD element. With the whole tree as its limit, an OSD
        // without a position would be given the position of the next one.
        mxml_node_t *p = mxmlFindElement(n, n, "tt:Pos", nullptr, nullptr, MXML_DESCEND);
        pos.push_back(std::string(mxmlElementGetAttr(p, "x")) + "," + mxmlElementGetAttr(p, "y"));
    }
    // The order is fixed: channel text, date and time, then the extra text. The positions are in
    // the same order. For the last slot X 768 gives 768 / 512 - 1 = 0.5 and Y 256 gives 1 - 256 /
    // 512 = 0.5.
    EXPECT_EQ(tokens, (std::vector<std::string>{"OSDToken_ChannelOSD", "OSDToken_DateTimeOSD",
                                                "OSDToken_MultiOSD"}));
    // Device 0..1024 (Y downward) as ONVIF -1..1 (y upward).
    EXPECT_EQ(pos, (std::vector<std::string>{"-1.000000,1.000000", "0.000000,0.000000",
                                             "0.500000,0.500000"}));
    // Size 35 is FontSize 3; a bitmap's size counts while the camera draws one.
    EXPECT_EQ(r.All("tt:FontSize"), (std::vector<std::string>{"3", "3", "4"}));
    // The stored Style is 4, which reads the same as the MM/dd/yyyy that SetOSD stores as 1.
    EXPECT_EQ(r.First("tt:DateFormat"), "MM/dd/yyyy");
    // HourStyle 1 is the 12-hour clock, shown by the lower-case hh and the tt at the end.
    EXPECT_EQ(r.First("tt:TimeFormat"), "hh:mm:ss tt");
    // The camera's text, escaped on its way into the reply.
    EXPECT_NE(reply.find("<tt:PlainText>A&amp;B &lt;1&gt;</tt:PlainText>"), std::string::npos)
        << reply;
    // Two texts for three slots: the date and time slot must not carry a PlainText.
    EXPECT_EQ(r.All("tt:PlainText"), (std::vector<std::string>{"A&B <1>", "extra"}));
}

TEST(Osd, MediaTwoAnswersWithItsPrefixWhateverTheClientCalledIt) {
    FakeCamera cam;
    SetUpCamera(&cam, 0, 1, 0);
    // 665 / 512 - 1 is 0.298828 and 1 - 154 / 512 is 0.699219. The values do not come out as round
    // numbers, so the six decimals in the reply are tested along with the conversion.
    cam.Set(kTime, R"({"TimeOsdList":[{"Enable":1,"X":665,"Y":154,"Style":0,"HourStyle":0}]})");
    // The client's prefix m is bound to the media2 namespace. The reply has to use tr2, so the
    // service is recognised by its namespace and the prefix in the request does not matter.
    const std::string reply =
        Call(OnvifAction_GetOSDs, "<m:GetOSDs xmlns:m=\"http://www.onvif.org/ver20/media/wsdl\"/>");
    SoapReply r(reply);
    EXPECT_NE(reply.find("<tr2:GetOSDsResponse>"), std::string::npos) << reply;
    // The date/time position (0.3, 0.7), the same in media1 and media2.
    EXPECT_NE(reply.find("x=\"0.298828\" y=\"0.699219\""), std::string::npos) << reply;

    const std::string media1 = Call(
        OnvifAction_GetOSDs, "<ns0:GetOSDs xmlns:ns0=\"http://www.onvif.org/ver10/media/wsdl\"/>");
    EXPECT_NE(media1.find("<trt:GetOSDsResponse>"), std::string::npos) << media1;
    EXPECT_NE(media1.find("x=\"0.298828\" y=\"0.699219\""), std::string::npos) << media1;
}

// A media2 client that writes back the date/time OSD it read leaves it where it was.
TEST(Osd, MediaTwoRoundTripKeepsTheDateTimePosition) {
    FakeCamera cam;
    SetUpCamera(&cam, 0, 1, 0);
    // X and Y differ, and neither is the middle of the picture, so swapped axes, a wrong sign or a
    // reset to the centre would all change the result.
    cam.Set(kTime,
            R"({"TimeOsdList":[{"Enable":1,"Size":30,"X":768,"Y":256,"Style":0,"HourStyle":0}]})");
    const char *ns = " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"";
    const std::string got = Call(OnvifAction_GetOSDs, std::string("<tr2:GetOSDs") + ns + "/>");
    const size_t from = got.find("<tr2:OSDs token=\"OSDToken_DateTimeOSD\">");
    const size_t to = got.find("</tr2:OSDs>", from);
    // Both positions have to be found before the text is cut, because substr throws when it starts
    // past the end.
    ASSERT_NE(from, std::string::npos) << got;
    ASSERT_NE(to, std::string::npos) << got;
    std::string osd = got.substr(from, to - from);
    // GetOSDs names the element OSDs and SetOSD expects OSD. Only the opening tag is inside the
    // cut, so one letter is removed here and the new closing tag is added with the request.
    osd.replace(0, strlen("<tr2:OSDs"), "<tr2:OSD");
    Call(OnvifAction_SetOSD,
         std::string("<tr2:SetOSD") + ns + ">" + osd + "</tr2:OSD></tr2:SetOSD>");
    std::vector<JsonPtr> puts = cam.Puts(kTime);
    ASSERT_EQ(puts.size(), 1u);
    // Both start at 0, a value different from the expected ones, so a member missing from the
    // write fails the test.
    int x = 0, y = 0;
    Common_Json_GetIntAt(puts[0].get(), 0, "TimeOsdList/X", &x);
    Common_Json_GetIntAt(puts[0].get(), 0, "TimeOsdList/Y", &y);
    EXPECT_EQ(x, 768);
    EXPECT_EQ(y, 256);
}

TEST(Osd, GetOsdAnswersTheNamedSlotOrNoConfig) {
    FakeCamera cam;
    // The extra text slot is off, so its token is known but names nothing that is shown.
    SetUpCamera(&cam, 1, 1, 0);
    SoapReply r(Call(OnvifAction_GetOSD,
                     "<trt:GetOSD><trt:OSDToken>OSDToken_DateTimeOSD</trt:OSDToken></trt:GetOSD>"));
    EXPECT_EQ(r.First("tt:Type"), "Text");
    EXPECT_EQ(r.All("trt:OSD").size(), 1u);
    // A slot that is switched off, an unknown token and an empty one get the same fault, so the
    // client cannot tell an unused slot from one that does not exist.
    for (const char *token : {"OSDToken_MultiOSD", "OSDToken_100", ""}) {
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_GetOSD, std::string("<trt:GetOSD><trt:OSDToken>") +
                                                           token + "</trt:OSDToken></trt:GetOSD>")),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoConfig")
            << token;
    }
}

TEST(Osd, SetOsdConvertsAndWritesOnlyTheNamedSlot) {
    FakeCamera cam;
    SetUpCamera(&cam);
    const std::string reply = Call(
        OnvifAction_SetOSD,
        "<trt:SetOSD>" +
            Osd("OSDToken_ChannelOSD",
                "<tt:Position><tt:Type>Custom</tt:Type><tt:Pos x=\"0.5\" y=\"-0.5\"/></tt:Position>"
                "<tt:TextString><tt:Type>Plain</tt:Type><tt:FontSize>7</tt:FontSize>"
                "<tt:PlainText>Gate &amp; &lt;Yard&gt; "
                "&quot;2&quot;</tt:PlainText></tt:TextString>") +
            "</trt:SetOSD>");
    EXPECT_NE(reply.find("<trt:SetOSDResponse>"), std::string::npos) << reply;
    // The other two slots may be read but not written, otherwise a change to one text could undo a
    // change made to another.
    EXPECT_TRUE(cam.Puts(kTime).empty());
    EXPECT_TRUE(cam.Puts(kMul).empty());
    std::vector<JsonPtr> puts = cam.Puts(kChan);
    ASSERT_EQ(puts.size(), 1u);
    const CommonJson *put = puts[0].get();
    // Both elements must be equal after the write, although the second one started with another
    // text and was switched off.
    for (int i = 0; i < 2; ++i) {
        // Stored as the client wrote it, references decoded.
        char text[128] = "";
        Common_Json_GetTextAt(put, i, "NameOsdList/String", text, sizeof text);
        EXPECT_STREQ(text, "Gate & <Yard> \"2\"");
        // The position is converted back to device units: x 0.5 gives (0.5 + 1) * 512 = 768 and y
        // -0.5 gives (1 + 0.5) * 512 = 768, which is below the middle because the device counts
        // downward.
        int v = 0;
        Common_Json_GetIntAt(put, i, "NameOsdList/X", &v);
        EXPECT_EQ(v, 768);
        Common_Json_GetIntAt(put, i, "NameOsdList/Y", &v);
        EXPECT_EQ(v, 768);
        Common_Json_GetIntAt(put, i, "NameOsdList/Enable", &v);
        EXPECT_EQ(v, 1);
    }
    // One step of FontSize is ten device units, as FontSize 2 being stored as 20 shows in the
    // CreateOSD test. FontSize 7 would be 70 and is brought down to 50 without a fault.
    int size = 0;
    Common_Json_GetIntAt(put, 0, "NameOsdList/Size", &size);
    EXPECT_EQ(size, 50);  // FontSize 7, at most 50
}

// A text is stored as the client wrote it and shown back escaped: one sent
// as CDATA keeps its markup characters, and tab, line feed and carriage
// return (characters XML carries) come back as references.
TEST(Osd, SetOsdTextsAreStoredAsSentAndShownBack) {
    const struct {
        const char *sent;
        const char *stored;
        // The expected raw reply. A carriage return has to be a reference, since an XML parser
        // turns a bare one into a line feed and the client would not get back what was stored.
        const char *shown;
    } cases[] = {
        {"<![CDATA[Gate <1> & \"B\"]]>", "Gate <1> & \"B\"", "Gate &lt;1&gt; &amp; &quot;B&quot;"},
        {"Gate&#10;North&#9;1&#13;", "Gate\nNorth\t1\r", "Gate&#10;North&#9;1&#13;"},
        // The spacing a person typed is part of the text.
        {"A&amp;B  two  spaces", "A&B  two  spaces", "A&amp;B  two  spaces"},
        {" Gate 1 ", " Gate 1 ", " Gate 1 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        FakeCamera cam;
        SetUpCamera(&cam);
        // The text reaches the request as raw XML, so the parser is what decodes the references
        // and opens the CDATA section. The handler must not decode a second time.
        const std::string reply =
            Call(OnvifAction_SetOSD,
                 "<trt:SetOSD>" + TextOsd("OSDToken_ChannelOSD", c.sent) + "</trt:SetOSD>");
        EXPECT_NE(reply.find("<trt:SetOSDResponse>"), std::string::npos) << reply;
        std::vector<JsonPtr> puts = cam.Puts(kChan);
        ASSERT_EQ(puts.size(), 1u);
        char text[128] = "";
        Common_Json_GetTextAt(puts[0].get(), 0, "NameOsdList/String", text, sizeof text);
        EXPECT_STREQ(text, c.stored);
        // The fake keeps what was put, so this read sees the new text and closes the circle from
        // the request to the camera and back to the reply.
        const std::string shown = Call(OnvifAction_GetOSDs, "<trt:GetOSDs/>");
        EXPECT_NE(shown.find(std::string("<tt:PlainText>") + c.shown + "</tt:PlainText>"),
                  std::string::npos)
            << shown;
    }
}

TEST(Osd, SetOsdDateAndTimeFormats) {
    // The order of day, month and year chooses the Style, while the separator is ignored: both
    // yyyy-MM-dd and yyyy/MM/dd are 0. The case of the h chooses the clock, so hh:mm and h are 1
    // and HH is 0. A format without an hour, mm:ss, is stored as 0.
    const struct {
        const char *date;
        const char *time;
        int style;      // stored "Style"
        int hourStyle;  // stored "HourStyle"
    } cases[] = {
        {"MM/dd/yyyy", "HH:mm:ss", 1, 0},
        {"yyyy-MM-dd", "hh:mm", 0, 1},
        {"dd/MM/yyyy", "mm:ss", 2, 0},
        {"yyyy/MM/dd", "h", 0, 1},
        // Empty formats keep the camera's (Style 4 is MM/dd/yyyy, stored as 1).
        {"", "HH", 1, 0},
        {"dd-MM-yyyy", "", 2, 1},
    };
    for (const auto &c : cases) {
        FakeCamera cam;
        SetUpCamera(&cam);
        // The reply is parsed and dropped, since the test is about what was written.
        SoapReply(Call(OnvifAction_SetOSD, "<trt:SetOSD>" +
                                               DateTimeOsd("OSDToken_DateTimeOSD", c.date, c.time) +
                                               "</trt:SetOSD>"));
        std::vector<JsonPtr> puts = cam.Puts(kTime);
        ASSERT_EQ(puts.size(), 1u) << c.date;
        int v = -1;
        for (int i = 0; i < 2; ++i) {
            // Set back before each read, because a missing member would otherwise leave the value
            // of the previous check in place and could pass.
            v = -1;
            Common_Json_GetIntAt(puts[0].get(), i, "TimeOsdList/Style", &v);
            EXPECT_EQ(v, c.style) << c.date << " element " << i;
            v = -1;
            Common_Json_GetIntAt(puts[0].get(), i, "TimeOsdList/HourStyle", &v);
            EXPECT_EQ(v, c.hourStyle) << c.time << " element " << i;
        }
        // No Pos: the slot stays where it is.
        Common_Json_GetIntAt(puts[0].get(), 0, "TimeOsdList/X", &v);
        EXPECT_EQ(v, 512);
        // A date change must leave the channel text unwritten.
        EXPECT_TRUE(cam.Puts(kChan).empty());
    }
}

TEST(Osd, SetOsdRefusesWhatTheCameraCannotTake) {
    FakeCamera cam;
    SetUpCamera(&cam);
    // The longest text a slot takes: 127 characters, with one more place in the 128-byte field for
    // the terminating zero.
    const std::string text127(127, 'a');
    // The extra text slot is off in this setup and can still be set. SetOSD works on the slot that
    // is named, whether or not it is shown.
    EXPECT_NE(Call(OnvifAction_SetOSD,
                   "<trt:SetOSD>" + TextOsd("OSDToken_MultiOSD", text127) + "</trt:SetOSD>")
                  .find("SetOSDResponse"),
              std::string::npos);
    // The accepted text above caused a put. It has to leave the journal, or the check after the
    // loop would see it.
    cam.ClearJournal();
    // The length is counted after decoding: 126 letters and two references make 128 characters,
    // one too many. The date format with a lower-case mm means minutes and is refused, so the
    // comparison depends on case. An OSD without any text, or a request without an OSD, is refused
    // as well.
    const struct {
        std::string osd;
        const char *fault;
    } cases[] = {
        // Longer than the camera's field: refused, not cut.
        {TextOsd("OSDToken_MultiOSD", text127 + "b"), "ter:ConfigModify"},
        {TextOsd("OSDToken_ChannelOSD", std::string(126, 'a') + "&amp;&amp;"), "ter:ConfigModify"},
        {TextOsd("OSDToken_MultiOSD", ""), "ter:ConfigModify"},
        {TextOsd("OSDToken_ChannelOSD", "x", "<tt:Pos x=\"1.5\" y=\"0\"/>"), "ter:ConfigModify"},
        {TextOsd("OSDToken_ChannelOSD", "x", "<tt:Pos x=\"left\" y=\"0\"/>"), "ter:ConfigModify"},
        {Osd("OSDToken_ChannelOSD",
             "<tt:TextString><tt:FontSize>0</tt:FontSize><tt:PlainText>x"
             "</tt:PlainText></tt:TextString>"),
         "ter:ConfigModify"},
        {Osd("OSDToken_ChannelOSD", ""), "ter:ConfigModify"},
        // Formats the camera does not have.
        {DateTimeOsd("OSDToken_DateTimeOSD", "yy.MM", "HH:mm:ss"), "ter:ConfigModify"},
        {DateTimeOsd("OSDToken_DateTimeOSD", "yyyy-MM-dd", "x"), "ter:ConfigModify"},
        {DateTimeOsd("OSDToken_DateTimeOSD", "yyyy-mm-dd", ""), "ter:ConfigModify"},
        {TextOsd("OSDToken_100", "x"), "ter:NoConfig"},
        {"", "ter:NoConfig"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetOSD, "<trt:SetOSD>" + c.osd + "</trt:SetOSD>")),
                  std::string("400 SOAP-ENV:Sender ter:InvalidArgVal ") + c.fault)
            << c.osd;
    }
    // One camera serves all the rows, so this single pass covers them together. Calling rfind with
    // position 0 tests whether the entry starts with "get ", which allows reads and nothing else.
    for (const std::string &call : cam.Journal()) EXPECT_EQ(call.rfind("get ", 0), 0u) << call;
}

TEST(Osd, CreateOsdChoosesTheSlot) {
    // A text takes the channel slot when it is free and otherwise the extra text slot. A date and
    // time OSD has just its own slot and never moves to a text slot, even when both of those are
    // free.
    const struct {
        int chanOn, timeOn, mulOn;
        bool date;
        const char *token;  // null: no slot free
        const char *written;
    } cases[] = {
        {0, 1, 0, false, "OSDToken_ChannelOSD", kChan},
        {1, 1, 0, false, "OSDToken_MultiOSD", kMul},
        {0, 1, 1, false, "OSDToken_ChannelOSD", kChan},
        {1, 0, 1, true, "OSDToken_DateTimeOSD", kTime},
        {0, 0, 0, true, "OSDToken_DateTimeOSD", kTime},
        {1, 1, 1, false, nullptr, nullptr},
        // One date/time OSD at most: a second one is not written over the first.
        {0, 1, 0, true, nullptr, nullptr},
        {1, 1, 1, true, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        FakeCamera cam;
        SetUpCamera(&cam, c.chanOn, c.timeOn, c.mulOn);
        // The token new in the request is not one of the camera's. The reply has to name the slot
        // that was chosen instead.
        const std::string osd =
            c.date ? Osd("new",
                         "<tt:Position><tt:Type>Custom</tt:Type></tt:Position><tt:TextString>"
                         "<tt:Type>DateAndTime</tt:Type><tt:DateFormat>dd-MM-yyyy"
                         "</tt:DateFormat><tt:FontSize>2</tt:FontSize></tt:TextString>")
                   : TextOsd("new", "Hall", "<tt:Pos x=\"-1\" y=\"1\"/>");
        const std::string reply =
            Call(OnvifAction_CreateOSD, "<trt:CreateOSD>" + osd + "</trt:CreateOSD>");
        const std::string what = std::to_string(c.chanOn) + std::to_string(c.timeOn) +
                                 std::to_string(c.mulOn) + (c.date ? "d" : "t");
        if (!c.token) {
            EXPECT_EQ(SoapFaultOf(reply), "500 SOAP-ENV:Receiver ter:Action ter:MaxOSDs") << what;
            for (const std::string &call : cam.Journal())
                EXPECT_EQ(call.rfind("get ", 0), 0u) << call;
            // A row without a free slot has no written path, so the checks below do not apply to
            // it.
            continue;
        }
        EXPECT_EQ(SoapReply(reply).First("trt:OSDToken"), c.token) << what;
        // Only the chosen slot is written, and switched on.
        for (const char *uri : {kChan, kTime, kMul}) {
            // This compares pointers, which works because the rows and this list use the same
            // constants.
            EXPECT_EQ(cam.Puts(uri).size(), uri == c.written ? 1u : 0u) << what << " " << uri;
        }
        JsonPtr put = std::move(cam.Puts(c.written)[0]);
        const char *list = c.written == kChan   ? "NameOsdList"
                           : c.written == kTime ? "TimeOsdList"
                                                : "MulOsdList";
        int v = -1;
        Common_Json_GetIntAt(put.get(), 0, (std::string(list) + "/Enable").c_str(), &v);
        EXPECT_EQ(v, 1) << what;
        // The date request asks for FontSize 2, stored as 20. The text request gives none, so the
        // size in use is kept: 35 in the channel slot, and in the extra slot the 40 from
        // BitMapSize, which is now written to Size.
        Common_Json_GetIntAt(put.get(), 0, (std::string(list) + "/Size").c_str(), &v);
        EXPECT_EQ(v, c.date ? 20 : c.written == kChan ? 35 : 40) << what;
        if (!c.date) {
            // The requested y of 1 is the top edge, which is 0 for the device. The extra slot
            // started at 256, so in that row the value can only come from the request.
            Common_Json_GetIntAt(put.get(), 0, (std::string(list) + "/Y").c_str(), &v);
            EXPECT_EQ(v, 0) << what;
        }
    }
}

TEST(Osd, DeleteOsdSwitchesOffTheNamedSlotOnly) {
    FakeCamera cam;
    SetUpCamera(&cam);
    const std::string reply =
        Call(OnvifAction_DeleteOSD,
             "<tr2:DeleteOSD><tr2:OSDToken>OSDToken_DateTimeOSD</tr2:OSDToken></tr2:DeleteOSD>");
    EXPECT_NE(reply.find("<tr2:DeleteOSDResponse>"), std::string::npos) << reply;
    std::vector<JsonPtr> puts = cam.Puts(kTime);
    ASSERT_EQ(puts.size(), 1u);
    // The complete list is compared as text. Only the first Enable changed, so switching an OSD
    // off keeps its size, position and style for later, and the second element is left as it was.
    EXPECT_EQ(JsonText(Common_Json_GetItem(puts[0].get(), "TimeOsdList")),
              R"([{"Enable":0,"Size":30,"X":512,"Y":512,"Style":4,"HourStyle":1},{"Enable":0}])");
    EXPECT_TRUE(cam.Puts(kChan).empty());
    EXPECT_TRUE(cam.Puts(kMul).empty());

    // With an empty journal the next call can show that an unknown token is refused before the
    // camera is even asked.
    cam.ClearJournal();
    EXPECT_EQ(
        SoapFaultOf(Call(OnvifAction_DeleteOSD,
                         "<trt:DeleteOSD><trt:OSDToken>OSD_1</trt:OSDToken></trt:DeleteOSD>")),
        "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoConfig");
    EXPECT_TRUE(cam.Journal().empty());
}

TEST(Osd, FailedReadsAndWritesAreNeverSuccess) {
    // A put the camera refuses.
    FakeCamera cam;
    SetUpCamera(&cam);
    // Replaces the fake's own answers: reads return the stored object and writes get the code -1.
    // The function returns 0 in both cases, so the refusal is found only in the reply's header and
    // a handler that looks at nothing but the transport result would report success.
    cam.SetResponder([&cam](const CommonJson *request, CommonJson **reply, int) {
        const bool put = JsonString(request, "Header/Method") == "put";
        JsonPtr data = cam.Object(JsonString(request, "Header/Uri"));
        std::string text = put ? R"({"Header":{"Code":-1}})"
                               : R"({"Header":{"Code":0},"Data":)" + JsonText(data.get()) + "}";
        *reply = Common_Json_Parse(text.c_str());
        return 0;
    });
    const std::string set = "<trt:SetOSD>" + TextOsd("OSDToken_ChannelOSD", "x") + "</trt:SetOSD>";
    const std::string create = "<trt:CreateOSD>" + TextOsd("new", "x") + "</trt:CreateOSD>";
    const std::string del =
        "<trt:DeleteOSD><trt:OSDToken>OSDToken_ChannelOSD</trt:OSDToken></trt:DeleteOSD>";
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetOSD, set)), "500 SOAP-ENV:Receiver ter:Action");
    // The extra text slot is free in this setup, so the action gets past the choice of a slot and
    // the fault comes from the refused write. It must differ from the MaxOSDs fault, which would
    // tell the client that there is no room.
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_CreateOSD, create)), "500 SOAP-ENV:Receiver ter:Action");
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_DeleteOSD, del)), "500 SOAP-ENV:Receiver ter:Action");

    // Slots that cannot be read: which slot is free is unknown, nothing is written.
    FakeCamera unread;
    SetUpCamera(&unread, 1, 1, 1);
    // The other two slots are on and can be read. A channel slot wrongly taken for free would be
    // chosen at once, and its text would be overwritten.
    unread.Fail(kChan, -1);
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_CreateOSD, create)), "500 SOAP-ENV:Receiver ter:Action");
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_SetOSD, set)), "500 SOAP-ENV:Receiver ter:Action");
    for (const std::string &call : unread.Journal()) EXPECT_EQ(call.rfind("get ", 0), 0u) << call;
    // A list without elements changes nothing on the camera.
    unread.Heal(kChan);
    // The read now succeeds but there is no element 0 to switch off, so DeleteOSD has to report a
    // fault instead of a success without effect.
    unread.Set(kChan, R"({"NameOsdList":[]})");
    EXPECT_EQ(SoapFaultOf(Call(OnvifAction_DeleteOSD, del)), "500 SOAP-ENV:Receiver ter:Action");
    // Reads that fail still answer, showing the slot as off.
    SoapReply r(Call(OnvifAction_GetOSDs, "<trt:GetOSDs/>"));
    // The channel slot counts as off because its list is empty, which leaves the other two.
    EXPECT_EQ(r.All("trt:OSDs").size(), 2u);
}

TEST(Osd, ASlotReadWithoutItsListIsUnreadable) {
    // Every slot in use: a read taken for "off" would hand its slot to the
    // next CreateOSD and overwrite the text the camera shows.
    const struct {
        const char *uri;
        // Each object lacks just what its row is about: the expected list, Enable, Style or Y. One
        // missing member is enough to make the slot unreadable.
        const char *object;  // null: success without Data
    } cases[] = {
        {kChan, nullptr},
        {kChan, R"({"Osd":[]})"},
        {kChan, R"({"NameOsdList":[{"String":"Keep","X":16,"Y":16}]})"},
        {kTime, nullptr},
        {kTime, R"({"TimeOsdList":[{"Enable":1,"X":16,"Y":16,"HourStyle":0}]})"},
        {kMul, nullptr},
        {kMul, R"({"MulOsdList":[{"String":"Keep","Enable":1,"Y":16}]})"},
    };
    const std::string text = "<trt:CreateOSD>" + TextOsd("new", "New") + "</trt:CreateOSD>";
    const std::string date =
        "<trt:CreateOSD>" + DateTimeOsd("new", "yyyy-MM-dd", "HH:mm:ss") + "</trt:CreateOSD>";
    for (const auto &c : cases) {
        FakeCamera cam;
        SetUpCamera(&cam, 1, 1, 1);
        if (c.object) {
            cam.Set(c.uri, c.object);
        } else {
            // The code 0 means success, so a handler that checks the code alone would go on with
            // no data.
            cam.Fail(c.uri, 0);
        }
        const std::string what = std::string(c.uri) + " " + (c.object ? c.object : "no Data");
        // The requests go through the slots as a whole. When only the time slot is unreadable, a
        // SetOSD for the channel text is refused too, and so is a CreateOSD for a date when only a
        // text slot is unreadable.
        for (const std::string &request :
             {text, date,
              "<trt:SetOSD>" +
                  TextOsd(c.uri == kMul ? "OSDToken_MultiOSD" : "OSDToken_ChannelOSD", "New") +
                  "</trt:SetOSD>"}) {
            // The handler is chosen by looking for SetOSD in the request text, so none of the
            // texts or tokens used here may contain that word in a CreateOSD request.
            const std::string reply =
                Call(request.find("SetOSD") != std::string::npos ? OnvifAction_SetOSD
                                                                 : OnvifAction_CreateOSD,
                     request);
            EXPECT_EQ(SoapFaultOf(reply), "500 SOAP-ENV:Receiver ter:Action") << what;
        }
        // Runs after the three requests of a row, so it shows that none of them wrote to any slot,
        // including the ones that could be read.
        for (const std::string &call : cam.Journal()) EXPECT_EQ(call.rfind("get ", 0), 0u) << call;
        // GetOSDs shows that slot as off, the others as they are.
        EXPECT_EQ(SoapReply(Call(OnvifAction_GetOSDs, "<trt:GetOSDs/>")).All("trt:OSDs").size(), 2u)
            << what;
    }
}

}  // namespace
