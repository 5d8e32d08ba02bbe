// Tests of the ActiveCells codec: base64 (RFC 4648 vectors), PackBits (the
// example of Apple's TN1023 and the packet limits), the grid conversions and
// the sensitivity mapping.
#include "services/analytics/active_cells.h"

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Both iterators come from the same string, so no terminating zero enters the vector. Callers pass
// C strings, so the bytes must hold no zero.
std::vector<uint8_t> Bytes(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The encoder takes its length as an int, hence the narrowing cast; test inputs are far below that
// limit.
std::string Base64Of(const std::vector<uint8_t> &v) {
    return tarq_onvif_BASE64Encode(v.data(), static_cast<int>(v.size()));
}

// Builds the text a client would send: PackBits first, base64 second, the reverse of the order in
// which ActiveCellsToMotionRect takes it apart. The mask length is not checked, so the
// malformed-value test can also build texts for masks of the wrong size.
std::string ActiveCellsOfMask(const std::vector<uint8_t> &mask) {
    return Base64Of(PackBitsEncode(mask.data(), mask.size()));
}

// Cells are numbered from the most significant bit of byte 0. Cell 10, for example, is byte 1 and
// 0x80 >> 2 = 0x20. The indices must stay below ONVIF_CELL_MASK_BYTES * 8, because nothing here
// checks them.
std::vector<uint8_t> MaskOfCells(std::initializer_list<int> cells) {
    std::vector<uint8_t> mask(ONVIF_CELL_MASK_BYTES, 0);
    for (int k : cells) mask[static_cast<size_t>(k / 8)] |= static_cast<uint8_t>(0x80 >> (k % 8));
    return mask;
}

// The grid text holds one character per block, row after row, so its length must equal w * h.
// Enable and level keep their defaults, as the grid conversions are tested without them.
MotionAttr Grid(int w, int h, char fill) {
    MotionAttr a;
    a.blockW = w;
    a.blockH = h;
    a.rect.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    return a;
}

// Positions of the "1" characters of a grid text.
std::vector<std::pair<int, int>> Ones(const MotionAttr &a) {
    // Each pair is row, then column: with blockW 32, index 1023 gives 31 and 31. A zero blockW
    // would divide by zero, so the grid needs its size set before this is called.
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < a.rect.size(); ++i)
        if (a.rect[i] == '1')
            out.emplace_back(static_cast<int>(i) / a.blockW, static_cast<int>(i) % a.blockW);
    return out;
}

TEST(Base64, Rfc4648VectorsBothWays) {
    // The inputs of one to six bytes cover the three padding cases twice: two signs, one sign and
    // none.
    const struct {
        const char *raw;
        const char *text;
    } kCases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto &c : kCases) {
        EXPECT_EQ(Base64Of(Bytes(c.raw)), c.text);
        std::vector<uint8_t> out;
        ASSERT_EQ(tarq_onvif_BASE64Decode(c.text, static_cast<int>(strlen(c.text)), &out), 0)
            << c.text;
        EXPECT_EQ(out, Bytes(c.raw)) << c.text;
    }
    // A null pointer with a length, and a valid pointer with length 0, both give an empty text.
    EXPECT_EQ(tarq_onvif_BASE64Encode(nullptr, 3), "");
    EXPECT_EQ(tarq_onvif_BASE64Encode(reinterpret_cast<const uint8_t *>("x"), 0), "");
}

TEST(Base64, RefusesWhatIsNotBase64AndAllowsLineBreaks) {
    for (const char *bad :
         {"zwA", "zw=A", "zw!A", "zwA==", "====", "Zg", "zwA=zwA=", "\xff\xfe\xfd\xfc",
          // Text after the padding: the decoder stopped at the "-" and took "zwA=".
          "zwA=-junk", "zwA=-", "Zm9v-Zm9v"}) {
        std::vector<uint8_t> out{1, 2};
        EXPECT_EQ(tarq_onvif_BASE64Decode(bad, static_cast<int>(strlen(bad)), &out), -1) << bad;
        EXPECT_TRUE(out.empty()) << bad;
    }
    std::vector<uint8_t> out;
    const char wrapped[] = "Zm9v\nYmFy\r\n";
    ASSERT_EQ(tarq_onvif_BASE64Decode(wrapped, static_cast<int>(strlen(wrapped)), &out), 0);
    EXPECT_EQ(out, Bytes("foobar"));
}

