// The round trip a client makes with every setting the camera shows: read
// the configuration, change one field, send it back, read it again. Through
// the real daemon against camsim, each row compares camsim's stored objects
// before and after (exactly the members of the edited field changed, or the
// Set refused with nothing written) and the configuration shown after with
// the one the client sent (or, refused, with the one shown before).
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

// Every prefix a configuration copied out of a reply may use.
const char kNamespaces[] =
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\"";

// The text of these names serves twice: as the argument of "state get" in Stored, and as the front
// of the keys that Flatten makes from the object read. That is why a row can name a changed member
// as one of them with a path behind it. The encoder rows edit Stream1, and Stream0 is read beside
// it, so that a write to the wrong stream shows as a change.
const char kSub[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";
const char kMain[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream0";
const char kRtsp[] = "/MediaServer/Rtsp/Attribute";
const char kImage[] = "/BoardSys/Image/Attribute/Device0";
const char kTimeOsd[] = "/BoardSys/Osd/Time/Attribute/All";
const char kChanOsd[] = "/BoardSys/Osd/ChannelName/Attribute/All";
const char kMulOsd[] = "/BoardSys/Osd/MulString/Attribute/All";
const char kMotion[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";
const char kNetwork[] = "/NetWork/NetAttr";
const char kTime[] = "/Core/Time/AllTime";

// The prefix "HTTP/1.1 " is nine characters long, so atoi starts at the status code and stops at
// the space after it: "HTTP/1.1 400 Bad Request" gives 400. An empty reply, or one that starts
// differently, gives -1, which equals none of the codes the tests expect.
int Status(const std::string &reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

// "uri member/member/0/member" -> the leaf's JSON text.
void Flatten(const cJSON *node, const std::string &path, std::map<std::string, std::string> *out) {
    // Children of an object carry their key in c->string, children of an array have none and take
    // their position instead. {"NameOsdList":[{"X":16}]} under kChanOsd becomes the one key
    // ".../NameOsdList/0/X" with the text 16. An empty object or array adds no key at all, so
    // emptying one shows only through the keys that are lost.
    if (cJSON_IsObject(node) || cJSON_IsArray(node)) {
        int i = 0;
        for (const cJSON *c = node->child; c != nullptr; c = c->next, ++i) {
            Flatten(c, path + "/" + (c->string != nullptr ? c->string : std::to_string(i)), out);
        }
        return;
    }
    // The leaf is kept as JSON text, so a string keeps its quotes: a name is compared as "Gate
    // East" with the quotes, a number as plain 28. Rows that spell out a value must write it the
    // same way. The buffer is allocated by cJSON and has to go back through cJSON_free.
    char *text = cJSON_PrintUnformatted(node);
    (*out)[path] = text != nullptr ? text : "?";
    cJSON_free(text);
}

// The element's name in "name" or "name attribute=...".
std::string TagOf(const std::string &element) { return element.substr(0, element.find(' ')); }

// The first element `name` of a reply (with the attribute, when `name`
// carries one), start tag to end tag.
std::string ElementOf(const std::string &reply, const std::string &name) {
    // A name with an attribute is searched as a plain prefix. A bare name is searched first with a
    // space behind it, then with ">", because "<tt:Name" alone would also match a longer name that
    // begins with it. The form with attributes therefore wins where a reply holds both.
    const bool attribute = name.find(' ') != std::string::npos;
    const size_t from = attribute ? reply.find("<" + name)
                        : reply.find("<" + name + " ") != std::string::npos
                            ? reply.find("<" + name + " ")
                            : reply.find("<" + name + ">");
    // The end tag carries no attributes, so TagOf cuts them off first. The element ends at the
    // first such end tag behind its start, so it must not contain another element of its own name.
    const std::string close = "</" + TagOf(name) + ">";
    const size_t to = reply.find(close, from);
    // A start that was not found makes the second search begin at npos, which finds nothing
    // either. The empty string returned is what callers test for a missing element.
    if (from == std::string::npos || to == std::string::npos) return "";
    return reply.substr(from, to + close.size() - from);
}

// One row of a table, filled by position, so a new field belongs at the end or every row has to be
// changed. The two last fields have defaults, and the rows that leave them out are edited through
// from and to and expect ter:ConfigModify when refused.
struct RoundTrip {
    const char *what;
    const char *path;                   // the service address
    std::string get;                    // the Get's action element
    // It may carry an attribute to pick one element out of a list, as in the media2 OSD row. Send
    // cuts the attribute off again with TagOf before it renames the element.
    const char *element;                // the configuration in the Get's reply
    // It ends where the configuration begins: the opened action element with the namespace
    // declarations and, where the Set wants one, the token that precedes the configuration.
    // setTail closes what is opened here.
    std::string setHead;                // the Set's action element up to the configuration
    const char *renamed;                // the configuration's name in the Set
    std::string setTail;                // after the configuration
    // The text must occur exactly once in the configuration, which Run asserts. The trailing "<"
    // many rows include keeps a number from matching the front of a longer one: "<tt:Quality>3<"
    // does not match a quality of 30.
    const char *from;                   // the edit: this text of the configuration ...
    const char *to;                     // ... becomes this
    std::vector<const char *> objects;  // camsim objects the Set may write
    // The order matters, since the list is compared with what Send returns: keys sorted by path,
    // then those that are gone. Enable has to stand before Sensitivity, and Size before String.
    std::vector<std::string> changed;   // "uri/path" that change; empty: refused
    std::function<void(std::string *)> edit = nullptr;  // instead of from and to
    // Searched as plain text anywhere in the reply, and only when changed is empty.
    const char *refusal = "ter:ConfigModify";           // the refusal's subcode
};

// The namespaces are declared on the action element because inner may hold an element cut out of
// an earlier reply. Its prefixes were declared outside the part that was cut, and without a
// declaration here the request would not be well-formed for a namespace-aware parser.
std::string Action(const char *prefix, const char *name, const std::string &inner) {
    return std::string("<") + prefix + ":" + name + kNamespaces + ">" + inner + "</" + prefix +
           ":" + name + ">";
}

// GoogleTest makes a new fixture object for each test, so SetUp starts camsim and the daemon again
// for every TEST_F. Inside one test the rows share them: a row finds the values the rows before it
// have left, and moving or removing one can break those that follow.
class RoundTripThroughCamsim : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before StartCamsim, as a process takes its environment when
        // it is started.
        if (Kind()) cam_.SetCamsimEnv("CAMSIM_KIND", Kind());
        // The && chain fixes the order: the configuration is stored before the daemon starts,
        // camsim runs before the daemon does, and the log is waited for last. The first step that
        // fails stops the chain. A fatal failure in SetUp makes GoogleTest skip the test body, so
        // no row runs against a daemon that is not up.
        ASSERT_TRUE(cam_.StoreOnvifConfig(R"({"AuthEnable":0})") && cam_.StartCamsim() &&
                    cam_.StartDaemon() && cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000))
            << cam_.Log();
    }

    // The kind of camera camsim plays; null: its fresh fixed camera.
    virtual const char *Kind() const { return nullptr; }

    // Returns the raw reply with its status line, which Status needs. Callers that want the XML
    // alone pass it on through SoapReplyBody.
    std::string Post(const char *path, const std::string &action) {
        return cam_.Request(SoapPostTo(path, SoapEnvelope(action)));
    }

    // Reads the objects straight from camsim, not through the daemon, so the result does not
    // depend on what the daemon claims to have written. All objects go into one map; their keys
    // start with the uri and so stay apart. A read or parse that fails is reported with its uri
    // and the remaining objects are still read.
    std::map<std::string, std::string> Stored(const std::vector<const char *> &uris) {
        std::map<std::string, std::string> out;
        for (const char *uri : uris) {
            std::string text;
            EXPECT_EQ(cam_.Camsim().Ctl({"state", "get", uri}, &text), 0) << uri;
            cJSON *root = cJSON_Parse(text.c_str());
            EXPECT_NE(root, nullptr) << uri << ": " << text;
            Flatten(root, uri, &out);
            cJSON_Delete(root);
        }
        return out;
    }

    // The configuration under the Set's name, sent; the stored objects that
    // changed ("uri/path", or "uri/path (gone)").
    std::vector<std::string> Send(const RoundTrip &t, const std::string &config,
                                  std::string *reply) {
        // The configuration must start with this tag and end with the one below, as ElementOf
        // returns it. A text shorter than the tag makes substr throw.
        const std::string open = "<" + TagOf(t.element);
        const std::string close = "</" + TagOf(t.element) + ">";
        // Only the tag names are exchanged; attributes such as the token stay, because the cut is
        // made right behind the old name. "<tr2:Configurations token=..." loses its first 19
        // characters and becomes "<tr2:Configuration token=...", and the end tag is replaced by
        // its length from the back.
        std::string sent = std::string("<") + t.renamed + config.substr(open.size());
        sent.replace(sent.size() - close.size(), close.size(), std::string("</") + t.renamed + ">");
        // The two snapshots stand directly around the request, so whatever a Set writes has to be
        // in camsim by the time its answer arrives. A setting that is written after the answer
        // cannot be tested through Send; the interface test waits for its put instead.
        const std::map<std::string, std::string> stored = Stored(t.objects);
        *reply = Post(t.path, t.setHead + sent + t.setTail);
        const std::map<std::string, std::string> after = Stored(t.objects);
        std::vector<std::string> changed;
        // A key that was not there before counts as changed, just like one with another value. The
        // map hands the keys out sorted, which gives the list its fixed order.
        for (const auto &kv : after) {
            auto was = stored.find(kv.first);
            if (was == stored.end() || was->second != kv.second) changed.push_back(kv.first);
        }
        for (const auto &kv : stored) {
            if (after.find(kv.first) == after.end()) changed.push_back(kv.first + " (gone)");
        }
        return changed;
    }

    // An ASSERT in here leaves Run alone, not the test that called it, so the loop goes on with
    // the next row. Rows that build on the failed one will then usually fail too; the trace with
    // the row's name tells the first failure from the ones it caused.
    void Run(const RoundTrip &t) {
        SCOPED_TRACE(t.what);
        const std::string before = ElementOf(Post(t.path, t.get), t.element);
        ASSERT_FALSE(before.empty()) << t.get;
        std::string edited = before;
        if (t.edit) {
            t.edit(&edited);
        } else {
            // A text found twice would make the outcome depend on which place was hit, so the
            // second search, from one character further on, must find nothing. A row with its own
            // edit function skips both checks.
            const size_t at = edited.find(t.from);
            ASSERT_NE(at, std::string::npos) << before;
            ASSERT_EQ(edited.find(t.from, at + 1), std::string::npos)
                << "the edit is not one field";
            edited.replace(at, strlen(t.from), t.to);
        }
        // Guards both kinds of edit: a row whose edit does nothing would send the configuration
        // back as it was and test no change.
        ASSERT_NE(edited, before);

        std::string reply;
        // Send fills reply while the comparison is evaluated, and the message behind << is put
        // together only after that, so it shows the answer to this very request.
        EXPECT_EQ(Send(t, edited, &reply), t.changed) << SoapReplyBody(reply);
        const std::string shown = ElementOf(Post(t.path, t.get), t.element);
        // An empty list stands for a refusal. Three things must then hold together: status 400,
        // the row's subcode in the answer, and the configuration shown exactly as before. The
        // comparison above has already checked that nothing was stored.
        if (t.changed.empty()) {
            EXPECT_EQ(Status(reply), 400) << SoapReplyBody(reply);
            EXPECT_NE(reply.find(t.refusal), std::string::npos) << SoapReplyBody(reply);
            EXPECT_EQ(shown, before);
        } else {
            EXPECT_EQ(Status(reply), 200) << edited << "\n" << SoapReplyBody(reply);
            // The comparison is by text, so the new value has to be written the way the camera
            // prints it. A position must read x="0.000000" with its six decimals; "0" would be
            // accepted as the same place and still fail here.
            EXPECT_EQ(shown, edited);
        }
        // What the camera shows now, sent back as it stands, is taken and
        // changes nothing.
        // (A configuration the camera refuses edited may be refused as it
        // stands too.)
        EXPECT_EQ(Send(t, shown, &reply), std::vector<std::string>{}) << "sent back:\n" << reply;
        // A row that was taken must be taken again with 200. A refused row may answer 400 here
        // too, as media1 does for an H.265 stream, but anything other than 200 or 400 fails. In
        // both cases the check above demands that nothing was written.
        if (!t.changed.empty() || Status(reply) != 400) {
            EXPECT_EQ(Status(reply), 200) << shown << "\n" << SoapReplyBody(reply);
        }
        EXPECT_EQ(ElementOf(Post(t.path, t.get), t.element), shown);
    }

    // Owns both processes of a test, the daemon and the camsim behind it, and is used directly by
    // the test bodies as well as by the helpers above.
    DaemonProcess cam_;
};

// Stands behind the configuration in the media1 Sets of encoders and analytics. The media2 Sets
// have no such parameter and close right after the configuration.
const char kForce[] = "<trt:ForcePersistence>true</trt:ForcePersistence>";

// A row for the sub stream's encoder, read and written through media1, where the Get and the Set
// use the same element name. The main stream and the RTSP object are watched as well: multicast
// settings are stored in the latter, and an edit that spilled over to the other stream would
// appear in the result.
RoundTrip Media1Encoder(const char *what, const char *from, const char *to,
                        std::vector<std::string> changed) {
    return {what,
            "/onvif/Media",
            Action("trt", "GetVideoEncoderConfiguration",
                   "<trt:ConfigurationToken>VideoEncoderToken_1_1_2</trt:ConfigurationToken>"),
            "trt:Configuration",
            std::string("<trt:SetVideoEncoderConfiguration") + kNamespaces + ">",
            "trt:Configuration",
            std::string(kForce) + "</trt:SetVideoEncoderConfiguration>",
            from,
            to,
            {kSub, kMain, kRtsp},
            std::move(changed)};
}

// The same encoder through media2. The reply names its elements tr2:Configurations and the Set
// wants tr2:Configuration, so this row depends on the renaming in Send. ElementOf takes the first
// element of the reply, which must be the one the token asks for.
RoundTrip Media2Encoder(const char *what, const char *from, const char *to,
                        std::vector<std::string> changed) {
    return {what,
            "/onvif/Media20",
            Action("tr2", "GetVideoEncoderConfigurations",
                   "<tr2:ConfigurationToken>VideoEncoder2Token_1_1_2</tr2:ConfigurationToken>"),
            "tr2:Configurations",
            std::string("<tr2:SetVideoEncoderConfiguration") + kNamespaces + ">",
            "tr2:Configuration",
            "</tr2:SetVideoEncoderConfiguration>",
            from,
            to,
            {kSub, kMain, kRtsp},
            std::move(changed)};
}

// The explicit nullptr stands for the edit function and is there to reach the field behind it:
// imaging refuses with ter:SettingsInvalid, not with the default subcode. The video source token
// belongs to the Set's head, since it precedes the settings.
RoundTrip Imaging(const char *what, const char *from, const char *to,
                  std::vector<std::string> changed) {
    return {what,
            "/onvif/Imaging",
            Action("timg", "GetImagingSettings",
                   "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"),
            "timg:ImagingSettings",
            std::string("<timg:SetImagingSettings") + kNamespaces +
                "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>",
            "timg:ImagingSettings",
            "</timg:SetImagingSettings>",
            from,
            to,
            {kImage},
            std::move(changed),
            nullptr,
            "ter:SettingsInvalid"};
}

// The motion module (ModifyAnalyticsModules) or rule (ModifyRules) as
// GetAnalyticsModules or GetRules shows it.
enum MotionPart { kModule, kRule };

RoundTrip Motion(MotionPart part, const char *what, const char *from, const char *to,
                 std::vector<std::string> changed) {
    // The part decides four things together: the Get, the Set, the element copied between them and
    // the subcode of a refusal. Both parts are stored in the same camsim object, so a rule that
    // altered a member of the module would be noticed.
    const bool rule = part == kRule;
    const char *element = rule ? "tan:Rule" : "tan:AnalyticsModule";
    const std::string token = "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>";
    const std::string set = rule ? "ModifyRules" : "ModifyAnalyticsModules";
    return {what,
            "/onvif/Analytics",
            Action("tan", rule ? "GetRules" : "GetAnalyticsModules", token),
            element,
            "<tan:" + set + kNamespaces + ">" + token,
            element,
            "</tan:" + set + ">",
            from,
            to,
            {kMotion},
            std::move(changed),
            nullptr,
            rule ? "ter:InvalidRule" : "ter:InvalidModule"};
}

// Builds a key as Flatten writes it; path must begin with a slash and name array elements by
// index, as in "/NameOsdList/0/Size".
std::string At(const char *uri, const char *path) { return std::string(uri) + path; }

TEST_F(RoundTripThroughCamsim, MediaEncodersChangeExactlyTheEditedField) {
    // The rows form chains. The frame rate goes from 25 to 15 through media1 and from 15 to 20
    // through the media2 profile; the GOP length goes from 50 to 40 and then to 30, written as an
    // element in media1 and as an attribute in media2. The codec row must stay behind the last
    // media1 row, because media1 refuses the stream once it is H.265.
    const RoundTrip rows[] = {
        Media1Encoder("media1 frame rate", "<tt:FrameRateLimit>25<", "<tt:FrameRateLimit>15<",
                      {At(kSub, "/Fps")}),
        Media1Encoder("media1 quality", "<tt:Quality>3<", "<tt:Quality>4<", {At(kSub, "/Quality")}),
        Media1Encoder("media1 resolution", "<tt:Width>704<", "<tt:Width>640<", {}),
        Media1Encoder("media1 multicast TTL", "<tt:TTL>64<", "<tt:TTL>16<",
                      {At(kRtsp, "/Rtsp/MultiCast/SubVideo/TTL")}),
        Media1Encoder("media1 multicast group", "239.0.0.11", "239.0.0.21",
                      {At(kRtsp, "/Rtsp/MultiCast/SubVideo/IP")}),
        // The camera's one switch for every stream: not one stream's to change.
        Media1Encoder("media1 name", "<tt:Name>SubStream<", "<tt:Name>Yard<", {}),
        // The camera keeps no session time-out.
        Media1Encoder("media1 session time-out", "<tt:SessionTimeout>PT0S<",
                      "<tt:SessionTimeout>PT60S<", {}),
        Media1Encoder("media1 AutoStart", "<tt:AutoStart>false<", "<tt:AutoStart>true<", {}),
        // The encoder as the profiles show it, sent back.
        {"media1 profile's encoder",
         "/onvif/Media",
         Action("trt", "GetProfile", "<trt:ProfileToken>CH01_sub</trt:ProfileToken>"),
         "tt:VideoEncoderConfiguration",
         std::string("<trt:SetVideoEncoderConfiguration") + kNamespaces + ">",
         "trt:Configuration",
         std::string(kForce) + "</trt:SetVideoEncoderConfiguration>",
         "<tt:TTL>16<",  // as the TTL row left it
         "<tt:TTL>32<",
         {kSub, kMain, kRtsp},
         {At(kRtsp, "/Rtsp/MultiCast/SubVideo/TTL")}},
        {"media2 profile's encoder",
         "/onvif/Media20",
         Action("tr2", "GetProfiles",
                "<tr2:Token>Profile2_1_1_2</tr2:Token><tr2:Type>All</tr2:Type>"),
         "tr2:VideoEncoder",
         std::string("<tr2:SetVideoEncoderConfiguration") + kNamespaces + ">",
         "tr2:Configuration",
         "</tr2:SetVideoEncoderConfiguration>",
         "<tt:FrameRateLimit>15<",  // as the frame rate row left it
         "<tt:FrameRateLimit>20<",
         {kSub, kMain, kRtsp},
         {At(kSub, "/Fps")}},
        Media1Encoder("media1 H.264 profile", "<tt:H264Profile>Main<", "<tt:H264Profile>High<",
                      {At(kSub, "/Profiles")}),
        Media1Encoder("media1 GOP length", "<tt:GovLength>50<", "<tt:GovLength>40<",
                      {At(kSub, "/Iinterval")}),
        Media2Encoder("media2 bit rate", "<tt:BitrateLimit>1024<", "<tt:BitrateLimit>512<",
                      {At(kSub, "/Bitrate")}),
        Media2Encoder("media2 multicast port", "<tt:Port>40002<", "<tt:Port>40010<",
                      {At(kRtsp, "/Rtsp/MultiCast/SubVideo/Port")}),
        Media2Encoder("media2 name", "<tt:Name>SubStream<", "<tt:Name>Yard<", {}),
        Media2Encoder("media2 codec", "<tt:Encoding>H264<", "<tt:Encoding>H265<",
                      {At(kSub, "/EncodeFormat")}),
        Media2Encoder("media2 GOP length", "GovLength=\"40\"", "GovLength=\"30\"",
                      {At(kSub, "/Iinterval")}),
    };
    for (const RoundTrip &row : rows) Run(row);
}

// A profile keeps its own stream's encoder: added again, nothing changes;
// another encoder, or a profile or encoder the camera has not, is refused.
TEST_F(RoundTripThroughCamsim, AddingAnEncoderToAProfile) {
    // Both outcomes are checked with the same two comparisons, since neither an accepted nor a
    // refused request may alter anything. What differs is the answer, and for that a null refusal
    // selects status 200.
    const struct {
        const char *what;
        const char *profile;
        const char *encoder;
        const char *refusal;  // null: taken
    } rows[] = {
        {"the profile's own", "CH01_sub", "VideoEncoderToken_1_1_2", nullptr},
        {"the main profile's own", "CH01", "VideoEncoderToken_1_1_1", nullptr},
        {"another stream's", "CH01_sub", "VideoEncoderToken_1_1_1", "ter:ConfigModify"},
        {"an encoder the camera has not", "CH01", "VideoEncoderToken_1_1_9", "ter:NoConfig"},
        {"a profile the camera has not", "CH09", "VideoEncoderToken_1_1_1", "ter:NoProfile"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string get =
            Action("trt", "GetProfile",
                   std::string("<trt:ProfileToken>") + row.profile + "</trt:ProfileToken>");
        // The profile is read before and after the request through the same Get. ElementOf returns
        // an empty string where a reply holds no encoder, so the comparison also works for a
        // profile that shows none.
        const std::string before =
            ElementOf(Post("/onvif/Media", get), "tt:VideoEncoderConfiguration");
        const std::map<std::string, std::string> stored = Stored({kSub, kMain, kRtsp});
        const std::string reply =
            Post("/onvif/Media", Action("trt", "AddVideoEncoderConfiguration",
                                        std::string("<trt:ProfileToken>") + row.profile +
                                            "</trt:ProfileToken><trt:ConfigurationToken>" +
                                            row.encoder + "</trt:ConfigurationToken>"));
        // This compares whole maps, so members that were added or lost count as well as changed
        // values.
        EXPECT_EQ(Stored({kSub, kMain, kRtsp}), stored);
        EXPECT_EQ(ElementOf(Post("/onvif/Media", get), "tt:VideoEncoderConfiguration"), before);
        if (row.refusal) {
            EXPECT_EQ(Status(reply), 400) << SoapReplyBody(reply);
            EXPECT_NE(reply.find(row.refusal), std::string::npos) << SoapReplyBody(reply);
        } else {
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
            // The token must already be in the profile's encoder before the request. This makes
            // sure that the row really names the profile's own encoder, and that the success is
            // for adding what was there.
            EXPECT_NE(before.find(row.encoder), std::string::npos) << before;
        }
    }
}

// An H.265 stream through media1, which can only name it H264: sent back,
// the configuration is refused rather than answered success with nothing
// done (a media1 client asking for H.264 is told).
TEST_F(RoundTripThroughCamsim, AnH265StreamIsRefusedThroughMedia1) {
    // The stream is switched in camsim directly, going around the daemon, so the test does not
    // depend on a Set for its starting point. 1 is the EncodeFormat of H.265 here.
    ASSERT_EQ(cam_.Camsim().Ctl({"state", "put", kSub, R"({"EncodeFormat":1})"}), 0);
    // The refusal leaves the quality at 3, which the media2 row below needs as its starting value.
    // Sending the unedited configuration back may be refused as well; Run allows that for a row
    // with no changes.
    Run(Media1Encoder("media1 quality of an H.265 stream", "<tt:Quality>3<", "<tt:Quality>4<", {}));
    // Through media2 the same stream takes the change.
    Run(Media2Encoder("media2 quality of an H.265 stream", "<tt:Quality>3<", "<tt:Quality>4<",
                      {At(kSub, "/Quality")}));
}

// Every image setting GetOptions lists, within its range; outside it, or
// a setting the camera does not have, the whole request is refused.
TEST_F(RoundTripThroughCamsim, ImagingTakesItsOptionsAndRefusesTheRest) {
    // Sharpness 0 switches sharpening off and leaves the stored level alone, so going back to 128
    // changes Enable and nothing else. A daemon that wrote the level as 0 would add
    // /Sharpness/Level to the first of the two rows. The unsupported settings are inserted behind
    // </tt:Sharpness>, which occurs once, and the last row finds brightness 255 only because the
    // request for 256 was refused.
    const RoundTrip rows[] = {
        Imaging("colour saturation", "<tt:ColorSaturation>128<", "<tt:ColorSaturation>64<",
                {At(kImage, "/Color/Saturation")}),
        Imaging("brightness at the top", "<tt:Brightness>128<", "<tt:Brightness>255<",
                {At(kImage, "/Color/Brightness")}),
        Imaging("sharpness off", "<tt:Sharpness>128<", "<tt:Sharpness>0<",
                {At(kImage, "/Sharpness/Enable")}),
        Imaging("sharpness on again", "<tt:Sharpness>0<", "<tt:Sharpness>128<",
                {At(kImage, "/Sharpness/Enable")}),
        Imaging("brightness above the range", "<tt:Brightness>255<", "<tt:Brightness>256<", {}),
        Imaging("contrast below the range", "<tt:Contrast>128<", "<tt:Contrast>-1<", {}),
        // The camera keeps whole steps: 100.5 would be stored as 100.
        Imaging("a fraction of a step", "<tt:Contrast>128<", "<tt:Contrast>100.5<", {}),
        Imaging("no number", "<tt:ColorSaturation>64<", "<tt:ColorSaturation>high<", {}),
        Imaging("exposure", "</tt:Sharpness>",
                "</tt:Sharpness><tt:Exposure><tt:Mode>MANUAL</tt:Mode></tt:Exposure>", {}),
        Imaging("white balance", "</tt:Sharpness>",
                "</tt:Sharpness><tt:WhiteBalance><tt:Mode>AUTO</tt:Mode></tt:WhiteBalance>", {}),
        Imaging("IR cut filter", "</tt:Sharpness>",
                "</tt:Sharpness><tt:IrCutFilter>ON</tt:IrCutFilter>", {}),
        Imaging("backlight compensation", "</tt:Sharpness>",
                "</tt:Sharpness><tt:BacklightCompensation><tt:Mode>ON</tt:Mode>"
                "</tt:BacklightCompensation>",
                {}),
        Imaging("wide dynamic range", "</tt:Sharpness>",
                "</tt:Sharpness><tt:WideDynamicRange><tt:Mode>ON</tt:Mode></tt:WideDynamicRange>",
                {}),
        Imaging("focus", "</tt:Sharpness>",
                "</tt:Sharpness><tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode></tt:Focus>",
                {}),
        // Refused whole: the brightness in range is not written either.
        Imaging(
            "brightness with exposure", "<tt:Brightness>255</tt:Brightness>",
            "<tt:Brightness>10</tt:Brightness><tt:Exposure><tt:Mode>AUTO</tt:Mode></tt:Exposure>",
            {}),
    };
    // The order of the table is the order of the requests, and each row reads the settings afresh
    // before it edits them.
    for (const RoundTrip &row : rows) Run(row);
}

// The motion module and rule: the sensitivity in the camera's steps, the
// cells; what they show and the camera cannot change is refused.
TEST_F(RoundTripThroughCamsim, MotionTakesItsMembersAndRefusesTheRest) {
    // Sensitivity 0 means motion off: it clears Enable and keeps the stored sensitivity at 100.
    // Coming back with 10 therefore changes two members, Enable and Sensitivity. The three refused
    // values behind it all start from 10, which holds as long as each refusal writes nothing. The
    // rule rows work on other fields and do not depend on that chain.
    const RoundTrip rows[] = {
        Motion(kModule, "sensitivity step", "Name=\"Sensitivity\" Value=\"60\"",
               "Name=\"Sensitivity\" Value=\"100\"", {At(kMotion, "/Sensitivity")}),
        Motion(kModule, "motion off", "Name=\"Sensitivity\" Value=\"100\"",
               "Name=\"Sensitivity\" Value=\"0\"", {At(kMotion, "/Enable")}),
        Motion(kModule, "motion on", "Name=\"Sensitivity\" Value=\"0\"",
               "Name=\"Sensitivity\" Value=\"10\"",
               {At(kMotion, "/Enable"), At(kMotion, "/Sensitivity")}),
        // The camera has six steps: 55 would be stored as 60.
        Motion(kModule, "between the steps", "Name=\"Sensitivity\" Value=\"10\"",
               "Name=\"Sensitivity\" Value=\"55\"", {}),
        Motion(kModule, "above the steps", "Name=\"Sensitivity\" Value=\"10\"",
               "Name=\"Sensitivity\" Value=\"150\"", {}),
        Motion(kModule, "below the steps", "Name=\"Sensitivity\" Value=\"10\"",
               "Name=\"Sensitivity\" Value=\"-10\"", {}),
        Motion(kModule, "another cell layout", "Columns=\"22\"", "Columns=\"20\"", {}),
        Motion(kRule, "cells", "Value=\"0P8A8A==\"", "Value=\"zwA=\"", {At(kMotion, "/Rect")}),
        Motion(kRule, "alarm delay", "Name=\"AlarmOnDelay\" Value=\"1000\"",
               "Name=\"AlarmOnDelay\" Value=\"500\"", {}),
        Motion(kRule, "alarm off delay", "Name=\"AlarmOffDelay\" Value=\"1000\"",
               "Name=\"AlarmOffDelay\" Value=\"0\"", {}),
        Motion(kRule, "cells counted", "Name=\"MinCount\" Value=\"4\"",
               "Name=\"MinCount\" Value=\"1\"", {}),
    };
    for (const RoundTrip &row : rows) Run(row);
}

// A channel name the camera draws from a bitmap (uploaded through its web
// page, for a script its fonts lack) stays one while its text and size are
// as shown: a client that moves it, or sends it back, keeps the bitmap.
TEST_F(RoundTripThroughCamsim, ABitmapChannelNameStaysABitmap) {
    // The bitmap name is put into camsim directly, as no request in this test could create one.
    // Size 30 and BitMapSize 24 differ, so a size written by mistake while the text is moved would
    // be seen.
    ASSERT_EQ(cam_.Camsim().Ctl({"state", "put", kChanOsd,
                                 R"({"NameOsdList":[{"String":"Camera 01","Enable":1,"Size":30,)"
                                 R"("UseRemoteBm":1,"BitMapSize":24,"X":16,"Y":920}]})"}),
              0);
    // Not const, because the second step reuses it with another edit. The expected change is X
    // alone; if the daemon redrew the name as text, UseRemoteBm would be in the list too.
    RoundTrip row = {"bitmap moved",
                     "/onvif/Media",
                     Action("trt", "GetOSD", "<trt:OSDToken>OSDToken_ChannelOSD</trt:OSDToken>"),
                     "trt:OSD",
                     std::string("<trt:SetOSD") + kNamespaces + ">",
                     "trt:OSD",
                     "</trt:SetOSD>",
                     "x=\"-0.968750\"",
                     "x=\"0.000000\"",
                     {kChanOsd},
                     {At(kChanOsd, "/NameOsdList/0/X")}};
    Run(row);
    // A new text is drawn as text, in the size sent.
    row.what = "bitmap replaced by a text";
    // Get, Set and watched object stay as they are, so only the edit and its expected result are
    // replaced. X is not in the new list: the position the first step stored has to survive the
    // new text.
    row.from = "Camera 01";
    row.to = "Gate";
    row.changed = {At(kChanOsd, "/NameOsdList/0/Size"), At(kChanOsd, "/NameOsdList/0/String"),
                   At(kChanOsd, "/NameOsdList/0/UseRemoteBm")};
    // Starts from what the first step left, so the two runs cannot change places without new
    // expectations for the position.
    Run(row);
}

// Sharpening switched on at level 0 shows as sharpness 0, like sharpening
// switched off: sent back, the 0 leaves the camera as it is.
TEST_F(RoundTripThroughCamsim, SharpnessZeroAtLevelZeroIsLeftAsItIs) {
    // Enable 1 with level 0 is a state the imaging rows cannot reach, since a sharpness of 0
    // clears Enable there. It is therefore written into camsim directly.
    ASSERT_EQ(
        cam_.Camsim().Ctl({"state", "put", kImage, R"({"Sharpness":{"Enable":1,"Level":0}})"}), 0);
    // The whole image object is watched. The request carries sharpness 0 beside the new
    // brightness, and a daemon that took this 0 as an order to switch off would change
    // /Sharpness/Enable and fail the row.
    Run(Imaging("brightness beside sharpness 0", "<tt:Brightness>128<", "<tt:Brightness>90<",
                {At(kImage, "/Color/Brightness")}));
}

TEST_F(RoundTripThroughCamsim, ImagingOsdAndMotionChangeExactlyTheEditedField) {
    // The OSD rows watch the time and the channel name together, so an edit of one that touched
    // the other is noticed. Sensitivity goes from 60 to 80 through the analytics service and from
    // 80 to 20 through media1, and the cells pass through both services in the same way. Two
    // spaces in the new channel name must come back as two. The gateway row has its own edit
    // function, so its empty from and to are not used.
    const RoundTrip rows[] = {
        Imaging("imaging brightness", "<tt:Brightness>128<", "<tt:Brightness>100<",
                {At(kImage, "/Color/Brightness")}),
        Imaging("imaging contrast", "<tt:Contrast>128<", "<tt:Contrast>200<",
                {At(kImage, "/Color/Contrast")}),
        Imaging("imaging sharpness", "<tt:Sharpness>128<", "<tt:Sharpness>10<",
                {At(kImage, "/Sharpness/Level")}),
        {"OSD time format",
         "/onvif/Media",
         Action("trt", "GetOSD", "<trt:OSDToken>OSDToken_DateTimeOSD</trt:OSDToken>"),
         "trt:OSD",
         std::string("<trt:SetOSD") + kNamespaces + ">",
         "trt:OSD",
         "</trt:SetOSD>",
         "<tt:TimeFormat>HH:mm:ss<",
         "<tt:TimeFormat>hh:mm:ss tt<",
         {kTimeOsd, kChanOsd},
         {At(kTimeOsd, "/TimeOsdList/0/HourStyle")}},
        {"OSD font size",
         "/onvif/Media",
         Action("trt", "GetOSD", "<trt:OSDToken>OSDToken_ChannelOSD</trt:OSDToken>"),
         "trt:OSD",
         std::string("<trt:SetOSD") + kNamespaces + ">",
         "trt:OSD",
         "</trt:SetOSD>",
         "<tt:FontSize>3<",
         "<tt:FontSize>4<",
         {kTimeOsd, kChanOsd},
         {At(kChanOsd, "/NameOsdList/0/Size")}},
        {"OSD date format",
         "/onvif/Media",
         Action("trt", "GetOSD", "<trt:OSDToken>OSDToken_DateTimeOSD</trt:OSDToken>"),
         "trt:OSD",
         std::string("<trt:SetOSD") + kNamespaces + ">",
         "trt:OSD",
         "</trt:SetOSD>",
         "<tt:DateFormat>yyyy-MM-dd<",
         "<tt:DateFormat>dd-MM-yyyy<",
         {kTimeOsd, kChanOsd},
         {At(kTimeOsd, "/TimeOsdList/0/Style")}},
        {"OSD channel name",
         "/onvif/Media",
         Action("trt", "GetOSD", "<trt:OSDToken>OSDToken_ChannelOSD</trt:OSDToken>"),
         "trt:OSD",
         std::string("<trt:SetOSD") + kNamespaces + ">",
         "trt:OSD",
         "</trt:SetOSD>",
         "Camera 01",
         "Gate  East",
         {kTimeOsd, kChanOsd},
         {At(kChanOsd, "/NameOsdList/0/String")}},
        // Media2 lists the OSDs; the date and time moved to the middle.
        {"media2 OSD position",
         "/onvif/Media20",
         Action("tr2", "GetOSDs", ""),
         "tr2:OSDs token=\"OSDToken_DateTimeOSD\"",
         std::string("<tr2:SetOSD") + kNamespaces + ">",
         "tr2:OSD",
         "</tr2:SetOSD>",
         "x=\"-0.968750\"",
         "x=\"0.000000\"",
         {kTimeOsd, kChanOsd},
         {At(kTimeOsd, "/TimeOsdList/0/X")}},
        {"motion sensitivity",
         "/onvif/Analytics",
         Action("tan", "GetAnalyticsModules",
                "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"),
         "tan:AnalyticsModule",
         std::string("<tan:ModifyAnalyticsModules") + kNamespaces +
             "><tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>",
         "tan:AnalyticsModule",
         "</tan:ModifyAnalyticsModules>",
         "Name=\"Sensitivity\" Value=\"60\"",
         "Name=\"Sensitivity\" Value=\"80\"",
         {kMotion},
         {At(kMotion, "/Sensitivity")}},
        {"motion cells",
         "/onvif/Analytics",
         Action("tan", "GetRules",
                "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"),
         "tan:Rule",
         std::string("<tan:ModifyRules") + kNamespaces +
             "><tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>",
         "tan:Rule",
         "</tan:ModifyRules>",
         "Value=\"0P8A8A==\"",
         "Value=\"zwA=\"",
         {kMotion},
         {At(kMotion, "/Rect")}},
        {"media1 analytics sensitivity",
         "/onvif/Media",
         Action("trt", "GetVideoAnalyticsConfigurations", ""),
         "trt:Configurations",
         std::string("<trt:SetVideoAnalyticsConfiguration") + kNamespaces + ">",
         "trt:Configuration",
         std::string(kForce) + "</trt:SetVideoAnalyticsConfiguration>",
         "Name=\"Sensitivity\" Value=\"80\"",  // as the modules' row left it
         "Name=\"Sensitivity\" Value=\"20\"",
         {kMotion},
         {At(kMotion, "/Sensitivity")}},
        {"media1 analytics cells",
         "/onvif/Media",
         Action("trt", "GetVideoAnalyticsConfigurations", ""),
         "trt:Configurations",
         std::string("<trt:SetVideoAnalyticsConfiguration") + kNamespaces + ">",
         "trt:Configuration",
         std::string(kForce) + "</trt:SetVideoAnalyticsConfiguration>",
         "Value=\"zwA=\"",  // as the rules' row left it
         "Value=\"AIDQAA==\"",
         {kMotion},
         {At(kMotion, "/Rect")}},
        // The gateway element of the reply is the Set's parameter.
        {"default gateway",
         "/onvif/device_service",
         Action("tds", "GetNetworkDefaultGateway", ""),
         "tt:IPv4Address",
         std::string("<tds:SetNetworkDefaultGateway") + kNamespaces + ">",
         "tds:IPv4Address",
         "</tds:SetNetworkDefaultGateway>",
         "",  // whatever gateway the host gave camsim, replaced whole
         "",
         {kNetwork},
         {At(kNetwork, "/Eth/0/GatewayV4")},
         [](std::string *config) { *config = "<tt:IPv4Address>198.51.100.254</tt:IPv4Address>"; }},
    };
    // Rows of three services share one camsim here, so a later row also runs on the settings
    // changed by the others; the edited texts are chosen to fit that order.
    for (const RoundTrip &row : rows) Run(row);
}

// CreateOSD and DeleteOSD: the OSD list afterwards differs by exactly the
// OSD created or deleted, the stored slots by exactly its members; a created
// OSD shows what was sent and, sent back through SetOSD, changes nothing.
struct OsdRow {
    const char *what;
    std::string action;
    // Sorted by path like the keys of Stored, for the comparison is by position.
    std::vector<std::string> changed;  // "uri/path" of the stored slots
    // It says which OSD the list gains or loses. Whether it is gained or lost follows from the
    // text of the action, which the test searches for DeleteOSD.
    const char *token;                 // the OSD created or deleted; null: refused
    // Must be set wherever token is null: the test then passes it to find without looking at it
    // first.
    const char *refusal = nullptr;
};

// The text goes into the XML as it is, so callers escape markup themselves. Position -0.5, 0.5 and
// font size 4 are fixed here and checked again in the test body, so the two places have to be
// changed together. The token "new" is no name the tests look for afterwards; the one that counts
// comes back in the reply.
std::string CreateText(const char *text) {
    return Action(
        "trt", "CreateOSD",
        std::string("<trt:OSD token=\"new\"><tt:VideoSourceConfigurationToken>"
                    "VideoSourceConfig_1_1</tt:VideoSourceConfigurationToken>"
                    "<tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom</tt:Type>"
                    "<tt:Pos x=\"-0.5\" y=\"0.5\"/></tt:Position><tt:TextString>"
                    "<tt:Type>Plain</tt:Type><tt:FontSize>4</tt:FontSize><tt:PlainText>") +
            text + "</tt:PlainText></tt:TextString></trt:OSD>");
}

// Its row lists Enable, Style, X and Y as changed, but neither the size nor the hour style. The
// slot of a deleted date keeps its members, and font size 3 and HH:mm:ss are what it already
// holds.
std::string CreateDate() {
    return Action("trt", "CreateOSD",
                  "<trt:OSD token=\"new\"><tt:VideoSourceConfigurationToken>"
                  "VideoSourceConfig_1_1</tt:VideoSourceConfigurationToken>"
                  "<tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom</tt:Type>"
                  "<tt:Pos x=\"0\" y=\"0\"/></tt:Position><tt:TextString>"
                  "<tt:Type>DateAndTime</tt:Type><tt:DateFormat>MM-dd-yyyy</tt:DateFormat>"
                  "<tt:TimeFormat>HH:mm:ss</tt:TimeFormat><tt:FontSize>3</tt:FontSize>"
                  "</tt:TextString></trt:OSD>");
}

std::string DeleteOsd(const char *token) {
    return Action("trt", "DeleteOSD", std::string("<trt:OSDToken>") + token + "</trt:OSDToken>");
}

TEST_F(RoundTripThroughCamsim, CreatedAndDeletedOsdsChangeTheListByThemAlone) {
    // The three fronts of the keys, one for each slot, with the index 0 that Flatten gives the
    // first list element.
    const std::string chan = std::string(kChanOsd) + "/NameOsdList/0/";
    const std::string mul = std::string(kMulOsd) + "/MulOsdList/0/";
    const std::string time = std::string(kTimeOsd) + "/TimeOsdList/0/";
    // Deleting clears Enable and keeps the rest of the slot. The freed channel name slot takes the
    // first text, the extra slot takes the second, and the third is refused with ter:MaxOSDs. The
    // date has a slot of its own, so a second date is refused while the first is on, and creating
    // it works again only after the row that deletes it.
    const OsdRow rows[] = {
        {"delete the channel name",
         DeleteOsd("OSDToken_ChannelOSD"),
         {chan + "Enable"},
         "OSDToken_ChannelOSD"},
        {"delete it again", DeleteOsd("OSDToken_ChannelOSD"), {}, nullptr, "ter:NoConfig"},
        {"delete an extra text that is off",
         DeleteOsd("OSDToken_MultiOSD"),
         {},
         nullptr,
         "ter:NoConfig"},
        {"delete an OSD the camera has not",
         DeleteOsd("OSDToken_Logo"),
         {},
         nullptr,
         "ter:NoConfig"},
        {"create a text",
         CreateText("Gate &lt;East&gt; &amp; &quot;1&quot;"),
         {chan + "Enable", chan + "Size", chan + "String", chan + "X", chan + "Y"},
         "OSDToken_ChannelOSD"},
        {"create a second text",
         CreateText("  two  spaces  "),
         {mul + "Enable", mul + "Size", mul + "String", mul + "X", mul + "Y"},
         "OSDToken_MultiOSD"},
        {"a third text", CreateText("three"), {}, nullptr, "ter:MaxOSDs"},
        {"a second date", CreateDate(), {}, nullptr, "ter:MaxOSDs"},
        {"delete the date",
         DeleteOsd("OSDToken_DateTimeOSD"),
         {time + "Enable"},
         "OSDToken_DateTimeOSD"},
        {"create the date",
         CreateDate(),
         {time + "Enable", time + "Style", time + "X", time + "Y"},
         "OSDToken_DateTimeOSD"},
        {"delete the extra text",
         DeleteOsd("OSDToken_MultiOSD"),
         {mul + "Enable"},
         "OSDToken_MultiOSD"},
    };
    const std::vector<const char *> objects = {kTimeOsd, kChanOsd, kMulOsd};
    // Only these three tokens are looked for. They stand in alphabetical order, so the result is
    // sorted whatever the order in the reply, and it can be compared with the sorted list the test
    // expects.
    const auto listed = [this] {
        const std::string list = Post("/onvif/Media", Action("trt", "GetOSDs", ""));
        std::vector<std::string> tokens;
        for (const char *t : {"OSDToken_ChannelOSD", "OSDToken_DateTimeOSD", "OSDToken_MultiOSD"}) {
            if (list.find(std::string("token=\"") + t + "\"") != std::string::npos) {
                tokens.push_back(t);
            }
        }
        return tokens;
    };
    // Works like Send for an action that is already complete. It reports members that are new or
    // have another value, sorted by path.
    const auto changes = [this, &objects](const std::string &action, std::string *reply) {
        const std::map<std::string, std::string> stored = Stored(objects);
        *reply = Post("/onvif/Media", action);
        std::vector<std::string> changed;
        for (const auto &kv : Stored(objects)) {
            if (stored.count(kv.first) == 0 || stored.at(kv.first) != kv.second) {
                changed.push_back(kv.first);
            }
        }
        return changed;
    };
    for (const OsdRow &row : rows) {
        SCOPED_TRACE(row.what);
        // The expected list is built from the one shown just before: unchanged for a refusal,
        // without the token after a deletion, with it after a creation. Each row is thus measured
        // by its own effect.
        const std::vector<std::string> before = listed();
        std::string reply;
        EXPECT_EQ(changes(row.action, &reply), row.changed) << SoapReplyBody(reply);
        std::vector<std::string> expected = before;
        if (!row.token) {
            EXPECT_NE(Status(reply), 200);
            EXPECT_NE(reply.find(row.refusal), std::string::npos) << SoapReplyBody(reply);
        } else if (row.action.find("DeleteOSD") != std::string::npos) {
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
            // std::remove only moves the remaining tokens to the front; erase then cuts the tail,
            // and does nothing if the token was not in the list.
            expected.erase(std::remove(expected.begin(), expected.end(), row.token),
                           expected.end());
        } else {
            // The reply must name the slot the camera chose, not the token "new" that was sent.
            EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "trt:OSDToken"), row.token)
                << SoapReplyBody(reply);
            expected.push_back(row.token);
            // listed returns sorted tokens, so the one added at the end has to be moved into place
            // first.
            std::sort(expected.begin(), expected.end());
            // As sent, and sent back through SetOSD it changes nothing.
            const std::string osd = ElementOf(
                Post("/onvif/Media",
                     Action("trt", "GetOSD",
                            std::string("<trt:OSDToken>") + row.token + "</trt:OSDToken>")),
                "trt:OSD");
            // Tells the two kinds of creation apart: the action of a date has no plain text, and
            // the position is npos.
            const size_t text = row.action.find("<tt:PlainText>");
            if (text != std::string::npos) {
                // Compares from the start tag up to the end tag, in the form the XML carries. The
                // shown text must keep the spaces and be escaped as it was sent: &quot; in the
                // request has to come back as &quot;, not as a plain quote.
                EXPECT_EQ(osd.substr(osd.find("<tt:PlainText>"),
                                     osd.find("</tt:PlainText>") - osd.find("<tt:PlainText>")),
                          row.action.substr(text, row.action.find("</tt:PlainText>") - text));
                // The position was sent as -0.5 and 0.5 and is shown with six decimals, so it
                // cannot be compared with the request's own text.
                EXPECT_NE(osd.find("x=\"-0.500000\" y=\"0.500000\""), std::string::npos) << osd;
                EXPECT_NE(osd.find("<tt:FontSize>4<"), std::string::npos) << osd;
            } else {
                EXPECT_NE(osd.find("<tt:DateFormat>MM-dd-yyyy<"), std::string::npos) << osd;
            }
            // GetOSD and SetOSD use the same element name, so the element goes into the Set
            // without the renaming that Send does.
            EXPECT_EQ(
                changes(std::string("<trt:SetOSD") + kNamespaces + ">" + osd + "</trt:SetOSD>",
                        &reply),
                std::vector<std::string>{})
                << "sent back:\n"
                << osd << SoapReplyBody(reply);
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
        }
        // Read after the OSD was also sent back through SetOSD, so it covers both requests:
        // neither may add or drop anything beyond the row's own OSD.
        EXPECT_EQ(listed(), expected);
    }
}

