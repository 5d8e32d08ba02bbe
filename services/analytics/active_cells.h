// Cell motion: the ActiveCells codec (base64 of a PackBits-compressed bit
// mask of 22 x 18 cells), its conversion to and from the camera's motion grid,
// and the sensitivity mapping. Called by the analytics actions and the media
// profiles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The ONVIF cell layout of the camera: 22 columns by 18 rows, cell
// k = 22 x row + column, cell k in bit 7 - (k mod 8) of byte k / 8.
constexpr int ONVIF_CELL_COLUMNS = 22;
constexpr int ONVIF_CELL_ROWS = 18;
constexpr int ONVIF_CELL_COUNT = ONVIF_CELL_COLUMNS * ONVIF_CELL_ROWS;
constexpr size_t ONVIF_CELL_MASK_BYTES = (ONVIF_CELL_COUNT + 7) / 8;  // 50

// The grid the camera takes when it reports no usable size of its own.
constexpr int MOTION_GRID_DEFAULT_SIDE = 32;
// Largest grid side written in the camera's own size.
constexpr int MOTION_GRID_MAX_SIDE = 128;

// The camera's motion-detection attributes ("/BoardSys/Event/Motion/...").
struct MotionAttr {
    int32_t enable = 0;  // "Enable": detection on when non-zero
    int32_t level = 0;   // "Sensitivity": 0..5
    int32_t blockW = 0;  // "BlockW": columns of the device grid
    int32_t blockH = 0;  // "BlockH": rows of the device grid
    std::string rect;    // "Rect": one character per block, row by row, "0" inactive
};

// Base64 (RFC 4648 alphabet, "=" padding) of `length` bytes; "" for null
// data or a length of 0 or less.
std::string tarq_onvif_BASE64Encode(const uint8_t *data, int length);
// Decodes `length` characters of base64 into *out. Whitespace between the
// groups is allowed (xs:base64Binary); a character outside the alphabet, a
// group cut short or text after the padding is not base64. 0, or -1 (with
// *out cleared) when the text is not base64.
int tarq_onvif_BASE64Decode(const char *text, int length, std::vector<uint8_t> *out);

// PackBits: runs of three or more equal bytes (at most 128) as 257 - n and
// the byte, everything else as literal packets of at most 128 bytes (n - 1,
// then the bytes).
std::vector<uint8_t> PackBitsEncode(const uint8_t *data, size_t length);
// Expands `dataLen` bytes of PackBits into `output` (room for `capacity`
// bytes); the no-op header 128 is skipped. The number of bytes produced,
// -1 for a stream that is not PackBits (a packet cut short), or
// PACKBITS_TOO_LONG for one that would pass the capacity (nothing is written
// past it).
constexpr int PACKBITS_TOO_LONG = -2;
int PackBitsDecode(uint8_t *output, const uint8_t *data, size_t capacity, size_t dataLen);

// ONVIF Sensitivity to the device level: <= 10 gives 0, 11..20 1, 21..40 2,
// 41..60 3, 61..80 4, anything else 5.
int MotionSensitivityToLevel(int sensitivity);
// Device level 0..5 to 10, 20, 40, 60, 80, 100; any other level gives 0.
int MotionLevelToSensitivity(int level);
// The Sensitivity a reply shows: the level's value while detection is on, else 0.
int MotionAttr_ReportedSensitivity(const MotionAttr &attr);
// A requested Sensitivity: 0 turns detection off and keeps the level; any
// other value turns it on with the level of the mapping.
void MotionAttr_ApplySensitivity(MotionAttr *attr, int sensitivity);

// The cell mask of the camera's grid: each ONVIF cell shows the nearest
// device block (row (9 + r x blockH) / 18, column (11 + c x blockW) / 22); a
// block at or past the end of the grid text counts as active, so an empty
// grid is all active.
std::vector<uint8_t> MotionRectToCellMask(const MotionAttr &attr);
// That mask, PackBits-compressed and base64-encoded (ActiveCells).
std::string MotionRectToActiveCells(const MotionAttr &attr);

enum ActiveCellsStatus {
    ACTIVE_CELLS_SET = 0,          // attr->rect holds the new grid
    ACTIVE_CELLS_EMPTY = 1,        // no value, or it decodes to no bytes: grid unchanged
    ACTIVE_CELLS_NOT_BASE64 = -1,  // grid unchanged
    ACTIVE_CELLS_NOT_PACKBITS = -2,
    ACTIVE_CELLS_WRONG_SIZE = -3,  // the mask is not the 22 x 18 cells
    ACTIVE_CELLS_TOO_LONG = -4,    // a PackBits stream expanding past any mask of them
};
// Writes the grid of an ActiveCells text into attr->rect: in the camera's
// own size when it reported a usable one (1..128 blocks each way), else in
// the 32 x 32 grid, blockW x blockH characters row by row, "1" for a block
// whose nearest ONVIF cell is active, "0" otherwise. Only ACTIVE_CELLS_SET
// changes attr.
ActiveCellsStatus ActiveCellsToMotionRect(const char *activeCells, MotionAttr *attr);
// A text for the log and the fault reason of a status.
const char *ActiveCells_StatusText(ActiveCellsStatus status);
