// Frame composition and frame reading, through the exports.
//
// Every fixture is a small GIF written with the test GIF writer; frames are
// read into guarded buffers (see decode_helpers.h), so each read is also
// checked to write every canvas word and nothing outside the canvas.
// Palettes come from distinctPalette: no entry is 0, so a 0 pixel always
// means "not drawn from a table".
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "gif_writer.h"
#include "core/decoder.h"
#include "core/memory.h"
#include "pelkin.h"

namespace {

using pelkin_test::Bytes;
using pelkin_test::GuardedFrame;
using pelkin_test::OpenedGif;
using pelkin_test::Pixels;

const gifw::Palette kPalette = pelkin_test::distinctPalette(16);

uint32_t p(int index) { return pelkin_test::pixelOf(kPalette[static_cast<size_t>(index)]); }

// A canvas-sized picture for expectations, addressed by column and row.
struct Picture {
    int width;
    int height;
    Pixels pixels;
    Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}
    explicit Picture(int w, const Pixels &from) : width(w), height(static_cast<int>(from.size()) / w), pixels(from) {}
    uint32_t &at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Indices of a w x h image, index(x, y) = f(x, y).
template <typename F>
Bytes indicesOf(int w, int h, F f) {
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(static_cast<uint8_t>(f(x, y)));
    return out;
}

// The colours of those indices in kPalette, as canvas pixels.
template <typename F>
Picture pictureOf(int w, int h, F f) {
    Picture out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.at(x, y) = p(f(x, y));
    return out;
}

// A background pattern that never uses index 5 (the transparent index of
// the tests below).
int pattern(int x, int y) { return (x + 2 * y) % 4 + 1; }

gifw::GifBuilder start(int w, int h, const gifw::Palette &palette = kPalette) {
    gifw::GifBuilder b;
    gifw::header(b, w, h, palette);
    return b;
}

// --------------------------------------------------------------- pixel format

TEST(Compose, PixelBytesAreBlueGreenRedZero) {
    gifw::GifBuilder b = start(2, 2, {0x112233, 0x445566});
    gifw::image(b, 0, 0, 2, 2, {0, 1, 0, 1});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    Pixels frame = gif.read();
    EXPECT_EQ(frame, Pixels({0x00112233u, 0x00445566u, 0x00112233u, 0x00445566u}));
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    if (first != 1) GTEST_SKIP() << "memory order is stated for little-endian hosts only";
    uint8_t bytes[4];
    std::memcpy(bytes, &frame[0], 4);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes({0x33, 0x22, 0x11, 0x00}));
}

TEST(Compose, TheTopByteOfATableWordIsIgnored) {
    gifw::GifBuilder b = start(2, 2, {0x112233, 0x445566});
    gifw::image(b, 0, 0, 2, 2, {0, 0, 0, 0});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    // The same entry (red 0x11 in the low byte) with 0xAB in bits 24-31.
    ASSERT_EQ(gif.decoder()->globalColourTable->entries[0], 0x00332211u);
    gif.decoder()->globalColourTable->entries[0] = 0xAB332211u;
    EXPECT_EQ(gif.read(), Pixels(4, 0x00112233u));
}

TEST(Compose, AnEntryCutShortByTheEndOfTheDataShowsWithoutItsTopByte) {
    // A two-entry global table of which only one red byte is there: entry 0
    // reads as 0xFFFFFF11. The stream has no image, so the first read
    // composes the (zeroed) index buffer over the whole canvas: index 0.
    const Bytes stream = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0x11};
    OpenedGif gif(stream);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif.read(), Pixels(4, 0x0011FFFFu));
}

// ---------------------------------------------------------- images at the origin

TEST(Compose, AnImageAtTheOriginBlanksTheCanvasOutsideItsRectangle) {
    gifw::GifBuilder b = start(20, 20);
    gifw::image(b, 0, 0, 20, 20, Bytes(400, 3));
    gifw::image(b, 0, 0, 10, 10, Bytes(100, 4));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);
    EXPECT_EQ(frames[0], Pixels(400, p(3)));
    Picture expected(20, 20, 0);  // whatever the frame before showed there
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) expected.at(x, y) = p(4);
    EXPECT_EQ(frames[1], expected.pixels);
}

