// The library's fast paths against the plain reference (tests/reference):
// every fixture here, every file of the peer suite, every truncation of
// those files and seeded random mutations of them go through both, and
// everything a caller can see must agree (differential.h lists it).
//
// The fixtures aim at the places a fast path could differ: code widths and
// their growth, sub-block sizes down to 1 byte (codes split across blocks),
// strings that repeat the entry about to be made, full tables with and
// without a deferred clear, interlaced and overflowing images, images cut
// by the canvas, transparency, local tables, and the malformed cases the
// decoder has its own rules for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decode_helpers.h"
#include "differential.h"
#include "gif_writer.h"
#include "hostile_lzw.h"
#include "stream/frame_scan.h"

namespace {

using gifw::Bytes;
using gifw::Code;
using gifw::GifBuilder;

std::vector<int32_t> defaultSeeks(int32_t frames) { return {frames / 2, 0, frames - 1, -1}; }

void expectSame(const Bytes &bytes, const std::string &name, differential::Summary *summary = nullptr) {
    std::string failure = differential::compare(bytes.data(), bytes.size(),
                                                defaultSeeks(8), differential::Limits(), summary);
    EXPECT_EQ(failure, "") << name << " (" << bytes.size() << " bytes)";
}

// Index patterns that give short, long and self-repeating strings.
Bytes pattern(int kind, size_t count, int colours, uint32_t seed) {
    Bytes out(count);
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) {
        switch (kind) {
        case 0: out[i] = static_cast<uint8_t>(random() % colours); break;           // noise
        case 1: out[i] = 0; break;                                                  // one run
        case 2: out[i] = static_cast<uint8_t>((i / 7) % colours); break;            // stripes
        case 3: out[i] = static_cast<uint8_t>((i * i / 13) % colours); break;       // gradients
        default: out[i] = static_cast<uint8_t>((random() % 16 == 0) ? random() % colours : 1); break;
        }
    }
    return out;
}

struct ImageCase {
    const char *name;
    int canvasWidth, canvasHeight;
    int left, top, width, height;
    int colours;       // global table size
    int kind;          // pattern()
    bool interlaced;
    int maxBlock;
    gifw::LzwOptions lzw;
    int transparent;   // -1: none
    int localColours;  // 0: none
    int frames;
    int indexCount;    // -1: width * height
};

Bytes buildCase(const ImageCase &c) {
    GifBuilder b;
    gifw::header(b, c.canvasWidth, c.canvasHeight, pelkin_test::distinctPalette(c.colours));
    for (int f = 0; f < c.frames; ++f) {
        gifw::graphicControl(b, 3 + f, c.transparent);
        gifw::ImageOptions options;
        options.interlaced = c.interlaced;
        options.maxBlock = static_cast<size_t>(c.maxBlock);
        options.lzw = c.lzw;
        int colours = c.colours;
        if (c.localColours && f % 2 == 1) {
            options.localTable = pelkin_test::distinctPalette(static_cast<size_t>(c.localColours));
            for (uint32_t &colour : options.localTable) colour ^= 0x5A5A5A;
            colours = c.localColours;
        }
        size_t count = c.indexCount >= 0 ? static_cast<size_t>(c.indexCount)
                                         : static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        gifw::image(b, f == 0 ? 0 : c.left, f == 0 ? 0 : c.top, c.width, c.height,
                    pattern(c.kind, count, colours, 17u + static_cast<uint32_t>(f)), options);
    }
    gifw::trailer(b);
    return b.bytes;
}

gifw::LzwOptions lzwOptions(bool deferred, size_t clearEvery, bool noInitialClear) {
    gifw::LzwOptions options;
    options.deferredClear = deferred;
    options.clearEvery = clearEvery;
    options.noInitialClear = noInitialClear;
    return options;
}

const gifw::LzwOptions kPlain;

