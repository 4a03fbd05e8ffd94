// Proves the test GIF writer against giflib: if the writer were wrong, every
// decoder test built on it would test the wrong thing.

#include "gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using gifw::Bytes;
using gifw::Code;
using gifw::GifBuilder;
using gifw::ImageOptions;
using gifw::LzwOptions;
using gifw::Palette;

// LZW codes in a GIF are at most 12 bits wide, so 2^12 = 4096 codes exist and 4095 is the highest
// one a table can hold.
constexpr int kTableCapacity = 4096;

// ---------------------------------------------------------------------------
// giflib glue

struct GifCloser {
    // unique_ptr does not call this for a null pointer, so gif is a live handle here. The close
    // error is dropped because a deleter has no way to return it.
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// A read cursor over bytes it does not own; the vector must outlive all reads. pos never passes
// data->size(), which keeps the unsigned subtraction in readFromMemory from wrapping.
struct MemoryReader {
    const Bytes* data;
    size_t pos;
};

// Input callback for DGifOpen. It hands out what is left when fewer than len bytes remain, and 0
// at the end, so giflib sees a truncated file as a short read. A negative len counts as 0.
int readFromMemory(GifFileType* gif, GifByteType* out, int len) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(len, 0)),
                              reader->data->size() - reader->pos);
    // An empty vector may return a null data(), and memcpy must not be given a null pointer even
    // for a length of 0.
    if (n > 0) std::memcpy(out, reader->data->data() + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

// Decodes a whole file; a failure is reported on the running test and gives
// a null pointer.
GifPtr slurp(const Bytes& file) {
    MemoryReader reader{&file, 0};
    int error = 0;
    // DGifOpen already reads the signature and screen descriptor through the callback, so the
    // reader has to be set up before this call.
    GifPtr gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) {
        ADD_FAILURE() << "DGifOpen: " << GifErrorString(error);
        return nullptr;
    }
    // Decodes every image and extension into memory owned by the handle. On failure the early
    // return destroys gif, which closes it, so callers need only test for null.
    if (DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << "DGifSlurp: " << GifErrorString(gif->Error);
        return nullptr;
    }
    // giflib reads nothing after the slurp, and the reader dies here.
    gif->UserData = nullptr;
    return gif;
}

// Output callback for EGifOpen, which appends to the Bytes passed as user data. giflib compares
// the result with the length it asked for, so returning len reports a complete write.
int writeToMemory(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// giflib's own encoding of one full-screen, non-interlaced image under a
// global table, returned as the image data that follows the descriptor.
Bytes giflibImageData(const Bytes& indices, int width, int height,
                      const Palette& palette) {
    // giflib writes here through a pointer until EGifCloseFile returns, so the buffer is declared
    // ahead of the handle and read only after the close.
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, writeToMemory, &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "EGifOpen: " << GifErrorString(error);
        return {};
    }
    std::vector<GifColorType> colours;
    for (uint32_t rgb : palette) {
        colours.push_back({static_cast<GifByteType>(rgb >> 16),
                           static_cast<GifByteType>(rgb >> 8),
                           static_cast<GifByteType>(rgb)});
    }
    // GifMakeMapObject accepts only a power-of-two number of colours. The caller passes 1 <<
    // minCodeSize of them, which also means the table is written without padding, as the offset
    // computed below assumes.
    ColorMapObject* map =
        GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // EGifPutLine takes a non-const pixel pointer, so it gets a copy and the caller's indices stay
    // untouched.
    Bytes pixels = indices;
    // The calls must run in file order: screen, descriptor, pixels. The && chain stops at the
    // first failure, which leaves gif->Error describing that step. All rows go out in a single
    // EGifPutLine call.
    const bool ok =
        EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK &&
        EGifPutLine(gif, pixels.data(), static_cast<int>(pixels.size())) ==
            GIF_OK;
    // giflib keeps its own copy of the map, so it can be released here, on the success and the
    // failure path alike.
    GifFreeMapObject(map);
    if (!ok) ADD_FAILURE() << "giflib encode: " << GifErrorString(gif->Error);
    // The close writes the trailer and frees the handle. It therefore comes after the last use of
    // gif->Error and before the bytes in file are cut up.
    EGifCloseFile(gif, &error);
    // header (6) + screen (7) + table + image descriptor (10) ... trailer (1)
    const size_t start = 13 + 3 * palette.size() + 10;
    // The slice drops the final trailer byte, so at least start + 1 bytes must exist or the range
    // would run backwards. With 4 colours start is 13 + 12 + 10 = 35, the position of the code
    // size byte.
    if (!ok || file.size() < start + 1) return {};
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                 file.end() - 1);
}

// Packs each entry as 0xRRGGBB, the form Palette uses. A null map gives an empty palette, so an
// image without a local table compares equal to Palette(). ColorCount includes padding entries, so
// expected values may need paddedToTable.
Palette paletteOf(const ColorMapObject* map) {
    Palette out;
    if (map == nullptr) return out;
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        out.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
    }
    return out;
}

// giflib stores one byte per pixel with no row padding, so the raster is exactly width times
// height bytes. Both factors are widened first so that the product is computed in size_t.
Bytes rasterOf(const SavedImage& image) {
    const size_t n = static_cast<size_t>(image.ImageDesc.Width) *
                     static_cast<size_t>(image.ImageDesc.Height);
    return Bytes(image.RasterBits, image.RasterBits + n);
}