TEST(PackBits, EncodesTheTn1023ExampleAndDecodesItBack) {
    const std::vector<uint8_t> raw = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA,
                                      0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA,
                                      0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // A header read as a signed byte n means n + 1 literal bytes when it is not negative, and 1 -
    // n copies of the next byte when it is. Here 0xFE gives 3 copies, 0x02 gives 3 literals, 0xFD
    // 4 copies, 0x03 4 literals and 0xF7 10 copies: 24 bytes in all.
    const std::vector<uint8_t> packed = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA,
                                         0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};
    EXPECT_EQ(PackBitsEncode(raw.data(), raw.size()), packed);
    // Larger than needed, so the decoder must report how many bytes it produced instead of filling
    // the buffer.
    std::vector<uint8_t> out(64, 0);
    ASSERT_EQ(PackBitsDecode(out.data(), packed.data(), out.size(), packed.size()),
              static_cast<int>(raw.size()));
    out.resize(raw.size());
    EXPECT_EQ(out, raw);
}

TEST(PackBits, PacketLimitsPairsAndTheNoOpHeader) {
    // Runs stop at 128, literals at 128; a pair stays a literal.
    std::vector<uint8_t> zeros(130, 0);
    // 0x81 is -127, a run of 128 zeros. The two zeros left over are a pair and go out as a literal
    // with header 0x01.
    EXPECT_EQ(PackBitsEncode(zeros.data(), zeros.size()),
              (std::vector<uint8_t>{0x81, 0x00, 0x01, 0x00, 0x00}));
    // No two neighbours are equal, so there is no run. The result is header 0x7F with 128 bytes,
    // then header 0x00 at index 129 with the last byte: 129 + 2 = 131.
    std::vector<uint8_t> ramp(129);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> packed = PackBitsEncode(ramp.data(), ramp.size());
    ASSERT_EQ(packed.size(), 131u);
    EXPECT_EQ(packed[0], 0x7F);
    EXPECT_EQ(packed[129], 0x00);
    const std::vector<uint8_t> pairs = {1, 1, 2, 2};
    EXPECT_EQ(PackBitsEncode(pairs.data(), pairs.size()), (std::vector<uint8_t>{0x03, 1, 1, 2, 2}));

    // Header 0x80 stands alone and produces nothing. If it took the next byte as data, 0xFE would
    // be lost and the run of three sevens with it.
    const std::vector<uint8_t> noop = {0x80, 0xFE, 0x07};
    uint8_t out[8] = {0};
    ASSERT_EQ(PackBitsDecode(out, noop.data(), sizeof out, noop.size()), 3);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 7);
}

TEST(PackBits, RoundTripsRandomData) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    // The lengths 127, 128 and 129 lie around the packet limit; the longer ones need several
    // packets.
    for (size_t len : {1u, 2u, 3u, 50u, 127u, 128u, 129u, 300u, 1000u}) {
        std::vector<uint8_t> raw(len);
        // Few symbols, so that runs and literals mix.
        for (auto &b : raw) b = static_cast<uint8_t>(rng() % 3);
        std::vector<uint8_t> packed = PackBitsEncode(raw.data(), raw.size());
        std::vector<uint8_t> out(len);
        ASSERT_EQ(PackBitsDecode(out.data(), packed.data(), out.size(), packed.size()),
                  static_cast<int>(len));
        EXPECT_EQ(out, raw) << len;
    }
}

TEST(PackBits, RefusesStreamsCutShortOrTooLong) {
    uint8_t out[5];
    const struct {
        std::vector<uint8_t> data;
        const char *why;
    } kCases[] = {
        {{0x05, 1, 2}, "literal cut short"},
        {{0xFE}, "run without its byte"},
        {{0x00, 1, 0xFD}, "second run without its byte"},
        {{0xF0, 9}, "run past the output"},
        {{0x05, 1, 2, 3, 4, 5, 6}, "literal past the output"},
    };
    for (const auto &c : kCases) {
        memset(out, 0xEE, sizeof out);
        const bool tooLong = strstr(c.why, "past the output") != nullptr;
        EXPECT_EQ(PackBitsDecode(out, c.data.data(), 4, c.data.size()),
                  tooLong ? PACKBITS_TOO_LONG : -1)
            << c.why;
        EXPECT_EQ(out[4], 0xEE) << c.why << ": wrote past the capacity";
    }
}

