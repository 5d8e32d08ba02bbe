// camsim's device URIs on a fresh state: tree get/put, the aliased network
// paths, device name, presets, the camera clock and time zones.
#include "sim/camsim_uri.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/camsim_journal.h"
#include "tests/support/jpeg_size.h"
#include "tests/support/pattern_text.h"

#ifdef TEST_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// A file that cannot be opened gives an empty string, just like an empty file, so the caller's
// next check has to catch it.
std::string ReadAll(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

#ifdef TEST_HAVE_TURBOJPEG
// The pitch of 0 makes TurboJPEG pack the rows at w * 3 bytes, which is the stride the snapshot
// test passes on when it reads the text. w and h size both the buffer and the requested output, so
// they must be the values JpegSize found.
bool DecodeRgb(const std::string &jpeg, int w, int h, std::vector<uint8_t> *rgb) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return false;
    rgb->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    const int rc =
        tjDecompress2(tj, reinterpret_cast<const unsigned char *>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), rgb->data(), w, 0, h, TJPF_RGB, 0);
    // Released before the result is looked at, so a failed decode does not leak the handle.
    tjDestroy(tj);
    return rc == 0;
}
#endif

// Requests go straight to CamsimUri_Handle, with no server between. Each test has its own
// directory and state, while the calls within one test share state_, so a put is seen by the gets
// after it and the order of calls matters.
class CamsimUri : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/camsim-uri-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The directory is new, so nothing is stored at this path when Load runs.
        settings_.statePath = dir_ + "/state.json";
        settings_.adminPassword = "admin-pass";
        settings_.ifname = "camsim-none0";  // absent: the fresh fallback values
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a state
        // that did not load.
        ASSERT_EQ(state_.Load(settings_, &error), 0) << error;
    }
    // Takes the snapshots along with the state file, as the camera writes both below dir_.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Code of the request; *data the reply's Data.
    int Call(const char *method, const std::string &uri, const char *json = nullptr,
             WireDoc *data = nullptr, time_t now = 0, int authMethod = 1) {
        CamsimUriContext ctx;
        ctx.state = &state_;
        ctx.settings = &settings_;
        ctx.authMethod = authMethod;
        // The host time is passed in and not read here, so a clock test can let a minute pass by
        // adding 60.
        ctx.now = now;
        // cJSON_Parse returns null for text it cannot parse, which is the same as sending no body:
        // a typo in a test's JSON shows up as a bodiless request.
        WireDoc body(json ? cJSON_Parse(json) : nullptr);
        WireDoc out;
        std::string describe;
        int code = CamsimUri_Handle(&ctx, method, uri, body.get(), &out, &describe);
        // Assigned whatever the code is, so a refused call also replaces what an earlier one left
        // in *data.
        if (data) *data = std::move(out);
        return code;
    }

    // The path may go down several levels, as in "UTCTime/Year". A missing member and one that is
    // not a number both read as -9999, a value no test expects from a real setting.
    static int Int(const cJSON *obj, const std::string &path) {
        const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
        return cJSON_IsNumber(item) ? item->valueint : -9999;
    }
    // A missing or non-string member reads as "<absent>", which keeps it apart from a member
    // holding an empty string.
    static std::string Str(const cJSON *obj, const std::string &path) {
        const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
        return cJSON_IsString(item) ? item->valuestring : "<absent>";
    }

    std::string dir_;
    // A member because each request's context points to it; a test may change it and load the
    // state again, as the one for the camera kinds does.
    CamsimSettings settings_;
    CamsimState state_;
};

TEST_F(CamsimUri, FreshCameraAnswersTheDaemonsUris) {
    const char *uris[] = {"/Core/Version",
                          "/Webserver/Port",
                          "/BoardSys/Video/Attribute/Device0/Channel0/Stream0",
                          "/BoardSys/Video/Attribute/Device0/Channel0/Stream2",
                          "/BoardSys/Video/Ability/Venc/Device0/Channel0/Stream1",
                          "/BoardSys/VideoInput/Attribute/Device0",
                          "/BoardSys/Image/Attribute/Device0",
                          "/BoardSys/Osd/ChannelName/Attribute/All",
                          "/BoardSys/Osd/Time/Attribute/All",
                          "/BoardSys/Osd/MulString/Attribute/All",
                          "/NetWork/NetAttr/Eth/0",
                          "/NetWork/NetAttr/DNS",
                          "/MediaServer/Rtsp/Attribute",
                          "/Ptz/Preset",
                          "/BoardSys/Event/Motion/Attribute/Device0/Channel0",
                          "/Core/Time/AllTime"};
    // A non-fatal check with the URI in its message, so one run names each URI that fails.
    for (const char *uri : uris) EXPECT_EQ(Call("get", uri), 0) << uri;
    WireDoc data;
    ASSERT_EQ(Call("get", "/Webserver/Port", nullptr, &data), 0);
    EXPECT_EQ(Int(data.get(), "httpPort"), 80);
    EXPECT_EQ(Int(data.get(), "httpsPort"), 443);
    ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
    // The fixture leaves settings_.kind at its default, which has to report a camera that is not a
    // dome.
    EXPECT_EQ(Int(data.get(), "IsOfDome"), 0);
    EXPECT_NE(Str(data.get(), "SerialNumber"), "");
}