const ImageCase kImageCases[] = {
    // name                    canvas    left top  w    h   col kind  int   blk  lzw                          tr  loc fr  count
    {"tiny",                   4, 2,     0, 0,    3,   1,   2,  0, false, 255, kPlain,                      -1, 0,  1, -1},
    {"noise 2 colours",        64, 48,   3, 5,   40,  30,   2,  0, false, 255, kPlain,                      -1, 0,  3, -1},
    {"noise 256 colours",      96, 64,   8, 4,   64,  40, 256,  0, false, 255, kPlain,                       7, 0,  3, -1},
    {"one long run",           256, 256, 0, 0,  256, 256,   4,  1, false, 255, kPlain,                      -1, 0,  2, -1},
    {"stripes, 1-byte blocks", 60, 40,   2, 2,   50,  30,  16,  2, false,   1, kPlain,                       3, 0,  3, -1},
    {"gradient, 3-byte blocks",80, 60,   1, 1,   70,  50,  64,  3, false,   3, kPlain,                      -1, 0,  2, -1},
    {"sparse, deferred clear", 200, 150, 0, 0,  200, 150, 256,  0, false, 255, lzwOptions(true, 0, false),  -1, 0,  2, -1},
    {"clear every 100",        120, 90,  5, 5,  100,  80,  32,  4, false, 254, lzwOptions(false, 100, false), 1, 0,  3, -1},
    {"no initial clear",       50, 50,   0, 0,   50,  50,   8,  2, false, 255, lzwOptions(false, 0, true),  -1, 0,  2, -1},
    {"interlaced 10 high",     16, 10,   0, 0,   16,  10,   4,  0, true,  255, kPlain,                      -1, 0,  2, -1},
    {"interlaced 3 high",      8, 4,     2, 1,    5,   3,   4,  0, true,  255, kPlain,                       2, 0,  3, -1},
    {"interlaced large",       130, 97,  1, 2,  127,  95, 128,  3, true,  255, kPlain,                       5, 16, 3, -1},
    {"interlaced overlong",    20, 20,   0, 0,   20,  20,  16,  0, true,  255, kPlain,                      -1, 0,  2, 600},
    {"interlaced short",       20, 20,   4, 4,   16,  16,  16,  0, true,  255, kPlain,                      -1, 0,  3, 100},
    {"interlaced 1 wide",      2, 10,    0, 0,    1,  10,   4,  2, true,  255, kPlain,                      -1, 0,  2, -1},
    {"overlong image",         10, 10,   0, 0,   10,  10,   4,  0, false, 255, kPlain,                      -1, 0,  2, 250},
    {"short image",            30, 30,   2, 2,   20,  20,   4,  0, false, 255, kPlain,                      -1, 0,  3, 50},
    {"wider than the canvas",  10, 10,   0, 0,   14,   6,   4,  0, false, 255, kPlain,                      -1, 0,  2, -1},
    {"crossing right edge",    20, 12,   15, 2,  10,   5,   8,  0, false, 255, kPlain,                       0, 0,  3, -1},
    {"crossing bottom edge",   20, 12,   2, 9,   10,   8,   8,  0, false, 255, kPlain,                       0, 0,  3, -1},
    {"taller than the canvas", 12, 8,    0, 0,   12,  20,   8,  0, false, 255, kPlain,                      -1, 0,  2, -1},
    {"local tables",           40, 30,   4, 3,   30,  20,  16,  0, false, 255, kPlain,                       9, 256, 4, -1},
    {"row of 1 placed",        40, 30,   0, 29,  40,   1,   4,  0, false, 255, kPlain,                      -1, 0,  3, -1},
    {"column placed",          40, 30,   39, 0,   1,  30,   4,  0, false, 255, kPlain,                       1, 0,  3, -1},
    {"empty image",            8, 8,     1, 1,    0,   0,   4,  0, false, 255, kPlain,                      -1, 0,  2, 0},
    {"interlaced, width 0",    8, 8,     0, 0,    0,   5,   4,  0, true,  255, kPlain,                      -1, 0,  2, 30},
    {"odd screen",             5, 7,     0, 0,    5,   7,   4,  0, false, 255, kPlain,                      -1, 0,  2, -1},
    {"full width, shorter",    24, 16,   0, 0,   24,   9,  16,  0, false, 255, kPlain,                      -1, 0,  2, -1},
    {"full width, cut short",  24, 16,   0, 0,   24,  16,  16,  3, false, 255, kPlain,                      -1, 16, 3, 200},
};

