/*
 * Builds the small GIF streams the playback tests run on. A FrameSpec describes one image;
 * solidFrame fills one with a single index, and animationOf writes a list of them in stream order.
 * randomAnimation and cutFixture make their own lists and hand them to animationOf.
 */
#include "playback_fixtures.h"

#include <random>

namespace pelkin_test {

// Entry i here and kColours[i] are one colour, as 0xRRGGBB and with opaque alpha added, so the two
// lists have to change together.
const gifw::Palette kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
const uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

gifw::Bytes animationOf(int width, int height, const gifw::Palette &global, const std::vector<FrameSpec> &frames,
                        int loops, bool withTrailer) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, global);
    if (loops != -2) gifw::netscapeLoop(b, loops);
    for (const FrameSpec &f : frames) {
        // A control extension applies to the image that follows it, so it is written directly
        // before its image.
        if (f.control) gifw::graphicControl(b, f.delayCs, f.transparent, f.disposal);
        gifw::ImageOptions options;
        options.localTable = f.local;
        options.interlaced = f.interlaced;
        gifw::image(b, f.left, f.top, f.width, f.height, f.indices, options);
    }
    if (withTrailer) gifw::trailer(b);
    return b.bytes;
}

FrameSpec solidFrame(int left, int top, int width, int height, uint8_t index, int disposal, int transparent) {
    FrameSpec f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.disposal = disposal;
    f.transparent = transparent;
    f.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
    return f;
}

// The same seed gives the same stream: the standard fixes the sequence of std::mt19937, and a
// plain remainder avoids the library's own distributions. Adding, dropping or reordering a draw
// changes everything after it. Width and height have to be positive, as below(0) would divide by
// zero.
gifw::Bytes randomAnimation(uint32_t seed, int width, int height, int frames) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    std::vector<FrameSpec> specs;
    for (int i = 0; i < frames; ++i) {
        FrameSpec f;
        const bool whole = i == 0 || below(5) == 0;
        // On a screen 8 wide, left runs from 0 to 9, so some images lie wholly off it.
        f.left = whole ? 0 : below(width + 2);
        f.top = whole ? 0 : below(height + 2);
        f.width = whole ? width : 1 + below(width);
        f.height = whole ? height : 1 + below(height);
        // 0 to 7 is all the field's 3 bits can hold, so the undefined values come up too.
        f.disposal = below(8);
        f.transparent = below(3) == 0 ? -1 : below(4);
        f.delayCs = below(20);
        f.interlaced = below(4) == 0;
        // A braced list is evaluated from left to right, so the four draws keep their order.
        if (below(4) == 0) f.local = {static_cast<uint32_t>(random() & 0xFFFFFF), static_cast<uint32_t>(random() & 0xFFFFFF),
                                      static_cast<uint32_t>(random() & 0xFFFFFF), static_cast<uint32_t>(random() & 0xFFFFFF)};
        f.indices.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
        // Runs of one index, as optimised frames have them.
        uint8_t index = 0;
        for (uint8_t &v : f.indices) {
            if (below(6) == 0) index = static_cast<uint8_t>(below(4));
            v = index;
        }
        specs.push_back(f);
    }
    // Gives -1, 0 or 1 and so never the -2 that leaves out the looping extension.
    return animationOf(width, height, kPalette, specs, below(3) - 1);
}

gifw::Bytes cutFixture() {
    // Covers rows 1 to 6 of a screen whose last row is 5, so its bottom row falls off.
    FrameSpec interlaced = solidFrame(1, 1, 5, 6, 2);
    interlaced.interlaced = true;
    return animationOf(8, 6, kPalette,
                       {solidFrame(0, 0, 8, 6, 0), solidFrame(2, 1, 3, 3, 1, 3), interlaced,
                        solidFrame(0, 0, 4, 4, 3, 2)},
                       0);
}

}  // namespace pelkin_test
