// GetSystemDateAndTime and SetSystemDateAndTime against a fake configuration
// service: what is written to "/Core/Time/AllTime" for each TZ text, what is
// stored in the daemon's own configuration, and the TZ shown for local zones.
#include "services/device/date_time.h"

#include <stdlib.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

#include "soap/action_table.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_loop.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"
#include "tests/support/time_zone.h"

namespace {

constexpr const char *kTimeUri = "/Core/Time/AllTime";

// A camera in zone 14 (UTC) with a European daylight-saving rule on file.
constexpr const char *kCameraTime =
    "{\"NTP\":{\"Enable\":0,\"Server\":\"pool.ntp.org\",\"Interval\":60},"
    "\"TimeZone\":{\"Zone\":14,\"EnableBias\":0,\"ZoneBias\":0},"
    "\"DST\":{\"Enable\":0,\"Mode\":1,\"Bias\":60,"
    "\"StartTime\":{\"Month\":4,\"WeekIdx\":1,\"WeekDay\":0,\"Hour\":3,\"Min\":0},"
    "\"StopTime\":{\"Month\":10,\"WeekIdx\":5,\"WeekDay\":0,\"Hour\":4,\"Min\":0}},"
    "\"SysTime\":{\"Year\":2026,\"Month\":12,\"Day\":21,\"Hour\":6,\"Min\":30,\"Sec\":15},"
    "\"UTCTime\":{\"Year\":2026,\"Month\":12,\"Day\":20,\"Hour\":22,\"Min\":30,\"Sec\":15}}";

std::string SetRequest(const std::string &inner) {
    return "<tds:SetSystemDateAndTime>" + inner + "</tds:SetSystemDateAndTime>";
}

// Runs SetSystemDateAndTime and returns the reply.
std::string RunSet(const std::string &inner) {
    ParsedRequest req(SetRequest(inner));
    EXPECT_EQ(req.id(), ONVIF_ACTION_SetSystemDateAndTime);
    std::string reply;
    OnvifAction_SetSystemDateAndTime(&reply, req.detail(), req.body());
    return reply;
}

struct Rule {
    int month, week, day, hour, min;
};

void ExpectRule(const CommonJson *put, const char *group, const Rule &r, const char *tz) {
    std::string g = group;
    EXPECT_EQ(JsonInt(put, (g + "/Month").c_str()), r.month) << tz << " " << group;
    EXPECT_EQ(JsonInt(put, (g + "/WeekIdx").c_str()), r.week) << tz << " " << group;
    EXPECT_EQ(JsonInt(put, (g + "/WeekDay").c_str()), r.day) << tz << " " << group;
    EXPECT_EQ(JsonInt(put, (g + "/Hour").c_str()), r.hour) << tz << " " << group;
    EXPECT_EQ(JsonInt(put, (g + "/Min").c_str()), r.min) << tz << " " << group;
}

}  // namespace

