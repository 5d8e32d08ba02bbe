// Fuzz target of the ActiveCells codec: any text as ActiveCells onto camera
// grids of several sizes (base64, PackBits and the grid written back), and
// the raw bytes through the PackBits and base64 decoders on their own.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "services/analytics/active_cells.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) {
        return 0;
    }
    // Element texts reach the codec as terminated strings.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();

    // The input's length picks the camera's grid, nonsense sizes included.
    const int32_t sides[] = {32, 22, 18, 0, -3, 1, 128, 129, 1 << 30};
    const size_t pick = size % (sizeof(sides) / sizeof(sides[0]));
    MotionAttr attr;
    attr.blockW = sides[pick];
    attr.blockH = sides[(pick + 3) % (sizeof(sides) / sizeof(sides[0]))];
    attr.rect = "keep";
    const ActiveCellsStatus status = ActiveCellsToMotionRect(text.c_str(), &attr);
    if (status == ACTIVE_CELLS_SET) {
        // A grid of the camera's size, or the 32 x 32 grid; only "0" and "1".
        Check(attr.rect.size() == 1024 || attr.rect.size() == static_cast<size_t>(attr.blockW) *
                                                                  static_cast<size_t>(attr.blockH));
        Check(attr.rect.find_first_not_of("01") == std::string::npos);
        // What was written reads back as a mask of the layout.
        Check(!MotionRectToActiveCells(attr).empty());
    } else {
        Check(attr.rect == "keep");
    }

    // The reading direction with the input as the device's grid text.
    MotionAttr grid;
    grid.blockW = attr.blockW;
    grid.blockH = attr.blockH;
    grid.rect = text;
    const std::vector<uint8_t> mask = MotionRectToCellMask(grid);
    Check(mask.size() == ONVIF_CELL_MASK_BYTES && (mask.back() & 0x0f) == 0);

    // PackBits of the raw bytes: never past the capacity, and what it
    // produced packs and unpacks to itself.
    std::vector<uint8_t> out(64);
    const int n = PackBitsDecode(out.data(), data, out.size(), size);
    Check(n >= PACKBITS_TOO_LONG && n <= static_cast<int>(out.size()));
    if (n > 0) {
        const std::vector<uint8_t> packed = PackBitsEncode(out.data(), static_cast<size_t>(n));
        std::vector<uint8_t> again(static_cast<size_t>(n));
        Check(PackBitsDecode(again.data(), packed.data(), again.size(), packed.size()) == n);
        Check(memcmp(again.data(), out.data(), static_cast<size_t>(n)) == 0);
    }

    // base64 both ways.
    std::vector<uint8_t> decoded;
    if (tarq_onvif_BASE64Decode(text.c_str(), static_cast<int>(text.size()), &decoded) == 0 &&
        !decoded.empty()) {
        const std::string encoded =
            tarq_onvif_BASE64Encode(decoded.data(), static_cast<int>(decoded.size()));
        std::vector<uint8_t> back;
        Check(tarq_onvif_BASE64Decode(encoded.c_str(), static_cast<int>(encoded.size()), &back) ==
              0);
        Check(back == decoded);
    }
    return 0;
}
