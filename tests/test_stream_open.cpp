// Stream opening and colour tables. openStream's checks of the
// header and screen descriptor, the canvas rounding and limits, the buffers
// it allocates, and readColourTable for the global and local tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "core/decoder.h"
#include "image/compose.h"
#include "pelkin.h"
#include "stream/colour_table.h"
#include "stream/stream_open.h"
#include "stream_fixtures.h"

using namespace pelkin;
using namespace stream_fixtures;
using gifw::GifBuilder;
using gifw::Palette;

namespace {

// Header and screen descriptor with the packed fields byte set by hand, so
// that the flag and the size bits can disagree with what follows.
Bytes screenWithPacked(int width, int height, int packed) {
    // With no palette given, the header is the bare 13 bytes and no colours follow it. A caller
    // that sets the table flag 0x80 appends three bytes per entry itself, or fewer to get a table
    // that is cut short.
    GifBuilder b;
    gifw::header(b, width, height);
    // Byte 10 comes after six signature and version bytes and two 16-bit sides, each of two bytes.
    b.bytes[10] = static_cast<uint8_t>(packed);
    return b.bytes;
}

// Builds a stream that ends right after the header and the optional table, with no image and no
// trailer. `version` is the whole six-byte signature, so a test can also spoil the "GIF" part.
Bytes screen(int width, int height, const Palette &table = Palette(), const std::string &version = "GIF89a",
             int aspect = 0) {
    GifBuilder b;
    gifw::header(b, width, height, table, version, 0, aspect);
    return b.bytes;
}

// A palette of `count` colours, each different: entry i is 0xRRGGBB with
// red i, green 255 - i and blue i / 2 + 1.
Palette rampPalette(int count) {
    Palette palette;
    // `count` may be at most 256, or 255 - i turns negative. Blue is at least 1, so no entry is 0
    // and a filled entry can be told from an untouched one. Entry 3, for instance, is 0x03FC02.
    for (int i = 0; i < count; ++i)
        palette.push_back(static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 |
                          static_cast<uint32_t>(i / 2 + 1));
    return palette;
}

// A table entry as the decoder stores it: red in bits 0-7.
uint32_t entry(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

// The caller must pass at least `count` readable bytes; a count of 0 gives true.
bool allZero(const uint8_t *bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

}  // namespace

// ---- Signature and version ------------------------------------------------

TEST(StreamOpenTest, Gif87aAndGif89aOpen) {
    for (const char *version : {"GIF87a", "GIF89a"}) {
        OpenedStream open(screen(4, 4, Palette(), version));
        EXPECT_TRUE(open.opened()) << version;
    }
}

TEST(StreamOpenTest, AnyThreeVersionBytesAreAccepted) {
    // The second string needs its explicit length, because a plain C string would end at the first
    // NUL. The third holds 0x2C and 0x21, the bytes that introduce images and extensions, which
    // must be passed over as version bytes here.
    for (const std::string &version : {std::string("GIFxyz"), std::string("GIF\0\0\0", 6), std::string("GIF\xff\x2c\x21")}) {
        OpenedStream open(screen(4, 4, Palette(), version));
        EXPECT_TRUE(open.opened());
        EXPECT_EQ(open->canvasWidth, 4);
    }
}

TEST(StreamOpenTest, SignatureThatIsNotGifFails) {
    // The cases cover a wrong letter case, a wrong first or third letter, and a correct signature
    // that starts one byte late, so the match has to be exact and at offset 0.
    for (const char *version : {"GIf89a", "gif89a", "GIG89a", "JIF89a", "xGIF89"}) {
        OpenedStream open(screen(4, 4, Palette(), version));
        EXPECT_FALSE(open.opened()) << version;
    }
}

TEST(StreamOpenTest, StreamsShorterThanTheSignatureFail) {
    const Bytes full = screen(4, 4);
    // The bytes that are present still match "GIF", so what fails the open is their number.
    for (size_t length = 0; length < 3; ++length) {
        OpenedStream open(full, length);
        EXPECT_FALSE(open.opened()) << length << " bytes";
    }
}

TEST(StreamOpenTest, SizeZeroOrNegativeIsAnEmptyStreamAndFails) {
    const Bytes full = screen(4, 4);
    for (int32_t size : {0, -1, -13, INT32_MIN}) {
        DecoderPtr decoder(createDecoder());
        ASSERT_TRUE(decoder);
        // The pointer leads to a complete, valid header, so the size alone decides the failure.
        // INT32_MIN is included because negating it or subtracting from it overflows.
        EXPECT_EQ(openStream(decoder.get(), full.data(), size), 0) << size;
    }
}

// ---- Screen descriptor and canvas ----------------------------------------

TEST(StreamOpenTest, OddScreenRoundsUpToEven_5x3Gives6x4) {
    OpenedStream open(screen(5, 3));
    ASSERT_TRUE(open.opened());
    // Each side is rounded by itself: (5 + 1) / 2 * 2 = 6 and (3 + 1) / 2 * 2 = 4. Until an image
    // is read, the frame size equals the canvas size.
    EXPECT_EQ(open->canvasWidth, 6);
    EXPECT_EQ(open->canvasHeight, 4);
    EXPECT_EQ(open->frameWidth, 6);
    EXPECT_EQ(open->frameHeight, 4);
}

TEST(StreamOpenTest, OpenExportReportsTheRoundedCanvas) {
    ExactBuffer buffer(screen(5, 3));
    // Starting at -1 shows that the zeros checked below were written by the open and were not
    // simply left there.
    int32_t frames = -1, delay = -1, width = -1, height = -1;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(delay, 0);
    MorvanePelkinClose(handle);
}

TEST(StreamOpenTest, RoundingOfEachSide) {
    struct Case {
        int screen;
        int32_t canvas;
    };
    // Zero stays zero, even sides stay as they are and odd ones grow by one. 65535 is the largest
    // side a 16-bit field can hold.
    for (Case c : {Case{0, 0}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{254, 254}, Case{255, 256},
                   Case{65534, 65534}, Case{65535, 65536}}) {
        // The other side is held at 2, so that even the widest canvas takes just 65536 * 2 * 4 =
        // 524288 bytes and stays far below the size limit.
        OpenedStream wide(screen(c.screen, 2));
        ASSERT_TRUE(wide.opened()) << c.screen;
        EXPECT_EQ(wide->canvasWidth, c.canvas) << c.screen;
        OpenedStream tall(screen(2, c.screen));
        ASSERT_TRUE(tall.opened()) << c.screen;
        EXPECT_EQ(tall->canvasHeight, c.canvas) << c.screen;
        EXPECT_EQ(tall->frameHeight, c.canvas) << c.screen;
    }
}

TEST(StreamOpenTest, Screen65535x2GivesCanvasWidth65536) {
    OpenedStream open(screen(65535, 2));
    ASSERT_TRUE(open.opened());
    // 65536 needs 17 bits; kept in a 16-bit field it would wrap to 0 and the buffers would be
    // sized for nothing.
    EXPECT_EQ(open->canvasWidth, 65536);
    EXPECT_EQ(open->canvasHeight, 2);
    EXPECT_EQ(open->frameWidth, 65536);
    EXPECT_NE(open->indexBuffer, nullptr);
    EXPECT_NE(open->previousCanvas, nullptr);
    // Both buffers really hold the canvas: their last elements are there.
    EXPECT_EQ(open->indexBuffer[65536 * 2 - 1], 0);
    open->previousCanvas[65536 * 2 - 1] = 1;  // written before it is ever read
    EXPECT_EQ(open->previousCanvas[65536 * 2 - 1], 1u);
}

TEST(StreamOpenTest, ScreenOfWidthZeroOpensWithAnEmptyIndexBuffer) {
    OpenedStream open(screen(0, 10));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->canvasWidth, 0);
    EXPECT_EQ(open->canvasHeight, 10);
    // A canvas of no pixels still gets non-null buffers, so a null pointer is not the sign of an
    // empty canvas. There is no element to read in them.
    EXPECT_NE(open->indexBuffer, nullptr);
    EXPECT_NE(open->previousCanvas, nullptr);
}

// A choice of this library: a canvas whose previousCanvas would pass
// 2^31 - 1 bytes fails the open. LeakSanitizer checks at exit that the
// failed opens left nothing allocated.
TEST(StreamOpenTest, CanvasAbove2GiBOfPixelsFails) {
    // The last three cases sit exactly on the edge: 16384 * 32768 * 4 is 2^31, one byte too many.
    // 65535 x 8192 gets there only by rounding up to 65536, so the limit has to be tested on the
    // canvas and not on the screen. For 65535 x 65535 the product is 2^34, which would wrap to 0
    // in 32 bits.
    for (auto size : {std::pair<int, int>{65535, 65535}, {40000, 40000}, {16384, 32768}, {32768, 16384}, {65535, 8192}}) {
        OpenedStream open(screen(size.first, size.second));
        EXPECT_FALSE(open.opened()) << size.first << " x " << size.second;
    }
}

TEST(StreamOpenTest, CanvasTooLargeFailsTheExportAndLeavesOutParameters) {
    ExactBuffer buffer(screen(65535, 65535));
    // Four different values, so that a write to any one of them, or a swap between them, would
    // show after the failed open.
    int32_t frames = -1, delay = -2, width = -3, height = -4;
    EXPECT_EQ(MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height), nullptr);
    EXPECT_EQ(frames, -1);
    EXPECT_EQ(delay, -2);
    EXPECT_EQ(width, -3);
    EXPECT_EQ(height, -4);
}