TEST(Compose, AnImageAtTheOriginIgnoresTransparency) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, Bytes(8, 1));
    gifw::graphicControl(b, 0, 2);
    gifw::image(b, 0, 0, 4, 2, {2, 3, 2, 3, 3, 2, 3, 2});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    std::vector<Pixels> frames = gif.readFrames(2);
    // The transparent index shows its own colour; nothing of frame 1.
    EXPECT_EQ(frames[1], Pixels({p(2), p(3), p(2), p(3), p(3), p(2), p(3), p(2)}));
}

// ---------------------------------------------------------------- placed images

TEST(Compose, APlacedImageIsDrawnOverThePreviousFrameExceptItsTransparentPixels) {
    // 3 x 2 at column 4, row 2, transparent index 5 at image pixel (1, 0).
    gifw::GifBuilder b = start(10, 6);
    gifw::image(b, 0, 0, 10, 6, indicesOf(10, 6, pattern));
    gifw::graphicControl(b, 0, 5);
    gifw::image(b, 4, 2, 3, 2, {7, 5, 8, 9, 10, 11});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);
    Picture expected = pictureOf(10, 6, pattern);
    ASSERT_EQ(frames[0], expected.pixels);
    expected.at(4, 2) = p(7);
    // (5, 2) keeps the previous frame's value.
    expected.at(6, 2) = p(8);
    expected.at(4, 3) = p(9);
    expected.at(5, 3) = p(10);
    expected.at(6, 3) = p(11);
    EXPECT_EQ(frames[1], expected.pixels);
}

TEST(Compose, BothEndsOfTheIndexRangeCanBeThePlacedImagesTransparentIndex) {
    // A 256-colour table; the placed image holds indices 0, 128 and 255,
    // one of the two ends transparent: that pixel shows the frame before,
    // the other end is drawn.
    const gifw::Palette palette = pelkin_test::distinctPalette(256);
    const auto colour = [&](int index) { return pelkin_test::pixelOf(palette[static_cast<size_t>(index)]); };
    for (int transparent : {0, 255}) {
        SCOPED_TRACE("transparent index " + std::to_string(transparent));
        gifw::GifBuilder b = start(4, 2, palette);
        gifw::image(b, 0, 0, 4, 2, Bytes(8, 7));
        gifw::graphicControl(b, 0, transparent);
        gifw::image(b, 1, 1, 3, 1, {0, 128, 255});
        gifw::trailer(b);
        OpenedGif gif(b.bytes);
        ASSERT_TRUE(gif.ok());
        bool healthy = false;
        std::vector<Pixels> frames = gif.readFrames(2, &healthy);
        EXPECT_TRUE(healthy);
        Picture expected(4, 2, colour(7));
        expected.at(1, 1) = transparent == 0 ? colour(7) : colour(0);
        expected.at(2, 1) = colour(128);
        expected.at(3, 1) = transparent == 255 ? colour(7) : colour(255);
        EXPECT_EQ(frames[1], expected.pixels);
    }
}

TEST(Compose, AnImageWithOnlyOneOffsetZeroIsPlaced) {
    gifw::GifBuilder b = start(10, 6);
    gifw::image(b, 0, 0, 10, 6, indicesOf(10, 6, pattern));
    gifw::image(b, 0, 5, 2, 1, {6, 7});   // column 0, row 5
    gifw::image(b, 5, 0, 1, 2, {8, 9});   // column 5, row 0
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    std::vector<Pixels> frames = gif.readFrames(3);
    Picture expected = pictureOf(10, 6, pattern);
    expected.at(0, 5) = p(6);
    expected.at(1, 5) = p(7);
    EXPECT_EQ(frames[1], expected.pixels);
    expected.at(5, 0) = p(8);
    expected.at(5, 1) = p(9);
    EXPECT_EQ(frames[2], expected.pixels);
}

TEST(Compose, TransparencyAppliesOnlyToTheImageWhoseExtensionCameOnTheSameWalk) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, indicesOf(4, 2, pattern));
    gifw::graphicControl(b, 0, 5);
    gifw::image(b, 1, 1, 2, 1, {5, 6});
    gifw::image(b, 1, 0, 2, 1, {5, 6});  // no extension on this walk
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    std::vector<Pixels> frames = gif.readFrames(3);
    Picture expected = pictureOf(4, 2, pattern);
    expected.at(2, 1) = p(6);
    EXPECT_EQ(frames[1], expected.pixels);
    expected.at(1, 0) = p(5);
    expected.at(2, 0) = p(6);
    EXPECT_EQ(frames[2], expected.pixels);
}

