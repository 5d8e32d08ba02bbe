// GetSystemDateAndTime and SetSystemDateAndTime against a fake configuration
// service: what is written to "/Core/Time/AllTime" for each TZ text, what is
// stored in the daemon's own configuration, and the TZ shown for local zones.
#include "services/device/date_time.h"

#include <stdlib.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

#include "soap/action_table.h"
#include "soap/envelope.h"
#include "soap/xml_escape.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_loop.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"
#include "tests/support/time_zone.h"

namespace {

// The TZ text as a client writes it: markup escaped, layout whitespace sent
// as it is (XmlEscape would send tab and line feed as references).
std::string MarkupEscaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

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
        // A daylight-saving part without an offset is one hour ahead of
        // standard time (a bias of 0 would never move the clock).
        {"EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
         7,
         0,
         0,
         60,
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
        // Quoted names, as the C library writes zones without an abbreviation:
        // the sign belongs to the offset, not to the name.
        {"<-03>3", 11, 0, 0, 0, kept1, kept2, "-03", 300, ""},
        {"<+0330>-3:30", 18, 0, 0, 0, kept1, kept2, "+0330", 330, ""},
        {"<+04>-4", 19, 0, 0, 0, kept1, kept2, "+04", 400, ""},
        {"<+0545>-5:45", 23, 0, 0, 0, kept1, kept2, "+0545", 545, ""},
        // 4:45 west lies between the rows -500 and -430: the bias counts from -500.
        {"XYZ4:45", 7, 1, 55, 0, kept1, kept2, "XYZ", 445, ""},
        // An explicit daylight-saving offset is absolute: CEST-2 is an hour ahead
        // of CET-1. A rule without a time changes at 02:00.
        {"CET-1CEST-2,M3.5.0/2,M10.5.0/3",
         15,
         0,
         0,
         60,
         {3, 5, 0, 2, 0},
         {10, 5, 0, 3, 0},
         "CET",
         100,
         "CEST"},
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         15,
         0,
         0,
         60,
         {3, 5, 0, 2, 0},
         {10, 5, 0, 3, 0},
         "CET",
         100,
         "CEST"},
        // A winter time: daylight saving sets the clock back.
        {"IST-1GMT0,M10.5.0,M3.5.0/1",
         15,
         0,
         0,
         -60,
         {10, 5, 0, 2, 0},
         {3, 5, 0, 1, 0},
         "IST",
         100,
         "GMT"},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         30,
         1,
         30,
         30,
         {10, 1, 0, 2, 0},
         {4, 1, 0, 2, 0},
         "+1030",
         1030,
         "+11"},
        // Without a rule the camera keeps its own.
        {"EST5EDT", 7, 0, 0, 60, kept1, kept2, "EST", 500, "EDT"},
        // The bare names of UTC that clients send, as the C library reads them.
        {"UTC", 14, 0, 0, 0, kept1, kept2, "UTC", 0, ""},
        {"GMT", 14, 0, 0, 0, kept1, kept2, "GMT", 0, ""},
        {" UTC\n", 14, 0, 0, 0, kept1, kept2, "UTC", 0, ""},
        {"UTC0", 14, 0, 0, 0, kept1, kept2, "UTC", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tz);
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        std::string reply = RunSet(std::string("<tds:DateTimeType>Manual</tds:DateTimeType>"
                                               "<tds:DaylightSavings>true</tds:DaylightSavings>"
                                               "<tds:TimeZone><tt:TZ>") +
                                   MarkupEscaped(c.tz) + "</tt:TZ></tds:TimeZone>");
        EXPECT_EQ(SoapBodyTexts(SoapReplyBody(reply), "tds:SetSystemDateAndTimeResponse"),
                  (std::vector<std::string>{""}));

        std::vector<JsonPtr> puts = camera.Puts(kTimeUri);
        ASSERT_EQ(puts.size(), 1u);
        const CommonJson *put = puts[0].get();
        EXPECT_EQ(JsonInt(put, "TimeZone/Zone"), c.zone);
        EXPECT_EQ(JsonInt(put, "TimeZone/EnableBias"), c.enableBias);
        EXPECT_EQ(JsonInt(put, "TimeZone/ZoneBias"), c.zoneBias);
        EXPECT_EQ(JsonInt(put, "DST/Enable"), 1);
        EXPECT_EQ(JsonInt(put, "DST/Mode"), 1);
        EXPECT_EQ(JsonInt(put, "DST/Bias"), c.dstBias);
        ExpectRule(put, "DST/StartTime", c.start, c.tz);
        ExpectRule(put, "DST/StopTime", c.stop, c.tz);
        EXPECT_EQ(JsonInt(put, "NTP/Enable"), 0);
        // The server, the interval and the local time are the camera's own.
        EXPECT_EQ(Common_Json_GetItem(put, "NTP/Server"), nullptr);
        EXPECT_EQ(Common_Json_GetItem(put, "SysTime"), nullptr);

        std::vector<std::string> merges = loop.Merges();
        ASSERT_EQ(merges.size(), 1u);
        JsonPtr merged(Common_Json_Parse(merges[0].c_str()));
        EXPECT_EQ(JsonString(merged.get(), "TZ/TimeZone"), c.name);
        EXPECT_EQ(JsonInt(merged.get(), "TZ/TimeOffset"), c.offset);
        EXPECT_EQ(JsonString(merged.get(), "DST/Name"), c.dstName);
    }
}