Bytes blockBytes(const ExtensionBlock& block) {
    return Bytes(block.Bytes, block.Bytes + block.ByteCount);
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// Image content

enum class Pattern {
    Random,  // short strings, fills the table fastest
    Runs,    // long runs of one index
    Ramp,    // diagonal bands
    Solid,   // one index: every code is the newest entry (the KwKwK case)
};

// Fills the image row by row. colours must be from 1 to 256, since it is a divisor and the result
// is stored in a byte. Only Random uses the seed, and the standard fixes the output of mt19937, so
// a given seed yields the same image on every platform.
Bytes makeIndices(Pattern pattern, int width, int height, int colours,
                  uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (pattern) {
                case Pattern::Random: v = static_cast<int>(rng() % colours); break;
                // Runs are 37 pixels long and carry on across row ends: pixels 0 to 36 get index
                // 0, pixels 37 to 73 index 1. A 120x1 image thus uses indices 0 to 3.
                case Pattern::Runs: v = (y * width + x) / 37 % colours; break;
                // Each row starts two indices further on. A single row narrower than the colour
                // count never repeats: width 3 with 4 colours gives 0, 1, 2, the sequence
                // KnownCodeSequences uses for an end code that widens.
                case Pattern::Ramp: v = (x + 2 * y) % colours; break;
                case Pattern::Solid: v = colours - 1; break;
            }
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}

// Distinct colours that do not follow the index, so a shifted or padded
// table shows up.
Palette makePalette(size_t n, uint32_t salt) {
    Palette out;
    for (size_t i = 0; i < n; ++i) {
        // The multiplier is odd, so its products stay distinct modulo 2^24 and no two entries
        // collide in any table of up to 256 colours. Entry 0 is the salt itself, and a different
        // salt shifts the whole table.
        out.push_back((static_cast<uint32_t>(i) * 0x9E3779u + salt) & 0xFFFFFF);
    }
    return out;
}

// The table a reader gets back for a palette whose size is not a power of two: 3 colours become 4,
// the last one black. Callers compare a missing table with Palette() instead of padding an empty
// one.
Palette paddedToTable(Palette p) {
    p.resize(size_t{1} << gifw::tableBits(p.size()), 0);
    return p;
}

// Number of bits needed to write v: 7 gives 3, 8 gives 4, and 0 gives 0. The width schedule test
// depends on that step at each power of two.
int bitLength(int v) {
    int bits = 0;
    while (v > 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// ---------------------------------------------------------------------------
// Code packing and sub-blocks

TEST(GifWriterFraming, PackCodesIsLsbFirst) {
    struct Case {
        const char* name;
        std::vector<Code> codes;
        Bytes expected;
    };
    // Three 3-bit codes 1, 2, 3 add up to 1 + (2 << 3) + (3 << 6) = 209 = 0xD1, and the ninth bit,
    // a 0, still takes a second byte. In the mixed case 5 + (9 << 3) = 0x4D fills 7 bits, the
    // lowest bit of 300 is the eighth, and 300 >> 1 = 0x96 is the next byte.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"three 3-bit codes", {{1, 3}, {2, 3}, {3, 3}}, {0xD1, 0x00}},
        {"9-bit code spans two bytes", {{0x100, 9}}, {0x00, 0x01}},
        {"code continues in next byte", {{7, 3}, {0x1FF, 9}}, {0xFF, 0x0F}},
        {"value masked to width", {{0xFF, 4}, {0, 4}}, {0x0F}},
        {"12-bit codes", {{0xABC, 12}, {0x123, 12}}, {0xBC, 0x3A, 0x12}},
        {"mixed widths", {{5, 3}, {9, 4}, {300, 9}}, {0x4D, 0x96}},
        {"byte aligned", {{0x5A, 8}, {0xC3, 8}}, {0x5A, 0xC3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gifw::packCodes(c.codes), c.expected) << c.name;
    }
}

TEST(GifWriterFraming, SubBlocksSplitAndTerminate) {
    struct Case {
        size_t size;
        size_t maxBlock;
        std::vector<int> blockSizes;
    };
    // blockSizes lists the expected lengths without the terminator. Exactly 255 bytes make one
    // block, not one block and an empty second one, since a zero length would end the chain.
    const Case cases[] = {
        {0, 255, {}},
        {1, 255, {1}},
        {5, 2, {2, 2, 1}},
        {6, 3, {3, 3}},
        {255, 255, {255}},
        {256, 255, {255, 1}},
        {600, 1000, {255, 255, 90}},  // clamped to 255
        {3, 0, {1, 1, 1}},            // clamped to 1
    };
    for (const Case& c : cases) {
        Bytes data(c.size);
        // Neighbouring bytes differ, so a block that starts one byte early or late does not match.
        for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        Bytes expected;
        size_t pos = 0;
        for (int n : c.blockSizes) {
            expected.push_back(static_cast<uint8_t>(n));
            expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                            data.begin() + static_cast<std::ptrdiff_t>(pos) + n);
            pos += static_cast<size_t>(n);
        }
        // The zero-length terminator is expected in every case, including empty data, where it is
        // the whole output.
        expected.push_back(0);
        EXPECT_EQ(gifw::subBlocks(data, c.maxBlock), expected)
            << c.size << " bytes, maxBlock " << c.maxBlock;
    }
}

// ---------------------------------------------------------------------------
// LZW

TEST(GifWriterLzw, KnownCodeSequences) {
    // The 10x10 three-colour image of the well-known GIF LZW walk-through.
    const char* rows[] = {"1111122222", "1111122222", "1111122222",
                          "1110000222", "1110000222", "2220000111",
                          "2220000111", "2222211111", "2222211111",
                          "2222211111"};
    Bytes walkThrough;
    for (const char* row : rows) {
        for (const char* p = row; *p != '\0'; ++p) {
            walkThrough.push_back(static_cast<uint8_t>(*p - '0'));
        }
    }
    LzwOptions noClear;
    noClear.noInitialClear = true;
    // Asks for a clear after each data code, the last one included, so the expected stream for
    // three pixels has a clear right before the end code.
    LzwOptions clearEach;
    clearEach.clearEvery = 1;

    struct Case {
        const char* name;
        Bytes indices;
        int minCodeSize;
        LzwOptions opts;
        std::vector<Code> codes;
    };
    // With minimum code size 2, clear is 4, end is 5 and the first free entry is 6. In the KwKwK
    // case code 0 is sent, then 6 for the string 0 0 before the decoder has that entry. Empty
    // input still gives clear and end, whereas a bad index or code size gives no codes at all.
    const Case cases[] = {
        {"empty", {}, 2, {}, {{4, 3}, {5, 3}}},
        {"one pixel", {3}, 2, {}, {{4, 3}, {3, 3}, {5, 3}}},
        {"one pixel, no initial clear", {3}, 2, noClear, {{3, 3}, {5, 3}}},
        {"KwKwK", {0, 0, 0}, 2, {}, {{4, 3}, {0, 3}, {6, 3}, {5, 3}}},
        {"clear after each code", {1, 1, 1}, 3, clearEach,
         {{8, 4}, {1, 4}, {8, 4}, {1, 4}, {8, 4}, {1, 4}, {9, 4}}},
        // Entry 7 is added on reading the 4th code; 8 needs 4 bits.
        {"width grows", {0, 1, 2, 3, 0, 1}, 2, {},
         {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {6, 4}, {5, 4}}},
        // The decoder widens after the last data code, so the end code does.
        {"end code widens, 2 bits", {0, 1, 2}, 2, {},
         {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {5, 4}}},
        {"end code widens, 3 bits", {0, 1, 2, 3, 4, 5, 6}, 3, {},
         {{8, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4},
          {9, 5}}},
        {"8-bit code size", {200, 200}, 8, {},
         {{256, 9}, {200, 9}, {200, 9}, {257, 9}}},
        {"walk-through", walkThrough, 2, {},
         {{4, 3},  {1, 3},  {6, 3},  {6, 3},  {2, 4},  {9, 4},  {9, 4},
          {7, 4},  {8, 4},  {10, 4}, {2, 4},  {12, 4}, {1, 5},  {14, 5},
          {15, 5}, {6, 5},  {0, 5},  {21, 5}, {0, 5},  {10, 5}, {7, 5},
          {22, 5}, {23, 5}, {18, 5}, {26, 5}, {7, 5},  {10, 5}, {29, 5},
          {13, 6}, {24, 6}, {12, 6}, {18, 6}, {16, 6}, {36, 6}, {12, 6},
          {5, 6}}},
        {"index beyond code size", {4}, 2, {}, {}},
        {"code size too small", {0}, 1, {}, {}},
        {"code size too large", {0}, 9, {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Code> got = gifw::lzwCodes(c.indices, c.minCodeSize, c.opts);
        // A fatal check, because the loop below indexes both vectors with the same counter.
        ASSERT_EQ(got.size(), c.codes.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].value, c.codes[i].value) << c.name << " code " << i;
            EXPECT_EQ(got[i].width, c.codes[i].width) << c.name << " code " << i;
        }
    }
    // Ties the code list to packed bytes. The first codes 4, 1, 6 give 4 + (1 << 3) + (6 << 6) =
    // 0x18C, hence the leading 0x8C. The result has neither the code size byte nor sub-block
    // lengths.
    EXPECT_EQ(gifw::lzwCompress(walkThrough, 2),
              (Bytes{0x8C, 0x2D, 0x99, 0x87, 0x2A, 0x1C, 0xDC, 0x33,
                     0xA0, 0x02, 0x75, 0xEC, 0x95, 0xFA, 0xA8, 0xDE,
                     0x60, 0x8C, 0x04, 0x91, 0x4C, 0x01}));
}

// One image per row, run through every encoder test below.
struct StreamCase {
    const char* name;
    int width;
    int height;
    // Also decides the number of colours, 1 << minCodeSize, both for the generated indices and for
    // the palettes, so every index fits the code size.
    int minCodeSize;
    Pattern pattern;
    LzwOptions opts;
    // Used only by the giflib decoding test. The other two work on bare codes or on imageData's
    // default block size.
    size_t maxBlock;
    // Data codes between clears, for every segment but the last;
    // 0 = no clear but the first.
    size_t segment;
    // The single segment must outgrow the table (deferred clear).
    bool overfills;
};

// With this option the encoder goes on sending data codes once the table is full, where it would
// otherwise send a clear. The width then stays at 12 bits.
LzwOptions deferred() {
    LzwOptions o;
    o.deferredClear = true;
    return o;
}

LzwOptions clearEvery(size_t n) {
    LzwOptions o;
    o.clearEvery = n;
    return o;
}

// A decoder starts out with a fresh table, so the stream can be read without a leading clear, and
// the widths follow the same count as after one.
LzwOptions withoutInitialClear(bool deferredClear) {
    LzwOptions o;
    o.noInitialClear = true;
    o.deferredClear = deferredClear;
    return o;
}

// Data codes in a full segment: one per entry from clear + 2 to 4095, and
// the code whose entry no longer fits.
constexpr size_t fullSegment(int minCodeSize) {
    // For minimum code size 2 this is 4096 - 4 - 1 = 4091, and for 8 it is 3839. The decoder adds
    // no entry for the first code after a clear, so 4091 codes fill exactly the 4090 entries from
    // 6 to 4095.
    return static_cast<size_t>(kTableCapacity - (1 << minCodeSize) - 1);
}

// The rows vary code size, content, clearing and sub-block length together. A row that fills the
// table must state it through segment or overfills: the schedule test checks those fields, and the
// comparison with giflib's encoder uses segment to leave such rows out.
const StreamCase kStreams[] = {
    {"1x1", 1, 1, 2, Pattern::Random, {}, 255, 0, false},
    {"3x1, end code at a width change", 3, 1, 2, Pattern::Ramp, {}, 255, 0, false},
    {"7x1, end code at a width change", 7, 1, 3, Pattern::Ramp, {}, 1, 0, false},
    {"3x5 ramp, 1-byte blocks", 3, 5, 2, Pattern::Ramp, {}, 1, 0, false},
    {"17x9 random, 2-byte blocks", 17, 9, 3, Pattern::Random, {}, 2, 0, false},
    {"40x30 runs, 3-byte blocks", 40, 30, 4, Pattern::Runs, {}, 3, 0, false},
    {"64x64 random, 7-byte blocks", 64, 64, 5, Pattern::Random, {}, 7, 0, false},
    {"33x21 solid, 5-byte blocks", 33, 21, 6, Pattern::Solid, {}, 5, 0, false},
    {"50x50 ramp", 50, 50, 7, Pattern::Ramp, {}, 255, 0, false},
    {"16x16 random, 254-byte blocks", 16, 16, 8, Pattern::Random, {}, 254, 0, false},
    {"120x1 runs", 120, 1, 8, Pattern::Runs, {}, 255, 0, false},
    {"300x200 random, clear on full", 300, 200, 2, Pattern::Random, {}, 255,
     fullSegment(2), false},
    {"300x200 random, deferred clear", 300, 200, 2, Pattern::Random,
     deferred(), 255, 0, true},
    {"256x256 random, clear on full", 256, 256, 8, Pattern::Random, {}, 11,
     fullSegment(8), false},
    {"256x256 random, deferred clear", 256, 256, 8, Pattern::Random,
     deferred(), 255, 0, true},
    {"20x20 clear after every code", 20, 20, 3, Pattern::Random, clearEvery(1),
     255, 1, false},
    {"30x30 clear every 7 codes", 30, 30, 5, Pattern::Runs, clearEvery(7), 2, 7,
     false},
    {"128x128 clear every 300 codes", 128, 128, 8, Pattern::Random,
     clearEvery(300), 255, 300, false},
    {"40x40 no initial clear", 40, 40, 4, Pattern::Runs,
     withoutInitialClear(false), 255, 0, false},
    {"256x256 no initial clear, deferred", 256, 256, 8, Pattern::Random,
     withoutInitialClear(true), 255, 0, true},
};

// Depends on the row alone, so repeated calls return equal indices.
// CodesFollowDecoderWidthSchedule encodes three separate results and compares them, which would
// fail with a varying seed.
Bytes streamIndices(const StreamCase& c) {
    return makeIndices(c.pattern, c.width, c.height, 1 << c.minCodeSize,
                       static_cast<uint32_t>(c.width * 131 + c.height));
}

// Checks each code's width against the decoder's schedule: the k-th code
// after a clear (or after the start) is read once k - 1 entries exist, so
// the next free code is clear + k, and the width is the bits that holds,
// capped at 12. Checks too that clears come exactly where asked.
TEST(GifWriterLzw, CodesFollowDecoderWidthSchedule) {
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        const std::vector<Code> codes =
            gifw::lzwCodes(streamIndices(c), c.minCodeSize, c.opts);
        // Even a one-pixel image without an initial clear has a data code and an end code. The
        // check also makes front() and back() valid below.
        ASSERT_GE(codes.size(), 2u);
        const int clear = 1 << c.minCodeSize;
        EXPECT_EQ(codes.front().value == clear, !c.opts.noInitialClear);
        EXPECT_EQ(codes.back().value, clear + 1);

        // Counts data codes per stretch between clears. It starts with one entry so that a stream
        // without an initial clear has somewhere to count.
        std::vector<size_t> segments{0};
        int k = 0;  // codes read since the last clear
        size_t totalBits = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            ++k;
            // With clear = 4, the third code after a clear gives bitLength(7) = 3 and the fourth
            // bitLength(8) = 4. Once clear + k reaches 4096 the length would be 13, which the cap
            // holds at 12.
            const int expectedWidth = std::min(12, bitLength(clear + k));
            ASSERT_EQ(codes[i].width, expectedWidth) << "code " << i;
            totalBits += static_cast<size_t>(codes[i].width);
            const int value = codes[i].value;
            if (value == clear) {
                // Reset only after the clear's own width was checked, since the clear is still
                // read at the width reached before it.
                k = 0;
                // A clear at position 0 opens the first segment, which already exists. Counting it
                // again would leave an empty segment in front.
                if (i != 0) segments.push_back(0);
                continue;
            }
            if (value == clear + 1) {
                EXPECT_EQ(i, codes.size() - 1) << "end code before the end";
                continue;
            }
            // Only codes the decoder knows, or the one it is about to add.
            ASSERT_LT(value, std::min(clear + 1 + k, kTableCapacity)) << "code " << i;
            ++segments.back();
        }
        EXPECT_EQ(gifw::lzwCompress(streamIndices(c), c.minCodeSize, c.opts),
                  gifw::packCodes(codes));
        // The last byte is padded, so the bit count is rounded up: 9 bits take 2 bytes. This
        // catches surplus bytes after the end code.
        EXPECT_EQ(gifw::lzwCompress(streamIndices(c), c.minCodeSize, c.opts).size(),
                  (totalBits + 7) / 8);

        if (c.segment == 0) {
            EXPECT_EQ(segments.size(), 1u);
        } else {
            // Without a second segment the loop below would compare nothing and the test would
            // pass without having seen a clear.
            ASSERT_GE(segments.size(), 2u) << "no clear was sent";
            for (size_t s = 0; s + 1 < segments.size(); ++s) {
                EXPECT_EQ(segments[s], c.segment) << "segment " << s;
            }
            // The last segment ends with the image and may be short, or even empty when a clear
            // follows the last data code.
            EXPECT_LE(segments.back(), c.segment);
        }
        if (c.overfills) {
            // The margin of 1000 proves that coding goes on well beyond the full table. At minimum
            // code size 2 the segment must hold more than 4091 + 1000 = 5091 data codes.
            EXPECT_GT(segments.front(), fullSegment(c.minCodeSize) + 1000)
                << "the table never filled";
        }
    }
}