// ----------------------------------------------------------------- colour tables

TEST(Compose, ALocalTableColoursItsImageAndTheNextImageUsesTheGlobalTableAgain) {
    const gifw::Palette local1 = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const gifw::Palette local2 = {0x111111, 0x222222};
    gifw::GifBuilder b = start(2, 2);
    gifw::ImageOptions withLocal1;
    withLocal1.localTable = local1;
    gifw::image(b, 0, 0, 2, 2, {0, 1, 2, 3}, withLocal1);
    gifw::image(b, 0, 0, 2, 2, {0, 1, 2, 3});
    // A later two-entry local table overwrites entries 0 and 1 only; 2 and
    // 3 keep what the first local table put there.
    gifw::ImageOptions withLocal2;
    withLocal2.localTable = local2;
    gifw::image(b, 0, 0, 2, 2, {0, 1, 2, 3}, withLocal2);
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    std::vector<Pixels> frames = gif.readFrames(3);
    EXPECT_EQ(frames[0], Pixels({0x102030, 0x405060, 0x708090, 0xA0B0C0}));
    EXPECT_EQ(frames[1], Pixels({p(0), p(1), p(2), p(3)}));
    EXPECT_EQ(frames[2], Pixels({0x111111, 0x222222, 0x708090, 0xA0B0C0}));
}


// A table's conversion to canvas pixels is kept for the images after it, so
// each image here must still show its own table: two local tables of the
// same size in a row, the global table between, a small image (drawn entry
// by entry) between two large ones, a placed image after a local one.
TEST(Compose, EveryImageTakesItsOwnTableWhateverTheImagesBeforeUsed) {
    gifw::Palette localA = kPalette, localB = kPalette;
    for (uint32_t &colour : localA) colour ^= 0x5A5A5A;
    for (uint32_t &colour : localB) colour ^= 0x3C3C3C;
    struct Step {
        const gifw::Palette *table;  // null: the global table
        int left, top, size;
    };
    const Step steps[] = {
        {&localA, 0, 0, 32}, {&localB, 0, 0, 32}, {nullptr, 0, 0, 32}, {&localA, 0, 0, 4},
        {nullptr, 0, 0, 32}, {&localB, 0, 0, 32}, {nullptr, 4, 4, 8},  {&localA, 2, 2, 30},
    };
    const int side = 32;
    auto index = [](int x, int y) { return (x + 3 * y) % 16; };
    gifw::GifBuilder b = start(side, side);
    for (const Step &step : steps) {
        gifw::ImageOptions options;
        if (step.table) options.localTable = *step.table;
        gifw::image(b, step.left, step.top, step.size, step.size, indicesOf(step.size, step.size, index), options);
    }
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    const std::vector<Pixels> frames = gif.readFrames(static_cast<int>(sizeof steps / sizeof steps[0]));
    Picture expected(side, side);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Step &step = steps[i];
        const gifw::Palette &palette = step.table ? *step.table : kPalette;
        if (step.left == 0 && step.top == 0) expected = Picture(side, side);
        for (int y = 0; y < step.size && step.top + y < side; ++y)
            for (int x = 0; x < step.size && step.left + x < side; ++x)
                expected.at(step.left + x, step.top + y) =
                    pelkin_test::pixelOf(palette[static_cast<size_t>(index(x, y))]);
        EXPECT_EQ(frames[i], expected.pixels) << "image " << i;
    }
}
TEST(Compose, EntriesTheStreamNeverFilledAreZero) {
    gifw::GifBuilder b = start(2, 2, {0x111111, 0x222222});
    gifw::image(b, 0, 0, 2, 2, {0, 1, 2, 3});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif.read(), Pixels({0x111111, 0x222222, 0, 0}));
}

