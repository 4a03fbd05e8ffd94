// Each documented difference from libnsgif (docs/playback.md) on the
// smallest stream that shows it: what we deliver, what libnsgif delivers,
// and that the oracle comparison names that difference and finds nothing
// else. Where browsers and libnsgif part, we follow the browsers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nsgif_oracle.h"
#include "oracle_compare.h"
#include "playback_fixtures.h"
#include "playback_helpers.h"

using namespace pelkin_test;
using gifw::Bytes;

namespace {

// Palette indices 0 to 3 come out as these words, so a solid frame of index 1 reads as G. A plain
// 0 in an expected frame is a pixel left transparent.
const uint32_t R = kColours[0], G = kColours[1], B = kColours[2], W = kColours[3];

// One animation played from start to end by our calls. frames[i] and infos[i] describe the same
// frame, because a single playAll fills both.
struct Played {
    MorvanePelkinAnimationInfo info;
    std::vector<Frame> frames;
    std::vector<MorvanePelkinFrameInfo> infos;
};

// A header, the blocks written by `blocks`, a trailer.
Bytes stream(int width, int height, const gifw::Palette &palette, const std::function<void(gifw::GifBuilder &)> &blocks) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, palette);
    blocks(b);
    gifw::trailer(b);
    return b.bytes;
}

// Image data from codes as given (no end code unless listed).
Bytes rawImageData(int minCodeSize, const std::vector<gifw::Code> &codes) {
    // GIF image data opens with the minimum code size, ahead of the length-prefixed sub-blocks.
    // Each code carries its own bit width, so the caller must follow the width a decoder would
    // expect at that point.
    Bytes data = {static_cast<uint8_t>(minCodeSize)};
    const Bytes blocks = gifw::subBlocks(gifw::packCodes(codes));
    data.insert(data.end(), blocks.begin(), blocks.end());
    return data;
}

// Writes a bare image descriptor. The high byte of each 16-bit field is fixed at 0, so positions
// and sizes must stay below 256. With packed at 0 there is no local table and no interlacing, and
// the caller has to write the image data next.
void descriptor(gifw::GifBuilder &b, int left, int top, int width, int height, uint8_t packed = 0) {
    gifw::raw(b, {0x2C, static_cast<uint8_t>(left), 0, static_cast<uint8_t>(top), 0, static_cast<uint8_t>(width), 0,
                  static_cast<uint8_t>(height), 0, packed});
}