// ---- Pixel aspect byte and short streams ---------------------------------

TEST(StreamOpenTest, NonZeroAspectByteFails) {
    // The values include the lowest bit alone and the highest bit alone, so the whole byte has to
    // be compared with zero. As a signed byte 0x80 is negative, which a test for "greater than
    // zero" would let through.
    for (int aspect : {0x31, 0x01, 0x80, 0xFF}) {
        OpenedStream open(screen(4, 4, Palette(), "GIF89a", aspect));
        EXPECT_FALSE(open.opened()) << "aspect " << aspect;
    }
}

TEST(StreamOpenTest, AspectByte0x31FailsTheExportAndLeavesOutParameters) {
    ExactBuffer buffer(screen(4, 4, Palette(), "GIF89a", 0x31));
    // The rest of this header is valid, so the failure comes after the sizes could already be
    // read. Even then nothing may reach the caller's variables.
    int32_t frames = 7, delay = 7, width = 7, height = 7;
    EXPECT_EQ(MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height), nullptr);
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(delay, 7);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 7);
}

TEST(StreamOpenTest, TwelveByteStreamFails) {
    const Bytes full = screen(4, 4);
    // The 13 bytes are 6 of signature and version, 4 of screen size, then the packed fields, the
    // background index and the aspect byte. Cutting to 12 therefore takes away exactly the aspect
    // byte.
    ASSERT_EQ(full.size(), 13u);
    OpenedStream open(full, 12);
    EXPECT_FALSE(open.opened());
}

