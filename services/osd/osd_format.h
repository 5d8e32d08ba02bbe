// OSD values between the camera and ONVIF: positions (device 0..1024 with Y
// downward, ONVIF -1..1 with y upward), font sizes, the date and time format
// tables, and the checks of what a client asks for. Pure functions; called by
// the OSD handlers (services/osd) and their fuzz target.
#pragma once

#include <stddef.h>

// The camera's text field holds 127 bytes.
inline constexpr size_t OSD_TEXT_MAX = 127;
// Largest font size the camera takes, in device units.
inline constexpr int OSD_DEVICE_SIZE_MAX = 50;

// Device position to ONVIF: x = X / 512 - 1, y = 1 - Y / 512.
void OsdPos_FromDevice(int devX, int devY, float *x, float *y);
// ONVIF position to device: X = (x + 1) * 512, Y = (1 - y) * 512, truncated.
// -1 when x or y is outside -1..1 (or not a number); nothing is written then.
int OsdPos_ToDevice(double x, double y, int *devX, int *devY);

// Device font size to ONVIF FontSize (size / 10).
int OsdFontSize_FromDevice(int size);
// ONVIF FontSize to device units (x 10, at most 50); -1 for a size below 1.
int OsdFontSize_ToDevice(int fontSize);

// One row of a format table: the device's style value and the ONVIF name
// (null for the row that names nothing).
struct OsdFormatRow {
    int style;
    const char *name;
};

// Date formats: device "Style" 0..6 selects a row; the slash rows are stored
// as the dash row with the same order of fields.
const OsdFormatRow *OsdDateFormat_FromStyle(int style);
// Exact match against the six named rows, or null.
const OsdFormatRow *OsdDateFormat_FromName(const char *name);
// Time formats: device "HourStyle" 0..2 selects a row.
const OsdFormatRow *OsdTimeFormat_FromStyle(int hourStyle);
// The first row whose name contains `text` ("hh:mm" finds "hh:mm:ss tt"), or
// null for an empty text or no match.
const OsdFormatRow *OsdTimeFormat_FromName(const char *text);
// The row's name, or "" (no row, or a row without a name).
const char *OsdFormat_Name(const OsdFormatRow *row);