// A TZ the camera cannot take is the client's error: nothing reaches the
// camera or the daemon's stored zone, and nothing else of the request is
// applied either.
TEST(SetSystemDateAndTime, RefusesTimeZonesItCannotKeep) {
    const char *texts[] = {
        "XYZ-99:99",                                   // minutes past 59, hours past 24
        "XYZ-25",                                      // more than a day
        "XYZ-14:30",                                   // east of UTC+14
        "XYZ13:30",                                    // west of UTC-13
        "XYZ-5:30:15",                                 // seconds
        "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN-8",  // a name longer than 31 characters
        "-8",                                          // no name
        "XY-8",                                        // a name of two letters
        "<+04-4",                                      // an unclosed quoted name
        "<+0 4>-4",                                    // a space in a quoted name
        "CST",                                         // no offset
        "utc",                                         // only the exact names stand for UTC
        "Gmt",                                         //
        "UTCX",                                        //
        "UTC GMT",                                     //
        "CST-8x",                                      // trailing text
        "CST-8 CDT",                                   // a space inside
        "Asia/Shanghai",                               // a zone database name
        "CET-1CEST,M3.5.0",                            // a start without an end
        "CET-1CEST,M3.5.0,M10.5.0/3,",                 // text after the rules
        "CET-1CEST,M13.5.0,M10.5.0/3",                 // month 13
        "CET-1CEST,M3.6.0,M10.5.0/3",                  // week 6
        "CET-1CEST,M3.5.7,M10.5.0/3",                  // weekday 7
        "CET-1CEST,J60,J300",                          // Julian days: the camera counts weeks
        "EET-2EEST,M3.5.4/24,M10.5.5/1",               // a change at 24:00
        "CET-1CEST,M3.5.0/-1,M10.5.0/3",               // a change before midnight
        "CET-1CEST,M3.5.0/2:00:30,M10.5.0/3",          // seconds in the rule
        "CET-1CEST-4,M3.5.0,M10.5.0/3",                // three hours of summer time
        "CET-1CEST,Mx,M11",                            // a rule that is no rule
        ",,,,M",
    };
    for (const char *tz : texts) {
        SCOPED_TRACE(tz);
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        std::string reply = RunSet(std::string("<tds:DateTimeType>NTP</tds:DateTimeType>"
                                               "<tds:TimeZone><tt:TZ>") +
                                   XmlEscape(tz).str() + "</tt:TZ></tds:TimeZone>");
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal ter:InvalidTimeZone");
        EXPECT_TRUE(camera.Puts(kTimeUri).empty());
        EXPECT_TRUE(loop.Merges().empty());
    }
}

