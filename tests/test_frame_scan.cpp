// Frame index scan. The byte-by-byte pass at open time that lists
// image separators whose descriptor fits the canvas and takes the delay of
// the last Graphic Control Extension, false candidates and all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "core/decoder.h"
#include "pelkin.h"
#include "stream/frame_scan.h"
#include "models.h"
#include "stream_fixtures.h"

using namespace pelkin;
using namespace stream_fixtures;
using namespace pelkin::reference;
using gifw::GifBuilder;
using gifw::Palette;

namespace {

// Image data for a w x h image of index 0 that the scan passes over without
// reacting (checked by the tests that rely on it).
Bytes plainImageData(int width, int height) { return gifw::imageData(Bytes(static_cast<size_t>(width * height), 0), 2); }

// An image descriptor with no local table, then plain image data.
void plainImage(GifBuilder &b, int left, int top, int width, int height) {
    gifw::image(b, left, top, width, height, Bytes(static_cast<size_t>(width * height), 0));
}

// scanFrames run alone over `bytes` from offset 0 on a decoder whose canvas
// is set by hand, as openStream would have set it.
struct Scan {
    Scan(const Bytes &bytes, int32_t canvasWidth, int32_t canvasHeight) : buffer(bytes), decoder(decoderOver(buffer)) {
        decoder->canvasWidth = canvasWidth;
        decoder->canvasHeight = canvasHeight;
    }
    void run() { scanFrames(decoder.get(), decoder->source); }
    Decoder *operator->() const { return decoder.get(); }
    std::vector<int32_t> offsets() const {
        return std::vector<int32_t>(decoder->frameOffsets, decoder->frameOffsets + decoder->frameCount);
    }
    ExactBuffer buffer;
    DecoderPtr decoder;
};

}  // namespace

TEST(FrameScanTest, FixtureImageDataHoldsNoScanBytes) {
    // The hand-worked frame lists below rely on it.
    EXPECT_TRUE(scanNeutral(plainImageData(10, 10)));
    EXPECT_TRUE(scanNeutral(plainImageData(9, 5)));
    EXPECT_TRUE(scanNeutral(plainImageData(6, 6)));
    EXPECT_TRUE(scanNeutral(plainImageData(4, 4)));
    EXPECT_TRUE(scanNeutral(plainImageData(2, 2)));
    EXPECT_TRUE(scanNeutral(plainImageData(8, 8)));
}

TEST(FrameScanTest, TwoFramesWithDelays10And20ListBothAndTakeTheLastDelay) {
    const TwoFrameGif example = twoFrameGif();
    OpenedStream open(example.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 2);
    EXPECT_EQ(open->frameOffsets[0], example.first);
    EXPECT_EQ(open->frameOffsets[1], example.second);
    EXPECT_EQ(example.bytes[static_cast<size_t>(example.first)], 0x2C);
    EXPECT_EQ(example.bytes[static_cast<size_t>(example.second)], 0x2C);
    EXPECT_EQ(open->delay, 20);
}

TEST(FrameScanTest, TwoFrameGifOpenReportsDelay200Milliseconds) {
    ExactBuffer buffer(twoFrameGif().bytes);
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(delay, 200);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
    MorvanePelkinClose(handle);
}

TEST(FrameScanTest, WriterBuiltStreamListsEveryFullImage) {
    GifBuilder b;
    gifw::header(b, 8, 8, Palette{0x000000, 0xFFFFFF});
    gifw::netscapeLoop(b, 0);
    std::vector<int32_t> expected;
    for (int i = 0; i < 4; ++i) {
        gifw::graphicControl(b, 3 + i);
        expected.push_back(here(b));
        plainImage(b, 0, 0, 8, 8);
    }
    gifw::trailer(b);
    ASSERT_EQ(modelScan(b.bytes, 8, 8).offsets, expected);  // no false candidates in this fixture
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(std::vector<int32_t>(open->frameOffsets, open->frameOffsets + open->frameCount), expected);
    EXPECT_EQ(open->delay, 6);
}

TEST(FrameScanTest, NoGraphicControlExtensionMeansDelayZero) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    plainImage(b, 0, 0, 4, 4);
    plainImage(b, 0, 0, 4, 4);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 2);
    EXPECT_EQ(open->delay, 0);
}

