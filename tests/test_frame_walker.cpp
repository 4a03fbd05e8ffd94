// Frame walker and seeking. walkToNextImage from wherever the
// source stands to the next image, the Graphic Control Extension's
// transparency, passing over other blocks, the trailer and the end of the
// data; seekFrame and MorvanePelkinSetPositon.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <cstdint>
#include <random>
#include <vector>

#include "gif_writer.h"
#include "core/decoder.h"
#include "pelkin.h"
#include "image/image_decoder.h"
#include "stream/frame_walker.h"
#include "stream/frame_seek.h"
#include "models.h"
#include "stream_fixtures.h"

using namespace pelkin;
using namespace stream_fixtures;
using pelkin::reference::ModelReader;
using pelkin::reference::ModelWalker;
using gifw::GifBuilder;
using gifw::Palette;

namespace {

const Palette kPalette{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// Canvas 10 x 10 with an 8-colour global table.
GifBuilder canvas() {
    GifBuilder b;
    gifw::header(b, 10, 10, kPalette);
    return b;
}

// An image that tells which one it is once decoded: `tag` is its left edge,
// its height and every one of its colour indices (1 to 7).
void taggedImage(GifBuilder &b, int tag) {
    gifw::image(b, tag, 0, 3, tag, Bytes(static_cast<size_t>(3 * tag), static_cast<uint8_t>(tag)));
}

struct Geometry {
    int32_t left, top, width, height;
    bool operator==(const Geometry &o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

Geometry geometry(const OpenedStream &open) {
    return Geometry{open->frameLeft, open->frameTop, open->frameWidth, open->frameHeight};
}

// The tag of the image decoded last, from its geometry and its indices;
// 0 when the geometry is the open's (no image decoded yet), -1 when it is
// no tagged image.
int decodedTag(const OpenedStream &open) {
    if (geometry(open) == Geometry{0, 0, open->canvasWidth, open->canvasHeight}) return 0;
    const int tag = open->frameLeft;
    if (!(geometry(open) == Geometry{tag, 0, 3, tag})) return -1;
    for (int i = 0; i < 3 * tag; ++i)
        if (open->indexBuffer[i] != tag) return -1;
    return tag;
}

void walk(OpenedStream &open) { walkToNextImage(open.get(), open.frame()); }

}  // namespace

// ---- Reaching the image -------------------------------------------------

TEST(FrameWalkerTest, FirstWalkAfterOpenDecodesTheFirstImageAndDropsItsTerminator) {
    GifBuilder b = canvas();
    taggedImage(b, 2);
    const int32_t next = here(b);
    taggedImage(b, 3);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open.position(), next);  // the 00 after the image data is gone
    walk(open);
    EXPECT_EQ(decodedTag(open), 3);
}

TEST(FrameWalkerTest, OneByteIsDroppedAfterTheImageDataWhateverItIs) {
    // An extra sub-block 01 3B after the one holding the end code: the image
    // decoder stops before it, the walker drops its size byte, and the next
    // walk reads the 3B as a trailer.
    GifBuilder b = canvas();
    Bytes data = gifw::imageData(Bytes(3 * 2, 2), 3);
    data.insert(data.end() - 1, {0x01, 0x3B});
    gifw::raw(b, {0x2C, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00});
    gifw::raw(b, data);
    const int32_t end = here(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    ASSERT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open.position(), end - 2);  // after the dropped 01
    walk(open);                           // 3B: the trailer
    EXPECT_EQ(open.position(), end - 1);
}

// ---- Graphic Control Extension --------------------------------------------

TEST(FrameWalkerTest, GraphicControlGivesFlagAndIndexAndPassesOverTheDelay) {
    GifBuilder b = canvas();
    gifw::raw(b, {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x05, 0x00});
    taggedImage(b, 1);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 1);
    EXPECT_EQ(open->transparentEnabled, 1);
    EXPECT_EQ(open->transparentIndex, 5);
}

TEST(FrameWalkerTest, DisposalAndUserInputBitsPlayNoPart) {
    struct Case {
        int packed;
        int32_t enabled;
    };
    for (Case c : {Case{0x08, 0}, Case{0x09, 1}, Case{0x02, 0}, Case{0x1F, 1}, Case{0xFE, 0}}) {
        GifBuilder b = canvas();
        gifw::raw(b, {0x21, 0xF9, 0x04, static_cast<uint8_t>(c.packed), 0x0A, 0x00, 0x06, 0x00});
        taggedImage(b, 1);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        walk(open);
        EXPECT_EQ(decodedTag(open), 1) << "packed " << c.packed;
        EXPECT_EQ(open->transparentEnabled, c.enabled) << "packed " << c.packed;
        EXPECT_EQ(open->transparentIndex, 6) << "packed " << c.packed;
    }
}

TEST(FrameWalkerTest, WriterGraphicControlWithDisposal2) {
    GifBuilder b = canvas();
    gifw::graphicControl(b, 10, -1, 2);  // packed 0x08
    taggedImage(b, 1);
    gifw::graphicControl(b, 10, 4, 2);  // packed 0x09
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(open->transparentEnabled, 0);
    walk(open);
    EXPECT_EQ(open->transparentEnabled, 1);
    EXPECT_EQ(open->transparentIndex, 4);
}

TEST(FrameWalkerTest, GraphicControlWithFirstSizeZeroChangesNothing) {
    GifBuilder b = canvas();
    gifw::raw(b, {0x21, 0xF9, 0x00});
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    open->transparentIndex = 77;
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);  // the walk went on with the next block
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 77);
}

