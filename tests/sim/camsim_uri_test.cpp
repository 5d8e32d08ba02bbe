// camsim's device URIs on a fresh state: tree get/put, the aliased network
// paths, device name, presets, the camera clock and time zones.
#include "sim/camsim_uri.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/camsim_journal.h"

namespace {

class CamsimUri : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/camsim-uri-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        settings_.statePath = dir_ + "/state.json";
        settings_.adminPassword = "admin-pass";
        settings_.ifname = "camsim-none0";  // absent: the fresh fallback values
        std::string error;
        ASSERT_EQ(state_.Load(settings_, &error), 0) << error;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Code of the request; *data the reply's Data.
    int Call(const char *method, const std::string &uri, const char *json = nullptr,
             WireDoc *data = nullptr, time_t now = 0, int authMethod = 1) {
        CamsimUriContext ctx;
        ctx.state = &state_;
        ctx.settings = &settings_;
        ctx.authMethod = authMethod;
        ctx.now = now;
        WireDoc body(json ? cJSON_Parse(json) : nullptr);
        WireDoc out;
        std::string describe;
        int code = CamsimUri_Handle(&ctx, method, uri, body.get(), &out, &describe);
        if (data) *data = std::move(out);
        return code;
    }

    static int Int(const cJSON *obj, const std::string &path) {
        const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
        return cJSON_IsNumber(item) ? item->valueint : -9999;
    }
    static std::string Str(const cJSON *obj, const std::string &path) {
        const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
        return cJSON_IsString(item) ? item->valuestring : "<absent>";
    }

    std::string dir_;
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
    for (const char *uri : uris) EXPECT_EQ(Call("get", uri), 0) << uri;
    WireDoc data;
    ASSERT_EQ(Call("get", "/Webserver/Port", nullptr, &data), 0);
    EXPECT_EQ(Int(data.get(), "httpPort"), 80);
    EXPECT_EQ(Int(data.get(), "httpsPort"), 443);
    ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
    EXPECT_EQ(Int(data.get(), "IsOfDome"), 0);
    EXPECT_NE(Str(data.get(), "SerialNumber"), "");
}

TEST_F(CamsimUri, UnknownUriAndMethodAreRefused) {
    EXPECT_NE(Call("get", "/Core/NoSuchThing"), 0);
    EXPECT_NE(Call("put", "/Core/NoSuchThing", "{}"), 0);
    EXPECT_NE(Call("post", "/Core/Version"), 0);
    EXPECT_NE(Call("put", "/Core/Version", "[1]"), 0);
}

TEST_F(CamsimUri, PutChangesWhatLaterGetsReturnAcrossSpellings) {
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
    ASSERT_EQ(Call("get", "/boardsys/video/attribute/device0/channel0/stream1?x=1", nullptr, &data),
              0);
    EXPECT_EQ(Int(data.get(), "Bitrate"), 777);
    EXPECT_EQ(Int(data.get(), "Width"), 704);
}

TEST_F(CamsimUri, DeviceNamePutShowsInVersion) {
    ASSERT_EQ(Call("put", "/Core/DeviceName", R"({"DeviceName":"Lobby <east>"})"), 0);
    WireDoc data;
    ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
    EXPECT_EQ(Str(data.get(), "DeviceName"), "Lobby <east>");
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
    ASSERT_EQ(cJSON_GetArraySize(list), 2);
    EXPECT_EQ(Int(cJSON_GetArrayItem(list, 1), "Token"), 4);
    EXPECT_EQ(Call("put", "/Ptz/Preset?Goto=4"), 0);
    EXPECT_NE(Call("put", "/Ptz/Preset?Goto=3"), 0);
    EXPECT_EQ(Call("delete", "/Ptz/Preset?Token=1"), 0);
    EXPECT_NE(Call("delete", "/Ptz/Preset?Token=1"), 0);
    EXPECT_NE(Call("put", "/Ptz/Preset?Token=256"), 0);
}

TEST_F(CamsimUri, SnapshotWritesAJpegAndAnswersItsPath) {
    WireDoc data;
    ASSERT_EQ(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream1", nullptr, &data), 0);
    std::string path = Str(data.get(), "Path");
    EXPECT_EQ(path.rfind(dir_ + "/", 0), 0u) << path;
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string jpeg;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) jpeg.append(buf, n);
    fclose(f);
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
    EXPECT_NE(jpeg.find("\xff\xc0"), std::string::npos) << "baseline frame header";

    EXPECT_NE(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream7"), 0);
    EXPECT_NE(Call("get", "/BoardSys/Snap/Device0/Channel0/Stream0/../../x"), 0);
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
    ASSERT_EQ(Call("get", "/Core/Time/AllTime", nullptr, &data, host + 60), 0);
    EXPECT_EQ(Int(data.get(), "UTCTime/Year"), 2030);

    // A put without UTCTime keeps the clock where it is.
    ASSERT_EQ(Call("put", "/Core/Time/AllTime",
                   R"({"TimeZone":{"Zone":27,"EnableBias":1,"ZoneBias":15}})", nullptr, host),
              0);
    ASSERT_EQ(Call("get", "/Core/Time/AllTime", nullptr, &data, host), 0);
    EXPECT_EQ(Int(data.get(), "UTCTime/Hour"), 3);
    EXPECT_EQ(Int(data.get(), "SysTime/Hour"), 11);
    EXPECT_EQ(Int(data.get(), "SysTime/Min"), 19) << "08:00 zone plus 15 minutes bias";
    EXPECT_TRUE(cJSON_IsObject(CamsimState_Find(data.get(), "DST/StartTime", false)));
}

TEST(CamsimTime, LocalOffsetFromZoneBiasAndDst) {
    struct Case {
        const char *allTime;
        int minutes;
    };
    const time_t july = 1720000000;  // 2024-07-03, inside a March..October rule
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
        ASSERT_TRUE(doc) << c.allTime;
        EXPECT_EQ(CamsimTime_LocalOffsetMinutes(doc.get(), july), c.minutes) << c.allTime;
    }
}