// Impossible dates and times, texts that are no numbers and years the
// camera's clock cannot hold are the client's error; nothing is written.
TEST(SetSystemDateAndTime, RefusesImpossibleDatesAndTimes) {
    const struct {
        const char *what;
        const char *year, *month, *day, *hour, *minute, *second;
        bool taken;
    } cases[] = {
        {"an ordinary date", "2030", "1", "2", "7", "8", "9", true},
        {"a leap day", "2028", "2", "29", "23", "59", "59", true},
        {"the first second the camera holds", "1970", "1", "1", "0", "0", "0", true},
        {"the last year it holds", "2037", "12", "31", "23", "59", "59", true},
        {"month 13", "2026", "13", "1", "0", "0", "0", false},
        {"month 0", "2026", "0", "1", "0", "0", "0", false},
        {"February 30th", "2026", "2", "30", "0", "0", "0", false},
        {"February 29th of a common year", "2026", "2", "29", "0", "0", "0", false},
        {"February 29th of 2100", "2100", "2", "29", "0", "0", "0", false},
        {"April 31st", "2026", "4", "31", "0", "0", "0", false},
        {"day 0", "2026", "1", "0", "0", "0", "0", false},
        {"hour 24", "2026", "1", "1", "24", "0", "0", false},
        {"hour 25", "2026", "1", "1", "25", "0", "0", false},
        {"hour -1", "2026", "1", "1", "-1", "0", "0", false},
        {"minute 60", "2026", "1", "1", "0", "60", "0", false},
        {"second 60", "2026", "1", "1", "0", "0", "60", false},
        {"a second that is no number", "2026", "1", "1", "0", "0", "abc", false},
        {"a number with text after it", "2026", "1", "1", "0", "0", "5s", false},
        {"an empty minute", "2026", "1", "1", "0", "", "0", false},
        {"a fraction", "2026", "1", "1", "1.5", "0", "0", false},
        {"a number past 32 bits", "2026", "1", "1", "4294967296", "0", "0", false},
        {"year 1900", "1900", "1", "1", "0", "0", "0", false},
        {"year 1969", "1969", "12", "31", "23", "59", "59", false},
        {"year 2038", "2038", "1", "1", "0", "0", "0", false},
        {"year 99999", "99999", "1", "1", "0", "0", "0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        std::string reply = RunSet(
            std::string("<tds:DateTimeType>Manual</tds:DateTimeType>"
                        "<tds:TimeZone><tt:TZ>CST-8</tt:TZ></tds:TimeZone>"
                        "<tds:UTCDateTime><tt:Time><tt:Hour>") +
            c.hour + "</tt:Hour><tt:Minute>" + c.minute + "</tt:Minute><tt:Second>" + c.second +
            "</tt:Second></tt:Time><tt:Date><tt:Year>" + c.year + "</tt:Year><tt:Month>" + c.month +
            "</tt:Month><tt:Day>" + c.day + "</tt:Day></tt:Date></tds:UTCDateTime>");
        if (c.taken) {
            ASSERT_EQ(camera.Puts(kTimeUri).size(), 1u) << reply;
            EXPECT_EQ(JsonInt(camera.Puts(kTimeUri)[0].get(), "UTCTime/Year"), atoi(c.year));
            EXPECT_EQ(loop.Merges().size(), 1u);
            continue;
        }
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal ter:InvalidDateTime");
        EXPECT_TRUE(camera.Puts(kTimeUri).empty());
        EXPECT_TRUE(loop.Merges().empty());
    }
}

// Without a date the clock is left alone: the time read a moment before the
// write is behind, and writing it back set the camera's clock back by the
// exchange (a time-zone change alone moved the clock).
TEST(SetSystemDateAndTime, NtpWithoutDateLeavesTheClockAlone) {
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
    EXPECT_EQ(Common_Json_GetItem(put, "UTCTime"), nullptr) << JsonText(put);
    // No TZ: the zone fields are the camera's and the stored zone is untouched.
    EXPECT_EQ(JsonInt(put, "TimeZone/Zone"), 14);
    EXPECT_EQ(JsonInt(put, "DST/Bias"), 60);
    EXPECT_TRUE(loop.Merges().empty());
}