TEST(FrameScanTest, BlockSizeOtherThanFourSetsNoDelay) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    gifw::raw(b, {0x21, 0xF9, 0x05, 0x00, 0x63, 0x00, 0x00, 0x00, 0x00});  // five bytes and a terminator
    plainImage(b, 0, 0, 4, 4);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->delay, 0);
    EXPECT_EQ(open->frameCount, 1);
}

TEST(FrameScanTest, TheLastAcceptedExtensionGivesTheDelayWhereverItStands) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    gifw::graphicControl(b, 50);
    plainImage(b, 0, 0, 4, 4);
    gifw::graphicControl(b, 7);
    plainImage(b, 0, 0, 4, 4);
    gifw::raw(b, {0x21, 0xF9, 0x03, 0x00, 0x63, 0x00, 0x00});  // not accepted: size 3
    gifw::trailer(b);
    gifw::graphicControl(b, 9);  // after the trailer: still scanned
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->delay, 9);
}

TEST(FrameScanTest, ExtensionInsideOtherDataSetsTheDelay) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    gifw::graphicControl(b, 5);
    plainImage(b, 0, 0, 4, 4);
    // A comment whose text holds 21 F9 04 .. delay 0x0102.
    gifw::comment(b, std::string("ab\x21\xF9\x04\x00\x02\x01\x00\x00z", 11));
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->delay, 0x0102);
}

TEST(FrameScanTest, DelayIsTheFull16BitValue) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    gifw::graphicControl(b, 0xFFFE);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->delay, 0xFFFE);
}

// ---- The fit test -----------------------------------------------------------

TEST(FrameScanTest, FitTestOnA10x10Canvas) {
    struct Case {
        int left, top, width, height;
        bool listed;
    };
    const Case cases[] = {
        {3, 0, 10, 10, true},    // as large as the canvas: listed wherever it stands
        {0, 65535, 10, 10, true},
        {2, 0, 9, 5, false},     // smaller and reaching outside
        {1, 0, 9, 5, true},      // smaller and inside, touching the edge
        {0, 6, 4, 5, false},
        {0, 5, 4, 5, true},
        {0, 0, 11, 10, false},   // wider than the canvas, not its size
        {0, 0, 10, 9, true},
        {0, 0, 0, 0, true},
        {10, 10, 0, 0, true},
        {11, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        GifBuilder b;
        gifw::header(b, 10, 10);
        const int32_t at = here(b);
        plainImage(b, c.left, c.top, c.width, c.height);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                 std::to_string(c.left) + "," + std::to_string(c.top);
        ASSERT_EQ(open->frameCount, c.listed ? 1 : 0) << what;
        if (c.listed) {
            EXPECT_EQ(open->frameOffsets[0], at) << what;
        }
    }
}

TEST(FrameScanTest, FitTestUsesTheCanvasRoundedUpToEven) {
    GifBuilder b;
    gifw::header(b, 5, 5);
    plainImage(b, 0, 0, 6, 6);
    plainImage(b, 0, 0, 7, 6);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 1);
}

TEST(FrameScanTest, ImageNotListedIsNotCountedYetTheScanGoesOn) {
    GifBuilder b;
    gifw::header(b, 10, 10);
    plainImage(b, 2, 0, 9, 5);
    const int32_t second = here(b);
    plainImage(b, 0, 0, 10, 10);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 1);
    EXPECT_EQ(open->frameOffsets[0], second);
}

// ---- False candidates and consumed bytes -----------------------------------

TEST(FrameScanTest, ColourEntry2C0000BeforeTwoBlackEntriesIsListedAsAFrame) {
    GifBuilder b;
    gifw::header(b, 10, 10, Palette{0x2C0000, 0x000000, 0x000000});  // padded to 4 entries
    const int32_t image = here(b);
    plainImage(b, 0, 0, 10, 10);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 2);
    EXPECT_EQ(open->frameOffsets[0], 13);  // the colour entry: an image 0 x 0 at the origin
    EXPECT_EQ(open->frameOffsets[1], image);
}

TEST(FrameScanTest, FalseCandidateOfWidth65535IsNotListedAndItsEightBytesAreConsumed) {
    // 2C, then left 0, top 0, width 65535, height 0; the ninth byte is a
    // 2C that starts a candidate which fits, and the eight bytes themselves
    // hold a 2C that would fit if it were looked at.
    const Bytes bytes{0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x2C, 0x00,  //
                      0x2C, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x00, 0x00};
    Scan scan(bytes, 10, 10);
    scan.run();
    EXPECT_EQ(scan.offsets(), std::vector<int32_t>{9});
}

