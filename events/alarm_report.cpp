// Reading of the configuration service's alarm reports into AlarmStatus
// records. Called by the alarm intake (and its fuzz target).
#include "events/alarm_report.h"

#include <string.h>

namespace {

// A failed read leaves the field as it was, which is the zero set by ReadRecord.
void ReadInt(const CommonJson *source, const char *key, int32_t *field) {
    int value = 0;
    if (Common_Json_GetInt(source, key, &value) == 0) *field = value;
}

// Copies 63 bytes into a 64-byte field: up to 62 characters and their terminator. The last byte
// keeps the zero from ReadRecord.
void ReadText(const CommonJson *source, const char *key, char *field) {
    char text[ALARM_TEXT_MAX + 1] = {0};
    if (Common_Json_GetText(source, key, text, sizeof text) == 0) memcpy(field, text, sizeof text);
}

void ReadTime(const CommonJson *source, const char *key, struct tm *field) {
    // Room for the 14 digits, one further character and the terminator.
    char text[16] = {0};
    if (Common_Json_GetText(source, key, text, sizeof text) == 0) AlarmReport_ReadTime(text, field);
}

// One record from the members of `source` (an object; anything else leaves
// the record zero-filled).
AlarmStatus ReadRecord(const CommonJson *source) {
    AlarmStatus record;
    // The readers below write only what they find, so this clearing is what gives missing keys
    // their zero or empty value.
    memset(&record, 0, sizeof record);
    if (!cJSON_IsObject(source)) return record;
    ReadInt(source, "AlarmSrcType", &record.AlarmSrcType);
    ReadInt(source, "Channel", &record.Channel);
    ReadInt(source, "Status", &record.Status);
    ReadInt(source, "Stream", &record.Stream);
    ReadInt(source, "Device", &record.Device);
    ReadInt(source, "AlarmType", &record.AlarmType);
    ReadInt(source, "RegionId", &record.RegionId);
    ReadText(source, "AlarmName", record.AlarmName);
    ReadText(source, "DevName", record.DevName);
    ReadTime(source, "StartTime", &record.StartTime);
    ReadTime(source, "StopTime", &record.StopTime);
    return record;
}

}  // namespace

// Splits the text by fixed widths: "20240315093005" gives 2024, 3, 15, 9, 30 and 5, stored as
// tm_year 124 and tm_mon 2 with the rest unchanged.
bool AlarmReport_ReadTime(const char *text, struct tm *tm) {
    memset(tm, 0, sizeof *tm);
    if (!text || strlen(text) != 14 || strcmp(text, "00000000000000") == 0) return false;
    // The parts are collected here first, so a non-digit found midway returns with *tm still all
    // zero.
    int part[6];
    // The widths add up to 14, the length checked above, so p never reads past the text.
    static const int kWidth[6] = {4, 2, 2, 2, 2, 2};
    const char *p = text;
    for (int i = 0; i < 6; ++i) {
        part[i] = 0;
        for (int k = 0; k < kWidth[i]; ++k, ++p) {
            if (*p < '0' || *p > '9') return false;
            part[i] = part[i] * 10 + (*p - '0');
        }
    }
    tm->tm_year = part[0] - 1900;
    tm->tm_mon = part[1] - 1;
    tm->tm_mday = part[2];
    tm->tm_hour = part[3];
    tm->tm_min = part[4];
    tm->tm_sec = part[5];
    // A negative value tells mktime to work out daylight saving by itself.
    tm->tm_isdst = -1;
    return true;
}

AlarmReportResult AlarmReport_Read(const CommonJson *doc, std::vector<AlarmStatus> *records,
                                   int *listSize) {
    records->clear();
    *listSize = 0;
    const CommonJson *list = Common_Json_GetItem(doc, "Data.ResList");
    // A missing "Data.ResList", or one that is not an array, falls through to the flat reading
    // below.
    if (cJSON_IsArray(list)) {
        *listSize = Common_Json_ArraySize(list);
        if (*listSize < 1) return ALARM_REPORT_EMPTY_LIST;
        records->reserve(static_cast<size_t>(*listSize));
        const CommonJson *element = nullptr;
        // An element that is not an object still adds a zero-filled record, so the number of
        // records equals *listSize.
        cJSON_ArrayForEach(element, list) records->push_back(ReadRecord(element));
        return ALARM_REPORT_LIST;
    }
    records->push_back(ReadRecord(doc));
    return ALARM_REPORT_FLAT;
}

// Returns the text unparsed, so the log can show a time that AlarmReport_ReadTime would reject.
std::string AlarmReport_TimeText(const CommonJson *doc, const char *key) {
    char text[64] = {0};
    if (Common_Json_GetText(doc, key, text, sizeof text) != 0) return "";
    return text;
}