TEST(FastPaths, BuiltImagesMatchTheReference) {
    for (const ImageCase &c : kImageCases) {
        differential::Summary summary;
        expectSame(buildCase(c), c.name, &summary);
        // A fixture the open refused would compare nothing at all.
        EXPECT_TRUE(summary.opened) << c.name;
        EXPECT_GE(summary.framesCompared, c.frames) << c.name;
    }
}

// Every minimum code size the writer can encode, with each pattern, the
// sizes at which code widths grow and tables fill.
TEST(FastPaths, EveryCodeSizeAndPatternMatchesTheReference) {
    for (int bits = 1; bits <= 8; ++bits) {
        int colours = 1 << bits;
        for (int kind = 0; kind < 5; ++kind) {
            for (bool interlaced : {false, true}) {
                for (bool deferred : {false, true}) {
                    ImageCase c = {"", 101, 77, 0, 0, 101, 77, colours, kind, interlaced, 255,
                                   lzwOptions(deferred, 0, false), -1, 0, 1, -1};
                    expectSame(buildCase(c), "bits " + std::to_string(bits) + " kind " +
                                                 std::to_string(kind) + (interlaced ? " interlaced" : "") +
                                                 (deferred ? " deferred" : ""));
                }
            }
        }
    }
}

// Interlaced images narrow and wide, where strings cross rows where they
// were written and where they go: each shape on a screen that holds it, on
// one shorter than the image (rows past the end of the buffer), on one
// narrower than the image, and with more data than the image holds.
TEST(FastPaths, InterlacedShapesMatchTheReference) {
    const int widths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 33, 64, 127, 128, 129, 200};
    const int heights[] = {1, 2, 3, 4, 5, 8, 9, 17, 40};
    const int kinds[] = {0, 1, 2, 4};
    int round = 0;
    for (int width : widths) {
        for (int height : heights) {
            for (int screen = 0; screen < 4; ++screen) {
                const int kind = kinds[round++ % 4];
                const int colours = 4 << (round % 3 * 2);  // 4, 16, 64
                int canvasWidth = width + 1, canvasHeight = height;
                int count = -1;
                if (screen == 1) canvasHeight = height / 2 + 1;
                if (screen == 2) canvasWidth = width / 2 + 1;
                if (screen == 3) count = width * height + 3 * width + 50;
                // The first image at the origin, the second there too or
                // placed one column in: decoded in stream order first, or
                // by the interlaced loops over a previous canvas in use.
                for (int left : {0, 1}) {
                    ImageCase c = {"", canvasWidth, canvasHeight, left, 0, width, height, colours, kind, true, 255,
                                   kPlain, -1, 0, 2, count};
                    expectSame(buildCase(c), "interlaced " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " screen " + std::to_string(screen) +
                                                 " kind " + std::to_string(kind) + " left " + std::to_string(left));
                }
            }
        }
    }
}