TEST(StreamOpenTest, EveryStreamShorterThan13BytesFails) {
    const Bytes full = screen(4, 4);
    // From length 3 on the signature is intact, so those lengths fail because the screen
    // descriptor is incomplete.
    for (size_t length = 0; length < 13; ++length) {
        OpenedStream open(full, length);
        EXPECT_FALSE(open.opened()) << length << " bytes";
    }
}

TEST(StreamOpenTest, ThirteenByteStreamOpensWithNoFrames) {
    OpenedStream open(screen(4, 4));
    ASSERT_EQ(open.buffer.size(), 13);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 0);
    EXPECT_EQ(open->delay, 0);
    // The position is the end of the data: a bare header is a valid stream to open, with nothing
    // left to read.
    EXPECT_EQ(open.position(), 13);
    EXPECT_EQ(open.position(), open->source->size);
}

// ---- What a successful open leaves ---------------------------------------

TEST(StreamOpenTest, SourceIsOverTheGivenBytesInPlace) {
    OpenedStream open(screen(4, 4));
    ASSERT_TRUE(open.opened());
    ASSERT_NE(open->source, nullptr);
    // Pointer equality shows that the source refers to the caller's bytes and holds no copy, so
    // those bytes must outlive every read made through the decoder.
    EXPECT_EQ(open->source->data, open.buffer.data());
    EXPECT_EQ(open->source->kind, kSourceMemory);
    EXPECT_EQ(open->source->size, 13);
}

