// The peer GIF test suite (PELKIN_PEER_SUITE_DIR, see its ATTRIBUTION.md),
// decoded through the exports.
//
// Every test listed in the suite's TESTS file has one row in kCases below.
//
// Standard rows: our rules agree with standard rendering there (images at
// the origin covering the screen, or placed images drawn over the frame
// before with disposal none/keep, no transparency that shows): frame k read
// is compared with the suite's k-th expected .rgba, RGB where its alpha is
// 255. Our pixel is 0x00RRGGBB; theirs is R, G, B, A bytes. Our canvas is the
// screen rounded up to even sizes; the extra column/row is not covered by
// any image and so must be 0.
//
// Ours rows: standard rendering differs from our rules (the comment above
// each group says why). The frames are what our rules give, worked out from
// the GIF's contents and the decoding and composition rules, one frame per image read.
//
// For every row the open's frame count (the scan lists images that fit the
// canvas; none of these files has a false candidate) and delay (the last
// Graphic Control Extension's, x 10) are checked, and one read past the last
// frame must deliver the last frame again (nothing in these files makes the
// redraw differ).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "suite_conf.h"
#include "pelkin.h"

namespace {

using pelkin_test::Bytes;
using pelkin_test::OpenedGif;
using pelkin_test::Pixels;

const std::string kSuiteDir = PELKIN_PEER_SUITE_DIR;

const uint32_t W = 0xFFFFFF, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;

// One expected frame of the suite, RGBA bytes, on the screen's size.
struct RgbaFrame {
    int width = 0, height = 0;
    Bytes rgba;
    bool ok() const { return rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }
    uint32_t rgb(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return static_cast<uint32_t>(rgba[i]) << 16 | static_cast<uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2];
    }
    uint8_t alpha(int x, int y) const {
        return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3];
    }
};

// What a row's expectation may use: the conf, the screen and our canvas.
struct PeerData {
    std::string name;
    pelkin_test::SuiteConf conf;
    int screenWidth = 0, screenHeight = 0;
    int canvasWidth = 0, canvasHeight = 0;
    std::vector<RgbaFrame> frames;  // the suite's expected frames, in order
    bool ok = false;

    // A canvas of explicit pixels, row by row.
    Pixels cells(std::initializer_list<uint32_t> pixels) const { return Pixels(pixels); }
    Pixels solid(uint32_t colour) const {
        return Pixels(static_cast<size_t>(canvasWidth) * static_cast<size_t>(canvasHeight), colour);
    }
    // The suite's frame k as our canvas: its RGB inside the screen (alpha
    // ignored), 0 in the rounding column/row. `keep(x, y)` chooses pixels.
    Pixels canvasOf(size_t k, const std::function<bool(int, int)> &keep = nullptr) const {
        Pixels out = solid(0);
        const RgbaFrame &f = frames.at(k);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (!keep || keep(x, y)) out[static_cast<size_t>(y * canvasWidth + x)] = f.rgb(x, y);
        return out;
    }
};

int evenUp(int v) { return (v + 1) / 2 * 2; }

PeerData loadPeer(const std::string &name) {
    PeerData data;
    data.name = name;
    data.conf = pelkin_test::readSuiteConf(kSuiteDir, name);
    if (!data.conf.loaded) return data;
    data.screenWidth = std::stoi(data.conf.get("config", "width"));
    data.screenHeight = std::stoi(data.conf.get("config", "height"));
    data.canvasWidth = evenUp(data.screenWidth);
    data.canvasHeight = evenUp(data.screenHeight);
    for (const std::string &frame : pelkin_test::splitList(data.conf.get("config", "frames"))) {
        RgbaFrame f;
        f.width = data.screenWidth;
        f.height = data.screenHeight;
        std::string file = data.conf.get(frame, "pixels");
        if (file.empty() || !pelkin_test::readFile(kSuiteDir + "/" + file, &f.rgba) || !f.ok()) return data;
        data.frames.push_back(f);
    }
    data.ok = true;
    return data;
}