// The composition's row loops at every width from 1 to 70 and every
// alignment of the output to 8 words: an image at the origin (drawn, the
// rest of the row cleared), then placed images over it with a transparent
// index (rows of it with a few others, rows without it, rows of both
// mixed) and without one.
TEST(FastPaths, CompositionRowsAtEveryWidthAndAlignmentMatchTheReference) {
    const int canvasWidth = 80, canvasHeight = 5, transparent = 3;
    std::mt19937 random(29);
    for (int width = 1; width <= 70; ++width) {
        for (int left = 0; left < 8; ++left) {
            GifBuilder b;
            gifw::header(b, canvasWidth, canvasHeight, pelkin_test::distinctPalette(16));
            gifw::image(b, 0, 0, width + left, 4, pattern(0, static_cast<size_t>((width + left) * 4), 16, 5u));
            Bytes over;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    const int noise = static_cast<int>(random() % 16);
                    int index = noise;
                    if (y == 0) index = noise < 2 ? noise + 8 : transparent;
                    if (y == 1 && index == transparent) index = 4;
                    over.push_back(static_cast<uint8_t>(index));
                }
            gifw::graphicControl(b, 2, transparent);
            gifw::image(b, left, 1, width, 3, over);
            gifw::image(b, left + 1, 2, width, 3, over);
            gifw::trailer(b);
            expectSame(b.bytes, "rows " + std::to_string(width) + " wide at column " + std::to_string(left));
        }
    }
}

// Screen 16 x 8, global table of 4, then the image's bytes after its 0x2C.
Bytes oneImage(const Bytes &afterSeparator, int width = 16, int height = 8) {
    GifBuilder b;
    gifw::header(b, width, height, pelkin_test::distinctPalette(4));
    gifw::raw(b, {0x2C});
    gifw::raw(b, afterSeparator);
    gifw::raw(b, {0x2C});  // a second image separator after it, so the
    gifw::raw(b, pelkin_test::descriptor(1, 1, 3, 3, 0));  // walker's next step shows
    gifw::raw(b, pelkin_test::codedData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}));
    gifw::trailer(b);
    return b.bytes;
}

std::vector<Code> widths(std::initializer_list<int> values, int width) {
    std::vector<Code> out;
    for (int value : values) out.push_back({value, width});
    return out;
}