TEST(StreamOpenTest, FieldsOutsideTheScreenKeepTheirInitialZero) {
    GifBuilder b;
    gifw::header(b, 8, 6, rampPalette(4));
    gifw::graphicControl(b, 5);
    // The image is placed at (2, 1) and is smaller than the screen, so its values differ from the
    // ones expected below. If the open stored 2, 1 or 4 in the frame fields, the checks would show
    // it.
    gifw::image(b, 2, 1, 4, 4, Bytes(16, 1));
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameLeft, 0);
    EXPECT_EQ(open->frameTop, 0);
    EXPECT_EQ(open->framePosition, 0);
    EXPECT_EQ(open->localColourTable, nullptr);
    EXPECT_FALSE(open->hasLocalColourTable);
    // The frame size is the canvas size here, not the 4 x 4 of the image in the stream.
    EXPECT_EQ(open->frameWidth, 8);
    EXPECT_EQ(open->frameHeight, 6);
}

TEST(StreamOpenTest, SourceStandsAfterTheGlobalTableHoweverFarTheScanRead) {
    GifBuilder b;
    gifw::header(b, 10, 10, rampPalette(8));
    for (int i = 0; i < 3; ++i) {
        gifw::graphicControl(b, 4);
        gifw::image(b, 0, 0, 10, 10, Bytes(100, static_cast<uint8_t>(i)));
    }
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 3);  // the scan did go through the whole stream
    // 13 header bytes and 8 entries of 3 bytes give 37. Counting the images moves through the
    // data, so the position has to be put back, or the first frame read would start at the end of
    // the stream.
    EXPECT_EQ(open.position(), 13 + 3 * 8);
}

// A choice of this library: every buffer starts zeroed; previousCanvas
// stands for zeros until it is first written.
TEST(StreamOpenTest, BuffersStartZeroed) {
    OpenedStream open(screen(6, 4));
    ASSERT_TRUE(open.opened());
    EXPECT_TRUE(allZero(open->indexBuffer, 6 * 4));
    // The marker stands in for the buffer's contents. Code that wants the previous frame should go
    // through copyPreviousFrame, as below, and not read previousCanvas directly while the marker
    // says zero.
    EXPECT_EQ(open->previousCanvasHolds, kPreviousZero);
    // Filled with a non-zero pattern, so the zeros checked next must have been written by
    // copyPreviousFrame.
    std::vector<uint32_t> previous(6 * 4, 0xA5A5A5A5u);
    copyPreviousFrame(open.decoder.get(), previous.data());
    EXPECT_TRUE(std::all_of(previous.begin(), previous.end(), [](uint32_t p) { return p == 0; }));
    ASSERT_NE(open->globalColourTable, nullptr);
    for (uint32_t e : open->globalColourTable->entries) ASSERT_EQ(e, 0u);
}

TEST(StreamOpenTest, OpenLeavesTheStreamBytesUnchanged) {
    GifBuilder b;
    gifw::header(b, 4, 4, rampPalette(2));
    gifw::graphicControl(b, 3, 1);
    gifw::image(b, 0, 0, 4, 4, Bytes(16, 1));
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    // The source works directly on this buffer, so anything written to it during the open or the
    // scan would show as a difference from the builder's bytes.
    EXPECT_EQ(Bytes(open.buffer.data(), open.buffer.data() + open.buffer.size()), b.bytes);
}

