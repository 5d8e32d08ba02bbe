// PTZ request values and the device commands of the moves: preset tokens and
// the free number, velocities, time-outs, and the URI or lens command of each
// move on a dome and on a motorised-lens camera.
#include "services/ptz/ptz_params.h"

#include <gtest/gtest.h>

// A token is bare decimal digits or digits behind the exact word Preset, with a value from 1 to
// 255. Leading zeros don't count, so 007 and Preset007 both give 7 and a long run of zeros ending
// in 42 gives 42. Signs, fractions, a lower-case preset, empty text and null give -1.
TEST(PtzPreset, ParseTokenTakesNumbersAndNamesOnly) {
    const struct {
        const char *text;
        int number;
    } cases[] = {
        {"7", 7},
        {"007", 7},
        {"Preset007", 7},
        {"Preset012", 12},
        {"1", 1},
        {"255", 255},
        {"0", -1},
        {"256", -1},
        {"Preset000", -1},
        {"", -1},
        {nullptr, -1},
        {"Preset", -1},
        {"1.5", -1},
        {"-3", -1},
        {"+3", -1},
        {"12a", -1},
        {"preset7", -1},
        {"PT00H00M10S", -1},
        {"99999999999999999999", -1},
        {"00000000000000000000000042", 42},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PtzPreset_ParseToken(c.text), c.number) << (c.text ? c.text : "(null)");
    }
}

// The list may be unsorted, and numbers outside 1 to 255 take up no place in it: {0, -1, 300, 1}
// gives 2. A full list gives -1.
TEST(PtzPreset, FreeNumberIsTheSmallestUnused) {
    EXPECT_EQ(PtzPreset_FreeNumber({}), 1);
    EXPECT_EQ(PtzPreset_FreeNumber({1, 2, 4}), 3);
    EXPECT_EQ(PtzPreset_FreeNumber({2, 1}), 3);
    EXPECT_EQ(PtzPreset_FreeNumber({0, -1, 300, 1}), 2);
    std::vector<int> all;
    for (int n = 1; n <= 255; ++n) all.push_back(n);
    EXPECT_EQ(PtzPreset_FreeNumber(all), -1);
    // The list starts at 1, so index 199 holds 200, and erasing it leaves a single gap.
    all.erase(all.begin() + 199);  // 200
    EXPECT_EQ(PtzPreset_FreeNumber(all), 200);
}

