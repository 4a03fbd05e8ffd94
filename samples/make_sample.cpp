// make_sample.cpp - writes samples/pelkin-sample.gif and
// samples/pelkin-optimised.gif, the animations the README's first command
// shows. Built by samples/make-sample.sh (and by the CLI tests, which check
// that the committed files are what this writes).
//
// pelkin-sample.gif:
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
//
// pelkin-optimised.gif: 72 x 48, seven frames written as optimising tools
// write them (only what changes, with the disposal that undoes it), where
// the six calls and standard playback show different pictures:
//   0     a rounded panel at the origin, its corners and margin in the
//         transparent colour: transparent in standard playback, magenta
//         through the six calls (an image at the origin replaces the canvas)
//   1-4   a ball that moves, each asking to restore what was under it
//         (disposal 3): one ball in standard playback, a trail through the
//         six calls, which apply no disposal
//   5     a green square, restored to transparent afterwards (disposal 2)
//   6     a small patch at the origin: in standard playback drawn over the
//         panel, which now has a hole where the square was; through the six
//         calls it replaces the whole canvas, the rest black
// Each frame has its own delay (frame 6 has 0, which browsers show for
// 100 ms), and the looping extension asks for two repeats after the first
// play.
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

enum OptimisedColour { kClear, kPanel, kPanelEdge, kOrange, kOrangeShade, kSquare, kPatch };

// No entry holds the bytes 0x21 or 0x2C (see kGlobal).
const gifw::Palette kOptimisedTable = {
    0xFF00FF, 0x203060, 0x5070B0, 0xF08020, 0xB05010, 0x30A040, 0xD03030, 0x000000,
};

constexpr int kPanelWidth = 72;
constexpr int kPanelHeight = 48;

// A rounded rectangle with a lighter rim, 2 pixels in from each side; the
// margin and the corners outside the rounding are the transparent colour.
gifw::Bytes panel() {
    constexpr int kInset = 2, kRadius = 8;
    gifw::Bytes px;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) {
            const int left = kInset, top = kInset, right = kPanelWidth - 1 - kInset,
                      bottom = kPanelHeight - 1 - kInset;
            const int cx = x < left + kRadius ? left + kRadius : x > right - kRadius ? right - kRadius : x;
            const int cy = y < top + kRadius ? top + kRadius : y > bottom - kRadius ? bottom - kRadius : y;
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const bool inside = x >= left && x <= right && y >= top && y <= bottom && d2 <= kRadius * kRadius;
            const bool rim = d2 > (kRadius - 2) * (kRadius - 2) || x < left + 2 || x > right - 2 ||
                             y < top + 2 || y > bottom - 2;
            px.push_back(static_cast<uint8_t>(!inside ? kClear : rim ? kPanelEdge : kPanel));
        }
    return px;
}

gifw::Bytes filled(int width, int height, int colour) {
    return gifw::Bytes(static_cast<size_t>(width) * height, static_cast<uint8_t>(colour));
}

gifw::Bytes optimisedAnimation() {
    gifw::GifBuilder b;
    gifw::header(b, kPanelWidth, kPanelHeight, kOptimisedTable);
    gifw::netscapeLoop(b, 2);
    gifw::comment(b, "pelkin sample: an optimised animation, shown differently by the two interfaces");

    gifw::graphicControl(b, 40, kClear, 1);
    gifw::image(b, 0, 0, kPanelWidth, kPanelHeight, panel());

    // The ball of the other sample, in this table's colours.
    gifw::Bytes orange = ball();
    for (uint8_t &p : orange) p = p == kBallLight ? kOrange : p == kBallShade ? kOrangeShade : kClear;
    const int xs[4] = {6, 22, 38, 54};
    for (int i = 0; i < 4; ++i) {
        gifw::graphicControl(b, 10 + 5 * i, kClear, 3);
        gifw::image(b, xs[i], 17, kBall, kBall, orange);
    }

    gifw::graphicControl(b, 30, -1, 2);
    gifw::image(b, 28, 16, 16, 16, filled(16, 16, kSquare));

    gifw::graphicControl(b, 0, kClear, 1);
    gifw::image(b, 0, 0, 12, 12, filled(12, 12, kPatch));
    gifw::trailer(b);
    return b.bytes;
}

bool writeFile(const char *path, const gifw::Bytes &bytes) {
    std::FILE *out = std::fopen(path, "wb");
    const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = out && std::fclose(out) == 0;
    if (ok && closed) return true;
    std::fprintf(stderr, "make_sample: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample SAMPLE.gif OPTIMISED.gif\n");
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

    return writeFile(argv[1], b.bytes) && writeFile(argv[2], optimisedAnimation()) ? 0 : 1;
}