// Presets of a dome: stored under the number and with the name a client
// sends (markup and spaces kept), renamed, gone to and removed; the preset
// list afterwards is the one each row names, camsim's presets change by
// exactly the preset concerned, and a preset set again as listed changes
// nothing.
class RoundTripThroughADome : public RoundTripThroughCamsim {
protected:
    // The inherited SetUp reaches this through the virtual call and hands "dome" to camsim as
    // CAMSIM_KIND. That works because GoogleTest calls SetUp on the finished object, not from a
    // constructor.
    const char *Kind() const override { return "dome"; }
};

struct PresetRow {
    const char *what;
    std::string action;
    // In the order of the reply, not sorted: preset 1 stands behind preset 2 once it was removed
    // and created again.
    std::vector<std::string> listed;   // "token name" of GetPresets afterwards
    // Changed and new keys first, sorted by path, then the keys that are gone.
    std::vector<std::string> changed;  // "/Ptz/Preset/..." that change
    const char *refusal = nullptr;
};

// All PTZ requests of this test go to the profile CH01, whose token comes before the other
// parameters.
std::string Ptz(const char *action, const std::string &inner) {
    return Action("tptz", action, "<tptz:ProfileToken>CH01</tptz:ProfileToken>" + inner);
}

// A null argument leaves its element out. SetPreset without a token asks for a new preset, and
// without a name lets the camera choose one, such as Preset002. An empty string is not the same as
// null: it sends an empty element. The name is inserted as it is and has to be escaped by the
// caller.
std::string Preset(const char *token, const char *name) {
    return (token ? std::string("<tptz:PresetToken>") + token + "</tptz:PresetToken>" : "") +
           (name ? std::string("<tptz:PresetName>") + name + "</tptz:PresetName>" : "");
}

