// Test helper: reads the text of the virtual camera's test picture back, dot
// by dot, from a decoded frame. Used by the picture's unit test and by the
// tests that look at what camrtsp streams.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Line `line` of the picture's text, `count` characters: each font dot
// sampled at its centre (bright above 128), each cell matched against the
// font; '\0' for a cell that is no glyph. `pixels` are 8-bit samples of a
// width x height picture, `step` bytes apart in a row (1 for luma, 3 for the
// red channel of RGB24), rows `stride` bytes apart.
std::string PatternText_ReadLine(const uint8_t *pixels, int stride, int step, int width, int height,
                                 int line, size_t count);