// DaylightSavings is an xs:boolean: "true" and "1" turn the camera's flag on,
// any other text turns it off.
TEST(SetSystemDateAndTime, DaylightSavingsIsReadAsABoolean) {
    // Anything else is no xs:boolean: refused, nothing written (-1).
    const struct {
        const char *text;
        int enable;
    } cases[] = {
        {"true", 1}, {"1", 1},     {" 1\n", 1},    {"\ttrue ", 1}, {"false", 0},
        {"0", 0},    {"TRUE", -1}, {"untrue", -1}, {"10", -1},     {"yes", -1},
    };
    for (const auto &c : cases) {
        for (const char *before : {"\"Enable\":0", "\"Enable\":1"}) {
            SCOPED_TRACE(std::string(c.text) + " over " + before);
            std::string cameraTime = kCameraTime;
            cameraTime.replace(cameraTime.find("\"Enable\":0,\"Mode\""), 10, before);
            FakeCamera camera;
            camera.Set(kTimeUri, cameraTime.c_str());
            TestMainLoop loop;
            const std::string reply = RunSet(
                std::string("<tds:DateTimeType>NTP</tds:DateTimeType><tds:DaylightSavings>") +
                c.text + "</tds:DaylightSavings>");
            std::vector<JsonPtr> puts = camera.Puts(kTimeUri);
            if (c.enable < 0) {
                EXPECT_EQ(SoapFaultOf(reply),
                          "400 SOAP-ENV:Sender ter:InvalidArgVal ter:ConfigModify");
                EXPECT_TRUE(puts.empty());
                continue;
            }
            ASSERT_EQ(puts.size(), 1u);
            EXPECT_EQ(JsonInt(puts[0].get(), "DST/Enable"), c.enable);
        }
    }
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
        // The daemon's stored zone follows only what the camera took.
        EXPECT_TRUE(loop.Merges().empty());
        if (c.puts == 0) {
            EXPECT_EQ(log.CountContaining("time settings unreadable, nothing changed"), 1);
        }
    }
}

