// make_sample.cpp - writes samples/pelkin-sample.gif, the animation the
// README's first command shows. Built by samples/make-sample.sh (and by the
// CLI tests, which check that the committed file is what this writes).
//
// 95 x 64 pixels, seven frames, 0.5 s each, chosen so that each rule of
// composition can be seen on a contact sheet:
//   0     the scene, an image at the origin; the canvas is reported as
//         96 x 64, and the column the rounding adds stays black
//   1-4   a ball placed over the scene, its corners in the transparent
//         colour; each extension asks to restore the background afterwards
//         (disposal 2), which is not applied, so the balls leave a trail
//   5     a placed ball with its own local colour table (red)
//   6     a 48 x 32 image at the origin with transparency on: it replaces
//         the whole canvas, its transparent colour (magenta) is drawn, and
//         everything outside it becomes black
#include <cstdio>
#include <string>

#include "gif_writer.h"

namespace {

constexpr int kWidth = 95;
constexpr int kHeight = 64;
constexpr int kDelayCs = 50;
constexpr int kBall = 14;

enum Colour {
    kSkyHigh, kSkyMid, kSkyLow, kGrass, kGrassDark, kSun, kBallLight, kBallShade,
    kKey, kBlack, kColourCount
};

// No entry holds the bytes 0x21 or 0x2C: the library's frame scan looks at
// the colour table too.
const gifw::Palette kGlobal = {
    0x3A78C8, 0x5A98D8, 0x8AB8E8, 0x3C9A3C, 0x2E7A2E, 0xFFD040, 0xF4F4F4, 0xA8A8B0,
    0xFF00FF, 0x000000,
};
const gifw::Palette kRedBall = {
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0xE04040, 0x902020,
    0xFF00FF, 0x000000,
};

uint8_t at(bool inside, int colour, int otherwise) {
    return static_cast<uint8_t>(inside ? colour : otherwise);
}

gifw::Bytes scene() {
    gifw::Bytes px;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - 78, dy = y - 13;
            int c = y < 14 ? kSkyHigh : y < 28 ? kSkyMid : y < 44 ? kSkyLow
                  : ((x / 6 + y / 6) % 2 ? kGrass : kGrassDark);
            if (dx * dx + dy * dy <= 64) c = kSun;
            px.push_back(static_cast<uint8_t>(c));
        }
    return px;
}

// A disc in the middle of a kBall square; the corners are the key colour.
gifw::Bytes ball() {
    gifw::Bytes px;
    for (int y = 0; y < kBall; ++y)
        for (int x = 0; x < kBall; ++x) {
            const int dx = 2 * x + 1 - kBall, dy = 2 * y + 1 - kBall;
            const bool inside = dx * dx + dy * dy <= kBall * kBall;
            const int sx = dx + 4, sy = dy + 4;  // lit from the upper left
            const bool shade = sx * sx + sy * sy > kBall * kBall;
            px.push_back(at(inside, shade ? kBallShade : kBallLight, kKey));
        }
    return px;
}

// Stripes of sky and key colour: the key shows, as it does at the origin.
gifw::Bytes cornerPanel(int width, int height) {
    gifw::Bytes px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px.push_back(at(((x + y) / 4) % 2 == 0, kSkyMid, kKey));
    return px;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.gif\n");
        return 2;
    }
    gifw::GifBuilder b;
    gifw::header(b, kWidth, kHeight, kGlobal);
    gifw::netscapeLoop(b, 0);
    gifw::comment(b, "pelkin sample: a scene, a bouncing ball, a red ball, a corner panel");

    gifw::graphicControl(b, kDelayCs);
    gifw::image(b, 0, 0, kWidth, kHeight, scene());

    const int path[4][2] = {{4, 30}, {24, 14}, {44, 8}, {64, 20}};
    for (const auto &p : path) {
        gifw::graphicControl(b, kDelayCs, kKey, 2);
        gifw::image(b, p[0], p[1], kBall, kBall, ball());
    }

    gifw::ImageOptions red;
    red.localTable = kRedBall;
    gifw::graphicControl(b, kDelayCs, kKey);
    gifw::image(b, 78, 40, kBall, kBall, ball(), red);

    gifw::graphicControl(b, kDelayCs, kKey);
    gifw::image(b, 0, 0, 48, 32, cornerPanel(48, 32));
    gifw::trailer(b);

    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(b.bytes.data(), 1, b.bytes.size(), out) != b.bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