TEST(FrameWalkerTest, SubBlockOfSixTakesTheFlagFromByte3AndTheIndexFromByte6) {
    GifBuilder b = canvas();
    gifw::raw(b, {0x21, 0xF9, 0x06, 0x00, 0x00, 0x03, 0x00, 0x00, 0x09, 0x00});
    taggedImage(b, 1);
    // Flag clear in byte 3, set in bytes 1, 2, 4 and 5.
    gifw::raw(b, {0x21, 0xF9, 0x06, 0x01, 0x01, 0x02, 0x01, 0x01, 0x04, 0x00});
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 1);
    EXPECT_EQ(open->transparentEnabled, 1);
    EXPECT_EQ(open->transparentIndex, 9);
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 4);
}

TEST(FrameWalkerTest, SubBlocksOfOneToThreeSetOnlyTheIndexFromTheirLastByte) {
    for (const Bytes &gce : {Bytes{0x21, 0xF9, 0x03, 0x01, 0x01, 0x07, 0x00}, Bytes{0x21, 0xF9, 0x02, 0x01, 0x07, 0x00},
                             Bytes{0x21, 0xF9, 0x01, 0x07, 0x00}}) {
        GifBuilder b = canvas();
        gifw::raw(b, gce);
        taggedImage(b, 1);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        walk(open);
        EXPECT_EQ(decodedTag(open), 1) << "size " << int(gce[2]);
        EXPECT_EQ(open->transparentEnabled, 0) << "size " << int(gce[2]);
        EXPECT_EQ(open->transparentIndex, 7) << "size " << int(gce[2]);
    }
}

TEST(FrameWalkerTest, SubBlockOf255TakesBytes252And255) {
    Bytes block(255, 0xFE);
    block[251] = 0x01;  // byte 252: four left
    block[254] = 0x33;  // byte 255: the last
    GifBuilder b = canvas();
    gifw::extension(b, 0xF9, {block});
    taggedImage(b, 1);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 1);
    EXPECT_EQ(open->transparentEnabled, 1);
    EXPECT_EQ(open->transparentIndex, 0x33);
}

TEST(FrameWalkerTest, LaterSubBlockOverwritesWhatAnEarlierOneSet) {
    GifBuilder b = canvas();
    gifw::extension(b, 0xF9, {{0x01, 0x00, 0x00, 0x05}, {0x06, 0x08}});
    taggedImage(b, 1);
    gifw::extension(b, 0xF9, {{0x01, 0x00, 0x00, 0x05}, {0x00, 0x00, 0x00, 0x09}});
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 1);
    EXPECT_EQ(open->transparentEnabled, 1);  // only the index was overwritten
    EXPECT_EQ(open->transparentIndex, 8);
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 9);
}

