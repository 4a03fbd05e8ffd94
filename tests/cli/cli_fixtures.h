// cli_fixtures.h - small GIFs the CLI tests write to files.
#ifndef PELKIN_TESTS_CLI_FIXTURES_H
#define PELKIN_TESTS_CLI_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace cli_test {

// Colours with distinct red, green and blue bytes, so a channel swap shows.
inline gifw::Palette fixturePalette() {
    return {0x102030, 0xF01060, 0x20C0A0, 0xE0E040, 0x5000F0, 0x80FF10, 0x000000, 0xFFFFFF};
}

// Header, screen descriptor and global table, then the trailer: the open
// lists no frame, but a read still delivers one.
inline gifw::Bytes noFrameGif() {
    gifw::GifBuilder b;
    gifw::header(b, 6, 4, fixturePalette());
    gifw::trailer(b);
    return b.bytes;
}

// `frames` full-canvas images of 8 x 6, frame k a diagonal pattern shifted
// by k, every pixel a different colour from its neighbours.
inline gifw::Bytes patternGif(int frames) {
    std::vector<gifw::Bytes> images;
    for (int k = 0; k < frames; ++k) {
        gifw::Bytes px;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) px.push_back(static_cast<uint8_t>((x + 2 * y + k) % 8));
        images.push_back(px);
    }
    return gifw::simpleGif(8, 6, fixturePalette(), images, 7);
}

// The 13 bytes of a header and screen descriptor, no colour table.
inline gifw::Bytes headerOnly(int width, int height, int aspect) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, gifw::Palette(), "GIF89a", 0, aspect);
    return b.bytes;
}

inline gifw::Bytes bytesOf(const std::string &text) { return gifw::Bytes(text.begin(), text.end()); }

}  // namespace cli_test

#endif