// ---- Global colour table ---------------------------------------------------

TEST(StreamOpenTest, Packed0xF7ReadsA256EntryTableAndStopsAt781) {
    const Palette palette = rampPalette(256);
    const Bytes bytes = screen(4, 4, palette);
    // Checks the builder before the decoder: 0xF7 has the table flag 0x80 set and size bits 7,
    // which means 2 << 7 = 256 entries.
    ASSERT_EQ(bytes[10], 0xF7);
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_NE(open->hasGlobalColourTable, 0);
    EXPECT_EQ(open->globalColourTableSize, 256);
    // 13 header bytes plus 256 * 3 = 768 table bytes.
    EXPECT_EQ(open.position(), 781);
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = palette[static_cast<size_t>(i)];
        // The palette has red in the high byte and the decoder has it in the low byte, so the
        // channels are taken apart and reassembled. Palette entry 3, 0x03FC02, is stored as
        // 0x0002FC03.
        ASSERT_EQ(open->globalColourTable->entries[i], entry(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)) << i;
    }
}

TEST(StreamOpenTest, Packed0x07ReadsNoTableAlthoughTheSizeBitsSay256) {
    // 768 bytes of colours follow, and must not be read.
    Bytes bytes = cat(screenWithPacked(4, 4, 0x07), Bytes(768, 0x5A));
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->hasGlobalColourTable, 0);
    // The size is worked out from the size bits even when the flag is clear. Code that needs to
    // know whether a table was present must look at hasGlobalColourTable, not at the size.
    EXPECT_EQ(open->globalColourTableSize, 256);
    EXPECT_EQ(open.position(), 13);
    ASSERT_NE(open->globalColourTable, nullptr);  // always allocated
    for (uint32_t e : open->globalColourTable->entries) ASSERT_EQ(e, 0u);
}

TEST(StreamOpenTest, TableSizeIsTwoShiftedBySizeBitsPlusOne) {
    for (int bits = 0; bits < 8; ++bits) {
        // Size bits 2, for example, give 1 << 3 = 8 entries, 24 bytes of colours and a final
        // position of 37.
        const int32_t entries = 1 << (bits + 1);
        const Bytes bytes = cat(screenWithPacked(4, 4, 0x80 | bits), Bytes(static_cast<size_t>(3 * entries), 0x11));
        OpenedStream open(bytes);
        ASSERT_TRUE(open.opened()) << bits;
        EXPECT_EQ(open->globalColourTableSize, entries) << bits;
        EXPECT_EQ(open.position(), 13 + 3 * entries) << bits;
    }
}

TEST(StreamOpenTest, SortAndResolutionBitsPlayNoPart) {
    // 0xF8: flag, resolution 7, sort flag, size bits 0 -> 2 entries.
    const Bytes bytes = cat(screenWithPacked(4, 4, 0xF8), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->globalColourTableSize, 2);
    EXPECT_EQ(open.position(), 19);
    EXPECT_EQ(open->globalColourTable->entries[0], entry(1, 2, 3));
    EXPECT_EQ(open->globalColourTable->entries[1], entry(4, 5, 6));
    // Three bytes remain after the two entries. Had the sort or resolution bits been taken into
    // the size, 7, 8, 9 would have landed in this entry.
    EXPECT_EQ(open->globalColourTable->entries[2], 0u);
}

TEST(StreamOpenTest, BackgroundIndexIsReadAndNotUsed) {
    GifBuilder b;
    // Index 0xFF lies far outside the two-entry table; the open must neither reject it nor look it
    // up.
    gifw::header(b, 4, 4, rampPalette(2), "GIF89a", 0xFF);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open.position(), 13 + 6);
}