// The checks ask only for a code other than 0, so which code a refusal gives is left open here.
TEST_F(CamsimUri, UnknownUriAndMethodAreRefused) {
    EXPECT_NE(Call("get", "/Core/NoSuchThing"), 0);
    EXPECT_NE(Call("put", "/Core/NoSuchThing", "{}"), 0);
    EXPECT_NE(Call("post", "/Core/Version"), 0);
    // The body is valid JSON but an array, where the other puts send an object.
    EXPECT_NE(Call("put", "/Core/Version", "[1]"), 0);
}

TEST_F(CamsimUri, PutChangesWhatLaterGetsReturnAcrossSpellings) {
    // The put spells the path "Network" and the get below "NetWork"; both must reach the same
    // settings.
    ASSERT_EQ(
        Call(
            "put", "/Network/NetAttr/Eth/0",
            R"({"EthName":"eth0","EnableDhcp":0,"IpAddrV4":"10.1.2.3","IpMaskV4":"255.255.0.0","GatewayV4":"10.1.0.1"})"),
        0);
    WireDoc data;
    ASSERT_EQ(Call("get", "/NetWork/NetAttr/Eth/0", nullptr, &data), 0);
    EXPECT_EQ(Str(data.get(), "IpAddrV4"), "10.1.2.3");
    EXPECT_EQ(Str(data.get(), "IpMaskV4"), "255.255.0.0");
    EXPECT_NE(Str(data.get(), "MacAddr"), "<absent>") << "members the put did not name stay";

    ASSERT_EQ(Call("get", "/BoardSys/Video/Attribute/Device0/Channel0/Stream1", nullptr, &data), 0);
    ASSERT_EQ(
        Call("put", "/BoardSys/Video/Attribute/Device0/Channel0/Stream1", R"({"Bitrate":777})"), 0);
    // An all-lowercase path with an unrelated query must still find the stream changed above.
    ASSERT_EQ(Call("get", "/boardsys/video/attribute/device0/channel0/stream1?x=1", nullptr, &data),
              0);
    EXPECT_EQ(Int(data.get(), "Bitrate"), 777);
    // The put named only Bitrate, so the width keeps its earlier value.
    EXPECT_EQ(Int(data.get(), "Width"), 704);
}

TEST_F(CamsimUri, DeviceNamePutShowsInVersion) {
    // Written through one URI and read through another. The angle brackets must come back as sent,
    // without escaping.
    ASSERT_EQ(Call("put", "/Core/DeviceName", R"({"DeviceName":"Lobby <east>"})"), 0);
    WireDoc data;
    ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
    EXPECT_EQ(Str(data.get(), "DeviceName"), "Lobby <east>");
    // An object without the DeviceName member is refused and not taken as an empty change.
    EXPECT_NE(Call("put", "/Core/DeviceName", R"({"Name":"x"})"), 0);
    EXPECT_EQ(Call("put", "/Core/Power/Reboot"), 0);
}