TEST_F(RoundTripThroughADome, PresetsKeepTheNumberAndNameSent) {
    // The 0 and 1 are places in camsim's array, not preset numbers. When preset 1 is removed,
    // preset 2 moves from place 1 to place 0: Name and Token at 0 change and those at 1 are gone.
    // The new preset 1 is then added at place 1.
    const std::string p0 = "/Ptz/Preset/Presets/0/", p1 = "/Ptz/Preset/Presets/1/";
    // The request sends the apostrophe as a plain character, and the reply is expected to show it
    // as &apos;.
    const std::string gate = "1 Gate &lt;East&gt; &amp; &apos;A&apos;";
    const std::string longName(65, 'n');
    // A rename shows in the list but changes nothing under /Ptz/Preset, so the name a client sees
    // is not simply the one stored there. The rows with a refusal repeat the list of the row
    // before them, for a refused request may not touch it.
    const PresetRow rows[] = {
        {"a new preset with a name",
         Ptz("SetPreset", Preset(nullptr, "Gate &lt;East&gt; &amp; 'A'")),
         {gate},
         {p0 + "Name", p0 + "Token"}},
        {"a new preset without one",
         Ptz("SetPreset", ""),
         {gate, "2 Preset002"},
         {p1 + "Name", p1 + "Token"}},
        {"renamed", Ptz("SetPreset", Preset("2", "  Yard  ")), {gate, "2   Yard  "}, {}},
        // A name is one preset's: GotoPreset by name must not be a guess.
        {"a name another preset has",
         Ptz("SetPreset", Preset("2", "Gate &lt;East&gt; &amp; 'A'")),
         {gate, "2   Yard  "},
         {},
         "ter:PresetExist"},
        {"a new preset with a name taken",
         Ptz("SetPreset", Preset(nullptr, "  Yard  ")),
         {gate, "2   Yard  "},
         {},
         "ter:PresetExist"},
        {"a name too long",
         Ptz("SetPreset", Preset("2", longName.c_str())),
         {gate, "2   Yard  "},
         {},
         "ter:InvalidPresetName"},
        {"gone to", Ptz("GotoPreset", Preset("1", nullptr)), {gate, "2   Yard  "}, {}},
        {"gone to one the camera has not",
         Ptz("GotoPreset", Preset("9", nullptr)),
         {gate, "2   Yard  "},
         {},
         "ter:NoToken"},
        {"removed",
         Ptz("RemovePreset", Preset("1", nullptr)),
         {"2   Yard  "},
         {p0 + "Name", p0 + "Token", p1 + "Name (gone)", p1 + "Token (gone)"}},
        {"removed again",
         Ptz("RemovePreset", Preset("1", nullptr)),
         {"2   Yard  "},
         {},
         "ter:NoToken"},
        // The number is free again, and the removed preset's name gone.
        {"a new preset of a removed number",
         Ptz("SetPreset", ""),
         {"2   Yard  ", "1 Preset001"},
         {p1 + "Name", p1 + "Token"}},
    };
    // Names as the reply carries them (escaped, spaces kept).
    const auto listed = [this] {
        // The search moves on behind each opening it finds, so the loop ends with the last preset.
        // The token runs up to the next quote and the name is the next tt:Name behind it, which
        // requires every listed preset to have one. The joined form is "1 Preset001".
        const std::string body = SoapReplyBody(Post("/onvif/ptz", Ptz("GetPresets", "")));
        std::vector<std::string> out;
        const std::string open = "<tptz:Preset token=\"";
        for (size_t at = body.find(open); at != std::string::npos; at = body.find(open, at)) {
            at += open.size();
            const size_t name = body.find("<tt:Name>", at) + strlen("<tt:Name>");
            out.push_back(body.substr(at, body.find('"', at) - at) + " " +
                          body.substr(name, body.find("</tt:Name>", name) - name));
        }
        return out;
    };
    // Like Send, this also reports keys that are gone, which removing a preset needs.
    const auto changes = [this](const std::string &action, std::string *reply) {
        const std::map<std::string, std::string> stored = Stored({"/Ptz/Preset"});
        *reply = Post("/onvif/ptz", action);
        const std::map<std::string, std::string> after = Stored({"/Ptz/Preset"});
        std::vector<std::string> changed;
        for (const auto &kv : after) {
            if (stored.count(kv.first) == 0 || stored.at(kv.first) != kv.second) {
                changed.push_back(kv.first);
            }
        }
        for (const auto &kv : stored) {
            if (after.count(kv.first) == 0) changed.push_back(kv.first + " (gone)");
        }
        return changed;
    };
    for (const PresetRow &row : rows) {
        SCOPED_TRACE(row.what);
        std::string reply;
        // The stored objects are compared before the list is read, so reading the list cannot have
        // a part in the changes reported for this request.
        EXPECT_EQ(changes(row.action, &reply), row.changed) << SoapReplyBody(reply);
        if (row.refusal) {
            EXPECT_EQ(Status(reply), 400) << SoapReplyBody(reply);
            EXPECT_NE(reply.find(row.refusal), std::string::npos) << SoapReplyBody(reply);
        } else {
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
        }
        const std::vector<std::string> now = listed();
        EXPECT_EQ(now, row.listed);
        // Every preset set again as listed: nothing changes.
        for (const std::string &preset : now) {
            // The first space separates token and name, and all behind it belongs to the name: "2
            // Yard  " gives the token "2" and the name "  Yard  ", with its spaces. The name is
            // still escaped from the reply and can go into the next request as it is.
            const std::string token = preset.substr(0, preset.find(' '));
            const std::string name = preset.substr(preset.find(' ') + 1);
            EXPECT_EQ(changes(Ptz("SetPreset", Preset(token.c_str(), name.c_str())), &reply),
                      std::vector<std::string>{})
                << preset;
            // The answer must return the same number. A new one would mean that a preset was
            // created instead of set again.
            EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "tptz:PresetToken"), token);
        }
        // Checks the sum of all the repeated requests, in case one altered the list without
        // changing the stored object, as a rename does.
        EXPECT_EQ(listed(), now);
    }
}