TEST(GifWriterLzw, DecodesBackThroughGiflib) {
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        const Bytes indices = streamIndices(c);
        // A full power-of-two palette needs no padding, so the table read back can be compared
        // directly, and image() can derive the intended code size from it.
        const Palette palette = makePalette(size_t{1} << c.minCodeSize, 0x123456);
        GifBuilder b;
        gifw::header(b, c.width, c.height, palette);
        ImageOptions opts;
        opts.lzw = c.opts;
        opts.maxBlock = c.maxBlock;
        gifw::image(b, 0, 0, c.width, c.height, indices, opts);
        gifw::trailer(b);

        // The code size byte is taken from the palette.
        EXPECT_EQ(b.bytes[13 + 3 * palette.size() + 10], c.minCodeSize);

        GifPtr gif = slurp(b.bytes);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->SWidth, c.width);
        EXPECT_EQ(gif->SHeight, c.height);
        EXPECT_EQ(paletteOf(gif->SColorMap), palette);
        ASSERT_EQ(gif->ImageCount, 1);
        const SavedImage& image = gif->SavedImages[0];
        EXPECT_EQ(image.ImageDesc.Width, c.width);
        EXPECT_EQ(image.ImageDesc.Height, c.height);
        EXPECT_EQ(rasterOf(image), indices);
    }
}