TEST(CamsimJournal, SecretsAreMasked) {
    CamsimJournal journal;
    WireDoc data(cJSON_Parse(
        R"({"User":{"Name":"bob","Password":"hunter2","Level":1},"NewPwd":7,"Keep":"x"})"));
    journal.Add("Onvif", "put", "/Access/UserCfg", 1, "(null)", data.get());
    WireDoc list = journal.List();
    char *text = cJSON_PrintUnformatted(list.get());
    std::string printed = text;
    free(text);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"Password\":\"***\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"NewPwd\":\"***\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"Keep\":\"x\""), std::string::npos) << printed;
}

TEST(CamsimJournal, SecretsInsideContainersAreMasked) {
    // Values under a secret-looking container, and members of more than a
    // handful of sibling objects, are masked too.
    std::string wide = "[";
    for (int i = 0; i < 100; i++)
        wide += std::string(i ? "," : "") + R"({"Password":"wide-secret"})";
    wide += "]";
    WireDoc data(
        cJSON_Parse((R"({"Pwds":["list-secret"],"Password":{"Value":"nested-secret"},"Users":)" +
                     wide + R"(,"Name":"kept"})")
                        .c_str()));
    ASSERT_TRUE(data);
    WireDoc masked(CamsimJournal_Redact(data.get()));
    char *text = cJSON_PrintUnformatted(masked.get());
    std::string printed = text;
    free(text);
    EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"("Pwds":["***"])"), std::string::npos) << printed;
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
    ASSERT_EQ(Call("get", attr, R"({"Type":15})", &data), 0);
    EXPECT_EQ(Int(data.get(), "Brightness"), 60);
    EXPECT_EQ(Int(data.get(), "Contrast"), 128);
    EXPECT_EQ(Int(data.get(), "Type"), -9999) << "the type is not stored";
    ASSERT_EQ(Call("get", attr, R"({"Type":4})", &data), 0);
    EXPECT_EQ(Int(data.get(), "Enable"), 0);
    EXPECT_EQ(Int(data.get(), "Level"), 128);
    EXPECT_EQ(Call("get", attr, R"({"Type":99})"), -1);

    const std::string mul = "/BoardSys/Osd/MulString/Attribute/All";
    const std::string at127 =
        R"({"MulOsdList":[{"String":")" + std::string(127, 'a') + R"(","Enable":1}]})";
    const std::string at128 =
        R"({"MulOsdList":[{"String":")" + std::string(128, 'a') + R"(","Enable":1}]})";
    EXPECT_EQ(Call("put", mul, at127.c_str()), 0);
    EXPECT_EQ(Call("put", mul, at128.c_str()), -1);
    ASSERT_EQ(Call("get", mul, nullptr, &data), 0);
    EXPECT_EQ(Str(cJSON_GetArrayItem(cJSON_GetObjectItem(data.get(), "MulOsdList"), 0), "String"),
              std::string(127, 'a'));
}

// The kind camsim is started as decides which movement commands it takes,
// and is reported over what the state holds.
TEST_F(CamsimUri, TheKindDecidesWhatMoves) {
    const struct {
        const char *kind;
        int isOfDome, lensSupport;
        int move, lens;  // codes of a pan and of a lens command
    } cases[] = {{"fixed", 0, 0, -3, -3}, {"dome", 1, 1, 0, 0}, {"lens", 0, 1, -3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        settings_.kind = c.kind;
        std::string error;
        ASSERT_EQ(state_.Load(settings_, &error), 0) << error;
        WireDoc data;
        ASSERT_EQ(Call("get", "/Core/Version", nullptr, &data), 0);
        EXPECT_EQ(Int(data.get(), "IsOfDome"), c.isOfDome);
        EXPECT_EQ(Int(data.get(), "LensSupport"), c.lensSupport);
        EXPECT_EQ(Call("put", "/Ptz/Move/Continuous?Pan=5&&Tilt=0"), c.move);
        EXPECT_EQ(Call("put", "/Ptz/Stop"), c.move);
        EXPECT_EQ(
            Call("put", "/BoardSys/Image/Cmd", R"({"Type":11,"CmdParam":{"Device":0,"Stop":1}})"),
            c.lens);
    }
    int dome = 0, lens = 0;
    EXPECT_EQ(CamsimKind_Identity("ptz", &dome, &lens), -1);
}

}  // namespace