TEST(StreamOpenTest, EntriesHoldRedInTheLowByteTopByteZero) {
    const Bytes bytes = cat(screenWithPacked(2, 2, 0x80), Bytes{0x12, 0x34, 0x56, 0xFF, 0xFE, 0xFD});
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->globalColourTable->entries[0], 0x00563412u);
    // Channel bytes of 0x80 and above must be widened as unsigned values. Sign extension would
    // fill the top byte with ones, which is the pattern kept for missing bytes.
    EXPECT_EQ(open->globalColourTable->entries[1], 0x00FDFEFFu);
}

// Library choice: entries beyond those the stream filled stay zero.
TEST(StreamOpenTest, EntriesBeyondTheAnnouncedSizeStayZero) {
    OpenedStream open(screen(4, 4, rampPalette(4)));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->globalColourTableSize, 4);
    // Confirms that the last announced entry was filled, so the zeros from entry 4 on mark the
    // exact end of the table.
    EXPECT_NE(open->globalColourTable->entries[3], 0u);
    for (int i = 4; i < 256; ++i) ASSERT_EQ(open->globalColourTable->entries[i], 0u) << i;
}

TEST(StreamOpenTest, TableCutShortEntryOneHasRedAsReadAnd0xFFAbove) {
    // Packed 0x80 (two entries) and only four bytes after the aspect byte.
    const Bytes bytes = cat(screenWithPacked(4, 4, 0x80), Bytes{0x10, 0x20, 0x30, 0x40});
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->globalColourTable->entries[0], entry(0x10, 0x20, 0x30));
    // Only red was there. Green and blue each read as -1, and joining them as ((-1 << 8 | -1) <<
    // 8) | 0x40 sets every bit above the low byte.
    EXPECT_EQ(open->globalColourTable->entries[1], 0xFFFFFF40u);
    EXPECT_EQ(open->globalColourTable->entries[2], 0u);  // not touched
    EXPECT_EQ(open.position(), 17);                      // the end: reads never pass it
}

TEST(StreamOpenTest, TableCutShortAtEachByte) {
    const Bytes full = cat(screenWithPacked(4, 4, 0x80), Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    // What entries 0 and 1 hold with k table bytes present.
    const uint32_t expected[7][2] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFF10u, 0xFFFFFFFFu}, {0xFFFF2010u, 0xFFFFFFFFu},
        {0x00302010u, 0xFFFFFFFFu}, {0x00302010u, 0xFFFFFF40u}, {0x00302010u, 0xFFFF5040u},
        {0x00302010u, 0x00605040u},
    };
    for (size_t k = 0; k <= 6; ++k) {
        OpenedStream open(full, 13 + k);
        // A table that is cut short, or absent altogether, does not fail the open; the damage
        // stays in the entries. With two bytes present, entry 0 has red 0x10 and green 0x20, and
        // the missing blue gives 0xFFFF2010.
        ASSERT_TRUE(open.opened()) << k;
        EXPECT_EQ(open->globalColourTable->entries[0], expected[k][0]) << k << " table bytes";
        EXPECT_EQ(open->globalColourTable->entries[1], expected[k][1]) << k << " table bytes";
        EXPECT_EQ(open.position(), static_cast<int32_t>(13 + k));
    }
}

// ---- readColourTable on its own -------------------------------------------

class ColourTableTest : public ::testing::Test {
protected:
    // An opened decoder over a bare screen; the tables are then read from a
    // second source, as the image decoder would read a local table.
    ColourTableTest() : open(screen(2, 2)) {}

    // The source starts at position 0 and only points into `buffer`, which must stay alive as long
    // as the source is used. That is why each test keeps its ExactBuffer in a named variable.
    ByteSource sourceOf(const ExactBuffer &buffer) { return ByteSource{buffer.data(), kSourceMemory, buffer.size(), 0}; }

    // Googletest builds a new fixture for each test, so each one begins with a zeroed global
    // table, no local table and the local flag clear.
    OpenedStream open;
};