// SetSystemDateAndTime takes the type, daylight saving flag, zone and date a
// client sends; each row changes exactly the stored settings it names (the
// clock itself is camsim's offset from the host clock, shown by the Get).
struct TimeRow {
    const char *what;
    std::string set;                   // the Set's parameters
    // Other than in the encoder rows the new value is part of the entry, separated by a space, so
    // a row proves what was written and not just where.
    std::vector<std::string> changed;  // "path value" of the stored settings
    // Checked after every row, the refused ones included, and so it must also be given where the
    // row does not concern the zone.
    const char *tz;                    // the TZ shown afterwards
    const char *utcDate = nullptr;     // "year-month-day" shown afterwards
    const char *refusal = nullptr;     // the refusal's subcode
};

// Type and daylight saving flag are plain text, so the rows can send values that are none, such as
// "yes" or "NTPAuto". more holds the optional zone or date, or is empty.
std::string TimeSet(const char *type, const char *dst, const std::string &more) {
    return std::string("<tds:DateTimeType>") + type + "</tds:DateTimeType><tds:DaylightSavings>" +
           dst + "</tds:DaylightSavings>" + more;
}

std::string TzParam(const std::string &tz) {
    return "<tds:TimeZone><tt:TZ>" + tz + "</tt:TZ></tds:TimeZone>";
}