TEST_F(CamsimUri, PresetsSetListedGotoAndRemoved) {
    EXPECT_EQ(Call("put", "/Ptz/Preset?Token=1"), 0);
    EXPECT_EQ(Call("put", "/Ptz/Preset?Token=4"), 0);
    EXPECT_EQ(Call("put", "/Ptz/Preset?Token=4"), 0) << "setting twice keeps one";
    WireDoc data;
    ASSERT_EQ(Call("get", "/Ptz/Preset", nullptr, &data), 0);
    const cJSON *list = cJSON_GetObjectItem(data.get(), "Presets");
    // Tokens 1, 4 and 4 leave two entries. The check is fatal because the next line reads the
    // second one; a missing list counts as size 0 and stops here too.
    ASSERT_EQ(cJSON_GetArraySize(list), 2);
    EXPECT_EQ(Int(cJSON_GetArrayItem(list, 1), "Token"), 4);
    EXPECT_EQ(Call("put", "/Ptz/Preset?Goto=4"), 0);
    // Preset 3 was never set, so there is nothing to go to.
    EXPECT_NE(Call("put", "/Ptz/Preset?Goto=3"), 0);
    EXPECT_EQ(Call("delete", "/Ptz/Preset?Token=1"), 0);
    // The same delete succeeded one line earlier; with the preset gone it must fail.
    EXPECT_NE(Call("delete", "/Ptz/Preset?Token=1"), 0);
    // Tokens 1 and 4 were accepted, so the refusal of 256 shows an upper limit on the number.
    EXPECT_NE(Call("put", "/Ptz/Preset?Token=256"), 0);
}

TEST_F(CamsimUri, SnapshotIsAJpegOfTheStreamsPicture) {
    WireDoc data;
    // The reply carries the path of a file and not the picture itself.
    ASSERT_EQ(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream1", nullptr, &data), 0);
    std::string path = Str(data.get(), "Path");
    // rfind from position 0 can match only at the start, so this means "begins with": the picture
    // must lie below the test's own directory.
    EXPECT_EQ(path.rfind(dir_ + "/", 0), 0u) << path;
    std::string jpeg = ReadAll(path);
    int w = 0, h = 0;
    // Fatal because the substr below needs at least two bytes; an unreadable file arrives here as
    // an empty string.
    ASSERT_TRUE(JpegSize(jpeg, &w, &h)) << path;
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);
    // FF D9 is the JPEG end-of-image marker, so the file was written to its end.
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
#ifdef TEST_HAVE_TURBOJPEG
    // The picture camrtsp streams: the camera's name and the stream's settings on it.
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeRgb(jpeg, w, h, &rgb));
    EXPECT_EQ(PatternText_ReadLine(rgb.data(), w * 3, 3, w, h, 0, 8), "IPCamera");
    EXPECT_EQ(PatternText_ReadLine(rgb.data(), w * 3, 3, w, h, 2, 24), "704x576 25fps 1024kbit/s");
