// Alarm reports of the configuration service: both shapes (a "Data.ResList"
// array, one flat object), the key table, the time texts and what a
// malformed report leaves.
#include "events/alarm_report.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that yields a
// value: a bad literal is reported with its text, and the caller still gets the empty pointer. The
// returned JsonPtr must outlive each use of doc.get().
JsonPtr Parse(const char *text) {
    JsonPtr doc(Common_Json_Parse(text));
    EXPECT_TRUE(doc) << text;
    return doc;
}

TEST(AlarmReport, ReadsEveryElementOfAList) {
    JsonPtr doc =
        Parse(R"({"Data":{"ResList":[)"
              R"({"AlarmName":"Motion","AlarmType":1,"AlarmSrcType":2,"DevName":"IPC","Device":3,)"
              R"("Channel":4,"RegionId":5,"Stream":6,"Status":1,"StartTime":"20240229235958",)"
              R"("StopTime":"00000000000000"},)"
              R"({"alarmname":"Vhide","STATUS":0},)"
              R"("not an object"]}})");
    std::vector<AlarmStatus> records;
    // Starts at -1 so that a count the reader never wrote cannot pass for a real one.
    int size = -1;
    ASSERT_EQ(AlarmReport_Read(doc.get(), &records, &size), ALARM_REPORT_LIST);
    ASSERT_EQ(size, 3);
    // ASSERT, since records[0] to records[2] are indexed below and a shorter vector would be read
    // out of bounds.
    ASSERT_EQ(records.size(), 3u);
    const AlarmStatus &m = records[0];
    EXPECT_STREQ(m.AlarmName, "Motion");
    EXPECT_STREQ(m.DevName, "IPC");
    EXPECT_EQ(m.AlarmType, 1);
    EXPECT_EQ(m.AlarmSrcType, 2);
    EXPECT_EQ(m.Device, 3);
    EXPECT_EQ(m.Channel, 4);
    EXPECT_EQ(m.RegionId, 5);
    EXPECT_EQ(m.Stream, 6);
    EXPECT_EQ(m.Status, 1);
    // struct tm counts years from 1900 and months from 0, so 20240229235958 gives 2024 - 1900 =
    // 124 and February as 1.
    EXPECT_EQ(m.StartTime.tm_year, 124);
    EXPECT_EQ(m.StartTime.tm_mon, 1);
    EXPECT_EQ(m.StartTime.tm_mday, 29);
    EXPECT_EQ(m.StartTime.tm_hour, 23);
    EXPECT_EQ(m.StartTime.tm_min, 59);
    EXPECT_EQ(m.StartTime.tm_sec, 58);
    // A negative value tells mktime to work out daylight saving itself.
    EXPECT_EQ(m.StartTime.tm_isdst, -1);
    struct tm zero;
    memset(&zero, 0, sizeof zero);
    // The all-zero time text leaves every byte zero, so tm_isdst is 0 here, not the -1 of a time
    // that was read.
    EXPECT_EQ(memcmp(&m.StopTime, &zero, sizeof zero), 0);
    // Member names match in any letter case.
    EXPECT_STREQ(records[1].AlarmName, "Vhide");
    EXPECT_EQ(records[1].Status, 0);
    // An element that is no object gives an empty record, not a crash.
    EXPECT_STREQ(records[2].AlarmName, "");
}

TEST(AlarmReport, ReadsAFlatReportAndIgnoresMistypedKeys) {
    JsonPtr doc = Parse(R"({"AlarmName":"Motion","Status":"1","Channel":2,"DevName":7})");
    std::vector<AlarmStatus> records;
    int size = -1;
    ASSERT_EQ(AlarmReport_Read(doc.get(), &records, &size), ALARM_REPORT_FLAT);
    // The size counts list elements only: a flat report gives 0 here and yet one record.
    EXPECT_EQ(size, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].AlarmName, "Motion");
    EXPECT_EQ(records[0].Status, 0);  // a text is not a number
    EXPECT_EQ(records[0].Channel, 2);
    EXPECT_STREQ(records[0].DevName, "");
}

TEST(AlarmReport, EmptyListIsRefused) {
    JsonPtr doc = Parse(R"({"Data":{"ResList":[]}})");
    std::vector<AlarmStatus> records;
    int size = -1;
    // Size is 0 for a flat report too, so only the result code and the record count tell the two
    // apart.
    EXPECT_EQ(AlarmReport_Read(doc.get(), &records, &size), ALARM_REPORT_EMPTY_LIST);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(records.empty());
}

TEST(AlarmReport, KeepsAtMost62CharactersOfANameAndTerminatesIt) {
    std::string name(100, 'N');
    std::string text = "{\"AlarmName\":\"" + name + "\",\"DevName\":\"" + name + "\"}";
    JsonPtr doc = Parse(text.c_str());
    std::vector<AlarmStatus> records;
    int size = 0;
    AlarmReport_Read(doc.get(), &records, &size);
    ASSERT_EQ(records.size(), 1u);
    // The std::string is built up to the first NUL, so equality with 62 characters checks both the
    // cut and the terminator.
    EXPECT_EQ(std::string(records[0].AlarmName), std::string(62, 'N'));
    EXPECT_EQ(std::string(records[0].DevName), std::string(62, 'N'));
}

TEST(AlarmReport, TimeTexts) {
    struct {
        const char *text;
        // The expected return value. The refused texts include 13 and 15 digits, and one of the
        // right 14 characters that contains dashes.
        bool read;
    } cases[] = {
        {"20240101000000", true},   {"00000000000000", false}, {"2024010100000", false},
        {"202401010000000", false}, {"2024-1-1000000", false}, {"", false},
        {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        struct tm tm;
        // Filled with a nonzero pattern so that the zeros expected after a refusal must come from
        // the reader.
        memset(&tm, 0x33, sizeof tm);
        EXPECT_EQ(AlarmReport_ReadTime(c.text, &tm), c.read);
        if (!c.read) {
            struct tm zero;
            memset(&zero, 0, sizeof zero);
            EXPECT_EQ(memcmp(&tm, &zero, sizeof zero), 0);
        }
    }
}

}  // namespace