// The malformed code streams with rules of their own, by hand.
TEST(FastPaths, MalformedCodeStreamsMatchTheReference) {
    struct Case {
        const char *name;
        int minCodeSize;
        std::vector<Code> codes;
        int maxBlock;
    };
    std::vector<Code> fullTable = {{4, 3}};
    // A run of one index where every code names the entry about to be made
    // fills the table; 100 more codes follow at 12 bits, then the end code.
    {
        int next = 6, width = 3;
        fullTable.push_back({0, width});
        for (int i = 0; i < 4090 + 100; ++i) {
            fullTable.push_back({next < 4096 ? next : 4095, width});
            if (next < 4096) ++next;
            if (next > (1 << width) - 1 && width < 12) ++width;
        }
        fullTable.push_back({5, 12});
    }
    std::vector<Case> cases = {
        {"first code not a clear", 2, widths({1, 6, 2, 5}, 3), 255},
        {"clear after clear", 2, widths({4, 4, 4, 1, 6, 5}, 3), 255},
        {"clear then end", 2, widths({4, 5}, 3), 255},
        {"code above nextCode", 2, widths({4, 1, 7, 1, 5}, 3), 255},
        {"code equal to nextCode twice", 2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}}, 255},
        {"second code is a table entry", 2, widths({4, 6, 6, 5}, 3), 255},
        {"after clear a code above clear", 2, {{4, 3}, {1, 3}, {6, 3}, {4, 3}, {7, 3}, {6, 3}, {8, 4}, {5, 4}}, 255},
        {"after clear: stale entry", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {4, 4}, {2, 3}, {8, 3}, {5, 3}}, 255},
        {"no end code", 2, widths({4, 1, 2, 3}, 3), 255},
        {"no end code, 1-byte blocks", 2, widths({4, 1, 2, 3, 1, 2, 3}, 3), 1},
        {"end code only", 2, widths({5}, 3), 255},
        {"code size 1", 1, widths({2, 1, 0, 4, 3}, 2), 255},
        {"code size 11", 11, {{2048, 12}, {7, 12}, {2050, 12}, {2049, 12}}, 255},
        {"code size 12", 12, {{4096, 13}, {7, 13}, {4097, 13}}, 255},
        {"code size 0", 0, {{1, 1}, {0, 1}, {2, 2}}, 255},
        {"full table then 12-bit codes", 2, fullTable, 255},
        {"full table, 7-byte blocks", 2, fullTable, 7},
        // The hostile shapes, short: the longest entry named again and
        // again once the buffer is full, in order and after a hand-over.
        {"full table, 4095 x 200", 2, hostile_lzw::codes(hostile_lzw::kLinear, 200), 255},
        {"hand-over, full table, 4095 x 200", 2, hostile_lzw::codes(hostile_lzw::kHandOver, 200), 255},
        // The first entry built on a table code: named before and after that
        // code is defined, and built on itself.
        {"first entry waits for its prefix", 2, {{4, 3}, {7, 3}, {1, 3}, {7, 3}, {6, 4}, {8, 4}, {6, 4}, {5, 4}}, 255},
        {"first entry named too early", 2, widths({4, 7, 1, 6, 7, 5}, 3), 255},
        {"first entry on itself", 2, {{4, 3}, {6, 3}, {2, 3}, {7, 3}, {6, 4}, {5, 4}}, 255},
    };
    for (const Case &c : cases) {
        Bytes data = pelkin_test::codedData(c.minCodeSize, c.codes, static_cast<size_t>(c.maxBlock));
        Bytes after = pelkin_test::descriptor(0, 0, 16, 8, 0);
        after.insert(after.end(), data.begin(), data.end());
        expectSame(oneImage(after), c.name);
        Bytes interlaced = pelkin_test::descriptor(0, 0, 16, 8, 0x40);
        interlaced.insert(interlaced.end(), data.begin(), data.end());
        expectSame(oneImage(interlaced), std::string(c.name) + ", interlaced");
        // Width 0: every index completes a row and lands on the same spot.
        Bytes empty = pelkin_test::descriptor(0, 0, 0, 5, 0x40);
        empty.insert(empty.end(), data.begin(), data.end());
        expectSame(oneImage(empty), std::string(c.name) + ", interlaced, width 0");
        // Wide enough for copies across rows, and wider than the screen:
        // rows past the end of the buffer. At the origin in stream order
        // first; placed, by the interlaced loops.
        for (int width : {16, 40, 130}) {
            for (int left : {0, 2}) {
                Bytes wide = pelkin_test::descriptor(left, 0, width, 3, 0x40);
                wide.insert(wide.end(), data.begin(), data.end());
                expectSame(oneImage(wide), std::string(c.name) + ", interlaced, " + std::to_string(width) +
                                               " wide at " + std::to_string(left));
            }
        }
        Bytes placed = pelkin_test::descriptor(2, 3, 7, 4, 0);
        placed.insert(placed.end(), data.begin(), data.end());
        expectSame(oneImage(placed), std::string(c.name) + ", placed");
    }
}

// Sub-block framing that ends the data early or lies about its size.
TEST(FastPaths, MalformedBlocksMatchTheReference) {
    Bytes codes = gifw::lzwCompress(pattern(0, 16 * 8, 4, 3), 2);
    std::vector<std::pair<const char *, Bytes>> cases;
    {
        Bytes b = {0x02, 0x05};  // a sub-block larger than the rest of the data
        b.insert(b.end(), codes.begin(), codes.begin() + 3);
        cases.push_back({"block past the end", b});
    }
    {
        Bytes b = {0x02, 0x03};  // block terminator before the end code
        b.insert(b.end(), codes.begin(), codes.begin() + 3);
        b.push_back(0x00);
        b.push_back(0x21);
        cases.push_back({"terminator before the end code", b});
    }
    {
        Bytes b = {0x02};  // size byte missing
        cases.push_back({"no sub-block", b});
    }
    {
        Bytes b = {0x02, 0xFF};  // 255-byte block, data cut short at the end
        b.insert(b.end(), codes.begin(), codes.end());
        cases.push_back({"long block cut short", b});
    }
    for (const auto &c : cases) {
        Bytes after = pelkin_test::descriptor(0, 0, 16, 8, 0);
        after.insert(after.end(), c.second.begin(), c.second.end());
        GifBuilder b;
        gifw::header(b, 16, 8, pelkin_test::distinctPalette(4));
        gifw::raw(b, {0x2C});
        gifw::raw(b, after);
        expectSame(b.bytes, c.first);
    }
}