#endif

    // A change of the stream's resolution shows in the next picture.
    ASSERT_EQ(Call("put", "/BoardSys/Video/Attribute/Device0/Channel0/Stream1",
                   R"({"Width":640,"Height":360})"),
              0);
    ASSERT_EQ(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream1", nullptr, &data), 0);
    // The path is taken from the new reply, and w and h are overwritten with the new picture's
    // size.
    ASSERT_TRUE(JpegSize(ReadAll(Str(data.get(), "Path")), &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    EXPECT_NE(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream7"), 0);
    // A valid stream at the start is not enough: further segments after Stream0 make the request
    // fail.
    EXPECT_NE(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream0/../../x"), 0);
}

// The encoder takes what its abilities list, whole or not at all.
TEST_F(CamsimUri, EncoderChangesOutsideTheAbilitiesAreRefused) {
    const char kStream1[] = "/BoardSys/Video/Attribute/Device0/Channel0/Stream1";
    // The rows run in order on one state. The first leaves 640x360 behind, which is why a later
    // put of Height 576 alone is judged as 640x576.
    const struct {
        const char *put;
        bool taken;
    } kCases[] = {
        {R"({"Width":640,"Height":360,"EncodeFormat":1,"Bitrate":900})", true},
        {R"({"Width":1920,"Height":1080})", false},  // the main stream's size
        {R"({"Height":576})", false},                // 640x576 is not listed
        {R"({"EncodeFormat":3})", false},            // no MJPEG on this stream
        {R"({"EncodeFormat":5})", false},            // no such codec
        {R"({"Bitrate":"fast"})", false},
    };
    // Each round reads the settings before and after the put, so a refusal can be shown to have
    // changed nothing.
    for (const auto &c : kCases) {
        WireDoc before;
        ASSERT_EQ(Call("get", kStream1, nullptr, &before), 0);
        const int code = Call("put", kStream1, c.put);
        WireDoc after;
        ASSERT_EQ(Call("get", kStream1, nullptr, &after), 0);
        if (c.taken) {
            EXPECT_EQ(code, 0) << c.put;
            // These numbers belong to the first row, the only one taken; another accepted row
            // would need its own expected values.
            EXPECT_EQ(Int(after.get(), "Width"), 640);
            EXPECT_EQ(Int(after.get(), "Bitrate"), 900);
        } else {
            EXPECT_EQ(code, -5) << c.put;
            // Compares the whole reply, names case-sensitively, so a put that was applied in part
            // before its refusal would show.
            EXPECT_TRUE(cJSON_Compare(before.get(), after.get(), 1)) << c.put;
        }
    }
}

TEST_F(CamsimUri, MotionGridTakesItsOwnSizeOnly) {
    const char kMotion[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";
    WireDoc data;
    ASSERT_EQ(Call("get", kMotion, nullptr, &data), 0);
    EXPECT_EQ(Int(data.get(), "BlockW"), 32);
    // On a fresh camera the grid is 1024 characters, each '1'.
    EXPECT_EQ(Str(data.get(), "Rect"), std::string(1024, '1'));
    const std::string grid =
        "{\"Enable\":0,\"Sensitivity\":5,\"Rect\":\"" + std::string(1024, '0') + "\"}";
    // All zeros differ from the fresh grid, so the last get can tell that this put was stored.
    EXPECT_EQ(Call("put", kMotion, grid.c_str()), 0);
    EXPECT_EQ(Call("put", kMotion, R"({"Rect":"0101"})"), -5);
    // 5 was accepted in the put above and 6 is refused, so the limit lies between them.
    EXPECT_EQ(Call("put", kMotion, R"({"Sensitivity":6})"), -5);
    // Read after both refusals: the grid and sensitivity of the accepted put must still stand.
    ASSERT_EQ(Call("get", kMotion, nullptr, &data), 0);
    EXPECT_EQ(Str(data.get(), "Rect"), std::string(1024, '0'));
    EXPECT_EQ(Int(data.get(), "Sensitivity"), 5);
}

TEST_F(CamsimUri, UtcPutMovesTheCameraClockNotTheHost) {
    const time_t host = 1700000000;  // 2023-11-14 22:13:20 UTC
    ASSERT_EQ(
        Call(
            "put", "/Core/Time/AllTime",
            R"({"UTCTime":{"Year":2030,"Month":1,"Day":2,"Hour":3,"Min":4,"Sec":5},"NTP":{"Enable":1}})",
            nullptr, host),
        0);
    WireDoc data;
    // The camera was set to 03:04:05 at host time, so 60 host seconds later it must show 03:05:05.
    ASSERT_EQ(Call("get", "/Core/Time/AllTime", nullptr, &data, host + 60), 0);
    EXPECT_EQ(Int(data.get(), "UTCTime/Year"), 2030);
    EXPECT_EQ(Int(data.get(), "UTCTime/Day"), 2);
    EXPECT_EQ(Int(data.get(), "UTCTime/Hour"), 3);
    EXPECT_EQ(Int(data.get(), "UTCTime/Min"), 5) << "one minute later";
    EXPECT_EQ(Int(data.get(), "UTCTime/Sec"), 5);
    EXPECT_EQ(Int(data.get(), "NTP/Enable"), 1);
    EXPECT_EQ(Int(data.get(), "TimeZone/Zone"), 14);
    EXPECT_EQ(Int(data.get(), "SysTime/Hour"), 3) << "zone 14 is UTC";

    // A year the clock cannot show is refused and leaves the clock alone.
    EXPECT_NE(Call("put", "/Core/Time/AllTime",
                   R"({"UTCTime":{"Year":2147483647,"Month":12,"Day":31}})", nullptr, host),
              0);
    // Asked at the same host time as before, so an unchanged year means the refused put did not
    // move the clock.
    ASSERT_EQ(Call("get", "/Core/Time/AllTime", nullptr, &data, host + 60), 0);
    EXPECT_EQ(Int(data.get(), "UTCTime/Year"), 2030);

    // A put without UTCTime keeps the clock where it is.
    ASSERT_EQ(Call("put", "/Core/Time/AllTime",
                   R"({"TimeZone":{"Zone":27,"EnableBias":1,"ZoneBias":15}})", nullptr, host),
              0);
    // Back at the host time of the first put, so UTC is 03:04:05 again. Eight hours of zone and 15
    // minutes of bias make it 11:19 local.
    ASSERT_EQ(Call("get", "/Core/Time/AllTime", nullptr, &data, host), 0);
    EXPECT_EQ(Int(data.get(), "UTCTime/Hour"), 3);
    EXPECT_EQ(Int(data.get(), "SysTime/Hour"), 11);
    EXPECT_EQ(Int(data.get(), "SysTime/Min"), 19) << "08:00 zone plus 15 minutes bias";
    // No put in this test named DST, so its start rule comes from the fresh state.
    EXPECT_TRUE(cJSON_IsObject(CamsimState_Find(data.get(), "DST/StartTime", false)));
}

TEST(CamsimTime, LocalOffsetFromZoneBiasAndDst) {
    // minutes is the whole distance from UTC, with zone, bias and daylight saving added up.
    struct Case {
        const char *allTime;
        int minutes;
    };
    const time_t july = 1720000000;  // 2024-07-03, inside a March..October rule
    // A bias counts only when enabled: zone 27 stays at 480 in the first row, while zone 0 goes
    // from -720 to -750. Zone 15 is 60 minutes; the March to October rule covers July and makes it
    // 120, and the October to March rule runs over the year's end, leaves July out and keeps 60.
    const Case cases[] = {
        {R"({"TimeZone":{"Zone":27,"EnableBias":0,"ZoneBias":15}})", 480},
        {R"({"TimeZone":{"Zone":22}})", 330},
        {R"({"TimeZone":{"Zone":0,"EnableBias":1,"ZoneBias":-30}})", -750},
        {R"({"TimeZone":{"Zone":33,"EnableBias":1,"ZoneBias":100}})", 840},
        {R"({"TimeZone":{"Zone":99}})", 780},
        {R"({"TimeZone":{"Zone":15},"DST":{"Enable":1,"Bias":60,
            "StartTime":{"Month":3,"WeekIdx":5,"WeekDay":0,"Hour":2,"Min":0},
            "StopTime":{"Month":10,"WeekIdx":5,"WeekDay":0,"Hour":3,"Min":0}}})",
         120},
        {R"({"TimeZone":{"Zone":15},"DST":{"Enable":1,"Bias":60,
            "StartTime":{"Month":10,"WeekIdx":1,"WeekDay":0,"Hour":2,"Min":0},
            "StopTime":{"Month":3,"WeekIdx":1,"WeekDay":0,"Hour":3,"Min":0}}})",
         60},
    };
    for (const Case &c : cases) {
        WireDoc doc(cJSON_Parse(c.allTime));
        // Stops on a row whose JSON does not parse, before its null document is used.
        ASSERT_TRUE(doc) << c.allTime;
        EXPECT_EQ(CamsimTime_LocalOffsetMinutes(doc.get(), july), c.minutes) << c.allTime;
    }
}

