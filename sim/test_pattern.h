// The virtual camera's picture: colour bars, a grey ramp, a marker that moves
// with the frame count and text lines in a scaled 5x7 bitmap font, into I420
// or RGB24. Used by camrtsp (every frame of a stream) and camsim (snapshots).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

enum class TestPatternFormat {
    I420,   // planes Y, U, V; chroma at half size, rounded up; BT.601 limited range
    RGB24,  // plane 0 only, 3 bytes a pixel (R, G, B), full range
};

constexpr int TEST_PATTERN_MIN_SIZE = 16;
constexpr int TEST_PATTERN_MAX_SIZE = 8192;

// Where a frame is drawn. Strides are bytes per row and may be wider than
// the picture (a GStreamer buffer's rows are padded to 4 bytes).
struct TestPatternImage {
    int width = 0;
    int height = 0;
    TestPatternFormat format = TestPatternFormat::I420;
    uint8_t *plane[3] = {nullptr, nullptr, nullptr};
    int stride[3] = {0, 0, 0};
};

// Bytes of a frame without row padding; 0 for a size outside
// TEST_PATTERN_MIN_SIZE..TEST_PATTERN_MAX_SIZE.
size_t TestPattern_PackedSize(int width, int height, TestPatternFormat format);
// Points *image at `data` laid out without padding (planes one after the
// other). False when the size is out of range or `size` is too small.
bool TestPattern_PackedImage(int width, int height, TestPatternFormat format, uint8_t *data,
                             size_t size, TestPatternImage *image);

// Draws one frame. `lines` go top left, one under the other (camera name,
// time, ...); bytes outside printable ASCII show as '?', one per UTF-8
// character; what does not fit is cut at the picture's edge. `frame` moves
// the marker, so that a viewer sees the stream is live. 0, or -1 when the
// image is unusable (size out of range, missing plane, stride too short).
int TestPattern_Render(const TestPatternImage &image, const std::vector<std::string> &lines,
                       uint64_t frame);

// One frame in a new packed buffer (a snapshot); empty for a bad size.
std::vector<uint8_t> TestPattern_Frame(int width, int height, TestPatternFormat format,
                                       const std::vector<std::string> &lines, uint64_t frame = 0);

// "YYYY-MM-DD HH:MM:SS" of `seconds` taken as a broken-down time without a
// zone: pass the camera's local time as seconds since the epoch.
std::string TestPattern_TimeText(time_t seconds);

// Where the text goes in a frame of this size: the top-left pixel of the
// first character, the side of one font dot in pixels, the advance from
// one character and one line to the next. Font dots are `dot` pixels square.
struct TestPatternTextLayout {
    int x = 0;
    int y = 0;
    int dot = 1;
    int cellWidth = 6;
    int lineHeight = 9;
};
TestPatternTextLayout TestPattern_TextLayout(int width, int height);

// The glyph of `c` as 7 rows of 5 characters, '#' a dot and '.' none, row
// after row; characters outside printable ASCII give the glyph of '?'.
const char *TestPattern_Glyph(unsigned char c);
constexpr int TEST_PATTERN_GLYPH_W = 5;
constexpr int TEST_PATTERN_GLYPH_H = 7;