// The time is fixed at 12:34:56, more than eleven hours from midnight on either side. The clock
// runs on after the Set, and so the date read back a moment later is still the one sent. The
// numbers are text, which lets a row send February 30.
std::string UtcParam(const char *y, const char *mo, const char *d) {
    return std::string("<tds:UTCDateTime><tt:Date><tt:Year>") + y + "</tt:Year><tt:Month>" + mo +
           "</tt:Month><tt:Day>" + d +
           "</tt:Day></tt:Date><tt:Time><tt:Hour>12</tt:Hour><tt:Minute>34</tt:Minute>"
           "<tt:Second>56</tt:Second></tt:Time></tds:UTCDateTime>";
}

TEST_F(RoundTripThroughCamsim, TheDateAndTimeChangeExactlyWhatWasSent) {
    // The camera's daylight saving rule as it stands before a row edits it, joined to the zone the
    // first row sets. A row keeps a pointer into this string, so it has to live as long as the
    // table.
    const std::string kDst = "CST-09:00CDT-10:00,M3.5.0/02:00:00,M10.5.0/03:00:00";
    // In the POSIX form M3.5.0 means the last Sunday of March. The new rule M4.1.0 differs in
    // month and week, so exactly Month 4 and WeekIdx 1 are stored, while the weekday and the
    // unchanged end in October are not listed. The refused rows behind it must all show this new
    // rule, and switching daylight saving off shows the bare zone again.
    const TimeRow rows[] = {
        // In the form the camera shows a zone; without a daylight saving part
        // its shift and rule stay as they are.
        {"time zone",
         TimeSet("Manual", "false", TzParam("CST-09:00")),
         {"/Core/Time/AllTime/TimeZone/Zone 28"},
         "CST-09:00"},
        {"manual date",
         TimeSet("Manual", "false", UtcParam("2030", "6", "15")),
         {},
         "CST-09:00",
         "2030-6-15"},
        {"NTP on", TimeSet("NTP", "false", ""), {"/Core/Time/AllTime/NTP/Enable 1"}, "CST-09:00"},
        {"manual again",
         TimeSet("Manual", "false", ""),
         {"/Core/Time/AllTime/NTP/Enable 0"},
         "CST-09:00"},
        {"daylight saving on",
         TimeSet("Manual", "true", ""),
         {"/Core/Time/AllTime/DST/Enable 1"},
         kDst.c_str()},
        {"daylight saving rule",
         TimeSet("Manual", "true", TzParam("CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00")),
         {"/Core/Time/AllTime/DST/StartTime/Month 4", "/Core/Time/AllTime/DST/StartTime/WeekIdx 1"},
         "CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00"},
        {"a day that does not exist",
         TimeSet("Manual", "true", UtcParam("2030", "2", "30")),
         {},
         "CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00",
         nullptr,
         "ter:InvalidDateTime"},
        {"a zone of seconds",
         TimeSet("Manual", "true", TzParam("CST-09:00:30")),
         {},
         "CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00",
         nullptr,
         "ter:InvalidTimeZone"},
        {"a daylight saving switch that is none",
         TimeSet("Manual", "yes", ""),
         {},
         "CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00",
         nullptr,
         "ter:ConfigModify"},
        {"a type that is neither NTP nor Manual",
         TimeSet("NTPAuto", "true", ""),
         {},
         "CST-09:00CDT-10:00,M4.1.0/02:00:00,M10.5.0/03:00:00",
         nullptr,
         "ter:ConfigModify"},
        {"daylight saving off",
         TimeSet("Manual", "false", ""),
         {"/Core/Time/AllTime/DST/Enable 0"},
         "CST-09:00"},
    };
    const std::string get = Action("tds", "GetSystemDateAndTime", "");
    // Sends one Set and gives back the reply, with the changes in the second argument. That is
    // cleared first, as the test uses the same list for both requests of a row.
    const auto set = [this](const std::string &params, std::vector<std::string> *changed) {
        const std::map<std::string, std::string> stored = Stored({kTime});
        const std::string reply =
            Post("/onvif/device_service", Action("tds", "SetSystemDateAndTime", params));
        changed->clear();
        for (const auto &kv : Stored({kTime})) {
            auto was = stored.find(kv.first);
            if (was == stored.end() || was->second != kv.second) {
                changed->push_back(kv.first + " " + kv.second);
            }
        }
        return reply;
    };
    for (const TimeRow &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> changed;
        std::string reply = set(row.set, &changed);
        EXPECT_EQ(changed, row.changed);
        if (row.refusal) {
            EXPECT_EQ(Status(reply), 400) << SoapReplyBody(reply);
            EXPECT_NE(reply.find(row.refusal), std::string::npos) << SoapReplyBody(reply);
        } else {
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
        }
        // One reading serves the checks of this row and supplies the values that are sent back
        // afterwards.
        const std::string shown = SoapReplyBody(Post("/onvif/device_service", get));
        EXPECT_EQ(SoapBodyText(shown, "tt:TZ"), row.tz) << shown;
        if (row.utcDate) {
            // Narrowed to tt:UTCDateTime first, so that a date found elsewhere in the reply is not
            // taken for it. The parts are joined as shown, without padding: 2030-6-15.
            const std::string date = ElementOf(ElementOf(shown, "tt:UTCDateTime"), "tt:Date");
            EXPECT_EQ(SoapBodyText(date, "tt:Year") + "-" + SoapBodyText(date, "tt:Month") + "-" +
                          SoapBodyText(date, "tt:Day"),
                      row.utcDate)
                << shown;
        }
        // What the camera shows, sent back, changes nothing.
        reply = set(TimeSet(SoapBodyText(shown, "tt:DateTimeType").c_str(),
                            SoapBodyText(shown, "tt:DaylightSavings").c_str(),
                            TzParam(SoapBodyText(shown, "tt:TZ"))),
                    &changed);
        // Expected after a refused row too, since what is sent back are the values still in force,
        // not the refused ones. The date is left out, so the clock is not set again.
        EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
        EXPECT_EQ(changed, std::vector<std::string>{}) << "sent back";
    }
}