TEST(CamsimJournal, SecretsAreMasked) {
    CamsimJournal journal;
    WireDoc data(cJSON_Parse(
        R"({"User":{"Name":"bob","Password":"hunter2","Level":1},"NewPwd":7,"Keep":"x"})"));
    // The data mixes a nested password, a secret held as a number and an ordinary member, so
    // masking has to go below the top level and leave the rest alone.
    journal.Add("Onvif", "put", "/Access/UserCfg", 1, "(null)", data.get());
    WireDoc list = journal.List();
    char *text = cJSON_PrintUnformatted(list.get());
    // cJSON allocates the text, so it is copied and then freed before the checks.
    std::string printed = text;
    free(text);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"Password\":\"***\""), std::string::npos) << printed;
    // The value was the number 7; masking turns it into the string "***", so a secret's type is
    // not kept.
    EXPECT_NE(printed.find("\"NewPwd\":\"***\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"Keep\":\"x\""), std::string::npos) << printed;
}

TEST(CamsimJournal, SecretsInsideContainersAreMasked) {
    // Values under a secret-looking container, and members of more than a
    // handful of sibling objects, are masked too.
    std::string wide = "[";
    // Adds 100 sibling objects, with a comma before each but the first to keep the array valid.
    for (int i = 0; i < 100; i++)
        wide += std::string(i ? "," : "") + R"({"Password":"wide-secret"})";
    wide += "]";
    WireDoc data(
        cJSON_Parse((R"({"Pwds":["list-secret"],"Password":{"Value":"nested-secret"},"Users":)" +
                     wide + R"(,"Name":"kept"})")
                        .c_str()));
    ASSERT_TRUE(data);
    // The redacted tree is the caller's to release, so a WireDoc takes it.
    WireDoc masked(CamsimJournal_Redact(data.get()));
    char *text = cJSON_PrintUnformatted(masked.get());
    std::string printed = text;
    free(text);
    // The three kinds of secret value share the word "secret", and no member name contains it, so
    // one search covers them all.
    EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;
    // The container stays an array and only its element is masked.
    EXPECT_NE(printed.find(R"("Pwds":["***"])"), std::string::npos) << printed;
    // "Value" is masked because of the member above it, not because of its own name.
    EXPECT_NE(printed.find(R"("Password":{"Value":"***"})"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"("Name":"kept")"), std::string::npos) << printed;
}