TEST(Compose, ALocalTableThatCouldNotBeAllocatedLeavesTheImageOnTheGlobalTable) {
    // What composition sees when the local table's allocation failed: the
    // image brought one (hasLocalColourTable) but there is no table. Made by
    // dropping the table after a first read and redrawing at the trailer.
    // (That the table's bytes are still consumed needs a failing allocator:
    // see the allocation tests.)
    gifw::GifBuilder b = start(2, 2);
    gifw::ImageOptions withLocal;
    withLocal.localTable = {0x102030, 0x405060};
    gifw::image(b, 0, 0, 2, 2, {0, 1, 1, 0}, withLocal);
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif.read(), Pixels({0x102030, 0x405060, 0x405060, 0x102030}));
    pelkin::Decoder *decoder = gif.decoder();
    ASSERT_TRUE(decoder->hasLocalColourTable);
    ASSERT_NE(decoder->localColourTable, nullptr);
    pelkin::releaseMemory(decoder->localColourTable);
    decoder->localColourTable = nullptr;
    EXPECT_EQ(gif.read(), Pixels({p(0), p(1), p(1), p(0)}));
}

// ------------------------------------------------------------ after the last image

TEST(Compose, AfterTheLastImageAnImageAtTheOriginIsDeliveredAgainUnchanged) {
    gifw::GifBuilder b = start(4, 2);
    gifw::graphicControl(b, 0, 2);
    gifw::image(b, 0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(4, &healthy);
    EXPECT_TRUE(healthy);  // every call returned 1
    for (const Pixels &frame : frames) EXPECT_EQ(frame, frames[0]);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 4);
}

TEST(Compose, AfterTheLastImageAPlacedImageIsRedrawnWithoutTransparency) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, indicesOf(4, 2, pattern));
    gifw::graphicControl(b, 0, 5);
    gifw::image(b, 1, 1, 2, 1, {5, 6});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(4, &healthy);
    EXPECT_TRUE(healthy);
    Picture expected = pictureOf(4, 2, pattern);
    expected.at(2, 1) = p(6);
    EXPECT_EQ(frames[1], expected.pixels);
    expected.at(1, 1) = p(5);  // the transparent index now shows its colour
    EXPECT_EQ(frames[2], expected.pixels);
    EXPECT_EQ(frames[3], expected.pixels);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 4);
}

TEST(Compose, AnExtensionBeforeTheTrailerKeepsTransparencyForThatRedraw) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, indicesOf(4, 2, pattern));
    gifw::graphicControl(b, 0, 5);
    gifw::image(b, 1, 1, 2, 1, {5, 6});
    gifw::graphicControl(b, 0, 5);
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    std::vector<Pixels> frames = gif.readFrames(4);
    EXPECT_EQ(frames[2], frames[1]);
    Picture expected(4, frames[1]);
    expected.at(1, 1) = p(5);
    EXPECT_EQ(frames[3], expected.pixels);
}

// -------------------------------------------------------------- the read export

TEST(ReadFrame, NullArgumentsReturn0AndMoveNothing) {
    gifw::GifBuilder b = start(2, 2);
    gifw::image(b, 0, 0, 2, 2, {1, 1, 1, 1});
    gifw::image(b, 0, 0, 2, 2, {2, 2, 2, 2});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(MorvanePelkinReadFrame(gif.handle(), nullptr), 0);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 0);
    GuardedFrame untouched(4);
    EXPECT_EQ(MorvanePelkinReadFrame(nullptr, untouched.data()), 0);
    EXPECT_EQ(untouched.poisonedWords(), 4u);
    EXPECT_TRUE(untouched.guardsIntact());
    EXPECT_EQ(MorvanePelkinReadFrame(nullptr, nullptr), 0);
    // The stream did not move: the next read is the first image.
    EXPECT_EQ(gif.read(), Pixels(4, p(1)));
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 1);
}

TEST(ReadFrame, GetPositonCountsFramesAndFollowsASeek) {
    gifw::GifBuilder b = start(2, 2);
    for (int i = 1; i <= 3; ++i) gifw::image(b, 0, 0, 2, 2, Bytes(4, static_cast<uint8_t>(i)));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    ASSERT_EQ(gif.frameCount(), 3);
    std::vector<Pixels> frames = gif.readFrames(3);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 3);
    MorvanePelkinSetPositon(gif.handle(), 1);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 1);
    EXPECT_EQ(gif.read(), frames[1]);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 2);
}