// "zwA=" is the bytes CF 00: 0xCF is -49, a run of 50 zeros. "0P8A8A==" is D0 FF 00 F0: a run of
// 49 bytes 0xFF, then one literal 0xF0. That makes 49 * 8 + 4 = 396 active cells.
TEST(ActiveCells, KnownMasksOfTheCameraGrid) {
    // No active cell: 50 zero bytes, one run.
    EXPECT_EQ(MotionRectToActiveCells(Grid(32, 32, '0')), "zwA=");
    // Every cell: 49 x 0xFF and 0xF0 (the four unused bits stay 0).
    EXPECT_EQ(MotionRectToActiveCells(Grid(32, 32, '1')), "0P8A8A==");
    // An empty grid text, or the zeroed record of a failed read, is all active.
    EXPECT_EQ(MotionRectToActiveCells(MotionAttr{}), "0P8A8A==");
    // The size stays valid and only the text is gone, so the all-active answer must come from the
    // missing text, not from a missing size.
    MotionAttr noText = Grid(32, 32, '0');
    noText.rect.clear();
    EXPECT_EQ(MotionRectToActiveCells(noText), "0P8A8A==");
}

TEST(ActiveCells, CornerCellsLandOnTheirDeviceBlocks) {
    // 396 cells do not divide evenly over 1024 blocks, so cells cover different numbers of blocks:
    // the first covers one, the last a square of four.
    MotionAttr first = Grid(32, 32, '0');
    ASSERT_EQ(ActiveCellsToMotionRect(ActiveCellsOfMask(MaskOfCells({0})).c_str(), &first),
              ACTIVE_CELLS_SET);
    EXPECT_EQ(Ones(first), (std::vector<std::pair<int, int>>{{0, 0}}));

    MotionAttr last = Grid(32, 32, '0');
    ASSERT_EQ(ActiveCellsToMotionRect(
                  ActiveCellsOfMask(MaskOfCells({ONVIF_CELL_COUNT - 1})).c_str(), &last),
              ACTIVE_CELLS_SET);
    EXPECT_EQ(Ones(last),
              (std::vector<std::pair<int, int>>{{30, 30}, {30, 31}, {31, 30}, {31, 31}}));

    // A camera without a grid size gets the 32 x 32 grid.
    MotionAttr unsized;
    ASSERT_EQ(ActiveCellsToMotionRect("zwA=", &unsized), ACTIVE_CELLS_SET);
    EXPECT_EQ(unsized.rect, std::string(1024, '0'));
}

TEST(ActiveCells, RandomMasksSurviveTheGridBothWays) {
    std::mt19937 rng(7);
    // 22 x 18 is 396 blocks, one for each cell, and 44 x 36 has four per cell. 32 x 32 is the
    // uneven case between them, where a rounding error would lose or spread cells.
    for (auto size : {std::make_pair(32, 32), std::make_pair(22, 18), std::make_pair(44, 36)}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> mask(ONVIF_CELL_MASK_BYTES);
            for (auto &b : mask) b = static_cast<uint8_t>(rng());
            // The last byte carries four cells. Its low four bits have no place in the grid and
            // come back as 0, so random values there would make the comparison fail.
            mask.back() &= 0xF0;
            MotionAttr a = Grid(size.first, size.second, '0');
            ASSERT_EQ(ActiveCellsToMotionRect(ActiveCellsOfMask(mask).c_str(), &a),
                      ACTIVE_CELLS_SET);
            // The conversion writes in the camera's own grid size and does not switch to the
            // default.
            ASSERT_EQ(a.rect.size(), static_cast<size_t>(size.first * size.second));
            EXPECT_EQ(MotionRectToCellMask(a), mask) << size.first << "x" << size.second;
        }
    }
}