std::vector<std::string> peerSuiteFiles() { return pelkin_test::gifFilesIn(PELKIN_PEER_SUITE_DIR); }

TEST(FastPaths, PeerSuiteFilesAndTheirTruncationsMatchTheReference) {
    std::vector<std::string> files = peerSuiteFiles();
    if (files.empty()) GTEST_SKIP() << "peer suite not found at " << PELKIN_PEER_SUITE_DIR;
    // Cut short, a file's later frames repeat the last one decoded: two
    // reads and no seeks show every difference a cut can make.
    differential::Limits limits;
    limits.pixelBudget = int64_t(1) << 20;
    limits.extraReads = 1;
    for (const std::string &file : files) {
        Bytes bytes;
        ASSERT_TRUE(pelkin_test::readFile(file, &bytes)) << file;
        // The whole file first, with seeks, then shorter lengths: those of
        // the stream truncation test (every one for the small files).
        std::string failure = differential::compare(bytes.data(), bytes.size(), defaultSeeks(4));
        EXPECT_EQ(failure, "") << file;
        const std::vector<size_t> cuts = pelkin_test::sampledCuts(bytes.size());
        for (size_t i = cuts.size() - 1; i-- > 0;) {
            const size_t length = cuts[i];
            failure = differential::compare(bytes.data(), length, {}, limits);
            if (!failure.empty()) {
                ADD_FAILURE() << file << " cut to " << length << " bytes: " << failure;
                break;
            }
        }
    }
}

// Random byte changes, insertions and deletions of the peer suite's files
// and of the built fixtures, from a fixed seed.
TEST(FastPaths, SeededMutationsMatchTheReference) {
    std::vector<Bytes> inputs;
    for (const std::string &file : peerSuiteFiles()) {
        Bytes bytes;
        if (pelkin_test::readFile(file, &bytes)) inputs.push_back(bytes);
    }
    for (const ImageCase &c : kImageCases) inputs.push_back(buildCase(c));
    std::mt19937 random(20261222u);
    differential::Limits limits;
    limits.pixelBudget = int64_t(1) << 20;
    int compared = 0;
    for (int round = 0; round < 6000; ++round) {
        Bytes bytes = inputs[random() % inputs.size()];
        int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 2: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            default: bytes.erase(bytes.begin() + static_cast<long>(at)); break;
            }
        }
        // Keep the screen small so that a mutated size does not turn the
        // round into a slow one.
        if (bytes.size() > 9 && bytes[7] > 2) bytes[7] = static_cast<uint8_t>(bytes[7] & 1);
        if (bytes.size() > 9 && bytes[9] > 2) bytes[9] = static_cast<uint8_t>(bytes[9] & 1);
        differential::Summary summary;
        std::string failure = differential::compare(
            bytes.data(), bytes.size(), {static_cast<int32_t>(random() % 5), 0}, limits, &summary);
        ASSERT_EQ(failure, "") << "round " << round;
        compared += summary.opened;
    }
    // Most mutations keep the header intact; if none did, nothing was tested.
    EXPECT_GT(compared, 3000);
}

// ---------------------------------------------------------------- frame scan
// Both searches of the frame scan (SIMD where the processor has it, and the
// memchr one) against the byte-by-byte reference, on bytes dense in the
// values the scan reacts to, so that markers stand inside the bytes other
// markers consume, across the 64-byte blocks, in the bytes before the first
// (at every alignment) and in the last bytes; and on the peer suite's files
// cut at every length.

// The whole result of one scan, and where it left the source.
struct ScanResult {
    int32_t frameCount, delay, position;
    std::vector<int32_t> offsets;
    bool operator==(const ScanResult &o) const {
        return frameCount == o.frameCount && delay == o.delay && position == o.position &&
               offsets == o.offsets;
    }
};

