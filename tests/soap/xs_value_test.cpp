// Request values in their XML Schema lexical forms.
#include "soap/xs_value.h"

#include <gtest/gtest.h>

// Runs tables of request texts through the three parsers and checks both the return code and the
// output variable. Spaces, tabs and newlines around a number are accepted, but inner spaces,
// hexadecimal and out-of-range values are refused with -1.
TEST(XsValue, Floats) {
    const struct {
        const char *text;
        int rc;
        double value;
    } cases[] = {
        {"60.7", 0, 60.7}, {"-1", 0, -1},   {" 255 ", 0, 255}, {"1e2", 0, 100}, {"-.5E+1", 0, -5},
        {"\n3\t", 0, 3},   {"", -1, 0},     {" ", -1, 0},      {"INF", -1, 0},  {"NaN", -1, 0},
        {"inf", -1, 0},    {"0x10", -1, 0}, {"1,5", -1, 0},    {"1 2", -1, 0},  {"1e400", -1, 0},
        {"+", -1, 0},      {"e5", -1, 0},
    };
    for (const auto &c : cases) {
        // The 42 is a marker: after a refused text such as "1e400", which overflows a double, the
        // output must still hold it.
        double v = 42;
        EXPECT_EQ(XsParseFloat(c.text, &v), c.rc) << c.text;
        EXPECT_DOUBLE_EQ(v, c.rc == 0 ? c.value : 42) << c.text;
    }
    double v;
    EXPECT_EQ(XsParseFloat(nullptr, &v), -1);
}

TEST(XsValue, IntsAndBooleans) {
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int.
    const struct {
        const char *text;
        int rc;
        int value;
    } ints[] = {
        {"3", 0, 3},
        {" -7 ", 0, -7},
        {"+2147483647", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1},
        {"2147483648", -1, 0},
        {"99999999999999999999999", -1, 0},
        {"3.0", -1, 0},
        {"", -1, 0},
        {"x", -1, 0},
        {"0x3", -1, 0},
    };
    for (const auto &c : ints) {
        int v = 42;
        EXPECT_EQ(XsParseInt(c.text, &v), c.rc) << c.text;
        EXPECT_EQ(v, c.rc == 0 ? c.value : 42) << c.text;
    }
    const struct {
        const char *text;
        int rc;
        bool value;
    } bools[] = {{"true", 0, true},   {" 1", 0, true},    {"false", 0, false}, {"0", 0, false},
                 {"TRUE", -1, false}, {"yes", -1, false}, {"", -1, false}};
    for (const auto &c : bools) {
        bool v = false;
        EXPECT_EQ(XsParseBool(c.text, &v), c.rc) << c.text;
        // A bool has no spare value to serve as a marker, so the output is compared on success
        // alone.
        if (c.rc == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// A whole number in any lexical form a client uses for one; a fraction or a
// value beyond 32 bits is told apart from text that is no number.
TEST(XsValue, WholeNumbers) {
    const struct {
        const char *text;
        int rc;
        int value;
    } cases[] = {
        {"25", 0, 25},     {"+25", 0, 25},        {" -3 ", 0, -3}, {"25.0", 0, 25},
        {"25.", 0, 25},    {"2.5E1", 0, 25},      {"-0.0", 0, 0},  {"2147483647", 0, 2147483647},
        {"25.5", -2, 0},   {"2147483648", -2, 0}, {"1e10", -2, 0}, {"", -1, 0},
        {"25 fps", -1, 0}, {"0x19", -1, 0},       {"INF", -1, 0},  {"+", -1, 0},
    };
    for (const auto &c : cases) {
        int v = 42;
        EXPECT_EQ(XsParseWhole(c.text, &v), c.rc) << c.text;
        EXPECT_EQ(v, c.rc == 0 ? c.value : 42) << c.text;
    }
}
