// Cell motion: the ActiveCells codec, the conversion between the ONVIF cell
// mask and the camera's motion grid, and the sensitivity mapping. Called by
// the analytics actions and the media profiles.
#include "services/analytics/active_cells.h"

#include <string.h>

#include <memory>

#include <openssl/evp.h>

namespace {

constexpr size_t kPackBitsMaxPacket = 128;
// Room for any stream a client may send: a mask longer than the 50 bytes of
// the layout is still decoded, so that it is refused as the wrong size.
constexpr size_t kMaskDecodeCapacity = 1024;

struct EncodeCtxFree {
    void operator()(EVP_ENCODE_CTX *ctx) const { EVP_ENCODE_CTX_free(ctx); }
};

bool CellActive(const std::vector<uint8_t> &mask, int cell) {
    return (mask[static_cast<size_t>(cell / 8)] & (0x80u >> (cell % 8))) != 0;
}

// The cell of a line of `sourceCount` cells nearest to cell i of the same
// line drawn as `targetCount` cells (halves round up, as the camera's
// firmware rounds). Kept inside the line, which the rounding alone leaves
// for lines shorter than ten cells.
int64_t Nearest(int64_t i, int64_t sourceCount, int64_t targetCount) {
    const int64_t at = (targetCount / 2 + i * sourceCount) / targetCount;
    return sourceCount >= 1 && at >= sourceCount ? sourceCount - 1 : at;
}

}  // namespace

std::string tarq_onvif_BASE64Encode(const uint8_t *data, int length) {
    if (data == nullptr || length <= 0) {
        return std::string();
    }
    std::string out(4 * ((static_cast<size_t>(length) + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), data, length);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

int tarq_onvif_BASE64Decode(const char *text, int length, std::vector<uint8_t> *out) {
    if (out == nullptr) {
        return -1;
    }
    out->clear();
    if (text == nullptr || length <= 0) {
        return 0;
    }
    // The decoder takes "-" as the end of the text and ignores what follows:
    // only the alphabet, its padding and line breaks are base64.
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '+' && c != '/' && c != '=' && c != ' ' && c != '\t' && c != '\r' &&
            c != '\n') {
            return -1;
        }
    }
    std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxFree> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) {
        return -1;
    }
    // Every 4 characters give at most 3 bytes; the decoder may hold back up
    // to one group until the final call.
    out->resize(static_cast<size_t>(length) / 4 * 3 + 3);
    EVP_DecodeInit(ctx.get());
    int produced = 0;
    int tail = 0;
    const int rc = EVP_DecodeUpdate(ctx.get(), out->data(), &produced,
                                    reinterpret_cast<const unsigned char *>(text), length);
    if (rc < 0 || EVP_DecodeFinal(ctx.get(), out->data() + produced, &tail) != 1) {
        out->clear();
        return -1;
    }
    out->resize(static_cast<size_t>(produced + tail));
    return 0;
}

std::vector<uint8_t> PackBitsEncode(const uint8_t *data, size_t length) {
    std::vector<uint8_t> out;
    if (data == nullptr) {
        return out;
    }
    auto runStartsAt = [data, length](size_t i) {
        return i + 2 < length && data[i] == data[i + 1] && data[i] == data[i + 2];
    };
    size_t pos = 0;
    while (pos < length) {
        if (runStartsAt(pos)) {
            size_t n = 3;
            while (pos + n < length && n < kPackBitsMaxPacket && data[pos + n] == data[pos]) {
                ++n;
            }
            out.push_back(static_cast<uint8_t>(257 - n));
            out.push_back(data[pos]);
            pos += n;
            continue;
        }
        // A literal packet ends where three equal bytes begin; pairs stay in it.
        size_t n = 1;
        while (pos + n < length && n < kPackBitsMaxPacket && !runStartsAt(pos + n)) {
            ++n;
        }
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), data + pos, data + pos + n);
        pos += n;
    }
    return out;
}

int PackBitsDecode(uint8_t *output, const uint8_t *data, size_t capacity, size_t dataLen) {
    if (data == nullptr || (output == nullptr && capacity > 0)) {
        return -1;
    }
    size_t in = 0;
    size_t out = 0;
    while (in < dataLen) {
        const unsigned header = data[in++];
        if (header == 128) {
            continue;
        }
        if (header < 128) {
            const size_t n = header + 1;
            if (dataLen - in < n) {
                return -1;
            }
            if (capacity - out < n) {
                return PACKBITS_TOO_LONG;
            }
            memcpy(output + out, data + in, n);
            in += n;
            out += n;
        } else {
            const size_t n = 257 - header;
            if (in >= dataLen) {
                return -1;
            }
            if (capacity - out < n) {
                return PACKBITS_TOO_LONG;
            }
            memset(output + out, data[in++], n);
            out += n;
        }
    }
    return static_cast<int>(out);
}

int MotionSensitivityToLevel(int sensitivity) {
    if (sensitivity <= 10) return 0;
    if (sensitivity <= 20) return 1;
    if (sensitivity <= 40) return 2;
    if (sensitivity <= 60) return 3;
    if (sensitivity <= 80) return 4;
    return 5;
}