// While the table does not fill, greedy LZW has one answer, so giflib's
// encoder must produce the same bytes, end code and padding included.
TEST(GifWriterLzw, MatchesGiflibEncoderBelowFullTable) {
    int compared = 0;
    for (const StreamCase& c : kStreams) {
        // segment has to be tested too: the rows that clear on a full table use default options,
        // yet their table fills, and there two correct encoders may clear at different points.
        const bool plain = !c.opts.deferredClear && c.opts.clearEvery == 0 &&
                           !c.opts.noInitialClear && c.segment == 0;
        if (!plain) continue;
        SCOPED_TRACE(c.name);
        const Bytes indices = streamIndices(c);
        const Palette palette = makePalette(size_t{1} << c.minCodeSize, 0);
        // Both sides run from the code size byte to the sub-block terminator. The row's maxBlock
        // is not applied, because giflib chooses its own block lengths.
        EXPECT_EQ(gifw::imageData(indices, c.minCodeSize),
                  giflibImageData(indices, c.width, c.height, palette));
        ++compared;
    }
    // Guards against a changed table or filter that skips nearly everything and lets the test pass
    // unnoticed. Eleven rows qualify as the table stands.
    EXPECT_GE(compared, 8);
}

// ---------------------------------------------------------------------------
// Interlacing

