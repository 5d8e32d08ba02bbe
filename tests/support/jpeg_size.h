// Test helper: the picture size a JPEG's frame header gives, for the tests
// that check a snapshot is a picture of the stream's resolution.
#pragma once

#include <string>

// True when `bytes` start like a JPEG (SOI) and hold a baseline or
// progressive frame header; its width and height go to *width, *height.
inline bool JpegSize(const std::string &bytes, int *width, int *height) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8) {
        return false;
    }
    size_t pos = 2;
    while (pos + 9 < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) != 0xFF) return false;
        const unsigned char marker = static_cast<unsigned char>(bytes[pos + 1]);
        const size_t len = (static_cast<unsigned char>(bytes[pos + 2]) << 8) |
                           static_cast<unsigned char>(bytes[pos + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            *height = (static_cast<unsigned char>(bytes[pos + 5]) << 8) |
                      static_cast<unsigned char>(bytes[pos + 6]);
            *width = (static_cast<unsigned char>(bytes[pos + 7]) << 8) |
                     static_cast<unsigned char>(bytes[pos + 8]);
            return true;
        }
        pos += 2 + len;
    }
    return false;
}
