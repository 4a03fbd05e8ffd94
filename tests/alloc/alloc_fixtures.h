// alloc_fixtures.h - the stream the allocation tests play, with the frames
// it must deliver, worked out from its indices and palettes.
//
//   canvas 8 x 6, global table of 4 colours
//   frame 0  8 x 6 at the origin, global table
//   frame 1  3 x 2 placed at (2, 1), local table of 4 colours
//   frame 2  8 x 6 at the origin, global table
//   frame 3  4 x 3 placed at (4, 3), local table of 4 colours
#ifndef PELKIN_TESTS_ALLOC_FIXTURES_H
#define PELKIN_TESTS_ALLOC_FIXTURES_H

#include <cstdint>
#include <vector>

#include "gif_writer.h"
#include "guarded_frame.h"

namespace alloc_fixtures {

const int kWidth = 8;
const int kHeight = 6;
const int kFrames = 4;

struct Image {
    int left, top, width, height;
    bool local;
    gifw::Bytes indices;
};

inline const gifw::Palette &globalPalette() {
    static const gifw::Palette palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    return palette;
}

inline const gifw::Palette &localPalette() {
    static const gifw::Palette palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    return palette;
}

inline gifw::Bytes pattern(int count, int step) {
    gifw::Bytes indices;
    for (int i = 0; i < count; ++i) indices.push_back(static_cast<uint8_t>((i * step + i / 3) % 4));
    return indices;
}

inline const std::vector<Image> &images() {
    static const std::vector<Image> list = {
        {0, 0, kWidth, kHeight, false, pattern(kWidth * kHeight, 1)},
        {2, 1, 3, 2, true, pattern(6, 3)},
        {0, 0, kWidth, kHeight, false, pattern(kWidth * kHeight, 3)},
        {4, 3, 4, 3, true, pattern(12, 1)},
    };
    return list;
}

inline gifw::Bytes stream() {
    gifw::GifBuilder b;
    gifw::header(b, kWidth, kHeight, globalPalette());
    for (const Image &image : images()) {
        gifw::graphicControl(b, 5);
        gifw::ImageOptions options;
        if (image.local) options.localTable = localPalette();
        gifw::image(b, image.left, image.top, image.width, image.height, image.indices, options);
    }
    gifw::trailer(b);
    return b.bytes;
}

// Frame `index` as delivered when frames are read in order from the open,
// each image drawn with `palette` or, when null, with its own table.
inline std::vector<uint32_t> expectedFrame(int index, const gifw::Palette *palette = nullptr) {
    std::vector<uint32_t> canvas(kWidth * kHeight, 0);
    for (int i = 0; i <= index; ++i) {
        const Image &image = images()[static_cast<size_t>(i)];
        const gifw::Palette &colours =
            (i == index && palette) ? *palette : image.local ? localPalette() : globalPalette();
        if (image.left == 0 && image.top == 0) std::fill(canvas.begin(), canvas.end(), 0u);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                canvas[static_cast<size_t>((image.top + y) * kWidth + image.left + x)] =
                    colours[image.indices[static_cast<size_t>(y * image.width + x)]];
    }
    return canvas;
}

// A guarded frame buffer of the canvas.
inline pelkin_test::GuardedFrame guardedFrame() { return pelkin_test::GuardedFrame(kWidth * kHeight); }

// The canvas part of such a buffer; empty when a guard word was written,
// which no expected frame equals.
inline std::vector<uint32_t> canvasOf(const pelkin_test::GuardedFrame &frame) {
    if (!frame.guardsIntact()) return {};
    return frame.pixels();
}

}  // namespace alloc_fixtures

#endif
