// hostile_lzw.h - LZW data made to cost a decoder far more than its bytes,
// built with the GIF writer. Shared by the tests, the fuzz seeds and the
// benchmark, so all three measure the same shapes.
//
// Every shape is one 16 x 16 image (a 256-byte index buffer) whose codes,
// with a minimum code size of 2, are:
//
//   clear, r, 6, 7, 8, ..., 4095, 4095 x repeats, end
//
// Each code after r names the entry about to be made, so entry k stands for
// k - 4 indices and the table fills with strings up to 4091 long; then the
// longest one is named `repeats` times. The buffer is full after the first
// few codes: a decoder that still spells out each dropped string does 4091
// steps per 12-bit code.
//
//   kLinear      not interlaced: the plain in-order path
//   kInterlaced  the same codes in an interlaced image
//   kHandOver    not interlaced, but the code after the clear is the table
//                code 7 (then r = 0 makes entry 6 on it, and 7 names the
//                next free code), which the in-order path cannot take
//
// largeCanvasRows() is a second kind: an interlaced 1 x 2 image on a
// 4096 x 4200 canvas whose data stands for more indices than the canvas
// holds, so its pass-3 rows 1, 3, 5, ... reach past canvas row 4096 (offset
// 2^24), then a whole-canvas image that ends at once and so shows what the
// first one left in the index buffer.
#ifndef PELKIN_TESTS_HOSTILE_LZW_H
#define PELKIN_TESTS_HOSTILE_LZW_H

#include <cstdint>
#include <vector>

#include "gif_writer.h"

namespace hostile_lzw {

enum Shape { kLinear, kInterlaced, kHandOver };

const int kShapeSide = 16;
// The figure: about 900 KB of codes.
const int32_t kFullRepeats = 600000;

// The codes of one image, each with the width a decoder reads it at. With
// a `top` below 4095 the ramp stops at entry `top`, which is then named
// `repeats` times (each still making an entry while the table has room):
// the same shape, cheap enough for a decoder that walks every string.
inline std::vector<gifw::Code> codes(Shape shape, int32_t repeats, int top = 4095) {
    const int clear = 4, end = 5;
    std::vector<gifw::Code> out;
    int width = 3, next = 6;
    auto makesEntry = [&](int value) {
        out.push_back({value, width});
        if (next < 4096 && ++next > (1 << width) - 1 && width < 12) ++width;
    };
    out.push_back({clear, width});
    if (shape == kHandOver) {
        out.push_back({7, width});  // no entry: the code after a clear
        makesEntry(0);              // entry 6 = 7 + "0", while 7 is not defined
    } else {
        out.push_back({1, width});
    }
    while (next <= top) makesEntry(next);
    for (int32_t i = 0; i < repeats; ++i) makesEntry(top);
    out.push_back({end, 12});
    return out;
}

// [minimum code size] [sub-blocks] [00]
inline gifw::Bytes imageData(const std::vector<gifw::Code> &codes, int minCodeSize = 2) {
    gifw::Bytes data = {static_cast<uint8_t>(minCodeSize)};
    gifw::Bytes blocks = gifw::subBlocks(gifw::packCodes(codes));
    data.insert(data.end(), blocks.begin(), blocks.end());
    return data;
}

// 2C left top width height packed (no local table)
inline gifw::Bytes descriptor(int left, int top, int width, int height, bool interlaced) {
    return {0x2C,
            static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8),
            static_cast<uint8_t>(top), static_cast<uint8_t>(top >> 8),
            static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(interlaced ? 0x40 : 0x00)};
}

inline const gifw::Palette &palette() {
    static const gifw::Palette colours = {0x102030, 0xFF8040, 0x40C0FF, 0x80FF80};
    return colours;
}

// A whole file: 16 x 16 screen, one image of the shape.
inline gifw::Bytes gif(Shape shape, int32_t repeats, int top = 4095) {
    gifw::GifBuilder b;
    gifw::header(b, kShapeSide, kShapeSide, palette());
    gifw::raw(b, descriptor(0, 0, kShapeSide, kShapeSide, shape == kInterlaced));
    gifw::raw(b, imageData(codes(shape, repeats, top)));
    gifw::trailer(b);
    return b.bytes;
}

const int kLargeWidth = 4096, kLargeHeight = 4200;
// Indices of the first image of largeCanvasRows(): more than its rows 0,
// 1, 3, 5, ... can hold inside the canvas (2^23 + 106,497 of them).
const int64_t kLargeIndices = (int64_t(1) << 24) + 4096;

inline gifw::Bytes largeCanvasRows() {
    // The same ramp as above (entry k stands for k - 4 indices, all of index
    // 1), then 4095 until the count is reached; the last string is cut.
    std::vector<gifw::Code> ramp = codes(kLinear, 0);
    ramp.pop_back();  // the end code
    int64_t count = 1;
    for (int k = 6; k < 4096; ++k) count += k - 4;
    while (count < kLargeIndices) {
        ramp.push_back({4095, 12});
        count += 4091;
    }
    ramp.push_back({5, 12});

    gifw::GifBuilder b;
    gifw::header(b, kLargeWidth, kLargeHeight, palette());
    gifw::raw(b, descriptor(0, 0, 1, 2, true));
    gifw::raw(b, imageData(ramp));
    gifw::raw(b, descriptor(0, 0, kLargeWidth, kLargeHeight, false));
    gifw::raw(b, imageData({{4, 3}, {5, 3}}));
    gifw::trailer(b);
    return b.bytes;
}

}  // namespace hostile_lzw

#endif