TEST(FrameWalkerTest, OfTwoExtensionsOnOneWalkTheLaterWins) {
    GifBuilder b = canvas();
    gifw::graphicControl(b, 1, 5);
    gifw::graphicControl(b, 1, -1);  // flag clear, index 0
    taggedImage(b, 1);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 1);
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 0);
}

TEST(FrameWalkerTest, FlagIsClearedAtEveryWalkTheIndexNever) {
    GifBuilder b = canvas();
    gifw::graphicControl(b, 1, 5);
    taggedImage(b, 1);
    taggedImage(b, 2);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(open->transparentEnabled, 1);
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 5);
    open->transparentEnabled = 1;
    walk(open);  // the trailer: no image, yet the flag is cleared
    EXPECT_EQ(open->transparentEnabled, 0);
    EXPECT_EQ(open->transparentIndex, 5);
}

// ---- Other blocks -----------------------------------------------------------

TEST(FrameWalkerTest, ApplicationAndCommentExtensionsArePassedOver) {
    GifBuilder b = canvas();
    gifw::netscapeLoop(b, 0);  // 21 FF 0B "NETSCAPE2.0" 03 01 00 00 00
    ASSERT_EQ(b.bytes.size(), 13u + 24 + 19);
    gifw::comment(b, "made for the walker");
    taggedImage(b, 3);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 3);
}

TEST(FrameWalkerTest, DataOfSkippedSubBlocksIsNotInterpreted) {
    GifBuilder b = canvas();
    // Sub-blocks holding what would be a trailer, a separator and a
    // transparency extension if they were read as blocks.
    gifw::extension(b, 0xFE, {{0x3B}, {0x2C, 0x01, 0x00}, {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00}});
    gifw::extension(b, 0x01, {Bytes(255, 0x2C), Bytes(17, 0x3B)});  // plain text label
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open->transparentEnabled, 0);
}

TEST(FrameWalkerTest, StrayZeroBeforeA2CSkips44Bytes) {
    // 00 2C: the 2C is a size of 44. The 44 bytes hold an image the walker
    // must not see; the byte after them, 02, is the next size byte.
    GifBuilder hidden = canvas();
    const size_t start = hidden.bytes.size();
    taggedImage(hidden, 5);
    Bytes skipped(hidden.bytes.begin() + static_cast<std::ptrdiff_t>(start), hidden.bytes.end());
    ASSERT_LT(skipped.size(), 44u);
    skipped.resize(44, 0x3B);

    GifBuilder b = canvas();
    gifw::raw(b, {0x00, 0x2C});
    gifw::raw(b, skipped);
    gifw::raw(b, {0x02, 0x2C, 0x3B, 0x00});
    taggedImage(b, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
}

TEST(FrameWalkerTest, AnyOtherByteStartsAChainThatIsSkipped) {
    for (uint8_t stray : std::initializer_list<uint8_t>{0x00, 0x01, 0x3A, 0x3C, 0xF9, 0xFF}) {
        GifBuilder b = canvas();
        gifw::raw(b, {stray, 0x03, 0x2C, 0x2C, 0x2C, 0x00});
        taggedImage(b, 1);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        walk(open);
        EXPECT_EQ(decodedTag(open), 1) << "stray " << int(stray);
    }
}

// ---- Trailer and end of data ------------------------------------------------

TEST(FrameWalkerTest, TrailerThenEveryLaterWalkDecodesNothing) {
    GifBuilder b = canvas();
    taggedImage(b, 2);
    const int32_t trailerAt = here(b);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open.position(), trailerAt);
    for (int i = 0; i < 4; ++i) {
        walk(open);
        EXPECT_EQ(decodedTag(open), 2) << "walk " << i;  // the last image stays
        EXPECT_EQ(open.position(), trailerAt + 1);
    }
}