// Both ends of -1 to 1 are valid, and blanks around the number are allowed. NaN, INF and
// hexadecimal floats are forms that strtod accepts, so a bare strtod call would not give these
// results.
TEST(PtzValues, UnitValuesAreDecimalNumbersWithinOne) {
    const struct {
        const char *text;
        int rc;
        double value;
    } cases[] = {
        {"0.5", 0, 0.5},  {"-1", 0, -1},    {"1", 0, 1},     {" 0.25 ", 0, 0.25},
        {"1E-1", 0, 0.1}, {"+.5", 0, 0.5},  {"-0", 0, 0},    {"1.0001", -1, 0},
        {"-2", -1, 0},    {"NaN", -1, 0},   {"INF", -1, 0},  {"0x1p-1", -1, 0},
        {"", -1, 0},      {"abc", -1, 0},   {"0.5x", -1, 0}, {".", -1, 0},
        {"1e", -1, 0},    {"1e999", -1, 0},
    };
    for (const auto &c : cases) {
        // 42 is outside the range, so a call that returns 0 without writing the value fails the
        // comparison. After a refusal the output is not checked.
        double v = 42;
        EXPECT_EQ(PtzParseUnitValue(c.text, &v), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// Parts come in order and at most once, and a fraction is taken on the seconds alone. Half a
// second gives 1, which matters because a time-out of 0 drops the Timeout parameter from the dome
// URI. P1M is a month and refused, PT1M a minute; P1D gives 86400, but P1DT1S is refused.
TEST(PtzValues, DurationsInSeconds) {
    const struct {
        const char *text;
        int rc;
        int seconds;
    } cases[] = {
        {"PT5S", 0, 5},
        {"PT00H00M05S", 0, 5},
        {"PT00H01M00S", 0, 60},
        {"PT1M", 0, 60},
        {"P0DT1M", 0, 60},
        {"PT1H", 0, 3600},
        {"PT0.5S", 0, 1},
        {"PT1.000S", 0, 1},
        {" PT10S ", 0, 10},
        {"PT0S", 0, 0},
        {"P1D", 0, 86400},
        {"P1DT1S", -1, 0},
        {"PT", -1, 0},
        {"P", -1, 0},
        {"", -1, 0},
        {"5", -1, 0},
        {"-PT5S", -1, 0},
        {"P1Y", -1, 0},
        {"P1M", -1, 0},
        {"PT1S1M", -1, 0},
        {"PT1.5M", -1, 0},
        {"PT1.S", -1, 0},
        {"PT5", -1, 0},
        {"PTS", -1, 0},
        {"PT1H1H", -1, 0},
        {"PT99999999999999999999S", -1, 0},
        {"P1DT", -1, 0},
    };
    for (const auto &c : cases) {
        int s = -7;
        EXPECT_EQ(PtzParseDuration(c.text, &s), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
}

// A first argument of 1 or 2 gives a dome whatever the second is. With 0 or -1 the second decides:
// 1 is a lens, 2 is no PTZ.
TEST(PtzValues, DeviceKindFromTheIdentity) {
    EXPECT_EQ(PtzKindOf(1, 0), PTZ_KIND_DOME);
    EXPECT_EQ(PtzKindOf(2, 1), PTZ_KIND_DOME);
    EXPECT_EQ(PtzKindOf(0, 1), PTZ_KIND_LENS);
    EXPECT_EQ(PtzKindOf(-1, 1), PTZ_KIND_LENS);
    EXPECT_EQ(PtzKindOf(0, 2), PTZ_KIND_NONE);
    EXPECT_EQ(PtzKindOf(0, 0), PTZ_KIND_NONE);
}

// Velocities are multiplied by ten and cut to a whole step, so -0.25 becomes -2.5 and goes out as
// -2. A pan/tilt pair of zeros is dropped when the zoom moves, but a zero zoom stays beside a
// moving pan/tilt as Zoom=0.
TEST(PtzMove, ContinuousMoveOnADome) {
    const struct {
        PtzVelocity v;
        int timeout;
        const char *uri;
    } cases[] = {
        {{true, 0.5, -0.25, false, 0}, 5, "/Ptz/Move/Continuous?Pan=5&&Tilt=-2&Timeout=5"},
        {{true, -1, 1, false, 0}, 0, "/Ptz/Move/Continuous?Pan=-10&&Tilt=10"},
        {{true, 0, 0.7, false, 0}, 0, "/Ptz/Move/Continuous?Pan=0&&Tilt=7"},
        // A velocity below one step is the slowest step, never a zero speed.
        {{true, 0.05, 0, false, 0}, 0, "/Ptz/Move/Continuous?Pan=1&&Tilt=0"},
        {{true, -0.01, 0.099, false, 0}, 0, "/Ptz/Move/Continuous?Pan=-1&&Tilt=1"},
        {{true, 0, 0, true, 0.3}, 60, "/Ptz/Move/Continuous?Zoom=3&Timeout=60"},
        {{false, 0, 0, true, -1}, 0, "/Ptz/Move/Continuous?Zoom=-10"},
        // A joystick's pan/tilt carries its zoom along.
        {{true, 1, 1, true, 1}, 0, "/Ptz/Move/Continuous?Pan=10&&Tilt=10&Zoom=10"},
        {{true, 0.5, 0.5, true, -0.5}, 5, "/Ptz/Move/Continuous?Pan=5&&Tilt=5&Zoom=-5&Timeout=5"},
        {{true, 0.5, 0, true, 0}, 0, "/Ptz/Move/Continuous?Pan=5&&Tilt=0&Zoom=0"},
        // Nothing moves: the dome stops, whatever the time-out.
        {{true, 0, 0, false, 0}, 5, "/Ptz/Stop"},
        {{false, 0, 0, false, 0}, 0, "/Ptz/Stop"},
        {{false, 0, 0, true, 0}, 0, "/Ptz/Stop"},
        {{true, 0, 0, true, 0}, 5, "/Ptz/Stop"},
    };
    for (const auto &c : cases) {
        PtzCommand cmd = PtzContinuousMoveCommand(PTZ_KIND_DOME, c.v, c.timeout);
        EXPECT_EQ(cmd.kind, PtzCommand::URI);
        EXPECT_EQ(cmd.uri, c.uri);
    }
}

// The sign of the zoom picks the lens command and its size the speed, in the same ten steps as on
// a dome. Zero falls on the zoom-out side with speed 0.
TEST(PtzMove, ContinuousMoveOnALensCamera) {
    const struct {
        PtzVelocity v;
        int type;
        int speed;
    } cases[] = {
        {{false, 0, 0, true, 0.5}, PTZ_LENS_ZOOM_IN, 5},
        {{false, 0, 0, true, 1}, PTZ_LENS_ZOOM_IN, 10},
        {{false, 0, 0, true, -1}, PTZ_LENS_ZOOM_OUT, 10},
        {{false, 0, 0, true, -0.3}, PTZ_LENS_ZOOM_OUT, 3},
        {{false, 0, 0, true, 0.05}, PTZ_LENS_ZOOM_IN, 1},  // the slowest step, not a stop
        {{false, 0, 0, true, -0.02}, PTZ_LENS_ZOOM_OUT, 1},
        {{false, 0, 0, true, 0}, PTZ_LENS_ZOOM_OUT, 0},
        {{true, 0, 0, true, 0.4}, PTZ_LENS_ZOOM_IN, 4},
        {{true, 0.5, -1, true, 0.4}, PTZ_LENS_ZOOM_IN, 4},  // the pan/tilt part is not for it
        {{true, 1, 1, true, -0.6}, PTZ_LENS_ZOOM_OUT, 6},
    };
    for (const auto &c : cases) {
        PtzCommand cmd = PtzContinuousMoveCommand(PTZ_KIND_LENS, c.v, 5);
        EXPECT_EQ(cmd.kind, PtzCommand::LENS);
        EXPECT_EQ(cmd.lensType, c.type) << c.v.zoom;
        EXPECT_EQ(cmd.lensSpeed, c.speed) << c.v.zoom;
    }
    // Without a zoom velocity there is no lens command to send.
    EXPECT_EQ(PtzContinuousMoveCommand(PTZ_KIND_LENS, {true, 0.5, 0.5, false, 0}, 0).kind,
              PtzCommand::NONE);
    EXPECT_EQ(PtzContinuousMoveCommand(PTZ_KIND_LENS, {false, 0, 0, false, 0}, 0).kind,
              PtzCommand::NONE);
}

TEST(PtzMove, FocusAndStopByKind) {
    // Focus uses the same ten steps, and on a lens the sign chooses far or near. The function
    // takes no time-out; the dome URI carries a fixed 60.
    PtzCommand c = PtzFocusMoveCommand(PTZ_KIND_DOME, 0.5);
    EXPECT_EQ(c.kind, PtzCommand::URI);
    EXPECT_EQ(c.uri, "/Ptz/Move/Continuous?Focus=5&Timeout=60");
    c = PtzFocusMoveCommand(PTZ_KIND_DOME, -1);
    EXPECT_EQ(c.uri, "/Ptz/Move/Continuous?Focus=-10&Timeout=60");
    c = PtzFocusMoveCommand(PTZ_KIND_LENS, 0.7);
    EXPECT_EQ(c.kind, PtzCommand::LENS);
    EXPECT_EQ(c.lensType, PTZ_LENS_FOCUS_FAR);
    EXPECT_EQ(c.lensSpeed, 7);
    c = PtzFocusMoveCommand(PTZ_KIND_LENS, -0.2);
    EXPECT_EQ(c.lensType, PTZ_LENS_FOCUS_NEAR);
    EXPECT_EQ(c.lensSpeed, 2);

    // The lens stop is a zoom-in at speed 0, while a zero zoom velocity yields a zoom-out at speed
    // 0, so the speed marks a stop and not the type.
    c = PtzStopCommand(PTZ_KIND_DOME);
    EXPECT_EQ(c.uri, "/Ptz/Stop");
    c = PtzStopCommand(PTZ_KIND_LENS);
    EXPECT_EQ(c.kind, PtzCommand::LENS);
    EXPECT_EQ(c.lensType, PTZ_LENS_ZOOM_IN);
    EXPECT_EQ(c.lensSpeed, 0);

    // A device without PTZ yields NONE even for a valid velocity, so a caller has to test the kind
    // before it sends anything.
    EXPECT_EQ(PtzContinuousMoveCommand(PTZ_KIND_NONE, {true, 1, 0, false, 0}, 0).kind,
              PtzCommand::NONE);
    EXPECT_EQ(PtzFocusMoveCommand(PTZ_KIND_NONE, 1).kind, PtzCommand::NONE);
    EXPECT_EQ(PtzStopCommand(PTZ_KIND_NONE).kind, PtzCommand::NONE);
}