enum class Mode { Standard, Ours, OpenFails };

struct PeerCase {
    const char *name;
    Mode mode;
    int frameCount;  // reported by the open
    int delayMs;     // reported by the open
    std::function<std::vector<Pixels>(const PeerData &)> ours;  // Mode::Ours only
};

void PrintTo(const PeerCase &c, std::ostream *out) { *out << c.name; }

using Frames = std::vector<Pixels>;

// The four 16 x 16 quadrants of high-color, in stream order.
bool inFirstQuadrants(int x, int y, int count) {
    int quadrant = (y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0);
    return quadrant < count;
}

const PeerCase kCases[] = {
    // Colour depths, tables, LZW edge cases, extensions: one image at the
    // origin covering the screen.
    {"depth1", Mode::Standard, 1, 0, nullptr},
    {"depth2", Mode::Standard, 1, 0, nullptr},
    {"depth3", Mode::Standard, 1, 0, nullptr},
    {"depth4", Mode::Standard, 1, 0, nullptr},
    {"depth5", Mode::Standard, 1, 0, nullptr},
    {"depth6", Mode::Standard, 1, 0, nullptr},
    {"depth7", Mode::Standard, 1, 0, nullptr},
    {"depth8", Mode::Standard, 1, 0, nullptr},
    {"four-colors", Mode::Standard, 1, 0, nullptr},
    {"local-color-table", Mode::Standard, 1, 0, nullptr},
    {"no-global-color-table", Mode::Standard, 1, 0, nullptr},
    {"invalid-background", Mode::Standard, 1, 0, nullptr},
    {"all-reds", Mode::Standard, 1, 0, nullptr},
    {"all-greens", Mode::Standard, 1, 0, nullptr},
    {"all-blues", Mode::Standard, 1, 0, nullptr},
    {"interlace", Mode::Standard, 1, 0, nullptr},
    {"extra-pixels", Mode::Standard, 1, 0, nullptr},  // surplus indices are not shown
    {"extra-data", Mode::Standard, 1, 0, nullptr},    // bytes after the end code
    {"no-clear", Mode::Standard, 1, 0, nullptr},      // first code not a clear
    {"no-eoi", Mode::Standard, 1, 0, nullptr},        // terminator before the end code
    {"no-clear-and-eoi", Mode::Standard, 1, 0, nullptr},
    {"many-clears", Mode::Standard, 1, 0, nullptr},
    {"double-clears", Mode::Standard, 1, 0, nullptr},  // clear after clear
    {"max-width", Mode::Standard, 1, 0, nullptr},
    {"max-height", Mode::Standard, 1, 0, nullptr},
    {"4095-codes-clear", Mode::Standard, 1, 0, nullptr},
    {"4095-codes", Mode::Standard, 1, 0, nullptr},  // full table, no clear
    {"255-codes", Mode::Standard, 1, 0, nullptr},
    {"large-codes", Mode::Standard, 1, 0, nullptr},
    {"max-codes", Mode::Standard, 1, 0, nullptr},  // minimum code size 11
    {"invalid-transparent", Mode::Standard, 1, 0, nullptr},
    {"disabled-transparent", Mode::Standard, 1, 0, nullptr},
    {"unset-transparent", Mode::Standard, 1, 0, nullptr},
    {"loop-infinite", Mode::Standard, 1, 0, nullptr},
    {"loop-once", Mode::Standard, 1, 0, nullptr},
    {"loop-max", Mode::Standard, 1, 0, nullptr},
    {"loop-buffer", Mode::Standard, 1, 0, nullptr},
    {"loop-buffer_max", Mode::Standard, 1, 0, nullptr},
    {"loop-animexts", Mode::Standard, 1, 0, nullptr},
    {"comment", Mode::Standard, 1, 0, nullptr},
    {"large-comment", Mode::Standard, 1, 0, nullptr},
    {"nul-comment", Mode::Standard, 1, 0, nullptr},
    {"invalid-ascii-comment", Mode::Standard, 1, 0, nullptr},
    {"invalid-utf8-comment", Mode::Standard, 1, 0, nullptr},
    {"xmp-data", Mode::Standard, 1, 0, nullptr},
    {"xmp-data-empty", Mode::Standard, 1, 0, nullptr},
    {"icc-color-profile", Mode::Standard, 1, 0, nullptr},
    {"icc-color-profile-empty", Mode::Standard, 1, 0, nullptr},
    {"unknown-extension", Mode::Standard, 1, 0, nullptr},
    {"unknown-application-extension", Mode::Standard, 1, 0, nullptr},
    {"nul-application-extension", Mode::Standard, 1, 0, nullptr},
    {"gif87a", Mode::Standard, 1, 0, nullptr},
    // Animations of images at the origin covering the screen; the delay is
    // the last extension's.
    {"animation", Mode::Standard, 4, 500, nullptr},
    {"animation-speed", Mode::Standard, 4, 2000, nullptr},
    {"animation-no-delays", Mode::Standard, 4, 0, nullptr},
    {"animation-zero-delays", Mode::Standard, 4, 0, nullptr},
    {"gif87a-animation", Mode::Standard, 4, 0, nullptr},
    // Placed 1 x 1 images with disposal none / keep: standard rendering keeps
    // the frame too, which is what drawing over the previous frame does.
    {"dispose-none", Mode::Standard, 4, 500, nullptr},
    {"dispose-keep", Mode::Standard, 4, 500, nullptr},

    // Zero-sized screens: standard decoders give no frame. Ours opens (only
    // the signature, the aspect byte and the canvas size can fail an open)
    // with a canvas of no pixels; a read returns 1 and writes nothing.
    {"zero-width", Mode::Ours, 0, 0, [](const PeerData &) { return Frames{Pixels{}}; }},
    {"zero-height", Mode::Ours, 0, 0, [](const PeerData &) { return Frames{Pixels{}}; }},
    {"zero-size", Mode::Ours, 0, 0, [](const PeerData &) { return Frames{Pixels{}}; }},
    // A screen of 65535 x 65535: the canvas would need more than 2^31 - 1
    // bytes, so the open fails (standard decoders give no frame either).
    {"max-size", Mode::OpenFails, 0, 0, nullptr},

    // No usable image: standard rendering shows the background as alpha 0
    // or gives no frame. Ours has no alpha and always composes a frame: the
    // index buffer (zeroed at open, or what the image left) as an image at
    // the origin, coloured from the table, where index 0 is black and
    // entries the stream never filled are 0.
    //   no-data: no image at all; the whole canvas shows index 0.
    {"no-data", Mode::Ours, 0, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    //   image-zero-*: an image of width or height 0 covers no pixel; its
    //   minimum code size byte is missing or the trailer (above 11).
    {"image-zero-width", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    {"image-zero-height", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    {"image-zero-size", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    //   invalid-code: first code 7 (stored as index 7, an unfilled entry),
    //   then 7 > nextCode ends decoding; the rest keeps index 0.
    {"invalid-code", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    //   invalid-colors: index 2 of a two-entry table, never filled.
    {"invalid-colors", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    //   overflow-codes*: minimum code size 12 and 255 store no index.
    {"overflow-codes", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    {"overflow-codes-max", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},
    //   plain-text: the plain text extension is passed over, the 40 x 8
    //   image under it is all index 0, black.
    {"plain-text", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.solid(0)}; }},

    // Images that leave part of the screen uncovered: standard rendering
    // shows background there as alpha 0. Ours: an image at the origin makes
    // the rest of the canvas 0; a placed image is drawn over the previous
    // frame, which before the first frame is all 0.
    {"image-inside-bg", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.cells({R, 0, 0, 0})}; }},
    {"missing-pixels", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.cells({W, 0, 0, 0})}; }},
    //   2 x 2 at (1, 1): cut to the canvas, only its first pixel shows.
    {"image-overlap-bg", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.cells({0, 0, 0, R})}; }},
    //   2 x 2 at (2, 2): wholly outside.
    {"image-outside-bg", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.cells({0, 0, 0, 0})}; }},

    // Several images per displayed frame: standard rendering shows them as
    // one frame (no delay between them). Ours reads one image per frame.
    {"images-combine", Mode::Ours, 4, 0,
     [](const PeerData &d) {
         return Frames{d.cells({R, 0, 0, 0}), d.cells({R, G, 0, 0}), d.cells({R, G, B, 0}), d.cells({R, G, B, W})};
     }},
    {"images-overlap", Mode::Ours, 2, 0,
     [](const PeerData &d) { return Frames{d.cells({R, 0, 0, 0}), d.cells({W, 0, 0, 0})}; }},
    //   high-color: four 16 x 16 images with 256-colour local tables, first
    //   at the origin (the other three quadrants 0), then placed.
    {"high-color", Mode::Ours, 4, 0,
     [](const PeerData &d) {
         Frames out;
         for (int k = 1; k <= 4; ++k)
             out.push_back(d.canvasOf(0, [k](int x, int y) { return inFirstQuadrants(x, y, k); }));
         return out;
     }},
    //   animation-multi-image*: each frame is a red 1 x 1 image, then a
    //   white one on the same spot; every other frame of ours is theirs.
    {"animation-multi-image", Mode::Ours, 7, 500,
     [](const PeerData &d) {
         return Frames{d.cells({W, 0, 0, 0}), d.cells({W, R, 0, 0}), d.cells({W, W, 0, 0}), d.cells({W, W, 0, R}),
                       d.cells({W, W, 0, W}), d.cells({W, W, R, W}), d.cells({W, W, W, W})};
     }},
    {"animation-multi-image-explicit-zero-delay", Mode::Ours, 7, 500,
     [](const PeerData &d) {
         return Frames{d.cells({W, 0, 0, 0}), d.cells({W, R, 0, 0}), d.cells({W, W, 0, 0}), d.cells({W, W, 0, R}),
                       d.cells({W, W, 0, W}), d.cells({W, W, R, W}), d.cells({W, W, W, W})};
     }},

    // Disposal methods 2 and 3 are not applied: each 1 x 1 image stays.
    //   restore-background: the first image is at the origin (the rest 0).
    {"dispose-restore-background", Mode::Ours, 4, 500,
     [](const PeerData &d) {
         return Frames{d.cells({W, 0, 0, 0}), d.cells({W, W, 0, 0}), d.cells({W, W, 0, W}), d.cells({W, W, W, W})};
     }},
    //   restore-previous: a first 2 x 2 black image (theirs is merged into
    //   the next frame), then 1 x 1 at the origin, which blanks the canvas.
    {"dispose-restore-previous", Mode::Ours, 5, 500,
     [](const PeerData &d) {
         return Frames{d.cells({0, 0, 0, 0}), d.cells({W, 0, 0, 0}), d.cells({W, W, 0, 0}), d.cells({W, W, 0, W}),
                       d.cells({W, W, W, W})};
     }},

    // Transparency at the origin: standard rendering shows the transparent
    // pixel as alpha 0; an image at the origin ignores transparency, so the
    // pixel shows index 2's colour, red.
    {"transparent", Mode::Ours, 1, 0, [](const PeerData &d) { return Frames{d.cells({R, G, B, W})}; }},
};