TEST(FrameWalkerTest, BytesAfterTheTrailerAreWalkedLikeAnyOthers) {
    GifBuilder b = canvas();
    taggedImage(b, 2);
    gifw::trailer(b);
    const int32_t afterTrailer = here(b);
    gifw::comment(b, "late");
    taggedImage(b, 4);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open.position(), afterTrailer);
    walk(open);
    EXPECT_EQ(decodedTag(open), 4);
}

TEST(FrameWalkerTest, NoImageBeforeTheEndLeavesTheOpenGeometry) {
    GifBuilder b = canvas();
    gifw::graphicControl(b, 1, 2);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    EXPECT_EQ(decodedTag(open), 0);
    EXPECT_EQ(open.position(), open->source->size);
}

TEST(FrameWalkerTest, EndOfDataInsideABlockEndsTheWalkWithoutDecoding) {
    const Bytes tails[] = {
        {0x21},                              // after an introducer
        {0x21, 0xF9},                        // right after 21 F9
        {0x21, 0xF9, 0x04, 0x00, 0x00},      // inside a Graphic Control sub-block
        {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00},  // before its terminator
        {0x21, 0xFE},                        // before a chain
        {0x21, 0xFE, 0x05, 0x41, 0x42},      // a size reaching past the end
        {0x21, 0xFE, 0x02, 0x41, 0x42},      // before the chain's terminator
        {0x00},                              // a stray byte with nothing after it
        {0x00, 0x09, 0x2C},                  // a stray byte's chain past the end
    };
    for (const Bytes &tail : tails) {
        GifBuilder b = canvas();
        taggedImage(b, 2);
        gifw::raw(b, tail);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        walk(open);
        ASSERT_EQ(decodedTag(open), 2);
        for (int i = 0; i < 3; ++i) {
            walk(open);
            EXPECT_EQ(decodedTag(open), 2) << "tail of " << tail.size() << " bytes";
            EXPECT_GE(open.position(), open->source->size) << "tail of " << tail.size() << " bytes";
        }
    }
}

TEST(FrameWalkerTest, GraphicControlCutShortReadsTheMissingBytesAsMinusOne) {
    struct Case {
        Bytes tail;
        int32_t enabled, index;
    };
    const Case cases[] = {
        {{0x21, 0xF9, 0x04}, 1, -1},                          // flag byte missing: bit 0 of -1
        {{0x21, 0xF9, 0x04, 0x00}, 0, -1},                    // index missing: matches no colour
        {{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00}, 1, -1},
        {{0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x05}, 0, 5},   // whole sub-block, chain cut
        {{0x21, 0xF9, 0x06, 0x00, 0x00, 0x00, 0x08}, 0, -1},  // byte 3 read whole, 4-6 missing
        {{0x21, 0xF9, 0x06, 0x00, 0x00}, 1, -1},              // byte 3 missing
    };
    for (const Case &c : cases) {
        GifBuilder b = canvas();
        gifw::raw(b, c.tail);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        open->transparentIndex = 99;
        walk(open);
        EXPECT_EQ(decodedTag(open), 0);
        EXPECT_EQ(open->transparentEnabled, c.enabled) << "tail of " << c.tail.size() << " bytes";
        EXPECT_EQ(open->transparentIndex, c.index) << "tail of " << c.tail.size() << " bytes";
        EXPECT_EQ(open.position(), open->source->size);
    }
}

// ---- skipSubBlocks and readGraphicControl on their own ----------------------

TEST(FrameWalkerTest, SkipSubBlocksLeavesTheSourceAfterTheZeroSize) {
    ExactBuffer buffer(Bytes{0x03, 0x21, 0xF9, 0x04, 0x02, 0x00, 0x3B, 0x00, 0x2C});
    DecoderPtr decoder = decoderOver(buffer);
    skipSubBlocks(decoder.get());
    EXPECT_EQ(decoder->source->position, 8);
}

TEST(FrameWalkerTest, SkipSubBlocksPastTheEndStopsThere) {
    ExactBuffer buffer(Bytes{0x02, 0x00, 0x00, 0x10, 0x01});
    DecoderPtr decoder = decoderOver(buffer);
    skipSubBlocks(decoder.get());
    EXPECT_EQ(decoder->source->position, 3 + 1 + 16);  // the size of 16 skipped blindly
    EXPECT_EQ(readByte(decoder->source), -1);
}