TEST(ReadFrame, TheCounterIsNotBoundedByTheFrameCount) {
    gifw::GifBuilder b = start(2, 2);
    gifw::image(b, 0, 0, 2, 2, {1, 2, 3, 4});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    gif.readFrames(7);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 7);
}

TEST(ReadFrame, TheCounterStopsAtInt32Max) {
    gifw::GifBuilder b = start(2, 2);
    gifw::image(b, 0, 0, 2, 2, {1, 2, 3, 4});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    gif.decoder()->framePosition = INT32_MAX - 1;
    int32_t result = 0;
    gif.read(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), INT32_MAX);
    gif.read(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), INT32_MAX);
}

TEST(ReadFrame, ThePreviousFrameIsTheLibrarysOwnCopy) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, indicesOf(4, 2, pattern));
    gifw::image(b, 1, 0, 1, 1, {9});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    Pixels buffer(8);
    ASSERT_EQ(MorvanePelkinReadFrame(gif.handle(), buffer.data()), 1);
    std::fill(buffer.begin(), buffer.end(), 0x00FFFFFFu);  // what the caller does with it
    ASSERT_EQ(MorvanePelkinReadFrame(gif.handle(), buffer.data()), 1);
    Picture expected = pictureOf(4, 2, pattern);
    expected.at(1, 0) = p(9);
    EXPECT_EQ(buffer, expected.pixels);
}

TEST(ReadFrame, ASeekLeavesThePreviousFrameAlone) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 4, 2, Bytes(8, 1));
    gifw::image(b, 0, 0, 4, 2, Bytes(8, 2));
    gifw::image(b, 1, 1, 1, 1, {3});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    ASSERT_EQ(gif.frameCount(), 3);
    gif.read();
    MorvanePelkinSetPositon(gif.handle(), 2);
    // Drawn over frame 1, the frame delivered last; frame 2 was never read.
    Picture expected(4, 2, p(1));
    expected.at(1, 1) = p(3);
    EXPECT_EQ(gif.read(), expected.pixels);
}

// ------------------------------------------------- buffers before the stream fills them

TEST(Compose, AFirstPlacedImageShowsZerosAroundIt) {
    gifw::GifBuilder b = start(6, 4);
    gifw::image(b, 2, 1, 2, 2, {1, 2, 3, 4});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    Picture expected(6, 4, 0);
    expected.at(2, 1) = p(1);
    expected.at(3, 1) = p(2);
    expected.at(2, 2) = p(3);
    expected.at(3, 2) = p(4);
    EXPECT_EQ(gif.read(), expected.pixels);
}

TEST(Compose, AFirstReadThatFindsNoImageShowsIndexZeroOverTheWholeCanvas) {
    gifw::GifBuilder b = start(4, 2);
    gifw::comment(b, "no image here");
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    ASSERT_EQ(gif.frameCount(), 0);
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);
    EXPECT_EQ(frames[0], Pixels(8, p(0)));
    EXPECT_EQ(frames[1], Pixels(8, p(0)));
}

// ------------------------------------------------------ images beyond the canvas

TEST(ComposeClipping, APlacedImageCrossingTheRightEdgeIsCutWithoutWrapping) {
    // 4 x 3 at column 4, row 1 on a canvas 6 x 4: image columns 2 and 3
    // would otherwise carry over to columns 0 and 1 of the next row.
    gifw::GifBuilder b = start(6, 4);
    gifw::image(b, 0, 0, 6, 4, indicesOf(6, 4, pattern));
    gifw::image(b, 4, 1, 4, 3, indicesOf(4, 3, [](int x, int y) { return 6 + x + 3 * y; }));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);
    Picture expected = pictureOf(6, 4, pattern);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) expected.at(4 + x, 1 + y) = p(6 + x + 3 * y);
    EXPECT_EQ(frames[1], expected.pixels);
}

TEST(ComposeClipping, APlacedImageReachingBelowTheCanvasIsCut) {
    gifw::GifBuilder b = start(6, 4);
    gifw::image(b, 0, 0, 6, 4, indicesOf(6, 4, pattern));
    gifw::image(b, 1, 2, 3, 4, indicesOf(3, 4, [](int x, int y) { return 6 + x + 2 * y; }));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);  // in particular nothing written past the buffer
    Picture expected = pictureOf(6, 4, pattern);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) expected.at(1 + x, 2 + y) = p(6 + x + 2 * y);
    EXPECT_EQ(frames[1], expected.pixels);
}