// The TZ is the camera's zone, whatever the daemon's own process zone is, so
// that it agrees with the local time beside it.
TEST(GetSystemDateAndTime, ShowsTheCamerasClockAndZone) {
    // The record's TimeZone and DST members; every other member as read.
    const char *kRules = R"("StartTime":{"Month":3,"WeekIdx":5,"WeekDay":0,"Hour":2,"Min":0},)"
                         R"("StopTime":{"Month":10,"WeekIdx":5,"WeekDay":0,"Hour":3,"Min":0})";
    const struct {
        int zone, enableBias, zoneBias, dstEnable, dstBias;
        const char *shown;
    } zones[] = {
        {27, 0, 0, 0, 60, "CST-08:00"},
        {14, 0, 0, 0, 60, "CST-00:00"},
        {7, 0, 0, 0, 60, "CST+05:00"},
        {27, 1, 15, 0, 60, "CST-08:15"},
        {27, 0, 15, 0, 60, "CST-08:00"},  // a bias that is not enabled is not applied
        {0, 1, -30, 0, 60, "CST+12:30"},
        {7, 1, 55, 0, 60, "CST+04:45"},
        {33, 1, 100, 0, 60, "CST-14:00"},
        // With daylight-saving time on, its shift and rule follow.
        {15, 0, 0, 1, 60, "CST-01:00CDT-02:00,M3.5.0/02:00:00,M10.5.0/03:00:00"},
        {15, 0, 0, 1, -60, "CST-01:00CDT-00:00,M3.5.0/02:00:00,M10.5.0/03:00:00"},
        // A zone index outside the table: the daemon's own zone (UTC+5:30 here).
        {99, 0, 0, 0, 60, "CST-05:30"},
    };
    for (const auto &z : zones) {
        SCOPED_TRACE(z.shown);
        ScopedTz tz("IST-5:30");
        FakeCamera camera;
        camera.Set(kTimeUri,
                   StrFormat("{\"NTP\":{\"Enable\":1},\"TimeZone\":{\"Zone\":%d,"
                             "\"EnableBias\":%d,\"ZoneBias\":%d},\"DST\":{\"Enable\":%d,"
                             "\"Mode\":0,\"Bias\":%d,%s},",
                             z.zone, z.enableBias, z.zoneBias, z.dstEnable, z.dstBias, kRules) +
                       "\"SysTime\":{\"Year\":2026,\"Month\":12,\"Day\":21,\"Hour\":6,"
                       "\"Min\":30,\"Sec\":15},"
                       "\"UTCTime\":{\"Year\":2026,\"Month\":12,\"Day\":20,\"Hour\":22,"
                       "\"Min\":31,\"Sec\":16}}");
        ParsedRequest req("<tds:GetSystemDateAndTime/>");
        ASSERT_EQ(req.id(), ONVIF_ACTION_GetSystemDateAndTime);
        std::string reply;
        OnvifAction_GetSystemDateAndTime(&reply, req.detail(), req.body());
        std::string body = SoapReplyBody(reply);
        EXPECT_EQ(SoapBodyText(body, "tt:TZ"), z.shown);
        EXPECT_EQ(SoapBodyText(body, "tt:DateTimeType"), "NTP");
        EXPECT_EQ(SoapBodyTexts(body, "tt:Hour"), (std::vector<std::string>{"22", "6"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Minute"), (std::vector<std::string>{"31", "30"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Second"), (std::vector<std::string>{"16", "15"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Day"), (std::vector<std::string>{"20", "21"}));
        EXPECT_EQ(SoapBodyTexts(body, "tt:Year"), (std::vector<std::string>{"2026", "2026"}));
    }
}

// A client that sets a zone reads back a TZ that, sent again, makes the
// camera's record the same: the zone it set is the zone it sees.
TEST(GetSystemDateAndTime, ReadsBackTheZoneThatWasSet) {
    const char *texts[] = {"CST-8:00:00",
                           "<-03>3",
                           "<+0330>-3:30",
                           "XYZ+12:30",
                           "XYZ4:45",
                           "CET-1CEST,M3.5.0,M10.5.0/3",
                           "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
                           "IST-1GMT0,M10.5.0,M3.5.0/1"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        FakeCamera camera;
        camera.Set(kTimeUri, kCameraTime);
        TestMainLoop loop;
        const std::string set = std::string(
            "<tds:DateTimeType>Manual</tds:DateTimeType>"
            "<tds:DaylightSavings>true</tds:DaylightSavings>"
            "<tds:TimeZone><tt:TZ>");
        RunSet(set + XmlEscape(text).str() + "</tt:TZ></tds:TimeZone>");
        JsonPtr first = camera.Object(kTimeUri);

        ParsedRequest get("<tds:GetSystemDateAndTime/>");
        std::string reply;
        OnvifAction_GetSystemDateAndTime(&reply, get.detail(), get.body());
        const std::string shown = SoapBodyText(SoapReplyBody(reply), "tt:TZ");
        RunSet(set + XmlEscape(shown).str() + "</tt:TZ></tds:TimeZone>");
        ASSERT_EQ(camera.Puts(kTimeUri).size(), 2u) << shown;
        EXPECT_EQ(JsonText(camera.Object(kTimeUri).get()), JsonText(first.get())) << shown;
    }
}

TEST(GetSystemDateAndTime, FailedReadShowsManualZerosAndTheProcessZone) {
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

// The offset text of the process zone, which is all that is left to show
// when the camera's record cannot be read.
TEST(GetSystemDateAndTime, ProcessZoneInPosixSign) {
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
        camera.Fail(kTimeUri, -1);
        ParsedRequest req("<tds:GetSystemDateAndTime/>");
        std::string reply;
        OnvifAction_GetSystemDateAndTime(&reply, req.detail(), req.body());
        EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "tt:TZ"), z.shown) << z.localTz;
    }
}