// The bytes stand `skew` bytes past an aligned address (the SIMD search
// aligns its blocks and takes the bytes before the first one the plain
// way), and the scan starts at `start`.
ScanResult scanOnce(const Bytes &bytes, int32_t width, int32_t height, int32_t search, size_t skew,
                    int32_t start) {
    Bytes placed(skew + bytes.size());
    std::copy(bytes.begin(), bytes.end(), placed.begin() + static_cast<long>(skew));
    pelkin::Decoder decoder = {};
    pelkin::ByteSource source = {placed.data() + skew, pelkin::kSourceMemory, static_cast<int32_t>(bytes.size()),
                                 start};
    decoder.source = &source;
    decoder.canvasWidth = width;
    decoder.canvasHeight = height;
    decoder.delay = 77;  // kept when no extension is accepted
    if (search < 0)
        pelkin::reference::referenceScanFrames(&decoder, &source);
    else
        pelkin::scanFramesUsing(&decoder, &source, search);
    return {decoder.frameCount, decoder.delay, source.position,
            std::vector<int32_t>(decoder.frameOffsets, decoder.frameOffsets + decoder.frameCount)};
}

void expectSameScan(const Bytes &bytes, int32_t width, int32_t height, const std::string &name, size_t skew = 0,
                    int32_t start = 0) {
    const ScanResult plain = scanOnce(bytes, width, height, -1, skew, start);
    for (int32_t search : {pelkin::kScanPlain, pelkin::kScanSse2, pelkin::kScanAvx2})
        ASSERT_TRUE(scanOnce(bytes, width, height, search, skew, start) == plain)
            << name << ", search " << search << " (" << bytes.size() << " bytes, skew " << skew << ", from "
            << start << ")";
}

TEST(FastPaths, FrameScanMatchesTheReferenceOnDenseMarkers) {
    // Small values for the descriptor fields, so that candidates fit the
    // canvas often; more than 1024 of them in the longer inputs.
    const uint8_t kAlphabet[] = {0x2C, 0x21, 0xF9, 0x04, 0x00, 0x01, 0x02, 0x05, 0x0A, 0x2C, 0x21, 0x00};
    std::mt19937 random(12u);
    for (int round = 0; round < 3000; ++round) {
        size_t length = random() % (round < 2500 ? 200 : 20000);
        Bytes bytes(length);
        // 1 in `density` bytes from the alphabet; in the sparse rounds, whole
        // extensions and descriptors standing alone among other bytes too.
        const bool sparse = round % 3 == 2;
        int density = sparse ? 64 : 1 + static_cast<int>(random() % 4);
        for (uint8_t &b : bytes)
            b = random() % density == 0 ? kAlphabet[random() % sizeof kAlphabet] : static_cast<uint8_t>(random());
        for (size_t at = 0; sparse && at + 10 < bytes.size(); at += 1 + random() % 200) {
            const uint8_t extension[] = {0x21, 0xF9, 0x04, 0x00, static_cast<uint8_t>(random()), 0x00, 0x00, 0x00};
            const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 0x05, 0x00, 0x05, 0x00};
            if (random() % 2) std::copy(extension, extension + sizeof extension, bytes.begin() + static_cast<long>(at));
            else std::copy(descriptor, descriptor + sizeof descriptor, bytes.begin() + static_cast<long>(at));
        }
        // Canvases whose sides' high bytes are 0, small (the width's or the
        // height's the smaller), 16 and 32, and past 255; the bytes at every
        // alignment and the scan from a few places in them.
        const size_t skew = static_cast<size_t>(round) % 32;
        const int32_t start = static_cast<int32_t>(random() % 24);
        for (const auto &canvas : {std::make_pair(10, 10), std::make_pair(0, 0), std::make_pair(600, 300),
                                   std::make_pair(300, 600), std::make_pair(4100, 8200),
                                   std::make_pair(65536, 65536)})
            expectSameScan(bytes, canvas.first, canvas.second,
                           "round " + std::to_string(round) + ", canvas " + std::to_string(canvas.first) + "x" +
                               std::to_string(canvas.second),
                           skew, start);
    }
}