int MotionLevelToSensitivity(int level) {
    static const int kSensitivity[6] = {10, 20, 40, 60, 80, 100};
    return level >= 0 && level <= 5 ? kSensitivity[level] : 0;
}

int MotionAttr_ReportedSensitivity(const MotionAttr &attr) {
    return attr.enable != 0 ? MotionLevelToSensitivity(attr.level) : 0;
}

void MotionAttr_ApplySensitivity(MotionAttr *attr, int sensitivity) {
    if (sensitivity == 0) {
        attr->enable = 0;
        return;
    }
    attr->enable = 1;
    attr->level = MotionSensitivityToLevel(sensitivity);
}

std::vector<uint8_t> MotionRectToCellMask(const MotionAttr &attr) {
    std::vector<uint8_t> mask(ONVIF_CELL_MASK_BYTES, 0);
    const int64_t w = attr.blockW;
    const int64_t h = attr.blockH;
    const int64_t len = static_cast<int64_t>(attr.rect.size());
    // The device column of each cell column is the same on every row.
    int64_t deviceCols[ONVIF_CELL_COLUMNS];
    for (int c = 0; c < ONVIF_CELL_COLUMNS; ++c) deviceCols[c] = Nearest(c, w, ONVIF_CELL_COLUMNS);
    for (int r = 0; r < ONVIF_CELL_ROWS; ++r) {
        const int64_t deviceRow = Nearest(r, h, ONVIF_CELL_ROWS);
        for (int c = 0; c < ONVIF_CELL_COLUMNS; ++c) {
            const int64_t at = deviceRow * w + deviceCols[c];
            // Past the end of the grid text (or before it, for a size that
            // makes no sense) the block counts as active.
            const bool active = at < 0 || at >= len || attr.rect[static_cast<size_t>(at)] != '0';
            if (active) {
                const int cell = r * ONVIF_CELL_COLUMNS + c;
                mask[static_cast<size_t>(cell / 8)] |= static_cast<uint8_t>(0x80u >> (cell % 8));
            }
        }
    }
    return mask;
}

std::string MotionRectToActiveCells(const MotionAttr &attr) {
    const std::vector<uint8_t> mask = MotionRectToCellMask(attr);
    const std::vector<uint8_t> packed = PackBitsEncode(mask.data(), mask.size());
    return tarq_onvif_BASE64Encode(packed.data(), static_cast<int>(packed.size()));
}

ActiveCellsStatus ActiveCellsToMotionRect(const char *activeCells, MotionAttr *attr) {
    if (activeCells == nullptr || attr == nullptr) {
        return ACTIVE_CELLS_EMPTY;
    }
    std::vector<uint8_t> packed;
    if (tarq_onvif_BASE64Decode(activeCells, static_cast<int>(strlen(activeCells)), &packed) != 0) {
        return ACTIVE_CELLS_NOT_BASE64;
    }
    if (packed.empty()) {
        return ACTIVE_CELLS_EMPTY;
    }
    std::vector<uint8_t> mask(kMaskDecodeCapacity, 0);
    const int n = PackBitsDecode(mask.data(), packed.data(), mask.size(), packed.size());
    if (n == PACKBITS_TOO_LONG) {
        return ACTIVE_CELLS_TOO_LONG;
    }
    if (n < 0) {
        return ACTIVE_CELLS_NOT_PACKBITS;
    }
    if (static_cast<size_t>(n) != ONVIF_CELL_MASK_BYTES) {
        return ACTIVE_CELLS_WRONG_SIZE;
    }

    const bool ownSize = attr->blockW >= 1 && attr->blockW <= MOTION_GRID_MAX_SIDE &&
                         attr->blockH >= 1 && attr->blockH <= MOTION_GRID_MAX_SIDE;
    const int w = ownSize ? attr->blockW : MOTION_GRID_DEFAULT_SIDE;
    const int h = ownSize ? attr->blockH : MOTION_GRID_DEFAULT_SIDE;
    std::string rect(static_cast<size_t>(w) * static_cast<size_t>(h), '0');
    for (int row = 0; row < h; ++row) {
        const int64_t cellRow = Nearest(row, ONVIF_CELL_ROWS, h);
        for (int col = 0; col < w; ++col) {
            const int64_t cellCol = Nearest(col, ONVIF_CELL_COLUMNS, w);
            const int cell = static_cast<int>(cellRow * ONVIF_CELL_COLUMNS + cellCol);
            if (CellActive(mask, cell)) {
                rect[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] =
                    '1';
            }
        }
    }
    attr->rect = std::move(rect);
    return ACTIVE_CELLS_SET;
}

const char *ActiveCells_StatusText(ActiveCellsStatus status) {
    switch (status) {
    case ACTIVE_CELLS_SET: return "cells set";
    case ACTIVE_CELLS_EMPTY: return "no cells given";
    case ACTIVE_CELLS_NOT_BASE64: return "ActiveCells is not base64";
    case ACTIVE_CELLS_NOT_PACKBITS: return "ActiveCells is not a PackBits stream";
    case ACTIVE_CELLS_WRONG_SIZE: return "ActiveCells is not a mask of 22 x 18 cells";
    case ACTIVE_CELLS_TOO_LONG: return "ActiveCells expands past a mask of 22 x 18 cells";
    }
    return "?";
}
