// The virtual camera's picture: colour bars, a grey ramp, a moving marker and
// text lines in a scaled 5x7 bitmap font. Used by camrtsp and camsim.
#include "sim/test_pattern.h"

#include <string.h>

#include <algorithm>

namespace {

// 5x7 glyphs of printable ASCII (32..126), row after row, '#' a dot.
const char *const kGlyphs[95] = {
    "....."
    "....."
    "....."
    "....."
    "....."
    "....."
    ".....",  // space
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "....."
    "..#..",  // !
    ".#.#."
    ".#.#."
    "....."
    "....."
    "....."
    "....."
    ".....",  // "
    ".#.#."
    ".#.#."
    "#####"
    ".#.#."
    "#####"
    ".#.#."
    ".#.#.",  // #
    "..#.."
    ".####"
    "#.#.."
    ".###."
    "..#.#"
    "####."
    "..#..",  // $
    "##..."
    "##..#"
    "...#."
    "..#.."
    ".#..."
    "#..##"
    "...##",  // %
    ".##.."
    "#..#."
    "#.#.."
    ".#..."
    "#.#.#"
    "#..#."
    ".##.#",  // &
    "..#.."
    "..#.."
    "....."
    "....."
    "....."
    "....."
    ".....",  // '
    "...#."
    "..#.."
    ".#..."
    ".#..."
    ".#..."
    "..#.."
    "...#.",  // (
    ".#..."
    "..#.."
    "...#."
    "...#."
    "...#."
    "..#.."
    ".#...",  // )
    "....."
    "..#.."
    "#.#.#"
    ".###."
    "#.#.#"
    "..#.."
    ".....",  // *
    "....."
    "..#.."
    "..#.."
    "#####"
    "..#.."
    "..#.."
    ".....",  // +
    "....."
    "....."
    "....."
    "....."
    "..##."
    "..#.."
    ".#...",  // ,
    "....."
    "....."
    "....."
    "#####"
    "....."
    "....."
    ".....",  // -
    "....."
    "....."
    "....."
    "....."
    "....."
    ".##.."
    ".##..",  // .
    "....."
    "....#"
    "...#."
    "..#.."
    ".#..."
    "#...."
    ".....",  // /
    ".###."
    "#...#"
    "#..##"
    "#.#.#"
    "##..#"
    "#...#"
    ".###.",  // 0
    "..#.."
    ".##.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    ".###.",  // 1
    ".###."
    "#...#"
    "....#"
    "...#."
    "..#.."
    ".#..."
    "#####",  // 2
    "#####"
    "...#."
    "..#.."
    "...#."
    "....#"
    "#...#"
    ".###.",  // 3
    "...#."
    "..##."
    ".#.#."
    "#..#."
    "#####"
    "...#."
    "...#.",  // 4
    "#####"
    "#...."
    "####."
    "....#"
    "....#"
    "#...#"
    ".###.",  // 5
    "..##."
    ".#..."
    "#...."
    "####."
    "#...#"
    "#...#"
    ".###.",  // 6
    "#####"
    "....#"
    "...#."
    "..#.."
    ".#..."
    ".#..."
    ".#...",  // 7
    ".###."
    "#...#"
    "#...#"
    ".###."
    "#...#"
    "#...#"
    ".###.",  // 8
    ".###."
    "#...#"
    "#...#"
    ".####"
    "....#"
    "...#."
    ".##..",  // 9
    "....."
    ".##.."
    ".##.."
    "....."
    ".##.."
    ".##.."
    ".....",  // :
    "....."
    ".##.."
    ".##.."
    "....."
    ".##.."
    "..#.."
    ".#...",  // ;
    "...#."
    "..#.."
    ".#..."
    "#...."
    ".#..."
    "..#.."
    "...#.",  // <
    "....."
    "....."
    "#####"
    "....."
    "#####"
    "....."
    ".....",  // =
    ".#..."
    "..#.."
    "...#."
    "....#"
    "...#."
    "..#.."
    ".#...",  // >
    ".###."
    "#...#"
    "....#"
    "...#."
    "..#.."
    "....."
    "..#..",  // ?
    ".###."
    "#...#"
    "....#"
    ".##.#"
    "#.#.#"
    "#.#.#"
    ".###.",  // @
    ".###."
    "#...#"
    "#...#"
    "#####"
    "#...#"
    "#...#"
    "#...#",  // A
    "####."
    "#...#"
    "#...#"
    "####."
    "#...#"
    "#...#"
    "####.",  // B
    ".###."
    "#...#"
    "#...."
    "#...."
    "#...."
    "#...#"
    ".###.",  // C
    "###.."
    "#..#."
    "#...#"
    "#...#"
    "#...#"
    "#..#."
    "###..",  // D
    "#####"
    "#...."
    "#...."
    "####."
    "#...."
    "#...."
    "#####",  // E
    "#####"
    "#...."
    "#...."
    "####."
    "#...."
    "#...."
    "#....",  // F
    ".###."
    "#...#"
    "#...."
    "#.###"
    "#...#"
    "#...#"
    ".####",  // G
    "#...#"
    "#...#"
    "#...#"
    "#####"
    "#...#"
    "#...#"
    "#...#",  // H
    ".###."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    ".###.",  // I
    "..###"
    "...#."
    "...#."
    "...#."
    "...#."
    "#..#."
    ".##..",  // J
    "#...#"
    "#..#."
    "#.#.."
    "##..."
    "#.#.."
    "#..#."
    "#...#",  // K
    "#...."
    "#...."
    "#...."
    "#...."
    "#...."
    "#...."
    "#####",  // L
    "#...#"
    "##.##"
    "#.#.#"
    "#.#.#"
    "#...#"
    "#...#"
    "#...#",  // M
    "#...#"
    "#...#"
    "##..#"
    "#.#.#"
    "#..##"
    "#...#"
    "#...#",  // N
    ".###."
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    ".###.",  // O
    "####."
    "#...#"
    "#...#"
    "####."
    "#...."
    "#...."
    "#....",  // P
    ".###."
    "#...#"
    "#...#"
    "#...#"
    "#.#.#"
    "#..#."
    ".##.#",  // Q
    "####."
    "#...#"
    "#...#"
    "####."
    "#.#.."
    "#..#."
    "#...#",  // R
    ".####"
    "#...."
    "#...."
    ".###."
    "....#"
    "....#"
    "####.",  // S
    "#####"
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#..",  // T
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    ".###.",  // U
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    "#...#"
    ".#.#."
    "..#..",  // V
    "#...#"
    "#...#"
    "#...#"
    "#.#.#"
    "#.#.#"
    "#.#.#"
    ".#.#.",  // W
    "#...#"
    "#...#"
    ".#.#."
    "..#.."
    ".#.#."
    "#...#"
    "#...#",  // X
    "#...#"
    "#...#"
    ".#.#."
    "..#.."
    "..#.."
    "..#.."
    "..#..",  // Y
    "#####"
    "....#"
    "...#."
    "..#.."
    ".#..."
    "#...."
    "#####",  // Z
    ".###."
    ".#..."
    ".#..."
    ".#..."
    ".#..."
    ".#..."
    ".###.",  // [
    "....."
    "#...."
    ".#..."
    "..#.."
    "...#."
    "....#"
    ".....",  // backslash
    ".###."
    "...#."
    "...#."
    "...#."
    "...#."
    "...#."
    ".###.",  // ]
    "..#.."
    ".#.#."
    "#...#"
    "....."
    "....."
    "....."
    ".....",  // ^
    "....."
    "....."
    "....."
    "....."
    "....."
    "....."
    "#####",  // _
    ".#..."
    "..#.."
    "....."
    "....."
    "....."
    "....."
    ".....",  // `
    "....."
    "....."
    ".###."
    "....#"
    ".####"
    "#...#"
    ".####",  // a
    "#...."
    "#...."
    "#.##."
    "##..#"
    "#...#"
    "#...#"
    "####.",  // b
    "....."
    "....."
    ".###."
    "#...."
    "#...."
    "#...#"
    ".###.",  // c
    "....#"
    "....#"
    ".##.#"
    "#..##"
    "#...#"
    "#...#"
    ".####",  // d
    "....."
    "....."
    ".###."
    "#...#"
    "#####"
    "#...."
    ".###.",  // e
    "..##."
    ".#..#"
    ".#..."
    "###.."
    ".#..."
    ".#..."
    ".#...",  // f
    "....."
    ".####"
    "#...#"
    "#...#"
    ".####"
    "....#"
    ".###.",  // g
    "#...."
    "#...."
    "#.##."
    "##..#"
    "#...#"
    "#...#"
    "#...#",  // h
    "..#.."
    "....."
    ".##.."
    "..#.."
    "..#.."
    "..#.."
    ".###.",  // i
    "...#."
    "....."
    "..##."
    "...#."
    "...#."
    "#..#."
    ".##..",  // j
    "#...."
    "#...."
    "#..#."
    "#.#.."
    "##..."
    "#.#.."
    "#..#.",  // k
    ".##.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    ".###.",  // l
    "....."
    "....."
    "##.#."
    "#.#.#"
    "#.#.#"
    "#...#"
    "#...#",  // m
    "....."
    "....."
    "#.##."
    "##..#"
    "#...#"
    "#...#"
    "#...#",  // n
    "....."
    "....."
    ".###."
    "#...#"
    "#...#"
    "#...#"
    ".###.",  // o
    "....."
    "....."
    "####."
    "#...#"
    "####."
    "#...."
    "#....",  // p
    "....."
    "....."
    ".##.#"
    "#..##"
    ".####"
    "....#"
    "....#",  // q
    "....."
    "....."
    "#.##."
    "##..#"
    "#...."
    "#...."
    "#....",  // r
    "....."
    "....."
    ".###."
    "#...."
    ".###."
    "....#"
    "####.",  // s
    ".#..."
    ".#..."
    "###.."
    ".#..."
    ".#..."
    ".#..#"
    "..##.",  // t
    "....."
    "....."
    "#...#"
    "#...#"
    "#...#"
    "#..##"
    ".##.#",  // u
    "....."
    "....."
    "#...#"
    "#...#"
    "#...#"
    ".#.#."
    "..#..",  // v
    "....."
    "....."
    "#...#"
    "#...#"
    "#.#.#"
    "#.#.#"
    ".#.#.",  // w
    "....."
    "....."
    "#...#"
    ".#.#."
    "..#.."
    ".#.#."
    "#...#",  // x
    "....."
    "....."
    "#...#"
    "#...#"
    ".####"
    "....#"
    ".###.",  // y
    "....."
    "....."
    "#####"
    "...#."
    "..#.."
    ".#..."
    "#####",  // z
    "...#."
    "..#.."
    "..#.."
    ".#..."
    "..#.."
    "..#.."
    "...#.",  // {
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#..",  // |
    ".#..."
    "..#.."
    "..#.."
    "...#."
    "..#.."
    "..#.."
    ".#...",  // }
    "....."
    "....."
    ".#..."
    "#.#.#"
    "...#."
    "....."
    ".....",  // ~
};

// Components are 0 to 255 but kept as int, so the weighted sums below can go negative without
// casts.
struct Rgb {
    int r, g, b;
};

// 75 % bars: white, yellow, cyan, green, magenta, red, blue.
const Rgb kBars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {255, 255, 255};

// BT.601, limited range: what an H.264 decoder assumes without colour tags.
uint8_t Luma(const Rgb &c) {
    // Adding 128 before the shift rounds to nearest. Black gives 0 + 16 = 16; white gives (220 *
    // 255 + 128) >> 8 = 219, plus 16 = 235, the two ends of the limited range.
    return static_cast<uint8_t>(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16);
}
uint8_t ChromaU(const Rgb &c) {
    // The weights add up to zero, so any grey gives exactly 128. The blue bar gives (112 * 191 +
    // 128) >> 8 = 84, plus 128 = 212. For yellow the sum is negative, and the shift has to round
    // down: -84 + 128 = 44.
    return static_cast<uint8_t>(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
}
uint8_t ChromaV(const Rgb &c) {
    // Here too the weights add up to zero, so greys give 128; the red bar reaches 212 and the cyan
    // one 44.
    return static_cast<uint8_t>(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
}

// Rounds up so that the last column or row of an odd size still has a chroma sample: 320 gives
// 160, 321 gives 161.
int ChromaSize(int n) { return (n + 1) / 2; }

// The one check in front of all drawing: the functions below take planes, strides and sizes as
// given. Strides may be larger than a row needs. How many rows the planes really hold cannot be
// seen here and is up to the caller.
bool Usable(const TestPatternImage &img) {
    if (img.width < TEST_PATTERN_MIN_SIZE || img.width > TEST_PATTERN_MAX_SIZE ||
        img.height < TEST_PATTERN_MIN_SIZE || img.height > TEST_PATTERN_MAX_SIZE)
        return false;
    if (img.format == TestPatternFormat::RGB24)
        return img.plane[0] && img.stride[0] >= 3 * img.width;
    const int cw = ChromaSize(img.width);
    return img.plane[0] && img.plane[1] && img.plane[2] && img.stride[0] >= img.width &&
           img.stride[1] >= cw && img.stride[2] >= cw;
}

// The product is formed in size_t, so it cannot overflow an int. `y` is not checked: callers pass
// rows inside the plane, and for planes 1 and 2 `y` counts chroma rows.
uint8_t *Row(const TestPatternImage &img, int p, int y) {
    return img.plane[p] + static_cast<size_t>(y) * static_cast<size_t>(img.stride[p]);
}

// The rectangle [x0, x1) x [y0, y1), cut to the picture. In I420 a chroma
// sample covers 2x2 pixels: a rectangle on odd edges takes the whole sample.
void FillRect(const TestPatternImage &img, int x0, int y0, int x1, int y1, const Rgb &c) {
    // Cutting first lets callers pass rectangles that stick out, as DrawText does with long lines.
    // What is left empty returns below, before the width is turned into an unsigned number.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width);
    y1 = std::min(y1, img.height);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t w = static_cast<size_t>(x1 - x0);
    if (img.format == TestPatternFormat::RGB24) {
        for (int y = y0; y < y1; y++) {
            uint8_t *p = Row(img, 0, y) + 3 * x0;
            for (size_t i = 0; i < w; i++, p += 3) {
                p[0] = static_cast<uint8_t>(c.r);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.b);
            }
        }
        return;
    }
    const uint8_t luma = Luma(c);
    for (int y = y0; y < y1; y++) memset(Row(img, 0, y) + x0, luma, w);
    // The start rounds down and the end up. For x0 = 3 and x1 = 6 the samples 1 and 2 are written,
    // which cover pixels 2 to 5: pixel 2 lies outside and keeps its luma but takes the new chroma.
    const int cx0 = x0 / 2, cx1 = ChromaSize(x1), cy0 = y0 / 2, cy1 = ChromaSize(y1);
    const uint8_t u = ChromaU(c), v = ChromaV(c);
    for (int y = cy0; y < cy1; y++) {
        memset(Row(img, 1, y) + cx0, u, static_cast<size_t>(cx1 - cx0));
        memset(Row(img, 2, y) + cx0, v, static_cast<size_t>(cx1 - cx0));
    }
}

// Black to white from left to right over [y0, y1): one row drawn, copied down.
void FillRamp(const TestPatternImage &img, int y0, int y1) {
    // Unlike FillRect this does not cut to the picture: y0 and y1 must already lie inside it.
    if (y0 >= y1) return;
    const int w = img.width;
    if (img.format == TestPatternFormat::RGB24) {
        uint8_t *first = Row(img, 0, y0);
        for (int x = 0; x < w; x++) {
            // Dividing by w - 1 rather than w lets the last pixel reach full white: at width 320,
            // x = 319 gives 255. A width of 1 would divide by zero.
            const uint8_t g = static_cast<uint8_t>(255 * x / (w - 1));
            first[3 * x] = first[3 * x + 1] = first[3 * x + 2] = g;
        }
        for (int y = y0 + 1; y < y1; y++) memcpy(Row(img, 0, y), first, static_cast<size_t>(3 * w));
        return;
    }
    uint8_t *first = Row(img, 0, y0);
    // The same ramp in limited range, from 16 on the left to 16 + 219 = 235 on the right, the
    // values Luma gives for black and white.
    for (int x = 0; x < w; x++) first[x] = static_cast<uint8_t>(16 + 219 * x / (w - 1));
    for (int y = y0 + 1; y < y1; y++) memcpy(Row(img, 0, y), first, static_cast<size_t>(w));
    // The ramp is grey, so its chroma is a constant 128. An odd y0 would also overwrite the chroma
    // row shared with the last line above; TestPattern_Render passes even borders.
    for (int y = y0 / 2; y < ChromaSize(y1); y++) {
        memset(Row(img, 1, y), 128, static_cast<size_t>(ChromaSize(w)));
        memset(Row(img, 2, y), 128, static_cast<size_t>(ChromaSize(w)));
    }
}

// Printable ASCII of a line: one '?' for each other character (UTF-8
// continuation bytes belong to the character before them).
std::string Printable(const std::string &line) {
    std::string out;
    for (unsigned char c : line) {
        // The lead byte of a UTF-8 character becomes the '?' and its continuation bytes are
        // dropped: the two bytes C3 A9 give one '?', not two. Control characters, tab and newline
        // included, become '?' as well.
        if (c >= 0x80 && c < 0xC0) continue;
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return out;
}

// Works in two passes: all lines are converted and measured first, because the single black box
// behind them is as wide as the longest; then the glyphs are drawn over it.
void DrawText(const TestPatternImage &img, const std::vector<std::string> &lines) {
    std::vector<std::string> text;
    size_t longest = 0;
    for (const std::string &l : lines) {
        text.push_back(Printable(l));
        longest = std::max(longest, text.back().size());
    }
    // With no text at all there is no box either. An empty line among others still takes up its
    // height.
    if (text.empty() || longest == 0) return;
    const TestPatternTextLayout t = TestPattern_TextLayout(img.width, img.height);
    // Characters past the right edge are never drawn; keep the sums small.
    longest = std::min(longest, static_cast<size_t>(img.width / t.cellWidth + 1));
    const int n = static_cast<int>(longest);
    const int lineCount = static_cast<int>(text.size());
    // The box leaves a margin of one dot on each side. At the right and bottom this follows from
    // the cell: the last glyph ends one dot before its cell does, and two dots before its line
    // does, of which one is taken off here.
    FillRect(img, t.x - t.dot, t.y - t.dot, t.x + n * t.cellWidth,
             t.y + lineCount * t.lineHeight - t.dot, kBlack);
    for (int l = 0; l < lineCount; l++) {
        const int top = t.y + l * t.lineHeight;
        // Later lines would start even lower, so the loop can end. A line that is only partly
        // visible is still drawn and cut by FillRect.
        if (top >= img.height) break;
        for (int i = 0; i < n && i < static_cast<int>(text[l].size()); i++) {
            const char *g = TestPattern_Glyph(static_cast<unsigned char>(text[l][i]));
            const int left = t.x + i * t.cellWidth;
            // A glyph is 35 characters, row after row, so row 2, column 3 is at 2 * 5 + 3 = 13.
            // Each '#' becomes a square of t.dot pixels. Squares on odd edges do no harm to the
            // chroma, since black and white both have 128.
            for (int r = 0; r < TEST_PATTERN_GLYPH_H; r++)
                for (int col = 0; col < TEST_PATTERN_GLYPH_W; col++)
                    if (g[r * TEST_PATTERN_GLYPH_W + col] == '#')
                        FillRect(img, left + col * t.dot, top + r * t.dot, left + (col + 1) * t.dot,
                                 top + (r + 1) * t.dot, kWhite);
        }
    }
}

}  // namespace

// 0 stands for a size outside the limits, and the callers below use it as their error test.
size_t TestPattern_PackedSize(int width, int height, TestPatternFormat format) {
    if (width < TEST_PATTERN_MIN_SIZE || width > TEST_PATTERN_MAX_SIZE ||
        height < TEST_PATTERN_MIN_SIZE || height > TEST_PATTERN_MAX_SIZE)
        return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (format == TestPatternFormat::RGB24) return 3 * w * h;
    // Full-size luma plus two chroma planes with both sides halved and rounded up: 320x240 takes
    // 76800 + 2 * 160 * 120 = 115200 bytes, 321x241 takes 77361 + 2 * 161 * 121 = 116323.
    return w * h +
           2 * static_cast<size_t>(ChromaSize(width)) * static_cast<size_t>(ChromaSize(height));
}

// Describes the caller's buffer as an image without copying: the planes point into `data`, which
// has to outlive *image. A buffer larger than needed is accepted. On false *image is left
// untouched.
bool TestPattern_PackedImage(int width, int height, TestPatternFormat format, uint8_t *data,
                             size_t size, TestPatternImage *image) {
    const size_t need = TestPattern_PackedSize(width, height, format);
    if (need == 0 || !data || size < need || !image) return false;
    *image = TestPatternImage();
    image->width = width;
    image->height = height;
    image->format = format;
    image->plane[0] = data;
    if (format == TestPatternFormat::RGB24) {
        image->stride[0] = 3 * width;
        return true;
    }
    const int cw = ChromaSize(width);
    const size_t chroma = static_cast<size_t>(cw) * static_cast<size_t>(ChromaSize(height));
    image->stride[0] = width;
    // The planes follow each other without gaps, in the order Y, U, V. At 320x240 U starts at
    // 76800 and V at 76800 + 19200 = 96000.
    image->plane[1] = data + static_cast<size_t>(width) * static_cast<size_t>(height);
    image->stride[1] = cw;
    image->plane[2] = image->plane[1] + chroma;
    image->stride[2] = cw;
    return true;
}

// Returns -1 and draws nothing for an image that fails Usable. Otherwise bars, ramp and black band
// together cover every pixel, so the buffer need not be cleared before. `frame` moves only the
// marker.
int TestPattern_Render(const TestPatternImage &image, const std::vector<std::string> &lines,
                       uint64_t frame) {
    if (!Usable(image)) return -1;
    const int w = image.width, h = image.height;
    // Bars on the upper two thirds, then the ramp, then the marker's band;
    // borders on even rows so that no chroma row is shared.
    const int barsEnd = h * 2 / 3 / 2 * 2;
    // The ramp takes the upper half of what the bars leave. At height 240 the bars end at 160 and
    // the ramp at 200; at 1080 they end at 720 and 900.
    const int rampEnd = (barsEnd + (h - barsEnd) / 2) / 2 * 2;
    // Each bar ends where the next begins, as both edges come from the same formula, so rounding
    // leaves no gap: at width 320 the edges are 0, 45, 91, 137, 182, 228, 274 and 320. On an odd
    // edge in I420 the bar drawn later sets the shared chroma sample.
    for (int i = 0; i < 7; i++) FillRect(image, w * i / 7, 0, w * (i + 1) / 7, barsEnd, kBars[i]);
    FillRamp(image, barsEnd, rampEnd);
    FillRect(image, 0, rampEnd, w, h, kBlack);
    // Marker width and step scale with the picture and are kept even and at least 2: at width 320
    // they are 26 and 4 pixels, at 1920 they are 160 and 30.
    const int markerW = std::max(2, w / 12 / 2 * 2);
    const int step = std::max(2, w / 64 / 2 * 2);
    // Has to be positive, since the position below is taken modulo this value. A width of 2 would
    // make it 0; from 3 up the marker is narrower than the picture.
    const int travel = w - markerW;
    // The marker runs to the right and jumps back to the left. At width 320 travel is 294: frame
    // 10 gives 40, frame 73 gives 292 and frame 74 gives 296 % 294 = 2. An odd travel can leave an
    // odd remainder, hence the rounding to even after the modulo.
    const int x =
        static_cast<int>(frame * static_cast<uint64_t>(step) % static_cast<uint64_t>(travel)) / 2 *
        2;
    // The marker fills the middle half of the black band: at height 240 the band is rows 200 to
    // 239 and the marker rows 210 to 229.
    FillRect(image, x, rampEnd + (h - rampEnd) / 4, x + markerW, h - (h - rampEnd) / 4, kWhite);
    // Drawn last, because the text box lies over the bars.
    DrawText(image, lines);
    return 0;
}

// Allocates a packed buffer, lays an image over it and renders into it. A size outside the limits
// or a failed rendering gives an empty vector, which is what SnapshotJpeg_Encode tests for.
std::vector<uint8_t> TestPattern_Frame(int width, int height, TestPatternFormat format,
                                       const std::vector<std::string> &lines, uint64_t frame) {
    std::vector<uint8_t> out(TestPattern_PackedSize(width, height, format));
    TestPatternImage image;
    if (out.empty() ||
        !TestPattern_PackedImage(width, height, format, out.data(), out.size(), &image) ||
        TestPattern_Render(image, lines, frame) != 0)
        return {};
    return out;
}

// Formats the seconds as they are, with no time zone applied. SnapshotJpeg_Lines passes seconds
// already shifted to the camera's local time; localtime_r would add the host's zone on top. 0
// gives "1970-01-01 00:00:00".
std::string TestPattern_TimeText(time_t seconds) {
    struct tm tm;
    // Fails when the year does not fit into struct tm; the line is then empty.
    if (!gmtime_r(&seconds, &tm)) return "";
    char text[64];
    // strftime returns 0 when the text does not fit, and building the string from `n` then gives
    // an empty one.
    const size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text, n);
}

TestPatternTextLayout TestPattern_TextLayout(int width, int height) {
    // About 26 characters a line and 13 lines fit at any size: a font dot is
    // 2 pixels at 320x240 and 9 at 1920x1080.
    TestPatternTextLayout t;
    // The tighter side decides: 1280x720 gives min(6, 8) = 6, and a narrow 240x320 gives min(2, 1)
    // = 1. The lower limit of 1 keeps cellWidth above zero, which DrawText divides by.
    t.dot = std::max(1, std::min(height / 120, width / 160));
    t.cellWidth = (TEST_PATTERN_GLYPH_W + 1) * t.dot;
    t.lineHeight = (TEST_PATTERN_GLYPH_H + 2) * t.dot;
    t.x = 2 * t.dot;
    t.y = 2 * t.dot;
    return t;
}

// Accepts any byte: whatever the table does not cover is shown as '?', which keeps the index
// within 0 to 94. The result points into the static table and must not be freed.
const char *TestPattern_Glyph(unsigned char c) {
    if (c < 0x20 || c >= 0x7F) c = '?';
    // The table starts at the space, 0x20, so 'A' (0x41) is entry 33.
    return kGlyphs[c - 0x20];
}