TEST_F(ColourTableTest, WithoutTheLocalFlagEntriesGoToTheGlobalTable) {
    // Whether the open worked is asserted in each test body, since a fatal assertion cannot be
    // used in the fixture's constructor.
    ASSERT_TRUE(open.opened());
    ExactBuffer bytes(Bytes{1, 2, 3, 4, 5, 6});
    ByteSource source = sourceOf(bytes);
    readColourTable(open.decoder.get(), &source, 2);
    EXPECT_EQ(open->globalColourTable->entries[0], entry(1, 2, 3));
    EXPECT_EQ(open->globalColourTable->entries[1], entry(4, 5, 6));
    EXPECT_EQ(open->localColourTable, nullptr);
    EXPECT_EQ(source.position, 6);
}

TEST_F(ColourTableTest, LocalTableIsAllocatedOnFirstNeedZeroedBeyondCount) {
    ASSERT_TRUE(open.opened());
    // The tests set this flag by hand. It must be set before the call, because readColourTable
    // picks its destination from it.
    open->hasLocalColourTable = true;
    ExactBuffer bytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ByteSource source = sourceOf(bytes);
    readColourTable(open.decoder.get(), &source, 4);
    ASSERT_NE(open->localColourTable, nullptr);
    EXPECT_EQ(open->localColourTable->entries[0], entry(1, 2, 3));
    EXPECT_EQ(open->localColourTable->entries[3], entry(10, 11, 12));
    for (int i = 4; i < 256; ++i) ASSERT_EQ(open->localColourTable->entries[i], 0u) << i;
    for (uint32_t e : open->globalColourTable->entries) ASSERT_EQ(e, 0u);  // untouched
}