TEST(GifWriterInterlace, RowsStoredInPassOrder) {
    struct Case {
        int height;
        std::vector<int> order;  // empty: checked only as a permutation
    };
    // The four passes take rows 0, 8, 16 and so on, then 4, 12, then 2, 6, 10, then the odd rows.
    // Height 5 gives 0, then 4, then 2, then 1 and 3. With height 3 the second pass has no row at
    // all, so the order is 0, 2, 1.
    const Case cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
        {4, {}}, {8, {}}, {9, {}}, {33, {}}, {100, {}},
    };
    const int width = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::vector<int> order = gifw::interlaceOrder(c.height);
        if (!c.order.empty()) {
            EXPECT_EQ(order, c.order);
        }
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> natural(static_cast<size_t>(c.height));
        for (int y = 0; y < c.height; ++y) natural[static_cast<size_t>(y)] = y;
        // Every row must occur exactly once. The check is fatal because the values in order are
        // used as row numbers for indexing below.
        ASSERT_EQ(sorted, natural);

        // Every row distinct, so a misplaced row cannot go unnoticed.
        Bytes indices;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < width; ++x) {
                // 5 and 256 have no common factor, so the first pixel of a row repeats only after
                // 256 rows, and the tallest case has 100.
                indices.push_back(static_cast<uint8_t>((y * 5 + x) % 256));
            }
        }
        const Bytes stored = gifw::interlaceRows(indices, width, c.height);
        ASSERT_EQ(stored.size(), indices.size());
        // Stored row k has to be image row order[k]. For height 5 the second stored row, k = 1, is
        // row 4 of the picture.
        for (size_t k = 0; k < order.size(); ++k) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(stored[k * width + static_cast<size_t>(x)],
                          indices[static_cast<size_t>(order[k]) * width +
                                  static_cast<size_t>(x)]);
            }
        }

        GifBuilder b;
        // The indices above reach 255, so the table has to have all 256 entries.
        gifw::header(b, width, c.height, makePalette(256, 7));
        ImageOptions opts;
        opts.interlaced = true;
        opts.maxBlock = 4;
        // Takes the rows in top-to-bottom order; the interlaced option makes image() rearrange
        // them. Passing the stored rows here would reorder them twice.
        gifw::image(b, 0, 0, width, c.height, indices, opts);
        gifw::trailer(b);
        GifPtr gif = slurp(b.bytes);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->ImageCount, 1);
        EXPECT_TRUE(gif->SavedImages[0].ImageDesc.Interlace);
        // DGifSlurp puts interlaced rows back in top-to-bottom order.
        EXPECT_EQ(rasterOf(gif->SavedImages[0]), indices);
    }
    // Indices that do not make up the image are left as given.
    const Bytes odd{1, 2, 3, 4, 5};
    // A 2x3 image needs 6 indices and there are 5, so reordering would read past the end.
    EXPECT_EQ(gifw::interlaceRows(odd, 2, 3), odd);
}