TEST(FrameWalkerTest, SkipSubBlocksWithTheSizeByteMissing) {
    ExactBuffer buffer(Bytes{});
    DecoderPtr decoder = decoderOver(buffer);
    skipSubBlocks(decoder.get());
    EXPECT_EQ(decoder->source->position, 0);
}

TEST(FrameWalkerTest, ReadGraphicControlLeavesTheSourceAfterTheChain) {
    ExactBuffer buffer(Bytes{0x04, 0x01, 0x0A, 0x00, 0x05, 0x00, 0x2C});
    DecoderPtr decoder = decoderOver(buffer);
    readGraphicControl(decoder.get());
    EXPECT_EQ(decoder->source->position, 6);
    EXPECT_EQ(decoder->transparentEnabled, 1);
    EXPECT_EQ(decoder->transparentIndex, 5);
}

TEST(FrameWalkerTest, ReadGraphicControlWalksSubBlocksOfThreeFourAndSix) {
    ExactBuffer buffer(Bytes{0x03, 0x01, 0x01, 0x07,                      // index 7
                             0x04, 0x01, 0x00, 0x00, 0x06,                // flag 1, index 6
                             0x06, 0x01, 0x01, 0x00, 0x01, 0x01, 0x0B,    // flag 0, index 11
                             0x00});
    DecoderPtr decoder = decoderOver(buffer);
    decoder->transparentEnabled = 1;
    readGraphicControl(decoder.get());
    EXPECT_EQ(decoder->transparentEnabled, 0);
    EXPECT_EQ(decoder->transparentIndex, 11);
    EXPECT_EQ(decoder->source->position, buffer.size());

    // Each sub-block alone.
    struct Case {
        Bytes bytes;
        int32_t enabled, index;
    };
    for (const Case &c : {Case{{0x03, 0x01, 0x01, 0x07, 0x00}, 9, 7}, Case{{0x04, 0x01, 0x00, 0x00, 0x06, 0x00}, 1, 6},
                          Case{{0x06, 0x01, 0x01, 0x00, 0x01, 0x01, 0x0B, 0x00}, 0, 11}}) {
        ExactBuffer one(c.bytes);
        DecoderPtr d = decoderOver(one);
        d->transparentEnabled = 9;  // only a sub-block of four or more sets it
        readGraphicControl(d.get());
        EXPECT_EQ(d->transparentEnabled, c.enabled) << "size " << int(c.bytes[0]);
        EXPECT_EQ(d->transparentIndex, c.index) << "size " << int(c.bytes[0]);
        EXPECT_EQ(d->source->position, one.size());
    }
}

// ---- Against a tiny model of the walk ----------------------------------------


TEST(FrameWalkerTest, RandomBlocksWalkAsTheModelSays) {
    const uint8_t alphabet[] = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x04, 0x05, 0x06, 0x21, 0x21, 0xF9, 0xF9, 0x3B, 0xFE, 0xFF};
    std::mt19937 random(7031);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes;
        gifw::GifBuilder b;
        gifw::header(b, 2, 2);
        const size_t length = random() % 80;
        for (size_t i = 0; i < length; ++i) {
            uint8_t v = (random() % 6 == 0) ? static_cast<uint8_t>(random()) : alphabet[random() % sizeof alphabet];
            b.bytes.push_back(v == 0x2C ? 0x2B : v);
        }
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        ModelWalker model{ModelReader{b.bytes, 13}};
        open->transparentIndex = 0;
        for (int w = 0; w < 4; ++w) {
            walk(open);
            model.walk();
            ASSERT_EQ(open.position(), model.r.pos) << "round " << round << " walk " << w;
            ASSERT_EQ(open->transparentEnabled, model.enabled) << "round " << round << " walk " << w;
            ASSERT_EQ(open->transparentIndex, model.index) << "round " << round << " walk " << w;
            ASSERT_EQ(decodedTag(open), 0);
        }
    }
}