// `difference` is the name compareWithNsgif must list among those it applied. `check` pins down
// the exact values on both sides, which the comparison alone would not show.
struct Case {
    const char *difference;
    Bytes gif;
    std::function<void(const Played &ours, const NsgifResult &theirs)> check;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    // Disposal 2 on the first frame clears both pixels before the second frame draws pixel 1.
    // Pixel 0 is therefore left showing whatever the clear wrote: 0 for us, R for libnsgif.
    all.push_back({kDiffBackground,
                   animationOf(2, 1, kPalette, {solidFrame(0, 0, 2, 1, 1, 2), solidFrame(1, 0, 1, 1, 2)}),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[1], (Frame{0, B})) << "cleared to transparent";
                       EXPECT_EQ(theirs.frames[1], (std::vector<uint32_t>{R, B})) << "its background colour, index 0";
                   }});
    // A 3 x 3 image on a 2 x 2 screen: we deliver 4 pixels of it, while libnsgif reports a width
    // of 3.
    all.push_back({kDiffScreenSize, animationOf(2, 2, kPalette, {solidFrame(0, 0, 3, 3, 1)}),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.info.width, 2);
                       EXPECT_EQ(ours.frames[0], Frame(4, G)) << "cut to the screen as stored";
                       EXPECT_EQ(theirs.width, 3u) << "grown to the first frame";
                   }});
    // The table has two colours, so index 1 is inside it and index 3 is past its end. For libnsgif
    // only the alpha byte of that second pixel is checked.
    all.push_back({kDiffShortTable, stream(2, 1, {0xFF0000, 0x00FF00}, [](gifw::GifBuilder &b) {
                       gifw::image(b, 0, 0, 2, 1, {1, 3});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[0], (Frame{G, 0xFF000000u})) << "opaque black past the table";
                       EXPECT_EQ(theirs.frames[0][1] >> 24, 0u) << "a word with alpha 0";
                   }});
    // Eight colours give a minimum code size of 3: clear is 8, end is 9 and codes start 4 bits
    // wide. The data holds clear and then 7, the white entry, which already fills the 1 x 1 image,
    // so the frame counts as complete without code 9.
    all.push_back({kDiffImageData, stream(1, 1, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFF}, [](gifw::GifBuilder &b) {
                       descriptor(b, 0, 0, 1, 1);
                       gifw::raw(b, rawImageData(3, {{8, 4}, {7, 4}}));  // clear, 7: no end code
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[0], (Frame{W})) << "a missing end code loses nothing";
                       EXPECT_EQ(ours.infos[0].complete, 1);
                       EXPECT_EQ(theirs.frames[0], (std::vector<uint32_t>{0})) << "libnsgif drops the last index";
                   }});
    // A minimum code size of 12 would need 13-bit codes from the start, beyond GIF's limit of 12.
    // The sub-block around it is still well formed (length 1, one byte, terminator), so a reader
    // can step over it and reach the third image.
    all.push_back({kDiffCodeSize, stream(2, 1, kPalette, [](gifw::GifBuilder &b) {
                       gifw::image(b, 0, 0, 2, 1, {1, 1});
                       descriptor(b, 0, 0, 2, 1);
                       gifw::raw(b, {12, 1, 0xFF, 0});
                       gifw::image(b, 1, 0, 1, 1, {2});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       ASSERT_EQ(ours.frames.size(), 3u) << "every image is a frame";
                       EXPECT_EQ(ours.frames[1], (Frame{G, G})) << "the frame with no usable data draws nothing";
                       EXPECT_EQ(ours.infos[1].complete, 0);
                       EXPECT_EQ(ours.frames[2], (Frame{G, B}));
                       EXPECT_EQ(theirs.frames.size(), 1u) << "libnsgif lists none from there on";
                   }});
    // The byte 0x3B stands where a minimum code size belongs, followed by an empty chain of
    // sub-blocks. Read by position it is data and the third image follows; read as a trailer it
    // ends the stream after one frame.
    all.push_back({kDiffTrailerInData, stream(2, 1, kPalette, [](gifw::GifBuilder &b) {
                       gifw::image(b, 0, 0, 2, 1, {1, 1});
                       descriptor(b, 1, 0, 1, 1);
                       gifw::raw(b, {0x3B, 0});  // a trailer byte for the minimum code size
                       gifw::image(b, 1, 0, 1, 1, {2});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames.size(), 3u);
                       EXPECT_EQ(theirs.frames.size(), 1u);
                   }});
    // The second image draws indices 1 and 2 over R, R. With index 1 still transparent the first
    // pixel would stay R; with the second control replacing the first entirely it becomes G, and
    // the delay of 30 hundredths is reported as 300 ms.
    all.push_back({kDiffControl, stream(2, 1, kPalette, [](gifw::GifBuilder &b) {
                       gifw::image(b, 0, 0, 2, 1, {0, 0});
                       gifw::graphicControl(b, 20, 1);  // transparent index 1 ...
                       gifw::graphicControl(b, 30);     // ... replaced by a second control without one
                       gifw::image(b, 0, 0, 2, 1, {1, 2});
                       // A Graphic Control normally has 4 bytes. Ours ignores this one whole, so
                       // the 50 in it is not taken as a delay and the third frame reports 0.
                       gifw::extension(b, 0xF9, {{0x01, 50, 0}});  // a 3-byte control: says nothing
                       gifw::image(b, 0, 0, 1, 1, {3});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[1], (Frame{G, B})) << "the last control counts whole";
                       EXPECT_EQ(ours.infos[1].delayMs, 300);
                       EXPECT_EQ(theirs.frames[1], (std::vector<uint32_t>{R, B})) << "libnsgif keeps the first's transparency";
                       EXPECT_EQ(ours.infos[2].delayMs, 0);
                       EXPECT_NE(theirs.delays[2], 0u) << "libnsgif reads a delay past the sub-block";
                   }});
    // The terminator comes straight after the label, so the extension ends there and the image
    // that follows must still be found.
    all.push_back({kDiffEmptyExtension, stream(2, 1, kPalette, [](gifw::GifBuilder &b) {
                       gifw::raw(b, {0x21, 0x01, 0x00});  // a plain text extension with nothing in it
                       gifw::image(b, 0, 0, 2, 1, {1, 2});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[0], (Frame{G, B}));
                       EXPECT_TRUE(theirs.frames.empty()) << "libnsgif reads the image as sub-blocks";
                   }});
    // The sub-block holds the id 1, the count 3 as a 16-bit little-endian number and one byte more
    // than the usual three. We read the count despite the extra byte.
    all.push_back({kDiffLoopBlock, stream(1, 1, kPalette, [](gifw::GifBuilder &b) {
                       gifw::extension(b, 0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                                                 Bytes{1, 3, 0, 0}});  // the loops in a 4-byte sub-block
                       gifw::image(b, 0, 0, 1, 1, {1});
                   }),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.info.loopCount, 3);
                       EXPECT_EQ(theirs.loopMax, 1) << "no loops for libnsgif: played once";
                   }});
    FrameSpec tall = solidFrame(1, 0, 2, 5, 2);
    tall.interlaced = true;
    // Listed top to bottom, the rows are {0,1}, {1,2}, {2,3}, {3,0}, {0,1}. Interlacing stores
    // five rows in the order 0, 4, 2, 1, 3, so row 1 comes fourth in the data. A decoder that puts
    // the second stored row on screen row 1 shows row 4 there: R, G instead of G, B.
    tall.indices = {0, 1, 1, 2, 2, 3, 3, 0, 0, 1};
    // Not the first frame, which libnsgif would grow its screen to.
    all.push_back({kDiffInterlacedCut, animationOf(3, 2, kPalette, {solidFrame(0, 0, 3, 2, 3), tall}),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.frames[1], (Frame{W, R, G, W, G, B})) << "rows 0 and 1 of the image";
                       EXPECT_EQ(theirs.frames[1], (std::vector<uint32_t>{W, R, G, W, R, G})) << "row 4 placed as row 1";
                   }});
    {
        Bytes cut = animationOf(4, 4, kPalette, {solidFrame(0, 0, 4, 4, 1), FrameSpec{}});
        FrameSpec noisy = solidFrame(0, 0, 4, 4, 0);
        // The pattern starts 0, 3, 2, 2, 1. Its first index is 0, so a decoded first pixel is R
        // and can be told from the G of the frame beneath.
        for (size_t i = 0; i < noisy.indices.size(); ++i) noisy.indices[i] = static_cast<uint8_t>((i * 7 + i / 3) % 4);
        cut = animationOf(4, 4, kPalette, {solidFrame(0, 0, 4, 4, 1), noisy});
        // The five bytes are the trailer, the block terminator and three bytes of data, so the
        // length byte now promises more than the stream holds.
        cut.resize(cut.size() - 5);  // the second image's only sub-block, cut short
        // `noisy` is captured by value because the check runs after this block has ended and the
        // list has been returned; a reference would dangle.
        all.push_back({kDiffCutData, cut, [noisy](const Played &ours, const NsgifResult &theirs) {
                           ASSERT_EQ(ours.frames.size(), 2u);
                           EXPECT_EQ(ours.infos[1].complete, 0);
                           EXPECT_TRUE(ours.info.truncated);
                           EXPECT_EQ(ours.frames[1][0], kColours[noisy.indices[0]]) << "decoded as far as it goes";
                           EXPECT_EQ(theirs.frames[1], std::vector<uint32_t>(16, G)) << "libnsgif drops the cut sub-block";
                       }});
    }
    // Without a Graphic Control the stream stores no delay at all, so the value reported is each
    // decoder's own choice.
    FrameSpec bare = solidFrame(0, 0, 1, 1, 1);
    bare.control = false;
    all.push_back({kDiffNoDelay, animationOf(1, 1, kPalette, {bare}),
                   [](const Played &ours, const NsgifResult &theirs) {
                       EXPECT_EQ(ours.infos[0].delayMs, 0) << "nothing stored";
                       EXPECT_EQ(theirs.delays[0], 10u) << "libnsgif's default";
                   }});
    return all;
}

}  // namespace