TEST_F(ColourTableTest, LocalTableIsKeptAndRefilledNeverCleared) {
    ASSERT_TRUE(open.opened());
    open->hasLocalColourTable = true;
    ExactBuffer first(Bytes(3 * 8, 0x77));
    ByteSource source = sourceOf(first);
    readColourTable(open.decoder.get(), &source, 8);
    // Remembers the address, to show later that the second read fills the same allocation and does
    // not replace it.
    ColourTable *table = open->localColourTable;
    ASSERT_NE(table, nullptr);

    ExactBuffer second(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    source = sourceOf(second);
    // The second table is shorter, 4 entries against 8, so the entries above it reveal whether the
    // reader clears what it does not fill.
    readColourTable(open.decoder.get(), &source, 4);
    EXPECT_EQ(open->localColourTable, table);  // the same table
    EXPECT_EQ(table->entries[0], entry(1, 2, 3));
    EXPECT_EQ(table->entries[3], entry(10, 11, 12));
    for (int i = 4; i < 8; ++i) EXPECT_EQ(table->entries[i], 0x00777777u) << i;  // kept from before
    EXPECT_EQ(table->entries[8], 0u);

    // The flag chooses the destination, not the table's existence.
    open->hasLocalColourTable = false;
    ExactBuffer third(Bytes{9, 9, 9});
    source = sourceOf(third);
    readColourTable(open.decoder.get(), &source, 1);
    // A local table still exists at this point, yet the colours go to the global one; the next
    // check shows that the local entry was left alone.
    EXPECT_EQ(open->globalColourTable->entries[0], entry(9, 9, 9));
    EXPECT_EQ(table->entries[0], entry(1, 2, 3));
}

TEST_F(ColourTableTest, MissingBytesSetTheirOwnByteAndEveryByteAbove) {
    ASSERT_TRUE(open.opened());
    open->hasLocalColourTable = true;
    // Four entries need 12 bytes and five are given, so the data ends inside entry 1, after its
    // green byte.
    ExactBuffer bytes(Bytes{0xA1, 0xA2, 0xA3, 0xB1, 0xB2});
    ByteSource source = sourceOf(bytes);
    readColourTable(open.decoder.get(), &source, 4);
    EXPECT_EQ(open->localColourTable->entries[0], 0x00A3A2A1u);  // whole
    EXPECT_EQ(open->localColourTable->entries[1], 0xFFFFB2B1u);  // blue missing
    EXPECT_EQ(open->localColourTable->entries[2], 0xFFFFFFFFu);  // all missing
    EXPECT_EQ(open->localColourTable->entries[3], 0xFFFFFFFFu);
    EXPECT_EQ(open->localColourTable->entries[4], 0u);  // from count on: untouched
    // The seven missing bytes do not move the position beyond the end of the data.
    EXPECT_EQ(source.position, 5);
}

// Whole tables are read straight from the data, cut ones byte by byte: at
// every cut of an 8-entry table, from two places, the entries and the
// position are those of reading each byte on its own (a missing byte is
// -1, all bits set).
TEST_F(ColourTableTest, EveryCutOfATableReadsAsByteByByte) {
    ASSERT_TRUE(open.opened());
    open->hasLocalColourTable = true;
    for (int32_t from : {0, 5}) {
        // The cuts run from no table bytes at all to two more than the 24 needed, so both sides of
        // the exact fit are covered.
        for (int32_t cut = 0; cut <= 3 * 8 + 2; ++cut) {
            Bytes data(static_cast<size_t>(from + cut));
            // Steps of 7 modulo 256 give each of the at most 31 bytes a different value, so a
            // channel taken from the wrong offset cannot match by chance.
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x30 + 7 * i);
            ExactBuffer bytes(data);
            ByteSource source = sourceOf(bytes);
            source.position = from;
            // The local table is kept from one round to the next, but all 8 entries are set again
            // each time, with missing bytes as ones, so nothing carries over.
            readColourTable(open.decoder.get(), &source, 8);
            int32_t at = from;
            for (int entry = 0; entry < 8; ++entry) {
                uint32_t channels[3];
                // The reference reads red, green and blue in stream order, and `at` stops at the
                // end of the data. From 0 with cut 4, entry 1 has red 0x30 + 21 = 0x45 and nothing
                // more, which gives 0xFFFFFF45.
                for (uint32_t &channel : channels)
                    channel = at < from + cut ? data[static_cast<size_t>(at++)] : 0xFFFFFFFFu;
                const uint32_t expected = (((channels[2] << 8) | channels[1]) << 8) | channels[0];
                ASSERT_EQ(open->localColourTable->entries[entry], expected)
                    << "from " << from << ", cut " << cut << ", entry " << entry;
            }
            // With surplus bytes the position stops after the table: from 5 with cut 26 it is 29,
            // not the data's end at 31.
            EXPECT_EQ(source.position, at) << "from " << from << ", cut " << cut;
        }
    }
}

TEST_F(ColourTableTest, CountOfZeroOrLessReadsNothing) {
    ASSERT_TRUE(open.opened());
    ExactBuffer bytes(Bytes{1, 2, 3});
    for (int32_t count : {0, -1, INT32_MIN}) {
        // A new source for each count, so the position check does not depend on the round before.
        ByteSource source = sourceOf(bytes);
        readColourTable(open.decoder.get(), &source, count);
        EXPECT_EQ(source.position, 0) << count;
        // Reading even one entry would have left 0x00030201 here.
        EXPECT_EQ(open->globalColourTable->entries[0], 0u) << count;
    }
}

// The local table is allocated for the first entry read; with a count of 0
// there is none, so nothing is allocated or read. (No caller passes a count
// below 2; this pins the reader on its own.)
TEST_F(ColourTableTest, CountOfZeroAllocatesNoLocalTable) {
    ASSERT_TRUE(open.opened());
    open->hasLocalColourTable = true;
    ExactBuffer bytes(Bytes{1, 2, 3});
    ByteSource source = sourceOf(bytes);
    readColourTable(open.decoder.get(), &source, 0);
    EXPECT_EQ(source.position, 0);
    // Code that uses the local table must therefore be ready for a null pointer even when the flag
    // is set, until at least one entry has been read.
    EXPECT_EQ(open->localColourTable, nullptr);
}
