// OSD values between the camera and ONVIF: positions both ways, font sizes
// and the date and time format tables.
#include "services/osd/osd_format.h"

#include <string.h>

#include <gtest/gtest.h>

// The device grid runs 0..1024 on both axes, so x = devX / 512 - 1 and y = 1 - devY / 512. In the
// last row 16 gives 0.03125 - 1 = -0.96875 and 920 gives 1 - 1.796875 = -0.796875.
TEST(OsdFormat, PositionFromTheDevice) {
    const struct {
        int devX, devY;
        float x, y;
    } cases[] = {
        {0, 0, -1, 1},
        {512, 512, 0, 0},
        {1024, 1024, 1, -1},
        {768, 256, 0.5f, 0.5f},
        {16, 920, -0.96875f, -0.796875f},
    };
    for (const auto &c : cases) {
        // 9 lies outside -1..1, so an output left unwritten cannot pass for a position.
        float x = 9, y = 9;
        OsdPos_FromDevice(c.devX, c.devY, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.devX;
        EXPECT_FLOAT_EQ(y, c.y) << c.devY;
    }
}

TEST(OsdFormat, PositionToTheDevice) {
    // The way back is (x + 1) * 512 and (1 - y) * 512. 0.0009 on both axes gives 512.46 and
    // 511.54; rounding would make both 512.
    const struct {
        double x, y;
        int rc, devX, devY;
    } cases[] = {
        {0.5, -0.5, 0, 768, 768},
        {-1, 1, 0, 0, 0},
        {1, -1, 0, 1024, 1024},
        {0, 0, 0, 512, 512},
        {-0.96875, -0.796875, 0, 16, 920},
        {0.0009, 0.0009, 0, 512, 511},  // truncated toward zero
        {1.01, 0, -1, 0, 0},
        {0, -1.5, -1, 0, 0},
    };
    for (const auto &c : cases) {
        // A refused position must leave the output alone, which the -7 makes visible.
        int devX = -7, devY = -7;
        EXPECT_EQ(OsdPos_ToDevice(c.x, c.y, &devX, &devY), c.rc) << c.x << "," << c.y;
        if (c.rc == 0) {
            EXPECT_EQ(devX, c.devX) << c.x;
            EXPECT_EQ(devY, c.devY) << c.y;
        } else {
            EXPECT_EQ(devX, -7);
        }
    }
    // NaN compares false with any bound, so a check for "below -1 or above 1" alone would let it
    // through.
    int devX = 0, devY = 0;
    EXPECT_EQ(OsdPos_ToDevice(0.0 / 0.0, 0, &devX, &devY), -1);
}

TEST(OsdFormat, FontSizes) {
    // Whole tens count: 35 / 10 is 3, and 9 falls to 0.
    EXPECT_EQ(OsdFontSize_FromDevice(35), 3);
    EXPECT_EQ(OsdFontSize_FromDevice(50), 5);
    EXPECT_EQ(OsdFontSize_FromDevice(9), 0);
    // Times ten, at most 50. The limit has to apply before the multiplication, since 2147483647 *
    // 10 overflows an int. Sizes below 1 give -1.
    const struct {
        int fontSize, device;
    } cases[] = {{1, 10}, {3, 30}, {5, 50}, {7, 50}, {2147483647, 50}, {0, -1}, {-3, -1}};
    for (const auto &c : cases) EXPECT_EQ(OsdFontSize_ToDevice(c.fontSize), c.device) << c.fontSize;
}

TEST(OsdFormat, DateFormats) {
    // The index is the device style. Style 6 has a row with an empty name, unlike 7 and -1, which
    // have no row.
    const char *byStyle[] = {
        "yyyy-MM-dd", "MM-dd-yyyy", "dd-MM-yyyy", "yyyy/MM/dd", "MM/dd/yyyy", "dd/MM/yyyy", ""};
    for (int style = 0; style < 7; ++style) {
        EXPECT_STREQ(OsdFormat_Name(OsdDateFormat_FromStyle(style)), byStyle[style]) << style;
    }
    EXPECT_EQ(OsdDateFormat_FromStyle(7), nullptr);
    EXPECT_EQ(OsdDateFormat_FromStyle(-1), nullptr);

    // Stored: the device style of the dash row with the same order of fields.
    const struct {
        const char *name;
        int style;
    } stored[] = {{"yyyy-MM-dd", 0}, {"MM-dd-yyyy", 1}, {"dd-MM-yyyy", 2},
                  {"yyyy/MM/dd", 0}, {"MM/dd/yyyy", 1}, {"dd/MM/yyyy", 2}};
    for (const auto &s : stored) {
        // The row found by name carries the style to store, not the one that shows this name:
        // yyyy/MM/dd is read from style 3 but stored as 0.
        const OsdFormatRow *row = OsdDateFormat_FromName(s.name);
        ASSERT_NE(row, nullptr) << s.name;
        EXPECT_EQ(row->style, s.style) << s.name;
    }
    EXPECT_EQ(OsdDateFormat_FromName("yyyy-MM"), nullptr);
    // An empty name must not find the empty-named row of style 6.
    EXPECT_EQ(OsdDateFormat_FromName(""), nullptr);
    EXPECT_EQ(OsdDateFormat_FromName(nullptr), nullptr);
}

TEST(OsdFormat, TimeFormats) {
    EXPECT_STREQ(OsdFormat_Name(OsdTimeFormat_FromStyle(0)), "HH:mm:ss");
    EXPECT_STREQ(OsdFormat_Name(OsdTimeFormat_FromStyle(1)), "hh:mm:ss tt");
    EXPECT_STREQ(OsdFormat_Name(OsdTimeFormat_FromStyle(2)), "");
    EXPECT_EQ(OsdTimeFormat_FromStyle(3), nullptr);
    EXPECT_STREQ(OsdFormat_Name(nullptr), "");

    // A part of a row's name is enough to match. "mm:ss" occurs in both names and gets the 24-hour
    // row; "HH:mm:ss tt" mixes the two and matches neither.
    const struct {
        const char *text;
        const char *name;  // null: no row
        int hourStyle;
    } cases[] = {
        {"HH:mm:ss", "HH:mm:ss", 0},
        {"hh:mm:ss tt", "hh:mm:ss tt", 1},
        {"hh:mm", "hh:mm:ss tt", 1},
        {"mm:ss", "HH:mm:ss", 0},
        {"tt", "hh:mm:ss tt", 1},
        {"HH:mm:ss tt", nullptr, 0},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const auto &c : cases) {
        const OsdFormatRow *row = OsdTimeFormat_FromName(c.text);
        if (!c.name) {
            EXPECT_EQ(row, nullptr) << (c.text ? c.text : "(null)");
            continue;
        }
        ASSERT_NE(row, nullptr) << c.text;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->style, c.hourStyle);
    }
}
