// The virtual camera's picture: frame sizes and layouts, the text read back
// dot by dot at the stream sizes, I420 and RGB24 showing the same picture,
// the moving marker, padded rows and unusable images.
#include "sim/test_pattern.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/pattern_text.h"

namespace {

// Line `line` of the frame's text; RGB24 is read in its red channel.
std::string ReadLine(const TestPatternImage &img, int line, size_t count) {
    const int step = img.format == TestPatternFormat::RGB24 ? 3 : 1;
    return PatternText_ReadLine(img.plane[0], img.stride[0], step, img.width, img.height, line,
                                count);
}

struct Frame {
    std::vector<uint8_t> bytes;
    TestPatternImage image;
};

Frame Render(int w, int h, TestPatternFormat format, const std::vector<std::string> &lines,
             uint64_t frame = 0) {
    Frame f;
    f.bytes = TestPattern_Frame(w, h, format, lines, frame);
    EXPECT_FALSE(f.bytes.empty()) << w << "x" << h;
    EXPECT_TRUE(TestPattern_PackedImage(w, h, format, f.bytes.data(), f.bytes.size(), &f.image));
    return f;
}

TEST(TestPattern, PackedSizes) {
    struct Case {
        int w, h;
        TestPatternFormat format;
        size_t size;
    } cases[] = {
        {320, 240, TestPatternFormat::I420, 320 * 240 * 3 / 2},
        {1920, 1080, TestPatternFormat::I420, 1920 * 1080 * 3 / 2},
        {321, 241, TestPatternFormat::I420, 321 * 241 + 2 * 161 * 121},  // chroma rounds up
        {320, 240, TestPatternFormat::RGB24, 320 * 240 * 3},
        {TEST_PATTERN_MIN_SIZE, TEST_PATTERN_MIN_SIZE, TestPatternFormat::I420, 16 * 16 * 3 / 2},
        {TEST_PATTERN_MIN_SIZE - 1, 240, TestPatternFormat::I420, 0},
        {320, TEST_PATTERN_MAX_SIZE + 1, TestPatternFormat::RGB24, 0},
        {0, 0, TestPatternFormat::I420, 0},
        {-320, 240, TestPatternFormat::RGB24, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(TestPattern_PackedSize(c.w, c.h, c.format), c.size);
        EXPECT_EQ(TestPattern_Frame(c.w, c.h, c.format, {"x"}).size(), c.size);
    }
    std::vector<uint8_t> small(100);
    TestPatternImage image;
    EXPECT_FALSE(TestPattern_PackedImage(320, 240, TestPatternFormat::I420, small.data(),
                                         small.size(), &image));
}

// The camera name and the time are legible at every stream size: each dot of
// each glyph is where the font puts it, in both formats.
TEST(TestPattern, TextReadsBackAtStreamSizes) {
    const std::vector<std::string> lines = {"IPCamera-01", "2024-05-01 12:34:56", "640x360 25fps"};
    const int sizes[][2] = {{320, 240},   {352, 288}, {640, 360}, {704, 576},
                            {1920, 1080}, {175, 145}, {16, 16}};
    for (const auto &s : sizes) {
        const int w = s[0], h = s[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const TestPatternTextLayout t = TestPattern_TextLayout(w, h);
        // What fits across the picture, for the smallest sizes.
        for (TestPatternFormat format : {TestPatternFormat::I420, TestPatternFormat::RGB24}) {
            Frame f = Render(w, h, format, lines);
            for (int l = 0; l < 3; l++) {
                if (t.y + (l + 1) * t.lineHeight > h) break;
                const size_t fit = static_cast<size_t>((w - t.x) / t.cellWidth);
                const std::string want = lines[l].substr(0, fit);
                EXPECT_EQ(ReadLine(f.image, l, want.size()), want) << "line " << l;
            }
        }
    }
    // Big enough to see: 2-pixel dots at 320x240, 9 at 1920x1080.
    EXPECT_EQ(TestPattern_TextLayout(320, 240).dot, 2);
    EXPECT_EQ(TestPattern_TextLayout(1920, 1080).dot, 9);
}

TEST(TestPattern, UnprintableCharactersShowAsOneQuestionMarkEach) {
    Frame f = Render(640, 360, TestPatternFormat::I420, {"Cam\xc3\xa9ra \xe6\x91\x84\tA", ""});
    EXPECT_EQ(ReadLine(f.image, 0, 10), "Cam?ra ??A");
    EXPECT_STREQ(TestPattern_Glyph(0x07), TestPattern_Glyph('?'));
    EXPECT_STREQ(TestPattern_Glyph(0xff), TestPattern_Glyph('?'));
}

// A line far wider than the picture is cut at its edge; nothing is written
// past the buffer (the sanitizer stages check that).
TEST(TestPattern, LongLinesAreCutAtTheEdge) {
    const std::string longLine(500, 'W');
    for (TestPatternFormat format : {TestPatternFormat::I420, TestPatternFormat::RGB24}) {
        Frame f = Render(
            320, 240, format,
            {longLine, longLine, longLine, longLine, longLine, longLine, longLine, longLine,
             longLine, longLine, longLine, longLine, longLine, longLine, longLine, longLine});
        EXPECT_EQ(ReadLine(f.image, 0, 26), std::string(26, 'W'));
    }
}

// The stream (I420) and the snapshot (RGB24) show the same picture: in the
// middle of each bar and of the ramp, the RGB pixel converted to BT.601
// matches the I420 sample.
TEST(TestPattern, I420AndRgbShowTheSamePicture) {
    const int w = 704, h = 576;
    Frame yuv = Render(w, h, TestPatternFormat::I420, {"cam"}, 5);
    Frame rgb = Render(w, h, TestPatternFormat::RGB24, {"cam"}, 5);
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 7; i++) points.emplace_back(w * (2 * i + 1) / 14, h / 2);
    for (int x = 8; x < w; x += 64) points.emplace_back(x, h * 3 / 4 - 4);
    int saturated = 0;
    for (const auto &p : points) {
        const int x = p.first / 2 * 2, y = p.second / 2 * 2;
        const uint8_t *c = rgb.image.plane[0] + y * rgb.image.stride[0] + 3 * x;
        const int r = c[0], g = c[1], b = c[2];
        const int wantY = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
        const int wantU = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
        const int wantV = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
        SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_NEAR(yuv.image.plane[0][y * yuv.image.stride[0] + x], wantY, 1);
        EXPECT_NEAR(yuv.image.plane[1][y / 2 * yuv.image.stride[1] + x / 2], wantU, 1);
        EXPECT_NEAR(yuv.image.plane[2][y / 2 * yuv.image.stride[2] + x / 2], wantV, 1);
        if (wantU < 100 || wantU > 156 || wantV < 100 || wantV > 156) saturated++;
    }
    EXPECT_GE(saturated, 5) << "the bars carry colour";
}

// Only the marker's band changes from frame to frame: a viewer sees motion,
// and the encoder gets a mostly still picture.
TEST(TestPattern, MarkerMovesWithTheFrameCount) {
    const int w = 640, h = 360;
    Frame a = Render(w, h, TestPatternFormat::I420, {"cam", "t"}, 0);
    Frame b = Render(w, h, TestPatternFormat::I420, {"cam", "t"}, 7);
    int firstRow = h, changed = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (a.image.plane[0][y * w + x] != b.image.plane[0][y * w + x]) {
                firstRow = std::min(firstRow, y);
                changed++;
            }
    EXPECT_GT(changed, 0);
    EXPECT_GT(firstRow, h * 5 / 6 - 2) << "only the bottom band moves";
    EXPECT_EQ(TestPattern_Frame(w, h, TestPatternFormat::I420, {"cam"}, 3),
              TestPattern_Frame(w, h, TestPatternFormat::I420, {"cam"}, 3));
}

// GStreamer pads each row to 4 bytes: with wider strides the picture is the
// same and the padding is not touched.
TEST(TestPattern, PaddedRowsHoldTheSamePicture) {
    const int w = 342, h = 200;  // chroma width 171: rows of 344 and 172 bytes
    Frame packed = Render(w, h, TestPatternFormat::I420, {"pad"}, 2);
    const int strides[3] = {344, 172 + 4, 172};
    const int rows[3] = {h, h / 2, h / 2};
    std::vector<uint8_t> planes[3];
    TestPatternImage padded;
    padded.width = w;
    padded.height = h;
    for (int p = 0; p < 3; p++) {
        planes[p].assign(static_cast<size_t>(strides[p] * rows[p]), 0xAA);
        padded.plane[p] = planes[p].data();
        padded.stride[p] = strides[p];
    }
    ASSERT_EQ(TestPattern_Render(padded, {"pad"}, 2), 0);
    const int widths[3] = {w, (w + 1) / 2, (w + 1) / 2};
    for (int p = 0; p < 3; p++)
        for (int y = 0; y < rows[p]; y++) {
            const uint8_t *got = planes[p].data() + y * strides[p];
            const uint8_t *want = packed.image.plane[p] + y * packed.image.stride[p];
            ASSERT_EQ(std::vector<uint8_t>(got, got + widths[p]),
                      std::vector<uint8_t>(want, want + widths[p]))
                << "plane " << p << " row " << y;
            for (int x = widths[p]; x < strides[p]; x++)
                ASSERT_EQ(got[x], 0xAA) << "padding of plane " << p;
        }
}

TEST(TestPattern, UnusableImagesAreRefused) {
    std::vector<uint8_t> buf(TestPattern_PackedSize(320, 240, TestPatternFormat::I420));
    TestPatternImage good;
    ASSERT_TRUE(
        TestPattern_PackedImage(320, 240, TestPatternFormat::I420, buf.data(), buf.size(), &good));
    EXPECT_EQ(TestPattern_Render(good, {}, 0), 0);
    std::vector<std::function<void(TestPatternImage *)>> spoil = {
        [](TestPatternImage *i) { i->plane[2] = nullptr; },
        [](TestPatternImage *i) { i->stride[0] = 319; },
        [](TestPatternImage *i) { i->stride[1] = 159; },
        [](TestPatternImage *i) { i->width = 8; },
        [](TestPatternImage *i) { i->height = TEST_PATTERN_MAX_SIZE + 1; },
        [](TestPatternImage *i) {
            i->format = TestPatternFormat::RGB24;  // a stride of 320 is too short for RGB
        },
    };
    for (size_t k = 0; k < spoil.size(); k++) {
        TestPatternImage bad = good;
        spoil[k](&bad);
        EXPECT_EQ(TestPattern_Render(bad, {"x"}, 0), -1) << "case " << k;
    }
}

TEST(TestPattern, TimeText) {
    EXPECT_EQ(TestPattern_TimeText(0), "1970-01-01 00:00:00");
    EXPECT_EQ(TestPattern_TimeText(1714566896), "2024-05-01 12:34:56");
    EXPECT_EQ(TestPattern_TimeText(951825600), "2000-02-29 12:00:00");
}

}  // namespace
