// Small animations for the standard playback tests, written with the
// tests' GIF writer: each frame's rectangle, disposal, transparency, delay
// and indices as given.
#ifndef PELKIN_TESTS_PLAYBACK_FIXTURES_H
#define PELKIN_TESTS_PLAYBACK_FIXTURES_H

#include <cstdint>
#include <vector>

#include "gif_writer.h"

namespace pelkin_test {

struct FrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    int disposal = 0;
    int transparent = -1;  // -1: none
    int delayCs = 0;
    gifw::Bytes indices;   // width * height unless a test wants fewer or more
    gifw::Palette local;   // empty: the global table
    bool interlaced = false;
    bool control = true;   // write a Graphic Control Extension before it
};

// -2: no looping extension; else its loop count.
gifw::Bytes animationOf(int width, int height, const gifw::Palette &global, const std::vector<FrameSpec> &frames,
                        int loops = -2, bool withTrailer = true);

// A frame of one index everywhere.
FrameSpec solidFrame(int left, int top, int width, int height, uint8_t index, int disposal = 0, int transparent = -1);

// Four colours, index i being kColours[i] as 0xAARRGGBB.
extern const gifw::Palette kPalette;
extern const uint32_t kColours[4];

// A random optimised-looking animation: placed rectangles (some partly off
// the screen), every disposal, transparency, local tables, interlace.
gifw::Bytes randomAnimation(uint32_t seed, int width, int height, int frames);

// Four frames over 8 x 6 (a full one, a placed one restoring the one
// before, an interlaced one, one cleared after), no looping extension: the
// animation cut at every length.
gifw::Bytes cutFixture();

}  // namespace pelkin_test

#endif