TEST(ActiveCells, MalformedValuesLeaveTheGridAlone) {
    const std::vector<uint8_t> shortMask(ONVIF_CELL_MASK_BYTES - 1, 0);
    const std::vector<uint8_t> longMask(ONVIF_CELL_MASK_BYTES + 1, 0);
    const struct {
        std::string value;
        ActiveCellsStatus want;
    } kCases[] = {
        {"", ACTIVE_CELLS_EMPTY},
        {"  \n", ACTIVE_CELLS_EMPTY},
        {"not base64!", ACTIVE_CELLS_NOT_BASE64},
        {"zwA", ACTIVE_CELLS_NOT_BASE64},
        {Base64Of({0x05, 0x01}), ACTIVE_CELLS_NOT_PACKBITS},
        {Base64Of({0xFF}), ACTIVE_CELLS_NOT_PACKBITS},
        {ActiveCellsOfMask(shortMask), ACTIVE_CELLS_WRONG_SIZE},
        {ActiveCellsOfMask(longMask), ACTIVE_CELLS_WRONG_SIZE},
        // A 32 x 32 mask from a client that assumed another layout.
        {ActiveCellsOfMask(std::vector<uint8_t>(128, 0xFF)), ACTIVE_CELLS_WRONG_SIZE},
        // Valid PackBits that expands far past any mask: said so, not "not PackBits".
        {ActiveCellsOfMask(std::vector<uint8_t>(2000, 0)), ACTIVE_CELLS_TOO_LONG},
        {"zwA=-junk", ACTIVE_CELLS_NOT_BASE64},
    };
    for (const auto &c : kCases) {
        MotionAttr a = Grid(32, 32, '1');
        EXPECT_EQ(ActiveCellsToMotionRect(c.value.c_str(), &a), c.want) << c.value;
        EXPECT_EQ(a.rect, std::string(1024, '1')) << c.value;
    }
}

TEST(ActiveCells, NonsenseGridSizesDoNotReadOutside) {
    // The sizes cover a negative side in either place, a product that overflows an int, and 1 x 1,
    // the one size that the single character of text really fits.
    for (auto size :
         {std::make_pair(-5, 7), std::make_pair(7, -5), std::make_pair(1 << 30, 1 << 30),
          std::make_pair(-(1 << 30), 3), std::make_pair(1, 1)}) {
        MotionAttr a;
        a.blockW = size.first;
        a.blockH = size.second;
        a.rect = "0";
        const std::string cells = MotionRectToActiveCells(a);
        EXPECT_FALSE(cells.empty());
        // Nonsense sizes are not written in their own size.
        MotionAttr w = a;
        ASSERT_EQ(ActiveCellsToMotionRect("zwA=", &w), ACTIVE_CELLS_SET);
        // Both sides must lie in 1 to 128. The product is computed for such sizes alone, so it
        // cannot overflow here; other sizes are expected to fall back to 32 x 32 = 1024.
        const bool usable =
            size.first >= 1 && size.first <= 128 && size.second >= 1 && size.second <= 128;
        EXPECT_EQ(w.rect.size(), usable ? static_cast<size_t>(size.first * size.second) : 1024u);
    }
}

TEST(Sensitivity, MappingBothWays) {
    // Both edges of every band are listed: up to 10 is level 0, up to 20 level 1, then steps of
    // 20. Values below 0 and above 100 end up in the outer levels.
    const struct {
        int sensitivity;
        int level;
    } kToLevel[] = {{-5, 0}, {0, 0},  {10, 0}, {11, 1}, {20, 1}, {21, 2},  {40, 2},
                    {41, 3}, {60, 3}, {61, 4}, {80, 4}, {81, 5}, {100, 5}, {1000, 5}};
    for (const auto &c : kToLevel)
        EXPECT_EQ(MotionSensitivityToLevel(c.sensitivity), c.level) << c.sensitivity;
    // A level is reported as the top of its band, so a client that sends the reported value back
    // gets the same level: 40 gives 2, and 2 gives 40.
    const int kToSensitivity[] = {10, 20, 40, 60, 80, 100};
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(MotionLevelToSensitivity(level), kToSensitivity[level]);
    EXPECT_EQ(MotionLevelToSensitivity(6), 0);
    EXPECT_EQ(MotionLevelToSensitivity(-1), 0);
}

TEST(Sensitivity, RequestedValuesAsTheyAreReportedBack) {
    // 15 is stored as level 1 and read back as 20. 0 switches detection off and keeps level 3, so
    // the old level survives; -7 leaves detection on at level 0, reported as 10.
    const struct {
        int requested;
        int enable, level, reported;
    } kCases[] = {{15, 1, 1, 20}, {100, 1, 5, 100}, {0, 0, 3, 0}, {-7, 1, 0, 10}};
    for (const auto &c : kCases) {
        MotionAttr a;
        // Starts from enabled and level 3, so the row for 0 can show which of the two members
        // changed.
        a.enable = 1;
        a.level = 3;
        MotionAttr_ApplySensitivity(&a, c.requested);
        EXPECT_EQ(a.enable, c.enable) << c.requested;
        EXPECT_EQ(a.level, c.level) << c.requested;
        EXPECT_EQ(MotionAttr_ReportedSensitivity(a), c.reported) << c.requested;
    }
}

}  // namespace