TEST(PlaybackDifferences, EachOnItsOwnFixture) {
    for (const Case &c : cases()) {
        Playback p(c.gif);
        ASSERT_TRUE(p.ok()) << c.difference;
        Played ours{p.info(), {}, {}};
        ours.frames = p.playAll(&ours.infos);
        const NsgifResult theirs = nsgifDecode(c.gif);
        // Only our side must have frames: in the empty extension case libnsgif delivers none, and
        // the check expects that.
        ASSERT_FALSE(ours.frames.empty()) << c.difference;
        c.check(ours, theirs);
        // The comparison starts again from the bytes, apart from the two results above. It must
        // find no fault and also name this difference, so a rule that stopped matching its own
        // fixture fails here.
        const OracleResult result = compareWithNsgif(c.gif);
        std::string faults;
        for (const std::string &f : result.faults) faults += "\n  " + f;
        EXPECT_TRUE(result.faults.empty()) << c.difference << faults;
        EXPECT_EQ(result.applied.count(c.difference), 1u) << c.difference << ": not recognised";
    }
}

// libnsgif reports disposal 4 as 3; we report what is stored (and restore
// for both).
TEST(PlaybackDifferences, DisposalFourReportedAsStored) {
    // The second frame paints pixel 0 G with disposal 4, and the third draws only pixel 1. R in
    // pixel 0 at the end shows the earlier content was restored; keeping the frame would leave G.
    const Bytes gif = animationOf(2, 1, kPalette, {solidFrame(0, 0, 2, 1, 0), solidFrame(0, 0, 1, 1, 1, 4), solidFrame(1, 0, 1, 1, 2)});
    Playback p(gif);
    std::vector<MorvanePelkinFrameInfo> infos;
    const std::vector<Frame> frames = p.playAll(&infos);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(infos[1].disposal, 4);
    EXPECT_EQ(frames[2], (Frame{R, B}));
    const NsgifResult theirs = nsgifDecode(gif);
    EXPECT_EQ(theirs.disposals[1], 3u);
    // The pixels agree, so the difference lies in the reported number alone.
    EXPECT_EQ(theirs.frames[2], frames[2]);
}