// The scopes: a client sends every configurable scope back with the name
// it changed; only the camera's name is stored.
TEST_F(RoundTripThroughCamsim, TheCameraNameChangesAloneAmongTheScopes) {
    const char *const kVersion = "/Core/Version";
    // The reply lists definition and item of each scope in two sets of elements that are matched
    // by position; the shorter one ends the loop. Fixed scopes are dropped, because SetScopes is
    // sent the configurable ones alone.
    const auto configurable = [this] {
        const std::string body =
            SoapReplyBody(Post("/onvif/device_service", Action("tds", "GetScopes", "")));
        const std::vector<std::string> defs = SoapBodyTexts(body, "tt:ScopeDef");
        const std::vector<std::string> items = SoapBodyTexts(body, "tt:ScopeItem");
        std::vector<std::string> out;
        for (size_t i = 0; i < defs.size() && i < items.size(); ++i) {
            if (defs[i] == "Configurable") out.push_back(items[i]);
        }
        return out;
    };
    const std::vector<std::string> before = configurable();
    std::vector<std::string> edited = before;
    std::string scopes;
    for (std::string &scope : edited) {
        // rfind with position 0 can match at the front only, so this is a test for the prefix. The
        // space in the new name is sent as %20, as a scope is a URI, and is expected to be stored
        // as a real space.
        if (scope.rfind("onvif://www.onvif.org/name/", 0) == 0) {
            scope = "onvif://www.onvif.org/name/Gate%20East";
        }
        scopes += "<tds:Scopes>" + scope + "</tds:Scopes>";
    }
    // Fails if no configurable scope carries a name, in which case the request would test nothing.
    ASSERT_NE(edited, before);
    const std::map<std::string, std::string> stored = Stored({kVersion});
    const std::string reply = Post("/onvif/device_service", Action("tds", "SetScopes", scopes));
    EXPECT_EQ(Status(reply), 200) << reply;
    const std::map<std::string, std::string> after = Stored({kVersion});
    std::vector<std::string> changed;
    for (const auto &kv : after) {
        if (stored.count(kv.first) == 0 || stored.at(kv.first) != kv.second) {
            changed.push_back(kv.first + " " + kv.second);
        }
    }
    // A single entry, with the JSON quotes around the text: the scopes sent back unchanged must
    // leave no trace among the stored values.
    EXPECT_EQ(changed, std::vector<std::string>{"/Core/Version/DeviceName \"Gate East\""});
    EXPECT_EQ(configurable(), edited);
    // Sent back as shown: nothing changes.
    std::string shown;
    // The scopes are read again for this, not taken from edited, so that the request repeats what
    // the camera really shows.
    for (const std::string &scope : configurable())
        shown += "<tds:Scopes>" + scope + "</tds:Scopes>";
    const std::string again = Post("/onvif/device_service", Action("tds", "SetScopes", shown));
    EXPECT_EQ(Status(again), 200) << SoapReplyBody(again);
    EXPECT_EQ(Stored({kVersion}), after);
    EXPECT_EQ(configurable(), edited);
}