class PeerSuite : public ::testing::TestWithParam<PeerCase> {};

// Without the suite beside the checkout its tests are skipped, as every
// other test of its files is; a suite that is there but lacks a file fails.
bool suiteThere() {
    Bytes list;
    return pelkin_test::readFile(kSuiteDir + "/TESTS", &list);
}

TEST_P(PeerSuite, DecodesAsOurRulesSay) {
    if (!suiteThere()) GTEST_SKIP() << "peer suite not found at " << kSuiteDir;
    const PeerCase &c = GetParam();
    PeerData data = loadPeer(c.name);
    ASSERT_TRUE(data.ok) << "cannot read " << c.name << ".conf or its frames in " << kSuiteDir;
    Bytes gif;
    ASSERT_TRUE(pelkin_test::readFile(kSuiteDir + "/" + data.conf.get("config", "input"), &gif));
    OpenedGif opened(gif);
    if (c.mode == Mode::OpenFails) {
        EXPECT_FALSE(opened.ok());
        return;
    }
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.width(), data.canvasWidth);
    EXPECT_EQ(opened.height(), data.canvasHeight);
    EXPECT_EQ(opened.frameCount(), c.frameCount);
    EXPECT_EQ(opened.delay(), c.delayMs);

    Frames expected;
    if (c.mode == Mode::Ours) {
        expected = c.ours(data);
    } else {
        ASSERT_FALSE(data.frames.empty());
        for (size_t k = 0; k < data.frames.size(); ++k) expected.push_back(data.canvasOf(k));
    }
    // Plus one read past the last frame: the last frame again.
    bool healthy = false;
    Frames got = opened.readFrames(static_cast<int>(expected.size()) + 1, &healthy);
    EXPECT_TRUE(healthy) << "a read did not return 1, left a canvas word unwritten or wrote outside";
    EXPECT_EQ(MorvanePelkinGetPositon(opened.handle()), static_cast<int32_t>(expected.size()) + 1);

    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        ASSERT_EQ(got[k].size(), expected[k].size());
        if (c.mode == Mode::Ours) {
            EXPECT_EQ(got[k], expected[k]);
            continue;
        }
        // Standard: RGB where the suite's alpha is 255; 0 outside the screen.
        const RgbaFrame &theirs = data.frames[k];
        size_t compared = 0, mismatches = 0;
        for (int y = 0; y < data.canvasHeight; ++y) {
            for (int x = 0; x < data.canvasWidth; ++x) {
                uint32_t ours = got[k][static_cast<size_t>(y * data.canvasWidth + x)];
                bool inside = x < data.screenWidth && y < data.screenHeight;
                if (inside && theirs.alpha(x, y) != 255) continue;
                uint32_t want = inside ? theirs.rgb(x, y) : 0;
                ++compared;
                if (ours != want && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): ours 0x" << std::hex << ours
                                  << ", expected 0x" << want;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_GT(compared, 0u);
    }
    EXPECT_EQ(got.back(), got[expected.size() - 1]);
}

std::string caseName(const ::testing::TestParamInfo<PeerCase> &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(PeerSuiteFiles, PeerSuite, ::testing::ValuesIn(kCases), caseName);

TEST(PeerSuiteTable, CoversEveryTestOfTheSuiteOnce) {
    if (!suiteThere()) GTEST_SKIP() << "peer suite not found at " << kSuiteDir;
    Bytes list;
    ASSERT_TRUE(pelkin_test::readFile(kSuiteDir + "/TESTS", &list)) << "no TESTS in " << kSuiteDir;
    std::istringstream in(std::string(list.begin(), list.end()));
    std::set<std::string> listed;
    std::string name;
    while (in >> name) listed.insert(name);
    std::multiset<std::string> ours;
    for (const PeerCase &c : kCases) ours.insert(c.name);
    for (const std::string &n : listed) EXPECT_EQ(ours.count(n), 1u) << n;
    for (const std::string &n : ours) EXPECT_EQ(listed.count(n), 1u) << n << " is not in TESTS";
    EXPECT_EQ(listed.size(), 84u);
}

}  // namespace