// ---- Seeking ------------------------------------------------------------------

namespace {

// Five listed frames, frame k an image tagged k + 1; frames 1 and 3 come
// after an extension that asks for transparency.
struct FiveFrames {
    FiveFrames() {
        b = canvas();
        for (int k = 0; k < 5; ++k) {
            gifw::graphicControl(b, 10, k % 2 == 1 ? 6 : -1);
            offsets.push_back(here(b));
            taggedImage(b, k + 1);
        }
        gifw::trailer(b);
    }
    GifBuilder b;
    std::vector<int32_t> offsets;
};

}  // namespace

TEST(FrameSeekTest, FixtureListsFiveFramesAtTheirSeparators) {
    FiveFrames fixture;
    OpenedStream open(fixture.b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 5);
    EXPECT_EQ(std::vector<int32_t>(open->frameOffsets, open->frameOffsets + 5), fixture.offsets);
}

TEST(FrameSeekTest, IndexIsClampedToTheListedFrames) {
    FiveFrames fixture;
    OpenedStream open(fixture.b.bytes);
    ASSERT_TRUE(open.opened());
    struct Case {
        int32_t index, position;
    };
    for (Case c : {Case{9, 4}, Case{-3, 0}, Case{5, 4}, Case{4, 4}, Case{0, 0}, Case{2, 2}, Case{-1, 0},
                   Case{INT32_MAX, 4}, Case{INT32_MIN, 0}}) {
        seekFrame(open.decoder.get(), c.index);
        EXPECT_EQ(open->framePosition, c.position) << "index " << c.index;
        EXPECT_EQ(open.position(), fixture.offsets[static_cast<size_t>(c.position)]) << "index " << c.index;
    }
}

TEST(FrameSeekTest, SetPositonClampsAndGetPositonReportsIt) {
    FiveFrames fixture;
    ExactBuffer buffer(fixture.b.bytes);
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(frames, 5);
    Decoder *decoder = reinterpret_cast<Decoder *>(handle);  // the handle is the record's address

    MorvanePelkinSetPositon(handle, 9);
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 4);
    EXPECT_EQ(decoder->source->position, decoder->frameOffsets[4]);
    EXPECT_EQ(decoder->source->position, fixture.offsets[4]);

    MorvanePelkinSetPositon(handle, -3);
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 0);
    EXPECT_EQ(decoder->source->position, fixture.offsets[0]);

    MorvanePelkinSetPositon(nullptr, 3);  // does nothing
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 0);
    MorvanePelkinClose(handle);
}

TEST(FrameSeekTest, NextWalkDecodesTheSoughtFrameWithoutItsTransparency) {
    FiveFrames fixture;
    OpenedStream open(fixture.b.bytes);
    ASSERT_TRUE(open.opened());
    // Read on from the start: frame 1 gets its extension's transparency.
    walk(open);
    walk(open);
    ASSERT_EQ(decodedTag(open), 2);
    ASSERT_EQ(open->transparentEnabled, 1);

    seekFrame(open.decoder.get(), 3);
    walk(open);
    EXPECT_EQ(decodedTag(open), 4);
    EXPECT_EQ(open->transparentEnabled, 0);  // its extension lies before the 2C
    EXPECT_EQ(open->transparentIndex, 6);
    walk(open);  // frame 4, read on from there
    EXPECT_EQ(decodedTag(open), 5);

    seekFrame(open.decoder.get(), 1);
    walk(open);
    EXPECT_EQ(decodedTag(open), 2);
    EXPECT_EQ(open->transparentEnabled, 0);
}

TEST(FrameSeekTest, ReadFrameAfterSetPositonCountsOnFromTheFrame) {
    FiveFrames fixture;
    ExactBuffer buffer(fixture.b.bytes);
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    std::vector<uint32_t> frame(static_cast<size_t>(width * height));
    MorvanePelkinSetPositon(handle, 3);
    ASSERT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 4);
    EXPECT_EQ(reinterpret_cast<Decoder *>(handle)->frameLeft, 4);  // frame 3 is tagged 4
    MorvanePelkinClose(handle);
}