TEST(FastPaths, FrameScanMatchesTheReferenceOnEveryCutOfThePeerSuite) {
    std::vector<std::string> files = pelkin_test::gifFilesIn(PELKIN_PEER_SUITE_DIR);
    if (files.empty()) GTEST_SKIP() << "peer suite not found at " << PELKIN_PEER_SUITE_DIR;
    for (const std::string &file : files) {
        Bytes bytes;
        ASSERT_TRUE(pelkin_test::readFile(file, &bytes)) << file;
        const int32_t width = bytes.size() > 7 ? (bytes[6] | bytes[7] << 8) : 0;
        const int32_t height = bytes.size() > 9 ? (bytes[8] | bytes[9] << 8) : 0;
        for (size_t length = bytes.size(); length > 0; --length)
            expectSameScan(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)),
                           (width + 1) / 2 * 2, (height + 1) / 2 * 2, file + " cut to " + std::to_string(length));
    }
}

// ---------------------------------------------------------------- previous frame
// previousCanvas is written only when a placed image is about to be drawn
// over it, from what it stands for: zeros, or the image at the origin
// decoded last. Every order of origin and placed images, images after the
// trailer (the last image composed again first), and seeks between them,
// against the reference's copy after every frame.
TEST(FastPaths, PreviousFrameMatchesTheReferenceInEveryOrder) {
    struct Step {
        int left, top, width, height;  // width 0: the trailer
    };
    const Step kOrigin = {0, 0, 12, 10}, kSmallOrigin = {0, 0, 5, 4}, kPlaced = {3, 2, 6, 5},
               kRow = {0, 9, 12, 1}, kColumn = {11, 0, 1, 10}, kTrailer = {0, 0, 0, 0};
    const std::vector<std::vector<Step>> kStreams = {
        {kPlaced, kOrigin, kPlaced},
        {kOrigin, kOrigin, kPlaced, kPlaced},
        {kSmallOrigin, kRow, kOrigin, kColumn},
        {kOrigin, kTrailer, kPlaced},
        {kSmallOrigin, kTrailer, kTrailer, kColumn, kOrigin},
        {kPlaced, kTrailer, kOrigin, kTrailer, kPlaced},
    };
    const std::vector<std::vector<int32_t>> kSeeks = {{}, {0, 1}, {2, 0, 1}, {1, 1, 3, 2}, {-1, 4, 0}};
    for (size_t n = 0; n < 2 * kStreams.size(); ++n) {
        // Each stream plain and interlaced: an interlaced image at the
        // origin is decoded in previousCanvas's memory while that is free.
        gifw::ImageOptions options;
        options.interlaced = n >= kStreams.size();
        GifBuilder b;
        gifw::header(b, 12, 10, pelkin_test::distinctPalette(8));
        int frame = 0;
        for (const Step &step : kStreams[n % kStreams.size()]) {
            if (step.width == 0) {
                gifw::trailer(b);
                continue;
            }
            gifw::graphicControl(b, 2, frame % 2 ? 1 : -1);
            gifw::image(b, step.left, step.top, step.width, step.height,
                        pattern(frame % 5, static_cast<size_t>(step.width * step.height), 8,
                                static_cast<uint32_t>(frame)), options);
            ++frame;
        }
        for (const std::vector<int32_t> &seeks : kSeeks) {
            for (int32_t extra : {0, 3}) {
                differential::Limits limits;
                limits.extraReads = extra;
                differential::Summary summary;
                std::string failure = differential::compare(b.bytes.data(), b.bytes.size(), seeks, limits, &summary);
                EXPECT_EQ(failure, "") << "stream " << n << ", " << seeks.size() << " seeks, " << extra << " extra";
                EXPECT_TRUE(summary.opened);
            }
        }
    }
}

}  // namespace