TEST(ComposeClipping, APlacedImageWhollyOutsideTheCanvasChangesNothing) {
    struct Place {
        int left, top;
    };
    for (Place place : {Place{6, 0}, Place{0, 4}, Place{6, 4}, Place{65000, 65000}}) {
        SCOPED_TRACE(testing::Message() << place.left << "," << place.top);
        gifw::GifBuilder b = start(6, 4);
        gifw::image(b, 0, 0, 6, 4, indicesOf(6, 4, pattern));
        gifw::image(b, place.left, place.top, 2, 2, {6, 7, 8, 9});
        gifw::trailer(b);
        OpenedGif gif(b.bytes);
        ASSERT_TRUE(gif.ok());
        bool healthy = false;
        std::vector<Pixels> frames = gif.readFrames(2, &healthy);
        EXPECT_TRUE(healthy);
        EXPECT_EQ(frames[1], frames[0]);
    }
}

TEST(ComposeClipping, AnImageAtTheOriginWiderThanTheCanvasShowsIndicesBeyondTheBufferAs0) {
    // 6 x 2 on a canvas 4 x 2 (8 bytes): of its 12 indices 1..12 only the
    // first 8 are stored. Canvas row 1 shows image offsets 6..9: 7 and 8,
    // then two offsets beyond the buffer.
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 6, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(1, &healthy);
    EXPECT_TRUE(healthy);
    EXPECT_EQ(frames[0], Pixels({p(1), p(2), p(3), p(4), p(7), p(8), 0, 0}));
}

TEST(ComposeClipping, AnImageAtTheOriginTallerThanTheCanvasShowsItsTopRows) {
    gifw::GifBuilder b = start(4, 2);
    gifw::image(b, 0, 0, 2, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif.read(), Pixels({p(1), p(2), 0, 0, p(3), p(4), 0, 0}));
}

TEST(ComposeClipping, APlacedImageWiderThanTheCanvasReadsOnlyInsideTheIndexBuffer) {
    // 20 x 2 at column 1, row 1 on a canvas 4 x 4 (16 bytes). Image row 0
    // (offsets 0..2 on canvas) is drawn; image row 1 would need offsets
    // 20..22, beyond the buffer. Those three pixels are not asserted: only
    // that nothing is read outside indexBuffer (AddressSanitizer) and that
    // the rest of the canvas is right.
    gifw::GifBuilder b = start(4, 4);
    gifw::image(b, 0, 0, 4, 4, indicesOf(4, 4, pattern));
    gifw::image(b, 1, 1, 20, 2, indicesOf(20, 2, [](int x, int y) { return 6 + (x + y) % 8; }));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(2, &healthy);
    EXPECT_TRUE(healthy);
    Picture got(4, frames[1]);
    Picture expected = pictureOf(4, 4, pattern);
    for (int x = 0; x < 3; ++x) expected.at(1 + x, 1) = p(6 + x);
    for (int x = 1; x < 4; ++x) got.at(x, 2) = expected.at(x, 2);  // not asserted
    EXPECT_EQ(got.pixels, expected.pixels);
}

TEST(ComposeClipping, AHugePlacedImageStaysInsideTheBuffers) {
    gifw::GifBuilder b = start(4, 4);
    gifw::image(b, 0, 0, 4, 4, indicesOf(4, 4, pattern));
    gifw::image(b, 1, 1, 65535, 65535, Bytes(64, 7));
    gifw::trailer(b);
    OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    bool healthy = false;
    std::vector<Pixels> frames = gif.readFrames(3, &healthy);
    EXPECT_TRUE(healthy);
    Picture got(4, frames[1]);
    Picture before(4, frames[0]);
    // Row 0 and column 0 are outside the image's rectangle.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.at(i, 0), before.at(i, 0));
        EXPECT_EQ(got.at(0, i), before.at(0, i));
    }
    EXPECT_EQ(got.at(1, 1), p(7));
}

}  // namespace