TEST(SetSystemDateAndTime, TimeZoneTextsMapOntoTheZoneTable) {
    const Rule kept1 = {4, 1, 0, 3, 0};  // the camera's rule, left alone
    const Rule kept2 = {10, 5, 0, 4, 0};
    const struct {
        const char *tz;
        int zone, enableBias, zoneBias, dstBias;
        Rule start, stop;
        const char *name;
        int offset;
        const char *dstName;
    } cases[] = {
        {"CST-8:00:00", 27, 0, 0, 0, kept1, kept2, "CST", 800, ""},
        {"EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
         7,
         0,
         0,
         0,
         {3, 2, 0, 2, 0},
         {11, 1, 0, 2, 0},
         "EST",
         500,
         "EDT"},
        {"IST-5:30", 22, 0, 0, 0, kept1, kept2, "IST", 530, ""},
        {"\n\t IST-5:30 \n", 22, 0, 0, 0, kept1, kept2, "IST", 530, ""},
        {"XYZ-8:15", 27, 1, 15, 0, kept1, kept2, "XYZ", 815, ""},
        {"XYZ+12:30", 0, 1, -30, 0, kept1, kept2, "XYZ", 1230, ""},
        {"XYZ-14:00", 33, 1, 100, 0, kept1, kept2, "XYZ", 1400, ""},
        // Rules that do not parse keep the camera's fields; a partial one
        // changes what it carries.
        {"EST5EDT,Mx,M11", 7, 0, 0, 0, kept1, {11, 5, 0, 4, 0}, "EST", 500, "EDT"},
        // A daylight-saving part with its own offset gives the bias in minutes.
        {"AAA-3BBB1:30:00,M3.5.0/2:00:00,M10.5.0/3:00:00",
         17,
         0,
         0,
         90,
         {3, 5, 0, 2, 0},
         {10, 5, 0, 3, 0},
         "AAA",
         300,
         "BBB"},
        // Over-long texts are cut at the scan widths, never read past.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN-3", 14, 0, 0, 0, kept1, kept2,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 0, ""},
    };
    for (const auto &c : cases) {
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        std::string reply = RunSet(std::string("<tds:DateTimeType>Manual</tds:DateTimeType>"
                                               "<tds:DaylightSavings>true</tds:DaylightSavings>"
                                               "<tds:TimeZone><tt:TZ>") +
                                   c.tz + "</tt:TZ></tds:TimeZone>");
        EXPECT_EQ(SoapBodyTexts(SoapReplyBody(reply), "tds:SetSystemDateAndTimeResponse"),
                  (std::vector<std::string>{""}));

        std::vector<JsonPtr> puts = camera.Puts(kTimeUri);
        ASSERT_EQ(puts.size(), 1u) << c.tz;
        const CommonJson *put = puts[0].get();
        EXPECT_EQ(JsonInt(put, "TimeZone/Zone"), c.zone) << c.tz;
        EXPECT_EQ(JsonInt(put, "TimeZone/EnableBias"), c.enableBias) << c.tz;
        EXPECT_EQ(JsonInt(put, "TimeZone/ZoneBias"), c.zoneBias) << c.tz;
        EXPECT_EQ(JsonInt(put, "DST/Enable"), 1) << c.tz;
        EXPECT_EQ(JsonInt(put, "DST/Mode"), 1) << c.tz;
        EXPECT_EQ(JsonInt(put, "DST/Bias"), c.dstBias) << c.tz;
        ExpectRule(put, "DST/StartTime", c.start, c.tz);
        ExpectRule(put, "DST/StopTime", c.stop, c.tz);
        EXPECT_EQ(JsonInt(put, "NTP/Enable"), 0) << c.tz;
        // The server, the interval and the local time are the camera's own.
        EXPECT_EQ(Common_Json_GetItem(put, "NTP/Server"), nullptr) << c.tz;
        EXPECT_EQ(Common_Json_GetItem(put, "SysTime"), nullptr) << c.tz;

        std::vector<std::string> merges = loop.Merges();
        ASSERT_EQ(merges.size(), 1u) << c.tz;
        JsonPtr merged(Common_Json_Parse(merges[0].c_str()));
        EXPECT_EQ(JsonString(merged.get(), "TZ/TimeZone"), c.name) << c.tz;
        EXPECT_EQ(JsonInt(merged.get(), "TZ/TimeOffset"), c.offset) << c.tz;
        EXPECT_EQ(JsonString(merged.get(), "DST/Name"), c.dstName) << c.tz;
    }
}