// The interface: its settings as GetNetworkInterfaces shows them, one
// edited and sent back. The change is made after the answer, so its put is
// waited for in camsim's journal.
struct InterfaceRow {
    const char *what;
    const char *from;                  // this text of the settings shown ...
    const char *to;                    // ... becomes this
    // Sorted by path and with the new value as JSON text, so addresses stand in quotes and numbers
    // do not.
    std::vector<std::string> changed;  // "path value" of the stored interface
    const char *refusal = nullptr;     // the refusal's subcode
};

TEST_F(RoundTripThroughCamsim, TheInterfaceChangesExactlyTheEditedField) {
    // From an address of camsim's fresh state (not the host's).
    ASSERT_EQ(cam_.Camsim().Ctl({"state", "put", kNetwork,
                                 R"({"Eth":{"0":{"IpAddrV4":"192.168.1.64","EnableDhcp":0,)"
                                 R"("IpMaskV4":"255.255.255.0"}}})"}),
              0);
    const std::string eth = std::string(kNetwork) + "/Eth/0/";
    // The prefix goes from 24 to 16 to 20; 20 bits fill two octets and the upper half of the
    // third, 11110000, which is 240. The broadcast row relies on that prefix: with 20 bits, 15 in
    // the third octet and 255 in the last set all twelve host bits. The two rows that switch
    // Enabled include the neighbouring tag, as the same element occurs at two levels.
    const InterfaceRow rows[] = {
        {"address",
         "<tt:Address>192.168.1.64<",
         "<tt:Address>192.168.1.65<",
         {eth + "IpAddrV4 \"192.168.1.65\""}},
        {"prefix length",
         "<tt:PrefixLength>24<",
         "<tt:PrefixLength>16<",
         {eth + "IpMaskV4 \"255.255.0.0\""}},
        {"prefix length of no octet",
         "<tt:PrefixLength>16<",
         "<tt:PrefixLength>20<",
         {eth + "IpMaskV4 \"255.255.240.0\""}},
        {"DHCP on", "<tt:DHCP>false<", "<tt:DHCP>true<", {eth + "EnableDhcp 1"}},
        {"DHCP off", "<tt:DHCP>true<", "<tt:DHCP>false<", {eth + "EnableDhcp 0"}},
        {"prefix length beyond 32",
         "<tt:PrefixLength>20<",
         "<tt:PrefixLength>33<",
         {},
         "ter:InvalidArgVal"},
        {"the subnet's broadcast address",
         "<tt:Address>192.168.1.65<",
         "<tt:Address>192.168.15.255<",
         {},
         "ter:InvalidIPv4Address"},
        // What the camera shows and cannot change.
        {"MTU", "<tt:MTU>1500<", "<tt:MTU>1400<", {}, "ter:ConfigModify"},
        {"interface off",
         "<tt:Enabled>true</tt:Enabled><tt:MTU>",
         "<tt:Enabled>false</tt:Enabled><tt:MTU>",
         {},
         "ter:ConfigModify"},
        {"IPv4 off",
         "<tt:IPv4><tt:Enabled>true<",
         "<tt:IPv4><tt:Enabled>false<",
         {},
         "ter:ConfigModify"},
        {"IPv6 on",
         "</tt:IPv4>",
         "</tt:IPv4><tt:IPv6><tt:Enabled>true</tt:Enabled></tt:IPv6>",
         {},
         "ter:ConfigModify"},
        {"link autonegotiation",
         "<tt:MTU>",
         "<tt:Link><tt:AutoNegotiation>true</tt:AutoNegotiation><tt:Speed>100</tt:Speed>"
         "<tt:Duplex>Full</tt:Duplex></tt:Link><tt:MTU>",
         {},
         "ter:ConfigModify"},
        {"a DHCP switch that is none", "<tt:DHCP>false<", "<tt:DHCP>yes<", {}, "ter:ConfigModify"},
    };
    // The settings as a client sends back what it read.
    const auto shown = [this] {
        // The settings are put together from single values of the reply, since the Set arranges
        // them differently from the Get. The IPv4 switch is written as true and not read, so the
        // comparisons below say nothing about it.
        const std::string body =
            SoapReplyBody(Post("/onvif/device_service", Action("tds", "GetNetworkInterfaces", "")));
        return "<tt:Enabled>" + SoapBodyText(body, "tt:Enabled") + "</tt:Enabled><tt:MTU>" +
               SoapBodyText(body, "tt:MTU") +
               "</tt:MTU><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>" +
               SoapBodyText(body, "tt:Address") + "</tt:Address><tt:PrefixLength>" +
               SoapBodyText(body, "tt:PrefixLength") + "</tt:PrefixLength></tt:Manual><tt:DHCP>" +
               SoapBodyText(body, "tt:DHCP") + "</tt:DHCP></tt:IPv4>";
    };
    const auto set = [this](const std::string &settings, std::vector<std::string> *changed) {
        const std::map<std::string, std::string> stored = Stored({kNetwork});
        // Comes before the request, so that a put made right after the answer is in the journal by
        // the time the loop looks.
        cam_.Camsim().Journal(true);
        const std::string reply =
            Post("/onvif/device_service",
                 Action("tds", "SetNetworkInterfaces",
                        "<tds:InterfaceToken>eth0</tds:InterfaceToken><tds:NetworkInterface>" +
                            settings + "</tds:NetworkInterface>"));
        // An accepted change is put after the answer.
        for (int i = 0; Status(reply) == 200 && i < 100; ++i) {
            // One put to the network object ends the wait. Only a 200 is waited for; a refusal
            // goes straight on. If no put comes, the loop gives up after 100 turns of 50 ms, about
            // five seconds, and the comparison below decides whether one was needed.
            bool put = false;
            for (const CamsimJournalEntry &e : cam_.Camsim().Journal()) {
                put = put || (e.method == "put" && e.uri.find("NetAttr") != std::string::npos);
            }
            if (put) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        changed->clear();
        for (const auto &kv : Stored({kNetwork})) {
            if (stored.count(kv.first) == 0 || stored.at(kv.first) != kv.second) {
                changed->push_back(kv.first + " " + kv.second);
            }
        }
        return reply;
    };
    for (const InterfaceRow &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string before = shown();
        std::string edited = before;
        const size_t at = edited.find(row.from);
        // In the test body itself an ASSERT ends the whole test, unlike in Run. A missing text
        // means that an earlier row did not leave the expected value, and the rows behind it could
        // not be trusted.
        ASSERT_NE(at, std::string::npos) << before;
        edited.replace(at, strlen(row.from), row.to);
        std::vector<std::string> changed;
        std::string reply = set(edited, &changed);
        EXPECT_EQ(changed, row.changed);
        if (row.refusal) {
            EXPECT_EQ(Status(reply), 400) << SoapReplyBody(reply);
            EXPECT_NE(reply.find(row.refusal), std::string::npos) << SoapReplyBody(reply);
            EXPECT_EQ(shown(), before);
        } else {
            EXPECT_EQ(Status(reply), 200) << SoapReplyBody(reply);
            // Read after the put was seen, so the new settings are already in place, and the text
            // built by shown must equal the edited one to the letter.
            EXPECT_EQ(shown(), edited);
        }
        // Read once more and sent back, so a refused row is followed by its old settings and an
        // accepted one by its new. Both must be taken with 200 and change nothing.
        const std::string now = shown();
        reply = set(now, &changed);
        EXPECT_EQ(Status(reply), 200) << "sent back:\n" << SoapReplyBody(reply);
        EXPECT_EQ(changed, std::vector<std::string>{}) << "sent back";
    }
}

}  // namespace
