// Test helper: reads the test picture's text back from a decoded frame.
#include "tests/support/pattern_text.h"

#include "sim/test_pattern.h"

// Rebuilds each character cell as a string of '#' and '.' from one sample per font dot, row by
// row, and looks for the glyph with the same dots. Positions come from TestPattern_TextLayout for
// the given width and height, so these must be the decoded frame's real size.
std::string PatternText_ReadLine(const uint8_t *pixels, int stride, int step, int width, int height,
                                 int line, size_t count) {
    const TestPatternTextLayout t = TestPattern_TextLayout(width, height);
    std::string out;
    for (size_t i = 0; i < count; i++) {
        std::string dots;
        for (int r = 0; r < TEST_PATTERN_GLYPH_H; r++)
            for (int c = 0; c < TEST_PATTERN_GLYPH_W; c++) {
                // Adding half a dot hits the dot's centre: with a dot of 4 pixels, column 2 is
                // read at offset 8 + 2 = 10.
                const int x = t.x + static_cast<int>(i) * t.cellWidth + c * t.dot + t.dot / 2;
                const int y = t.y + line * t.lineHeight + r * t.dot + t.dot / 2;
                // Dots past the right or bottom edge count as dark and their pixels are not read.
                const bool inside = x < width && y < height;
                dots.push_back(inside && pixels[y * stride + x * step] > 128 ? '#' : '.');
            }
        char found = '\0';
        for (int ch = 0x20; ch < 0x7F; ch++)
            if (dots == TestPattern_Glyph(static_cast<unsigned char>(ch)))
                found = static_cast<char>(ch);
        out.push_back(found);
    }
    return out;
}