TEST(SetSystemDateAndTime, NtpWithoutDateWritesBackTheUtcTimeJustRead) {
    FakeCamera camera;
    camera.Set(kTimeUri, kCameraTime);
    TestMainLoop loop;
    RunSet(
        "<tds:DateTimeType>NTP</tds:DateTimeType>"
        "<tds:DaylightSavings>false</tds:DaylightSavings>");
    std::vector<JsonPtr> puts = camera.Puts(kTimeUri);
    ASSERT_EQ(puts.size(), 1u);
    const CommonJson *put = puts[0].get();
    EXPECT_EQ(JsonInt(put, "NTP/Enable"), 1);
    EXPECT_EQ(JsonInt(put, "DST/Enable"), 0);
    EXPECT_EQ(JsonInt(put, "UTCTime/Year"), 2026);
    EXPECT_EQ(JsonInt(put, "UTCTime/Month"), 12);
    EXPECT_EQ(JsonInt(put, "UTCTime/Day"), 20);
    EXPECT_EQ(JsonInt(put, "UTCTime/Hour"), 22);
    EXPECT_EQ(JsonInt(put, "UTCTime/Min"), 30);
    EXPECT_EQ(JsonInt(put, "UTCTime/Sec"), 15);
    // No TZ: the zone fields are the camera's and the stored zone is untouched.
    EXPECT_EQ(JsonInt(put, "TimeZone/Zone"), 14);
    EXPECT_EQ(JsonInt(put, "DST/Bias"), 60);
    EXPECT_TRUE(loop.Merges().empty());
}

TEST(SetSystemDateAndTime, ManualDateGoesIntoUtcTime) {
    // The prefixes of the device and schema namespaces are the client's choice.
    const char *forms[] = {
        "<tds:DateTimeType>Manual</tds:DateTimeType>"
        "<tds:DaylightSavings>false</tds:DaylightSavings>"
        "<tds:UTCDateTime><tt:Time><tt:Hour>7</tt:Hour><tt:Minute>8</tt:Minute>"
        "<tt:Second>9</tt:Second></tt:Time><tt:Date><tt:Year>2030</tt:Year>"
        "<tt:Month>1</tt:Month><tt:Day>2</tt:Day></tt:Date></tds:UTCDateTime>",
        "<ns0:DateTimeType "
        "xmlns:ns0=\"http://www.onvif.org/ver10/device/wsdl\">Manual</ns0:DateTimeType>"
        "<ns0:UTCDateTime xmlns:ns0=\"http://www.onvif.org/ver10/device/wsdl\">"
        "<ns2:Time xmlns:ns2=\"http://www.onvif.org/ver10/schema\"><ns2:Hour>7</ns2:Hour>"
        "<ns2:Minute>8</ns2:Minute><ns2:Second>9</ns2:Second></ns2:Time>"
        "<ns3:Date xmlns:ns3=\"http://www.onvif.org/ver10/schema\"><ns3:Year>2030</ns3:Year>"
        "<ns3:Month>1</ns3:Month><ns3:Day>2</ns3:Day></ns3:Date></ns0:UTCDateTime>",
    };
    for (const char *form : forms) {
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        RunSet(form);
        std::vector<JsonPtr> puts = camera.Puts(kTimeUri);
        ASSERT_EQ(puts.size(), 1u) << form;
        const CommonJson *put = puts[0].get();
        EXPECT_EQ(JsonInt(put, "UTCTime/Year"), 2030) << form;
        EXPECT_EQ(JsonInt(put, "UTCTime/Month"), 1) << form;
        EXPECT_EQ(JsonInt(put, "UTCTime/Day"), 2) << form;
        EXPECT_EQ(JsonInt(put, "UTCTime/Hour"), 7) << form;
        EXPECT_EQ(JsonInt(put, "UTCTime/Min"), 8) << form;
        EXPECT_EQ(JsonInt(put, "UTCTime/Sec"), 9) << form;
    }
}