// The image attributes are kept by group, as the "Type" of a request names
// it; the OSD module refuses a text longer than its 127-byte field.
TEST_F(CamsimUri, ImageAttributesByTypeAndOsdTextField) {
    const std::string attr = "/BoardSys/Image/Attribute/Device0";
    EXPECT_EQ(Call("put", attr, R"({"Type":15,"Brightness":60})"), 0);
    EXPECT_EQ(Call("put", attr, R"({"Type":4,"Enable":0})"), 0);
    WireDoc data;
    // The get carries a body too: its Type picks the group to return.
    ASSERT_EQ(Call("get", attr, R"({"Type":15})", &data), 0);
    EXPECT_EQ(Int(data.get(), "Brightness"), 60);
    // Only Brightness was put, so Contrast shows the group's fresh value.
    EXPECT_EQ(Int(data.get(), "Contrast"), 128);
    EXPECT_EQ(Int(data.get(), "Type"), -9999) << "the type is not stored";
    ASSERT_EQ(Call("get", attr, R"({"Type":4})", &data), 0);
    EXPECT_EQ(Int(data.get(), "Enable"), 0);
    // The put for type 4 named only Enable, so Level keeps its fresh value in the same way.
    EXPECT_EQ(Int(data.get(), "Level"), 128);
    EXPECT_EQ(Call("get", attr, R"({"Type":99})"), -1);

    const std::string mul = "/BoardSys/Osd/MulString/Attribute/All";
    const std::string at127 =
        R"({"MulOsdList":[{"String":")" + std::string(127, 'a') + R"(","Enable":1}]})";
    const std::string at128 =
        R"({"MulOsdList":[{"String":")" + std::string(128, 'a') + R"(","Enable":1}]})";
    EXPECT_EQ(Call("put", mul, at127.c_str()), 0);
    EXPECT_EQ(Call("put", mul, at128.c_str()), -1);
    // The 128-character put was refused, so the 127-character text from before it must still be
    // there.
    ASSERT_EQ(Call("get", mul, nullptr, &data), 0);
    EXPECT_EQ(Str(cJSON_GetArrayItem(cJSON_GetObjectItem(data.get(), "MulOsdList"), 0), "String"),
              std::string(127, 'a'));
}

// The kind camsim is started as decides which movement commands it takes,
// and is reported over what the state holds.
TEST_F(CamsimUri, TheKindDecidesWhatMoves) {
    // A dome takes both commands, a lens camera only the lens one and a fixed camera neither; -3
    // is the code for a movement the kind does not have.
    const struct {
        const char *kind;
        int isOfDome, lensSupport;
        int move, lens;  // codes of a pan and of a lens command
    } cases[] = {{"fixed", 0, 0, -3, -3}, {"dome", 1, 1, 0, 0}, {"lens", 0, 1, -3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        settings_.kind = c.kind;
        std::string error;
        // Loaded again on the same state path for each kind, so the new kind must win over
        // anything an earlier round left.
        ASSERT_EQ(state_.Load(settings_, &error), 0) << error;
        WireDoc data;
        ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
        EXPECT_EQ(Int(data.get(), "IsOfDome"), c.isOfDome);
        EXPECT_EQ(Int(data.get(), "LensSupport"), c.lensSupport);
        // The doubled "&" is deliberate input: the empty parameter between must not upset the
        // request.
        EXPECT_EQ(Call("put", "/Ptz/Move/Continuous?Pan=5&&Tilt=0"), c.move);
        EXPECT_EQ(Call("put", "/Ptz/Stop"), c.move);
        EXPECT_EQ(
            Call("put", "/BoardSys/Image/Cmd", R"({"Type":11,"CmdParam":{"Device":0,"Stop":1}})"),
            c.lens);
    }
    int dome = 0, lens = 0;
    // An unknown kind name gives -1.
    EXPECT_EQ(CamsimKind_Identity("ptz", &dome, &lens), -1);
}

}  // namespace
