// What kind of content a GIF is, from its block structure: how many images
// it has, whether any is interlaced, whether any is placed (other than a
// whole canvas at the origin). Only for sorting the benchmark's files into
// the classes the targets are set for; every read is bounded by the size.
#ifndef PELKIN_BENCH_GIF_SHAPE_H
#define PELKIN_BENCH_GIF_SHAPE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

struct GifShape {
    int images = 0;
    int width = 0, height = 0;
    bool interlaced = false;
    bool placed = false;
};

inline GifShape gifShapeOf(const uint8_t *data, size_t size) {
    GifShape shape;
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0) return shape;
    shape.width = data[6] | data[7] << 8;
    shape.height = data[8] | data[9] << 8;
    size_t at = 13;
    if (data[10] & 0x80) at += size_t(3) << ((data[10] & 7) + 1);
    auto skipSubBlocks = [&] {
        while (at < size && data[at] != 0) at += size_t(data[at]) + 1;
        ++at;
    };
    while (at < size) {
        const uint8_t introducer = data[at++];
        if (introducer == 0x21) {
            ++at;  // label
            skipSubBlocks();
        } else if (introducer == 0x2C) {
            if (at + 9 > size) break;
            const int left = data[at] | data[at + 1] << 8, top = data[at + 2] | data[at + 3] << 8;
            const int width = data[at + 4] | data[at + 5] << 8, height = data[at + 6] | data[at + 7] << 8;
            const uint8_t packed = data[at + 8];
            at += 9;
            ++shape.images;
            shape.interlaced |= (packed & 0x40) != 0;
            if (left || top || width != shape.width || height != shape.height) shape.placed = true;
            if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
            ++at;  // minimum code size
            skipSubBlocks();
        } else {
            break;  // the trailer, or not a block
        }
    }
    return shape;
}

// The five kinds of content the targets are set for. "small": a canvas of
// 16x16 to below 100000 pixels with at most 100 images (thumbnails,
// stickers, emoji), where the open's and each frame's fixed costs weigh;
// the test suites' 2x2 files time little more than a call and stay in
// their own class, below the summary's floor of output pixels.
inline const char *gifClassOf(const GifShape &shape) {
    const long canvas = static_cast<long>(shape.width) * shape.height;
    if (canvas >= 256 && canvas < 100000 && shape.images <= 100) return "small";
    if (shape.interlaced) return "interlaced";
    if (shape.images <= 1) return "single";
    return shape.placed ? "placed" : "full";
}

#endif