// ---------------------------------------------------------------------------
// Blocks

TEST(GifWriterBlocks, ByteLayout) {
    using Build = std::function<void(GifBuilder&)>;
    struct Case {
        const char* name;
        Build build;
        Bytes expected;
    };
    // Multi-byte numbers are stored low byte first, so 300 is 0x2C, 0x01. The graphic control
    // flags hold the disposal shifted left by 2 plus the transparency bit: disposal 2 with
    // transparency is 8 + 1 = 0x09, disposal 3 without is 0x0C. A transparent index of -1 means
    // none and is written as 0.
    const Case cases[] = {
        {"header with a 3-colour table",
         [](GifBuilder& b) {
             // 0x91 in the expected bytes has the table bit 0x80 and a size field of 1, meaning
             // 2^(1 + 1) = 4 entries, so the three colours are followed by one black entry.
             gifw::header(b, 300, 2, {0x112233, 0x445566, 0x778899}, "GIF87a", 1, 49);
         },
         {'G', 'I', 'F', '8', '7', 'a', 0x2C, 0x01, 0x02, 0x00, 0x91, 0x01, 0x31,
          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0, 0, 0}},
        {"header with one colour",
         [](GifBuilder& b) { gifw::header(b, 1, 1, {0xFFFFFF}); },
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
          0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"header without a table, odd signature",
         [](GifBuilder& b) { gifw::header(b, 0x1234, 0xABCD, {}, "GIF", 0, 0); },
         {'G', 'I', 'F', 0x34, 0x12, 0xCD, 0xAB, 0x00, 0, 0}},
        {"graphic control, transparent",
         [](GifBuilder& b) { gifw::graphicControl(b, 0x1234, 5, 2); },
         {0x21, 0xF9, 0x04, 0x09, 0x34, 0x12, 0x05, 0x00}},
        {"graphic control, opaque",
         [](GifBuilder& b) { gifw::graphicControl(b, 7, -1, 3); },
         {0x21, 0xF9, 0x04, 0x0C, 0x07, 0x00, 0x00, 0x00}},
        {"comment", [](GifBuilder& b) { gifw::comment(b, "hey"); },
         {0x21, 0xFE, 3, 'h', 'e', 'y', 0}},
        {"empty comment", [](GifBuilder& b) { gifw::comment(b, ""); },
         {0x21, 0xFE, 0}},
        {"netscape loop",
         [](GifBuilder& b) { gifw::netscapeLoop(b, 0x0102); },
         {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
          '0', 0x03, 0x01, 0x02, 0x01, 0x00}},
        {"generic extension",
         [](GifBuilder& b) { gifw::extension(b, 0x01, {{9, 8}, {7}}); },
         {0x21, 0x01, 2, 9, 8, 1, 7, 0}},
        {"one-pixel image",
         [](GifBuilder& b) { gifw::image(b, 0x0201, 3, 1, 1, {0}); },
         {0x2C, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
          0x02, 0x02, 0x44, 0x01, 0x00}},
        {"image with local table, interlaced",
         [](GifBuilder& b) {
             // The descriptor flags 0xC1 are the local table bit 0x80, the interlace bit 0x40 and
             // a size field of 1 for 4 entries. The pixel data is codes 4, 0, 5 in 3 bits each: 4
             // + (5 << 6) = 0x144, stored as 0x44, 0x01.
             ImageOptions opts;
             opts.localTable = {0xA1B2C3, 0x010203, 0x040506};
             opts.interlaced = true;
             gifw::image(b, 0, 0, 1, 1, {0}, opts);
         },
         {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0xC1, 0xA1, 0xB2, 0xC3, 0x01, 0x02,
          0x03, 0x04, 0x05, 0x06, 0, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00}},
        {"raw and trailer",
         [](GifBuilder& b) {
             // Raw bytes go in as they are, with no length or terminator around them.
             gifw::raw(b, {0xDE, 0xAD});
             gifw::trailer(b);
         },
         {0xDE, 0xAD, 0x3B}},
    };
    for (const Case& c : cases) {
        GifBuilder b;
        c.build(b);
        EXPECT_EQ(b.bytes, c.expected) << c.name;
    }
}