TEST(FrameSeekTest, SeekChangesNothingButThePositionAndTheCounter) {
    FiveFrames fixture;
    OpenedStream open(fixture.b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    walk(open);
    open->previousCanvas[7] = 0xABCDEF;
    const Geometry before = geometry(open);
    const Bytes indices(open->indexBuffer, open->indexBuffer + 100);
    for (int32_t enabled : {0, 1}) {
        open->transparentEnabled = enabled;
        open->transparentIndex = 123;
        seekFrame(open.decoder.get(), 4 - enabled);
        EXPECT_TRUE(geometry(open) == before);
        EXPECT_EQ(Bytes(open->indexBuffer, open->indexBuffer + 100), indices);
        EXPECT_EQ(open->transparentEnabled, enabled);
        EXPECT_EQ(open->transparentIndex, 123);
        EXPECT_EQ(open->previousCanvas[7], 0xABCDEFu);
        EXPECT_EQ(open->frameCount, 5);
    }
}

// A choice of this library: with no frame listed the counter becomes 0 and
// the source stays where it is.
TEST(FrameSeekTest, SeekWithNoListedFrameSetsTheCounterToZeroAndStaysPut) {
    GifBuilder b = canvas();
    gifw::image(b, 0, 0, 11, 3, Bytes(33, 1));  // not listed: wider than the canvas
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 0);
    walk(open);
    ASSERT_EQ(open->frameWidth, 11);  // decoded in its turn all the same
    const int32_t position = open.position();
    open->framePosition = 6;
    for (int32_t index : {0, 3, -2}) {
        seekFrame(open.decoder.get(), index);
        EXPECT_EQ(open->framePosition, 0) << index;
        EXPECT_EQ(open.position(), position) << index;
    }
}

TEST(FrameSeekTest, SetPositonWithNoListedFrameThroughTheExport) {
    GifBuilder b = canvas();
    ExactBuffer buffer(b.bytes);
    int32_t frames = -1, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(frames, 0);
    std::vector<uint32_t> frame(static_cast<size_t>(width * height));
    MorvanePelkinReadFrame(handle, frame.data());
    MorvanePelkinReadFrame(handle, frame.data());
    ASSERT_EQ(MorvanePelkinGetPositon(handle), 2);
    MorvanePelkinSetPositon(handle, 1);
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 0);
    EXPECT_EQ(reinterpret_cast<Decoder *>(handle)->source->position, buffer.size());
    MorvanePelkinClose(handle);
}

TEST(FrameSeekTest, OffsetBeyondTheDataLeavesThePositionButSetsTheCounter) {
    FiveFrames fixture;
    OpenedStream open(fixture.b.bytes);
    ASSERT_TRUE(open.opened());
    walk(open);
    const int32_t position = open.position();
    open->frameOffsets[2] = open->source->size + 1;  // no scan lists such an offset; set by hand
    seekFrame(open.decoder.get(), 2);
    EXPECT_EQ(open->framePosition, 2);
    EXPECT_EQ(open.position(), position);
    open->frameOffsets[2] = open->source->size;  // the end itself is accepted
    seekFrame(open.decoder.get(), 2);
    EXPECT_EQ(open.position(), open->source->size);
}

TEST(FrameSeekTest, SeekToACandidateCutShortGoesToTheEndMinus9) {
    // The listed offset of a candidate cut short is not its 2C.
    GifBuilder b;
    gifw::header(b, 2, 65535);
    gifw::raw(b, {0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 1);
    seekFrame(open.decoder.get(), 0);
    EXPECT_EQ(open.position(), open->source->size - 9);
    // Reads on from there: the stray 00 of the background byte takes the
    // aspect byte 00 as an empty chain, then the 2C is decoded, cut short.
    walk(open);
    EXPECT_EQ(open->frameWidth, 2);
    EXPECT_EQ(open->frameHeight, 0xFFFF);
    EXPECT_EQ(open.position(), open->source->size);
}
