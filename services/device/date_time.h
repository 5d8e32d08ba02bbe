// Date, time and time zone: GetSystemDateAndTime and SetSystemDateAndTime over
// the camera's "/Core/Time/AllTime", the POSIX TZ parsing onto the camera's
// zone table, and the zone entries of the daemon's own configuration. Called
// by the handler table.
#pragma once

#include <stdint.h>

#include <string>

#include <mxml.h>

#include "services/device/system_device.h"

struct XmlDetail;

// One row of the camera's zone table: {zone index, UTC offset as hh*100+mm}.
struct TimeZoneRow {
    int32_t index;
    int32_t offset;
};

#define TIME_ZONE_ROWS 34
extern const TimeZoneRow arry_zone[TIME_ZONE_ROWS];

// Zone name, offset text and daylight-saving texts hold at most 31 characters.
#define TIME_ZONE_TEXT_LEN 32

// What SetSystemDateAndTime takes from the request's TZ for the daemon's own
// configuration.
struct TimeZoneCfgText {
    char zoneName[TIME_ZONE_TEXT_LEN];
    int32_t offset;  // hh*100+mm, without sign
    char dstName[TIME_ZONE_TEXT_LEN];
};

// Stores {"TZ": {"TimeZone", "TimeOffset"}, "DST": {"Name"}} in the daemon's
// configuration through the main loop (merge and save). 0 or -1.
int OnvifMgr_SetTimeZoneCfg(const char *zoneName, int32_t offset, const char *dstName);

// Applies a POSIX TZ text (for example EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00)
// to the zone, bias and daylight-saving fields of `time` and fills `cfg`.
// The daylight-saving bias is the shift from standard time (one hour unless
// the text gives the daylight-saving offset), 0 for a text without a
// daylight-saving part while `time` has daylight saving on, the camera's own
// while off; a text without a rule keeps the camera's. 0, or -1 for a text that is no TZ, or one
// the camera cannot keep (an offset beyond UTC-13/UTC+14, seconds, a shift of more than two hours,
// a change of time outside one day, a name of more than 31 characters): `time` and `cfg` are then
// unchanged.
int TimeZone_ApplyPosixTz(const char *tz, CoreTimeAll *time, TimeZoneCfgText *cfg);

// What XmlParser_SetSystemDateAndTime made of a request.
enum TimeRequestResult {
    TIME_REQUEST_NO_ACTION = -1,
    TIME_REQUEST_OK = 0,
    TIME_REQUEST_BAD_TZ,      // a TZ text TimeZone_ApplyPosixTz refuses
    TIME_REQUEST_BAD_DATE,    // a date or time that is no number, does not exist or is not
                              // 1970..2037
    TIME_REQUEST_BAD_SWITCH,  // a DateTimeType other than NTP and Manual, or a
                              // DaylightSavings that is no xs:boolean
};

// Request -> record. On TIME_REQUEST_OK the record holds the change and
// *hasTz says whether the request carried a TZ (cfg is then filled); on a
// refusal neither is touched.
int XmlParser_SetSystemDateAndTime(mxml_node_t *action, CoreTimeAll *time, TimeZoneCfgText *cfg,
                                   bool *hasTz);

// The TZ shown by GetSystemDateAndTime for a local "%z" offset text:
// "+0800" gives "CST-08:00", "-0500" gives "CST+05:00".
std::string DateTime_TzFromOffset(const char *zoneStr);
// The TZ of the camera's zone record: "CST" with the zone's offset and bias
// ("CST-08:00", "CST+03:30"), followed while daylight-saving time is on by
// "CDT", the offset with the shift and the rule
// ("CST-01:00CDT-02:00,M3.5.0/02:00:00,M10.5.0/03:00:00"). Empty when the
// record names no zone of the table.
std::string DateTime_TzOfCamera(const CoreTimeAll *time);

int HttpRsp_DateTime(std::string *reply, const CoreTimeAll *time, const std::string &tz);
int HttpRsp_SetSystemDateAndTime(std::string *reply);

int OnvifAction_GetSystemDateAndTime(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetSystemDateAndTime(std::string *reply, XmlDetail *detail, const char *body);