TEST(GifWriterBlocks, MinimumCodeSizeFollowsTableInForce) {
    struct Case {
        size_t globalColors;
        size_t localColors;
        uint8_t largestIndex;
        // 0 lets image() choose the size; another value is used as given.
        int explicitSize;
        int expected;
    };
    // A local table overrides the global one: 256 global and 5 local colours give 3 bits. Two
    // colours would need 1 bit but 2 is the smallest size allowed. An index too large for the
    // table raises the size, so 200 with 4 colours gives 8.
    const Case cases[] = {
        {0, 0, 0, 0, 2},     {2, 0, 1, 0, 2},      {16, 0, 3, 0, 4},
        {256, 0, 0, 0, 8},   {256, 5, 4, 0, 3},    {2, 64, 0, 0, 6},
        {4, 0, 200, 0, 8},   {4, 0, 0, 7, 7},      {0, 0, 9, 0, 4},
    };
    for (const Case& c : cases) {
        GifBuilder b;
        gifw::header(b, 2, 1, makePalette(c.globalColors, 1));
        ImageOptions opts;
        opts.localTable = makePalette(c.localColors, 2);
        opts.minCodeSize = c.explicitSize;
        const Bytes indices{0, c.largestIndex};
        gifw::image(b, 0, 0, 2, 1, indices, opts);
        gifw::trailer(b);
        // Finds the code size byte by counting back over the trailer, the sub-blocks and the byte
        // itself. For indices 0, 0 at size 2 the four 3-bit codes take 2 bytes, the sub-blocks 4,
        // so the byte is 6 from the end.
        const size_t at = b.bytes.size() - 1 -
                          gifw::subBlocks(gifw::lzwCompress(indices, c.expected)).size() - 1;
        SCOPED_TRACE(testing::Message() << "global " << c.globalColors << ", local "
                                        << c.localColors << ", largest "
                                        << int{c.largestIndex});
        EXPECT_EQ(b.bytes[at], c.expected);
        GifPtr gif = slurp(b.bytes);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->ImageCount, 1);
        // Holds as well for indices outside the table and for files with no table at all, since
        // decoding the pixels needs only the code size.
        EXPECT_EQ(rasterOf(gif->SavedImages[0]), indices);
    }
}