TEST(FrameScanTest, RealSeparatorInsideACandidatesEightBytesIsMissed) {
    // The last global colour entry ends in 2C: its eight bytes reach into
    // the real image descriptor that follows, whose 2C is not looked at.
    GifBuilder b;
    gifw::header(b, 10, 10, Palette{0x000000, 0x00002C});
    ASSERT_EQ(b.bytes[18], 0x2C);
    const int32_t missed = here(b);
    plainImage(b, 0, 0, 10, 10);
    const int32_t found = here(b);
    plainImage(b, 0, 0, 10, 10);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(missed, 19);
    ASSERT_EQ(open->frameCount, 1);
    EXPECT_EQ(open->frameOffsets[0], found);
}

TEST(FrameScanTest, TheHeaderItselfIsScanned) {
    // Screen width 0x2C: the candidate at offset 6 reads left 0, top 0,
    // width 0 and height 0 from the descriptor and the two bytes after it.
    const Bytes bytes{'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    OpenedStream open(bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->canvasWidth, 44);
    EXPECT_EQ(open->canvasHeight, 0);
    ASSERT_EQ(open->frameCount, 1);
    EXPECT_EQ(open->frameOffsets[0], 6);
}

TEST(FrameScanTest, TheVersionBytesAreScannedToo) {
    // The scan starts at the signature's first byte, so even the version
    // bytes count. 2C 00 00 is a candidate that reads the rest of its
    // descriptor from the screen's bytes (left 0, top 10, width 10, height 0:
    // it fits the 10 x 10 canvas); 21 F9 04 is an extension whose delay is
    // the screen's bytes 7 and 8 (00 0A: 2560).
    struct Case {
        uint8_t version[3];
        std::vector<int32_t> offsets;
        int32_t delay;
    };
    const Case cases[] = {{{0x2C, 0x00, 0x00}, {3, 13}, 0}, {{0x21, 0xF9, 0x04}, {13}, 2560}};
    for (const Case &c : cases) {
        SCOPED_TRACE("version bytes " + std::to_string(c.version[0]));
        GifBuilder b;
        gifw::raw(b, {'G', 'I', 'F', c.version[0], c.version[1], c.version[2], 0x0A, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00});
        plainImage(b, 0, 0, 10, 10);  // at offset 13
        gifw::trailer(b);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        EXPECT_EQ(std::vector<int32_t>(open->frameOffsets, open->frameOffsets + open->frameCount), c.offsets);
        EXPECT_EQ(open->delay, c.delay);
        EXPECT_EQ(open.position(), 13);  // frames are still read from after the screen
    }
}

TEST(FrameScanTest, ByteAfterAnIntroducerIsNotLookedAtAgain) {
    // 21 2C: the 2C is taken as a label and is no candidate.
    {
        Scan scan(Bytes{0x21, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 10);
        scan.run();
        EXPECT_EQ(scan->frameCount, 0);
    }
    // 21 21 F9 04: the second 21 is the label, so no extension begins.
    {
        Scan scan(Bytes{0x21, 0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00}, 10, 10);
        scan.run();
        EXPECT_EQ(scan->delay, 0);
    }
    // 21 F9 2C: the 2C is taken as the size byte.
    {
        Scan scan(Bytes{0x21, 0xF9, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 10);
        scan.run();
        EXPECT_EQ(scan->frameCount, 0);
    }
}

TEST(FrameScanTest, FieldsPassedOverInAnExtensionAreNotLookedAt) {
    // A 2C as the packed fields, the index or the terminator of an accepted
    // extension, each followed by eight bytes that would fit: none of them
    // is looked at. The byte after the terminator is.
    const Bytes zeros(8, 0);
    const Bytes packed = cat({0x21, 0xF9, 0x04, 0x2C, 0x00, 0x00, 0x00, 0x00}, zeros);
    const Bytes index = cat({0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x2C, 0x00}, zeros);
    const Bytes terminator = cat({0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x2C}, zeros);
    const Bytes after = cat({0x21, 0xF9, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x2C}, zeros);
    for (const Bytes &bytes : {packed, index, terminator}) {
        Scan scan(bytes, 10, 10);
        scan.run();
        EXPECT_EQ(scan->frameCount, 0) << "2C at " << findBytes(bytes, {0x2C});
        EXPECT_EQ(scan->delay, 0);
    }
    Scan scan(after, 10, 10);
    scan.run();
    EXPECT_EQ(scan->delay, 3);
    EXPECT_EQ(scan.offsets(), std::vector<int32_t>{8});
}

TEST(FrameScanTest, DelayBytesAreNotLookedAt) {
    // Delay bytes 2C 00 followed by zeros: no candidate.
    {
        Scan scan(cat({0x21, 0xF9, 0x04, 0x00, 0x2C, 0x00, 0x00, 0x00}, Bytes(8, 0)), 10, 10);
        scan.run();
        EXPECT_EQ(scan->delay, 0x2C);
        EXPECT_EQ(scan->frameCount, 0);
    }
    // Delay bytes 21 F9 followed by 04: no second extension (whose delay
    // would be 0x0500).
    {
        Scan scan(Bytes{0x21, 0xF9, 0x04, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x00, 0x05, 0x00, 0x00}, 10, 10);
        scan.run();
        EXPECT_EQ(scan->delay, 0xF921);
    }
}

TEST(FrameScanTest, NoSeparatorAnywhereListsNothing) {
    GifBuilder b;
    gifw::header(b, 4, 4, Palette{0x112233});
    gifw::graphicControl(b, 8);
    gifw::comment(b, "no separator here");
    gifw::trailer(b);
    ASSERT_LT(findBytes(b.bytes, {0x2C}), 0);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 0);
    EXPECT_EQ(open->delay, 8);
}

// ---- The end of the data ----------------------------------------------------

TEST(FrameScanTest, StreamEndingInAnIntroducerOrAfter21F9KeepsTheDelay) {
    for (const Bytes &tail : {Bytes{0x21}, Bytes{0x21, 0xF9}}) {
        GifBuilder b;
        gifw::header(b, 4, 4);
        gifw::graphicControl(b, 7);
        gifw::raw(b, tail);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        EXPECT_EQ(open->delay, 7) << tail.size();
    }
}

TEST(FrameScanTest, StreamEndingRightAfter21F904GivesDelay0xFFFF) {
    GifBuilder b;
    gifw::header(b, 4, 4);
    gifw::graphicControl(b, 7);
    gifw::raw(b, {0x21, 0xF9, 0x04});
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->delay, 0xFFFF);

    ExactBuffer buffer(b.bytes);
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(delay, 655350);
    MorvanePelkinClose(handle);
}

TEST(FrameScanTest, StreamEndingInsideTheDelay) {
    struct Case {
        Bytes tail;
        int32_t delay;
    };
    for (const Case &c : {Case{{0x21, 0xF9, 0x04, 0x01}, 0xFFFF}, Case{{0x21, 0xF9, 0x04, 0x01, 0x34}, 0xFF34},
                          Case{{0x21, 0xF9, 0x04, 0x01, 0x34, 0x12}, 0x1234}}) {
        GifBuilder b;
        gifw::header(b, 4, 4);
        gifw::raw(b, c.tail);
        OpenedStream open(b.bytes);
        ASSERT_TRUE(open.opened());
        EXPECT_EQ(open->delay, c.delay) << c.tail.size();
    }
}

TEST(FrameScanTest, CandidateCutShortIsTestedWith0xFFBytesAndListedAtPositionMinus9) {
    // Canvas 2 x 65536. The stream ends after the width of a candidate: its
    // height reads 0xFFFF, which fits from top 0, so it is listed at the
    // position (the end) minus 9, two bytes before the 2C.
    GifBuilder b;
    gifw::header(b, 2, 65535);
    const int32_t at = here(b);
    gifw::raw(b, {0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->canvasHeight, 65536);
    ASSERT_EQ(open->frameCount, 1);
    EXPECT_EQ(open->frameOffsets[0], open->source->size - 9);
    EXPECT_EQ(open->frameOffsets[0], at - 2);
}

TEST(FrameScanTest, CandidateCutShortThatDoesNotFitEndsTheScan) {
    GifBuilder b;
    gifw::header(b, 10, 10);
    gifw::raw(b, {0x2C, 0x00, 0x00, 0x00});
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 0);
}

// ---- scanFrames on its own --------------------------------------------------

TEST(FrameScanTest, ScanAppendsAtFrameCountAndKeepsAnEarlierDelay) {
    const Bytes bytes{0x00, 0x2C, 0, 0, 0, 0, 0x0A, 0x00, 0x0A, 0x00, 0x00};
    Scan scan(bytes, 10, 10);
    scan->frameCount = 3;
    scan->frameOffsets[2] = 1234;
    scan->delay = 77;
    scan.run();
    ASSERT_EQ(scan->frameCount, 4);
    EXPECT_EQ(scan->frameOffsets[2], 1234);
    EXPECT_EQ(scan->frameOffsets[3], 1);
    EXPECT_EQ(scan->delay, 77);
}

TEST(FrameScanTest, ScanStartsWhereTheSourceStandsAndEndsAtOrPastTheEnd) {
    const Bytes bytes{0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0xF9, 0x04, 0x00};
    Scan scan(bytes, 10, 10);
    scan->source->position = 1;  // past the first 2C
    scan.run();
    EXPECT_EQ(scan->frameCount, 0);
    EXPECT_EQ(scan->delay, 0xFFFF);
    EXPECT_GE(scan->source->position, scan->source->size);
}

TEST(FrameScanTest, OpenRunsTheScanFromOffsetZero) {
    // A candidate inside the global colour table, before where the source
    // stands after the table, is still found.
    GifBuilder b;
    gifw::header(b, 10, 10, Palette{0x2C0000, 0x000000, 0x000000, 0x000000});
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(open->frameCount, 1);
    EXPECT_EQ(open.position(), 13 + 12);
}

// A choice of this library: past 1024 listed candidates the scan goes on
// without listing, so a later extension still sets the delay.
TEST(FrameScanTest, MoreThan1024CandidatesListTheFirst1024AndTheScanGoesOn) {
    GifBuilder b;
    gifw::header(b, 2, 2);
    std::vector<int32_t> expected;
    for (int i = 0; i < 1100; ++i) {
        gifw::graphicControl(b, i);
        if (expected.size() < 1024) expected.push_back(here(b));
        plainImage(b, 0, 0, 2, 2);
    }
    gifw::graphicControl(b, 4321);
    gifw::trailer(b);
    OpenedStream open(b.bytes);
    ASSERT_TRUE(open.opened());
    ASSERT_EQ(open->frameCount, 1024);
    EXPECT_EQ(std::vector<int32_t>(open->frameOffsets, open->frameOffsets + 1024), expected);
    EXPECT_EQ(open->delay, 4321);
    EXPECT_EQ(open->framePosition, 0);  // the field after the table is untouched

    ExactBuffer buffer(b.bytes);
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(frames, 1024);
    EXPECT_EQ(delay, 43210);
    MorvanePelkinClose(handle);
}

TEST(FrameScanTest, ScanStopsListingAtAFullTableEvenWhenStartedThere) {
    Scan scan(Bytes{0x2C, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 10);
    scan->frameCount = 1024;
    scan.run();
    EXPECT_EQ(scan->frameCount, 1024);
}

// ---- Against the model ------------------------------------------------------

TEST(FrameScanTest, PlainScanListsTheTwoFrameGifsSeparatorsAndDelay20) {
    const TwoFrameGif example = twoFrameGif();
    ModelScan m = modelScan(example.bytes, 10, 10);
    EXPECT_EQ(m.offsets, (std::vector<int32_t>{example.first, example.second}));
    EXPECT_EQ(m.delay, 20);
}

TEST(FrameScanTest, RandomStreamsScanAsTheModelSays) {
    // Bytes drawn mostly from those the scan reacts to, so that candidates,
    // extensions and their truncations come up often.
    const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0x04, 0x0A, 0x2C, 0x2C, 0x2C, 0x21, 0x21, 0xF9, 0xF9, 0xFF};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        const size_t length = random() % 120;
        Bytes bytes(length);
        for (uint8_t &byte : bytes)
            byte = (random() % 8 == 0) ? static_cast<uint8_t>(random()) : alphabet[random() % sizeof alphabet];
        const int32_t canvasWidth = static_cast<int32_t>(random() % 7) * 2;
        const int32_t canvasHeight = (random() % 16 == 0) ? 65536 : static_cast<int32_t>(random() % 7) * 2;

        Scan scan(bytes, canvasWidth, canvasHeight);
        scan.run();
        const ModelScan m = modelScan(bytes, canvasWidth, canvasHeight);
        ASSERT_EQ(scan.offsets(), m.offsets) << "round " << round;
        ASSERT_EQ(scan->delay, m.delay) << "round " << round;
        ASSERT_GE(scan->source->position, scan->source->size) << "round " << round;
    }
}
