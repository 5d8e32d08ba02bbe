// OSD values between the camera and ONVIF: positions, font sizes, the date
// and time format tables. Called by the OSD handlers and their fuzz target.
#include "services/osd/osd_format.h"

#include <string.h>

namespace {

// Device "Style" n selects row n.
const OsdFormatRow kDateFormats[] = {
    {0, "yyyy-MM-dd"}, {1, "MM-dd-yyyy"}, {2, "dd-MM-yyyy"}, {0, "yyyy/MM/dd"},
    {1, "MM/dd/yyyy"}, {2, "dd/MM/yyyy"}, {0, nullptr},
};

// Device "HourStyle" n selects row n.
const OsdFormatRow kTimeFormats[] = {
    {0, "HH:mm:ss"},
    {1, "hh:mm:ss tt"},
    {0, nullptr},
};

// N is deduced from the table, so a new row is reachable without touching this check. The sign
// test comes first because a negative index cast to size_t would become huge.
template <size_t N>
const OsdFormatRow *RowAt(const OsdFormatRow (&table)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? &table[index] : nullptr;
}

}  // namespace

// Device (256, 768) gives x = -0.5 and y = -0.5. A null output is skipped.
void OsdPos_FromDevice(int devX, int devY, float *x, float *y) {
    if (x) *x = static_cast<float>(devX) / 512.0f - 1.0f;
    if (y) *y = 1.0f - static_cast<float>(devY) / 512.0f;
}

int OsdPos_ToDevice(double x, double y, int *devX, int *devY) {
    // Written as a negated range test because every comparison with NaN is false, so NaN is
    // refused too.
    if (!(x >= -1.0 && x <= 1.0 && y >= -1.0 && y <= 1.0)) return -1;
    if (devX) *devX = static_cast<int>((x + 1.0) * 512.0);
    if (devY) *devY = static_cast<int>((1.0 - y) * 512.0);
    return 0;
}

int OsdFontSize_FromDevice(int size) { return size / 10; }

int OsdFontSize_ToDevice(int fontSize) {
    // The limit is compared before multiplying, so a huge size cannot overflow: 5 gives 50, and 6
    // or more is held at 50.
    if (fontSize < 1) return -1;
    return fontSize > OSD_DEVICE_SIZE_MAX / 10 ? OSD_DEVICE_SIZE_MAX : fontSize * 10;
}

const OsdFormatRow *OsdDateFormat_FromStyle(int style) { return RowAt(kDateFormats, style); }

const OsdFormatRow *OsdDateFormat_FromName(const char *name) {
    if (!name) return nullptr;
    for (const OsdFormatRow &row : kDateFormats) {
        // The closing row has no name and must not reach strcmp.
        if (row.name && strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

const OsdFormatRow *OsdTimeFormat_FromStyle(int hourStyle) {
    return RowAt(kTimeFormats, hourStyle);
}

const OsdFormatRow *OsdTimeFormat_FromName(const char *text) {
    // strstr finds an empty string in every name, so without this test an empty text would select
    // the 24-hour row.
    if (!text || !*text) return nullptr;
    for (const OsdFormatRow &row : kTimeFormats) {
        // Case matters and table order decides: "mm:ss" fits both names and takes the 24-hour row.
        if (row.name && strstr(row.name, text)) return &row;
    }
    return nullptr;
}

const char *OsdFormat_Name(const OsdFormatRow *row) { return row && row->name ? row->name : ""; }