// A multi-frame file with every kind of block, read back frame by frame.
TEST(GifWriterBlocks, AnimationReadsBackThroughGiflib) {
    struct Frame {
        int left, top, width, height;
        size_t localColors;  // 0 = global table
        bool interlaced;
        int delay, transparent, disposal;
        std::string note;  // comment before the frame, if any
        size_t maxBlock;
    };
    // The values sit at the limits: delays of 0 and 65535, transparent index 0, which must not be
    // taken for none, a single pixel in the bottom right corner of the 20x12 screen, and a
    // 300-byte note that needs two sub-blocks.
    const Frame frames[] = {
        {0, 0, 20, 12, 0, false, 10, -1, 1, "first", 255},
        {5, 3, 7, 9, 5, true, 0x1234, 3, 2, "", 3},
        {19, 11, 1, 1, 2, false, 0, 0, 3, std::string(300, 'x'), 1},
        {2, 0, 16, 12, 256, true, 65535, 255, 0, "", 2},
    };
    const Palette global = makePalette(3, 99);
    const Bytes appBlock1 = bytesOf("PELKINTST01");
    const Bytes appBlock2{1, 2, 3, 4, 5, 6};

    GifBuilder b;
    gifw::header(b, 20, 12, global, "GIF89a", 2, 49);
    gifw::netscapeLoop(b, 5);
    std::vector<Bytes> pictures;
    std::vector<Palette> locals;
    for (size_t i = 0; i < std::size(frames); ++i) {
        const Frame& f = frames[i];
        // The order of comment, extension and graphic control is repeated in the expected list
        // further down. Change one and the other must follow. The loop extension written before
        // the first frame counts as part of frame 0.
        if (!f.note.empty()) gifw::comment(b, f.note);
        if (i == 2) gifw::extension(b, 0xFF, {appBlock1, appBlock2});
        gifw::graphicControl(b, f.delay, f.transparent, f.disposal);
        // Indices are drawn from the size of the table in force for this frame, so a frame with 5
        // local colours uses only 0 to 4.
        const size_t colours = f.localColors ? f.localColors : global.size();
        pictures.push_back(makeIndices(Pattern::Random, f.width, f.height,
                                       static_cast<int>(colours),
                                       static_cast<uint32_t>(i)));
        ImageOptions opts;
        // A local colour count of 0 produces an empty palette, which means no local table. The
        // salt differs by frame, so a table attached to the wrong image is noticed.
        opts.localTable = makePalette(f.localColors, static_cast<uint32_t>(i) * 1000);
        locals.push_back(opts.localTable);
        opts.interlaced = f.interlaced;
        opts.maxBlock = f.maxBlock;
        gifw::image(b, f.left, f.top, f.width, f.height, pictures.back(), opts);
    }
    // Follows the last image, so giflib keeps it on the file itself and not on an image, which is
    // where the final checks look for it.
    gifw::comment(b, "the end");
    gifw::trailer(b);

    GifPtr gif = slurp(b.bytes);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, 20);
    EXPECT_EQ(gif->SHeight, 12);
    EXPECT_EQ(gif->SBackGroundColor, 2);
    EXPECT_EQ(gif->AspectByte, 49);
    EXPECT_EQ(paletteOf(gif->SColorMap), paddedToTable(global));
    ASSERT_EQ(gif->ImageCount, static_cast<int>(std::size(frames)));

    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Frame& f = frames[i];
        const SavedImage& image = gif->SavedImages[i];
        EXPECT_EQ(image.ImageDesc.Left, f.left);
        EXPECT_EQ(image.ImageDesc.Top, f.top);
        EXPECT_EQ(image.ImageDesc.Width, f.width);
        EXPECT_EQ(image.ImageDesc.Height, f.height);
        EXPECT_EQ(image.ImageDesc.Interlace, f.interlaced);
        EXPECT_EQ(paletteOf(image.ImageDesc.ColorMap),
                  f.localColors ? paddedToTable(locals[i]) : Palette());
        EXPECT_EQ(rasterOf(image), pictures[i]);

        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), static_cast<int>(i), &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, f.delay);
        EXPECT_EQ(gcb.TransparentColor, f.transparent < 0 ? NO_TRANSPARENT_COLOR
                                                          : f.transparent);
        EXPECT_EQ(gcb.DisposalMode, f.disposal);
        EXPECT_FALSE(gcb.UserInputFlag);

        // giflib files the extensions read before an image under that image,
        // one entry per sub-block.
        std::vector<Bytes> expected;
        std::vector<int> functions;
        if (i == 0) {
            // The loop count is a sub-block of its own: the value 1, then the count 5 with its low
            // byte first.
            functions.insert(functions.end(), {APPLICATION_EXT_FUNC_CODE, CONTINUE_EXT_FUNC_CODE});
            expected.push_back(bytesOf("NETSCAPE2.0"));
            expected.push_back({1, 5, 0});
        }
        // Splits the note as the comment writer should: 300 bytes give 255 and 45, the second
        // filed as a continuation. The frame's maxBlock plays no part, since it is passed only to
        // image(). An empty note adds nothing.
        for (size_t pos = 0; pos < f.note.size(); pos += 255) {
            functions.push_back(pos == 0 ? COMMENT_EXT_FUNC_CODE : CONTINUE_EXT_FUNC_CODE);
            expected.push_back(bytesOf(f.note.substr(pos, 255)));
        }
        if (i == 2) {
            functions.insert(functions.end(), {APPLICATION_EXT_FUNC_CODE, CONTINUE_EXT_FUNC_CODE});
            expected.push_back(appBlock1);
            expected.push_back(appBlock2);
        }
        functions.push_back(GRAPHICS_EXT_FUNC_CODE);
        // The empty entry keeps expected and functions the same length, so one counter serves for
        // both.
        expected.push_back({});  // checked through the GCB above
        // Fatal on a mismatch, because the loop would otherwise read beyond the image's extension
        // array.
        ASSERT_EQ(image.ExtensionBlockCount, static_cast<int>(functions.size()));
        for (size_t e = 0; e < functions.size(); ++e) {
            EXPECT_EQ(image.ExtensionBlocks[e].Function, functions[e]) << "block " << e;
            if (functions[e] != GRAPHICS_EXT_FUNC_CODE) {
                EXPECT_EQ(blockBytes(image.ExtensionBlocks[e]), expected[e]) << "block " << e;
            }
        }
    }
    ASSERT_EQ(gif->ExtensionBlockCount, 1);
    EXPECT_EQ(gif->ExtensionBlocks[0].Function, COMMENT_EXT_FUNC_CODE);
    EXPECT_EQ(blockBytes(gif->ExtensionBlocks[0]), bytesOf("the end"));
}

TEST(GifWriterBlocks, SimpleGifReadsBackThroughGiflib) {
    const Palette palette = makePalette(4, 5);
    const std::vector<std::vector<Bytes>> cases = {
        {makeIndices(Pattern::Ramp, 6, 4, 4, 0)},
        {makeIndices(Pattern::Ramp, 6, 4, 4, 0), makeIndices(Pattern::Random, 6, 4, 4, 1),
         makeIndices(Pattern::Solid, 6, 4, 4, 2)},
    };
    for (const std::vector<Bytes>& frames : cases) {
        SCOPED_TRACE(testing::Message() << frames.size() << " frames");
        // The temporary file bytes are gone after this statement. That is fine, as slurp has
        // decoded everything into the handle and cleared its pointer to the reader.
        GifPtr gif = slurp(gifw::simpleGif(6, 4, palette, frames, 25));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->SWidth, 6);
        EXPECT_EQ(gif->SHeight, 4);
        EXPECT_EQ(paletteOf(gif->SColorMap), palette);
        ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(rasterOf(gif->SavedImages[i]), frames[i]);
            GraphicsControlBlock gcb{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), static_cast<int>(i), &gcb), GIF_OK);
            EXPECT_EQ(gcb.DelayTime, 25);
        }
        const SavedImage& first = gif->SavedImages[0];
        // The count is tested before block 0 is touched, as a frame may have no extensions. The &&
        // order matters here.
        const bool loops = first.ExtensionBlockCount > 0 &&
                           first.ExtensionBlocks[0].Function == APPLICATION_EXT_FUNC_CODE &&
                           blockBytes(first.ExtensionBlocks[0]) == bytesOf("NETSCAPE2.0");
        // The loop extension must lead the first frame's blocks when there are several frames, and
        // must not do so in a single-frame file.
        EXPECT_EQ(loops, frames.size() > 1);
    }
}

}  // namespace
