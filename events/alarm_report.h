// Alarm reports of the configuration service ("/Alarm/Subscribe/Status"):
// the record of one alarm source's state and the reading of a report
// document into such records. Called by the alarm intake and the cache.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/common_json.h"

// Longest AlarmName and DevName kept (64 bytes of storage each).
constexpr size_t ALARM_TEXT_MAX = 62;

// The state of one alarm source as reported. A source is identified by
// AlarmName, Channel and RegionId; Status 1 means active. "Motion" is the
// motion alarm, "Vhide" the tamper alarm of single-source updates and pull
// points, "Hide" the tamper alarm of the periodic notification pass.
struct AlarmStatus {
    char AlarmName[64];
    int32_t AlarmType;
    int32_t AlarmSrcType;
    char DevName[64];
    int32_t Device;
    int32_t Channel;
    int32_t RegionId;
    int32_t Stream;
    int32_t Status;
    struct tm StartTime;
    struct tm StopTime;
};

enum AlarmReportResult {
    ALARM_REPORT_LIST = 0,        // "Data.ResList" with one record per element
    ALARM_REPORT_FLAT = 1,        // one record from the document's top level
    ALARM_REPORT_EMPTY_LIST = -1  // "Data.ResList" is an array without elements
};

// Reads `doc` into *records (zero-filled, then the keys that are present
// with their type: numbers into the numeric fields, texts copied up to
// ALARM_TEXT_MAX characters, times from 14-digit texts). With an array
// under "Data.ResList" each element gives one record, else the document
// itself gives one. *listSize gets the array's size (0 for a flat report).
AlarmReportResult AlarmReport_Read(const CommonJson *doc, std::vector<AlarmStatus> *records,
                                   int *listSize);

// A 14-digit "YYYYMMDDhhmmss" text into *tm (year - 1900, month - 1, no
// daylight-saving information); "00000000000000", a missing text or any
// other shape leaves *tm zero-filled. true when the text was read.
bool AlarmReport_ReadTime(const char *text, struct tm *tm);

// The raw time texts of a flat report, for its log line ("" when absent).
std::string AlarmReport_TimeText(const CommonJson *doc, const char *key);