// Settings that cannot be read are not written back (zeros would move the
// camera to zone 0 and clear its daylight-saving rule), and a change that was
// not made is answered with the receiver fault.
TEST(SetSystemDateAndTime, NothingWrittenIsTheReceiverFault) {
    const struct {
        const char *what;
        int readCode;        // reply code of the read; 1: the camera's settings
        const char *stored;  // the object a read answers
        bool putFails;
        size_t puts;
    } cases[] = {
        {"the read fails", -1, kCameraTime, false, 0},
        {"the read answers success without Data", 0, nullptr, false, 0},
        {"the read lacks the daylight-saving rule", 1,
         "{\"NTP\":{\"Enable\":0},\"TimeZone\":{\"Zone\":14,\"EnableBias\":0,\"ZoneBias\":0}}",
         false, 0},
        {"the write fails", 1, kCameraTime, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        FakeCamera camera;
        if (c.stored) camera.Set(kTimeUri, c.stored);
        if (c.readCode != 1) camera.Fail(kTimeUri, c.readCode, "get");
        if (c.putFails) camera.Fail(kTimeUri, -1, "put");
        TestMainLoop loop;
        std::string reply = RunSet(
            "<tds:DateTimeType>NTP</tds:DateTimeType>"
            "<tds:TimeZone><tt:TZ>CST-8</tt:TZ></tds:TimeZone>");
        ExpectReceiverFault(reply);
        EXPECT_EQ(camera.Puts(kTimeUri).size(), c.puts);
        if (c.puts == 0) {
            EXPECT_TRUE(loop.Merges().empty());
            EXPECT_EQ(log.CountContaining("time settings unreadable, nothing changed"), 1);
        }
    }
}

TEST(GetSystemDateAndTime, ShowsCameraClockAndLocalZone) {
    const struct {
        const char *localTz;
        const char *shown;
    } zones[] = {
        {"IST-5:30", "CST-05:30"},
        {"EST5", "CST+05:00"},
        {"UTC0", "CST-00:00"},
        {"XYZ-8", "CST-08:00"},
    };
    for (const auto &z : zones) {
        ScopedTz tz(z.localTz);
        FakeCamera camera;
        camera.Set(kTimeUri,
                   "{\"NTP\":{\"Enable\":1},\"DST\":{\"Enable\":1},"
                   "\"SysTime\":{\"Year\":2026,\"Month\":12,\"Day\":21,\"Hour\":6,"
                   "\"Min\":30,\"Sec\":15},"
                   "\"UTCTime\":{\"Year\":2026,\"Month\":12,\"Day\":20,\"Hour\":22,"
                   "\"Min\":31,\"Sec\":16}}");
        ParsedRequest req("<tds:GetSystemDateAndTime/>");
        ASSERT_EQ(req.id(), ONVIF_ACTION_GetSystemDateAndTime);
        std::string reply;
        OnvifAction_GetSystemDateAndTime(&reply, req.detail(), req.body());
        std::string body = SoapReplyBody(reply);
        EXPECT_EQ(SoapBodyText(body, "tt:TZ"), z.shown) << z.localTz;
        EXPECT_EQ(SoapBodyText(body, "tt:DateTimeType"), "NTP");
        EXPECT_EQ(SoapBodyText(body, "tt:DaylightSavings"), "true");
        EXPECT_EQ(SoapBodyTexts(body, "tt:Hour"), (std::vector<std::string>{"22", "6"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Minute"), (std::vector<std::string>{"31", "30"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Second"), (std::vector<std::string>{"16", "15"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Day"), (std::vector<std::string>{"20", "21"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Year"), (std::vector<std::string>{"2026", "2026"}));
    }
}

TEST(GetSystemDateAndTime, FailedReadShowsManualAndZeros) {
    ScopedTz tz("IST-5:30");
    FakeCamera camera;
    camera.Fail(kTimeUri, -1);
    ParsedRequest req("<tds:GetSystemDateAndTime/>");
    std::string reply;
    OnvifAction_GetSystemDateAndTime(&reply, req.detail(), req.body());
    std::string body = SoapReplyBody(reply);
    EXPECT_EQ(SoapBodyText(body, "tt:DateTimeType"), "Manual");
    EXPECT_EQ(SoapBodyText(body, "tt:DaylightSavings"), "false");
    EXPECT_EQ(SoapBodyText(body, "tt:TZ"), "CST-05:30");
    EXPECT_EQ(SoapBodyTexts(body, "tt:Year"), (std::vector<std::string>{"0", "0"}));
}
