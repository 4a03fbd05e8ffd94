// The standard playback calls' own behaviour: what an open reports, why it
// fails, composition with disposal, the keep-buffer mode, seeks, dirty
// rectangles and cut streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "playback_fixtures.h"
#include "playback_helpers.h"
#include "temp_files.h"

using namespace pelkin_test;
using gifw::Bytes;

namespace {

const uint32_t R = kColours[0], G = kColours[1], B = kColours[2], W = kColours[3];

// The animations the seek, keep-buffer and dirty rectangle tests play:
// every disposal, transparency, frames partly off the screen, a frame that
// covers the screen but whose data falls short, and random ones.
std::vector<Bytes> playedAnimations() {
    std::vector<Bytes> all;
    for (uint32_t seed = 1; seed <= 12; ++seed) all.push_back(randomAnimation(seed, 9 + static_cast<int>(seed % 4), 7, 24));
    FrameSpec covering = solidFrame(0, 0, 6, 4, 1);
    covering.indices.resize(10);  // covers 10 of the screen's 24 pixels, the rest as before
    all.push_back(animationOf(6, 4, kPalette,
                              {solidFrame(0, 0, 6, 4, 0), covering, solidFrame(1, 1, 2, 2, 2, 3), solidFrame(0, 0, 6, 4, 3),
                               solidFrame(2, 0, 2, 2, 1, 2), solidFrame(0, 0, 3, 3, 2)}));
    // Full opaque frames one after another (drawn without the canvas), one
    // of them short of covering the screen.
    all.push_back(animationOf(5, 3, kPalette,
                              {solidFrame(0, 0, 5, 3, 0), solidFrame(0, 0, 5, 3, 1), covering, solidFrame(0, 0, 6, 4, 3),
                               solidFrame(1, 1, 2, 1, 0), solidFrame(0, 0, 5, 3, 2), solidFrame(0, 0, 5, 3, 1)}));
    return all;
}

}  // namespace

TEST(PlaybackOpen, InfoAsStored) {
    struct Case {
        const char *what;
        Bytes gif;
        int32_t width, height, frames, loops, truncated;
    };
    const Bytes one = animationOf(5, 3, kPalette, {solidFrame(0, 0, 5, 3, 1)});
    Bytes cut = one;
    cut.resize(cut.size() - 3);  // inside the image data: the frame is there, cut
    Bytes twoLoops = animationOf(2, 2, kPalette, {solidFrame(0, 0, 2, 2, 1)}, 7);
    {  // a second looping extension after the image, the trailer moved behind it
        gifw::GifBuilder b;
        b.bytes.assign(twoLoops.begin(), twoLoops.end() - 1);
        gifw::netscapeLoop(b, 2);
        gifw::trailer(b);
        twoLoops = b.bytes;
    }
    Bytes animexts = animationOf(2, 2, kPalette, {solidFrame(0, 0, 2, 2, 1)}, 9);
    const std::string netscape = "NETSCAPE2.0";
    std::memcpy(&*std::search(animexts.begin(), animexts.end(), netscape.begin(), netscape.end()), "ANIMEXTS1.0", 11);
    std::vector<FrameSpec> many;
    for (int i = 0; i < 1500; ++i) many.push_back(solidFrame(i % 2, 0, 1, 1, static_cast<uint8_t>(i % 4)));
    Bytes stray = one;
    stray.back() = 0x00;  // a byte that begins no block where the trailer was
    const Case cases[] = {
        {"odd screen sizes, not rounded", one, 5, 3, 1, 0, 0},
        {"cut in the image data", cut, 5, 3, 1, 0, 1},
        {"no trailer", Bytes(one.begin(), one.end() - 1), 5, 3, 1, 0, 1},
        {"a stray byte for a trailer", stray, 5, 3, 1, 0, 1},
        {"loop 0 is forever", animationOf(2, 2, kPalette, {solidFrame(0, 0, 2, 2, 1)}, 0), 2, 2, 1, -1, 0},
        {"loop 3 repeats three times", animationOf(2, 2, kPalette, {solidFrame(0, 0, 2, 2, 1)}, 3), 2, 2, 1, 3, 0},
        {"the last looping extension counts", twoLoops, 2, 2, 1, 2, 0},
        {"ANIMEXTS1.0 as NETSCAPE2.0", animexts, 2, 2, 1, 9, 0},
        {"1500 frames, no cap", animationOf(2, 1, kPalette, many), 2, 1, 1500, 0, 0},
    };
    for (const Case &c : cases) {
        Playback p(c.gif);
        ASSERT_TRUE(p.ok()) << c.what << ": " << MorvanePelkinErrorText(p.error());
        EXPECT_EQ(p.error(), PELKIN_ERROR_NONE) << c.what;
        EXPECT_EQ(p.info().width, c.width) << c.what;
        EXPECT_EQ(p.info().height, c.height) << c.what;
        EXPECT_EQ(p.info().frameCount, c.frames) << c.what;
        EXPECT_EQ(p.info().loopCount, c.loops) << c.what;
        EXPECT_EQ(p.info().truncated, c.truncated) << c.what;
        EXPECT_EQ(static_cast<int32_t>(p.playAll().size()), c.frames) << c.what;
    }
}

TEST(PlaybackOpen, Errors) {
    const Bytes good = animationOf(4, 4, kPalette, {solidFrame(0, 0, 4, 4, 1)});
    gifw::GifBuilder noImage;
    gifw::header(noImage, 4, 4, kPalette);
    gifw::graphicControl(noImage, 5);  // a control without an image
    gifw::trailer(noImage);
    Bytes notGif = good;
    notGif[0] = 'J';
    Bytes inTable(good.begin(), good.begin() + 16);  // cut inside the global table
    gifw::GifBuilder big;
    gifw::header(big, 8193, 8192, kPalette);  // one column over the default limit; no image needed to refuse it
    struct Case {
        const char *what;
        Bytes gif;
        uint32_t maxPixels;
        int32_t error;
    };
    const Case cases[] = {
        {"one byte", Bytes{'G'}, 0, PELKIN_ERROR_NOT_A_GIF},
        {"shorter than a screen descriptor", Bytes(good.begin(), good.begin() + 12), 0, PELKIN_ERROR_NOT_A_GIF},
        {"no signature", notGif, 0, PELKIN_ERROR_NOT_A_GIF},
        {"no image before the trailer", noImage.bytes, 0, PELKIN_ERROR_NO_IMAGE},
        {"cut in the global table", inTable, 0, PELKIN_ERROR_NO_IMAGE},
        {"cut before the image data begins", Bytes(good.begin(), good.begin() + 35), 0, PELKIN_ERROR_NO_IMAGE},
        {"screen over the option's limit", good, 15, PELKIN_ERROR_TOO_LARGE},
        {"screen at the option's limit", good, 16, PELKIN_ERROR_NONE},
        {"screen over the default limit", big.bytes, 0, PELKIN_ERROR_TOO_LARGE},
    };
    for (const Case &c : cases) {
        Playback p(c.gif, 0, c.maxPixels);
        EXPECT_EQ(p.error(), c.error) << c.what;
        EXPECT_EQ(p.ok(), c.error == PELKIN_ERROR_NONE) << c.what;
    }

    // Arguments: a null buffer or info, a size field too small; outError may be null.
    MorvanePelkinAnimationInfo info{};
    info.size = sizeof info;
    int32_t error = -1;
    EXPECT_EQ(MorvanePelkinOpenAnimation(nullptr, 10, nullptr, &info, &error), nullptr);
    EXPECT_EQ(error, PELKIN_ERROR_BAD_ARGUMENT);
    error = -1;
    EXPECT_EQ(MorvanePelkinOpenAnimation(good.data(), static_cast<int32_t>(good.size()), nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, PELKIN_ERROR_BAD_ARGUMENT);
    MorvanePelkinAnimationInfo small{};
    small.size = sizeof small - 4;
    error = -1;
    EXPECT_EQ(MorvanePelkinOpenAnimation(good.data(), static_cast<int32_t>(good.size()), nullptr, &small, &error), nullptr);
    EXPECT_EQ(error, PELKIN_ERROR_BAD_ARGUMENT);
    MorvanePelkinAnimationOptions options = {sizeof options - 4, 0, 0};
    error = -1;
    EXPECT_EQ(MorvanePelkinOpenAnimation(good.data(), static_cast<int32_t>(good.size()), &options, &info, &error), nullptr);
    EXPECT_EQ(error, PELKIN_ERROR_BAD_ARGUMENT);
    for (int32_t size : {0, -1}) {
        error = -1;
        EXPECT_EQ(MorvanePelkinOpenAnimation(good.data(), size, nullptr, &info, &error), nullptr);
        EXPECT_EQ(error, PELKIN_ERROR_NOT_A_GIF) << "a size of " << size;
    }
    MorvanePelkinAnimation a = MorvanePelkinOpenAnimation(good.data(), static_cast<int32_t>(good.size()), nullptr, &info, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(info.width, 4);
    MorvanePelkinCloseAnimation(a);
    error = -1;
    EXPECT_EQ(MorvanePelkinOpenAnimationFile(nullptr, nullptr, &info, &error), nullptr);
    EXPECT_EQ(error, PELKIN_ERROR_BAD_ARGUMENT);
    MorvanePelkinCloseAnimation(nullptr);
}

TEST(PlaybackOpen, ErrorTexts) {
    std::set<std::string> texts;
    for (int32_t code = PELKIN_ERROR_NONE; code <= PELKIN_ERROR_OUT_OF_MEMORY; ++code) {
        ASSERT_NE(MorvanePelkinErrorText(code), nullptr);
        texts.insert(MorvanePelkinErrorText(code));
    }
    const std::string unknown = MorvanePelkinErrorText(PELKIN_ERROR_OUT_OF_MEMORY + 1);
    EXPECT_EQ(unknown, MorvanePelkinErrorText(-1));
    texts.insert(unknown);
    EXPECT_EQ(texts.size(), static_cast<size_t>(PELKIN_ERROR_OUT_OF_MEMORY + 2)) << "every code has a text of its own";
}

TEST(PlaybackRead, ArgumentsAndTheEnd) {
    Playback p(animationOf(2, 2, kPalette, {solidFrame(0, 0, 2, 2, 1, 0), solidFrame(0, 0, 1, 1, 2)}));
    ASSERT_TRUE(p.ok());
    Frame pixels(4, kPoison);
    MorvanePelkinFrameInfo frame{};
    frame.size = sizeof frame - 4;
    EXPECT_EQ(MorvanePelkinReadAnimationFrame(p.get(), pixels.data(), &frame), 0) << "a frame info too small";
    EXPECT_EQ(MorvanePelkinReadAnimationFrame(p.get(), nullptr, nullptr), 0);
    EXPECT_EQ(MorvanePelkinReadAnimationFrame(nullptr, pixels.data(), nullptr), 0);
    EXPECT_EQ(pixels, Frame(4, kPoison)) << "a refused read writes nothing";
    EXPECT_EQ(MorvanePelkinReadAnimationFrame(p.get(), pixels.data(), nullptr), 1) << "the frame info may be null";
    EXPECT_EQ(p.read(pixels, &frame), 1);
    EXPECT_EQ(frame.index, 1);
    const Frame last = pixels;
    EXPECT_EQ(p.read(pixels, &frame), 0) << "past the last frame";
    EXPECT_EQ(pixels, last);
    EXPECT_EQ(MorvanePelkinSeekAnimation(p.get(), 2), 0);
    EXPECT_EQ(MorvanePelkinSeekAnimation(p.get(), -1), 0);
    EXPECT_EQ(MorvanePelkinSeekAnimation(nullptr, 0), 0);
    EXPECT_EQ(p.read(pixels, &frame), 0) << "a refused seek changes nothing";
    EXPECT_EQ(MorvanePelkinSeekAnimation(p.get(), 0), 1);
    EXPECT_EQ(p.read(pixels, &frame), 1);
    EXPECT_EQ(frame.index, 0);
    EXPECT_EQ(pixels, Frame(4, G));
}

// Frame by frame, what each composition rule leaves on a 4 x 1 or 3 x 2
// screen (R, G, B, W: indices 0-3; 0: nothing drawn).
TEST(PlaybackCompose, Rules) {
    FrameSpec interlaced = solidFrame(1, 0, 2, 5, 2);
    interlaced.interlaced = true;
    interlaced.indices = {0, 1, 1, 2, 2, 3, 3, 0, 0, 1};  // rows 0-4 top to bottom; rows 2-4 are off the screen
    FrameSpec local = solidFrame(0, 0, 2, 1, 0);
    local.local = {0x112233, 0x445566};
    local.indices = {0, 1};
    FrameSpec seeThrough = solidFrame(0, 0, 4, 1, 1, 0, 1);
    seeThrough.indices = {1, 2, 1, 0};
    struct Case {
        const char *what;
        int width, height;
        std::vector<FrameSpec> frames;
        std::vector<Frame> expected;
    };
    const Case cases[] = {
        {"2 clears the rectangle to transparent", 4, 1,
         {solidFrame(0, 0, 4, 1, 0), solidFrame(1, 0, 2, 1, 1, 2), solidFrame(3, 0, 1, 1, 2)},
         {{R, R, R, R}, {R, G, G, R}, {R, 0, 0, B}}},
        {"3 restores what was before", 4, 1,
         {solidFrame(0, 0, 4, 1, 0), solidFrame(1, 0, 2, 1, 1, 3), solidFrame(3, 0, 1, 1, 2)},
         {{R, R, R, R}, {R, G, G, R}, {R, R, R, B}}},
        {"4 restores as 3 does", 4, 1,
         {solidFrame(0, 0, 4, 1, 0), solidFrame(0, 0, 2, 1, 1, 4), solidFrame(3, 0, 1, 1, 2)},
         {{R, R, R, R}, {G, G, R, R}, {R, R, R, B}}},
        {"5-7 keep", 4, 1,
         {solidFrame(0, 0, 4, 1, 0, 5), solidFrame(1, 0, 1, 1, 1, 6), solidFrame(2, 0, 1, 1, 2, 7), solidFrame(3, 0, 1, 1, 3)},
         {{R, R, R, R}, {R, G, R, R}, {R, G, B, R}, {R, G, B, W}}},
        {"a first frame restoring to previous leaves an empty screen", 4, 1,
         {solidFrame(0, 0, 2, 1, 0, 3), solidFrame(2, 0, 1, 1, 1)},
         {{R, R, 0, 0}, {0, 0, G, 0}}},
        {"two restores in a row", 4, 1,
         {solidFrame(0, 0, 4, 1, 0), solidFrame(0, 0, 1, 1, 1, 3), solidFrame(1, 0, 1, 1, 2, 3), solidFrame(3, 0, 1, 1, 3)},
         {{R, R, R, R}, {G, R, R, R}, {R, B, R, R}, {R, R, R, W}}},
        {"transparency on every frame, at the origin too", 4, 1,
         {solidFrame(0, 0, 4, 1, 0), seeThrough},
         {{R, R, R, R}, {R, B, R, R}}},
        {"images cut to the screen", 3, 2,
         {solidFrame(2, 1, 5, 5, 1), solidFrame(3, 0, 2, 2, 2), solidFrame(0, 2, 2, 2, 2)},
         {{0, 0, 0, 0, 0, G}, {0, 0, 0, 0, 0, G}, {0, 0, 0, 0, 0, G}}},
        {"interlaced, taller than the screen", 3, 2, {interlaced}, {{0, R, G, 0, G, B}}},
        {"a local table for one frame", 3, 1, {local, solidFrame(2, 0, 1, 1, 1)},
         {{0xFF112233u, 0xFF445566u, 0}, {0xFF112233u, 0xFF445566u, G}}},
        {"an empty frame", 2, 1, {solidFrame(0, 0, 2, 1, 1, 2), solidFrame(1, 0, 0, 0, 2)}, {{G, G}, {0, 0}}},
    };
    for (const Case &c : cases) {
        Playback p(animationOf(c.width, c.height, kPalette, c.frames));
        ASSERT_TRUE(p.ok()) << c.what;
        std::vector<MorvanePelkinFrameInfo> infos;
        EXPECT_EQ(p.playAll(&infos), c.expected) << c.what;
        for (size_t i = 0; i < infos.size(); ++i) {
            EXPECT_EQ(infos[i].disposal, c.frames[i].disposal) << c.what << ": reported as stored";
            EXPECT_EQ(infos[i].complete, 1) << c.what;
        }
    }
}

TEST(PlaybackCompose, DelaysAndCompleteness) {
    FrameSpec fast = solidFrame(0, 0, 2, 2, 1);
    fast.delayCs = 1;
    FrameSpec none = solidFrame(0, 0, 2, 2, 2);
    none.control = false;
    FrameSpec slow = solidFrame(0, 0, 2, 2, 3);
    slow.delayCs = 65535;
    FrameSpec short_ = solidFrame(0, 0, 2, 2, 0);
    short_.indices.resize(3);  // one pixel short: it stays as before
    Playback p(animationOf(2, 2, kPalette, {fast, none, slow, short_}));
    ASSERT_TRUE(p.ok());
    std::vector<MorvanePelkinFrameInfo> infos;
    const std::vector<Frame> frames = p.playAll(&infos);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0].delayMs, 10) << "delays are reported as stored, 1 included";
    EXPECT_EQ(infos[1].delayMs, 0) << "no Graphic Control: no delay";
    EXPECT_EQ(infos[2].delayMs, 655350);
    EXPECT_EQ(infos[3].complete, 0);
    EXPECT_EQ(frames[3], (Frame{R, R, R, W}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(infos[static_cast<size_t>(i)].index, i);
}

// A first frame that would cover the screen is drawn without clearing it
// first; when its data falls short, the rest must still come out empty: on
// its own (composed in the caller's pixels), before another frame, in both
// modes, and again after a seek back to it.
TEST(PlaybackCompose, FirstFrameShortOfCovering) {
    FrameSpec first = solidFrame(0, 0, 2, 2, 0);
    first.indices.resize(3);
    const Bytes single = animationOf(2, 2, kPalette, {first});
    const Bytes two = animationOf(2, 2, kPalette, {first, solidFrame(0, 0, 1, 1, 1)});
    for (const Bytes &gif : {single, two}) {
        for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
            Playback p(gif, flags);
            ASSERT_TRUE(p.ok());
            Frame pixels(4, kPoison);
            for (int pass = 0; pass < 2; ++pass) {
                // A fresh buffer each time unless the option promises the same one.
                if (!flags) pixels.assign(4, kPoison);
                MorvanePelkinFrameInfo frame{};
                ASSERT_EQ(p.read(pixels, &frame), 1);
                EXPECT_EQ(pixels, (Frame{R, R, R, 0})) << "pass " << pass << ", flags " << flags;
                EXPECT_EQ(frame.complete, 0);
                ASSERT_EQ(MorvanePelkinSeekAnimation(p.get(), 0), 1);
            }
        }
    }
}

// A seek to any index delivers what playing from the start shows there,
// from any state: every pair (position before, index) on every animation,
// and in both modes.
TEST(PlaybackSeek, EqualsSequentialPlay) {
    for (const Bytes &gif : playedAnimations()) {
        for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
            Playback sequential(gif);
            ASSERT_TRUE(sequential.ok());
            const std::vector<Frame> expected = sequential.playAll();
            const int32_t count = static_cast<int32_t>(expected.size());
            Playback p(gif, flags);
            Frame pixels(p.words(), kPoison);
            for (int32_t before = 0; before <= count; ++before) {
                for (int32_t index = 0; index < count; ++index) {
                    // Play up to `before`, then seek to `index`.
                    ASSERT_EQ(MorvanePelkinSeekAnimation(p.get(), 0), 1);
                    for (int32_t i = 0; i < before; ++i) ASSERT_EQ(p.read(pixels), 1);
                    ASSERT_EQ(MorvanePelkinSeekAnimation(p.get(), index), 1);
                    MorvanePelkinFrameInfo frame{};
                    ASSERT_EQ(p.read(pixels, &frame), 1);
                    ASSERT_EQ(frame.index, index);
                    ASSERT_EQ(pixels, expected[static_cast<size_t>(index)])
                        << "seek from " << before << " to " << index << ", flags " << flags;
                    EXPECT_EQ(frame.dirtyWidth * frame.dirtyHeight, p.info().width * p.info().height)
                        << "the first read after a seek is the whole screen";
                }
            }
        }
    }
}

// With the keep-buffer promise a read writes only what changes, and the
// buffer then holds exactly what a whole-screen read delivers, over a
// random walk of reads and seeks. Every pixel that differs from the frame
// before lies in the reported dirty rectangle.
TEST(PlaybackKeep, EqualsWholeWritesAndDirtyCoversChanges) {
    std::mt19937 random(7);
    for (const Bytes &gif : playedAnimations()) {
        Playback whole(gif);
        Playback kept(gif, PELKIN_KEEP_FRAME_BUFFER);
        ASSERT_TRUE(whole.ok() && kept.ok());
        const int32_t count = whole.info().frameCount;
        const int32_t width = whole.info().width;
        Frame keptPixels(kept.words(), kPoison);
        Frame shown;
        for (int step = 0; step < 200; ++step) {
            if (random() % 5 == 0) {
                const int32_t index = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
                ASSERT_EQ(MorvanePelkinSeekAnimation(whole.get(), index), 1);
                ASSERT_EQ(MorvanePelkinSeekAnimation(kept.get(), index), 1);
            }
            Frame wholePixels(whole.words(), kPoison);
            MorvanePelkinFrameInfo a{}, b{};
            const int32_t read = whole.read(wholePixels, &a);
            ASSERT_EQ(kept.read(keptPixels, &b), read);
            if (!read) {
                ASSERT_EQ(MorvanePelkinSeekAnimation(whole.get(), 0), 1);
                ASSERT_EQ(MorvanePelkinSeekAnimation(kept.get(), 0), 1);
                continue;
            }
            ASSERT_EQ(std::count(wholePixels.begin(), wholePixels.end(), kPoison), 0) << "a whole-screen read";
            ASSERT_EQ(keptPixels, wholePixels) << "step " << step << ", frame " << a.index;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the same frame info";
            if (!shown.empty()) {
                for (size_t i = 0; i < shown.size(); ++i) {
                    if (shown[i] == wholePixels[i]) continue;
                    const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(width));
                    const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(width));
                    ASSERT_TRUE(x >= a.dirtyLeft && x < a.dirtyLeft + a.dirtyWidth && y >= a.dirtyTop &&
                                y < a.dirtyTop + a.dirtyHeight)
                        << "pixel " << x << "," << y << " changed outside the dirty rectangle of frame " << a.index;
                }
            }
            shown = wholePixels;
        }
    }
}

TEST(PlaybackDirty, Rectangles) {
    // 6 x 4: a full frame, a placed one, its disposal 2 cleared under the
    // next placed one, a frame off the screen (nothing changes).
    Playback p(animationOf(6, 4, kPalette,
                           {solidFrame(0, 0, 6, 4, 0), solidFrame(1, 1, 2, 2, 1, 2), solidFrame(4, 2, 1, 2, 2),
                            solidFrame(7, 0, 2, 2, 3)}));
    ASSERT_TRUE(p.ok());
    std::vector<MorvanePelkinFrameInfo> infos;
    p.playAll(&infos);
    ASSERT_EQ(infos.size(), 4u);
    const int32_t expected[4][4] = {{0, 0, 6, 4}, {1, 1, 2, 2}, {1, 1, 4, 3}, {0, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        const MorvanePelkinFrameInfo &f = infos[i];
        EXPECT_EQ((std::vector<int32_t>{f.dirtyLeft, f.dirtyTop, f.dirtyWidth, f.dirtyHeight}),
                  (std::vector<int32_t>(expected[i], expected[i] + 4)))
            << "frame " << i;
    }
}

// A stream cut anywhere opens as far as its first image's data has begun,
// plays without harm, says it was cut, and marks the frame its cut left
// short incomplete (PlaybackOracle.EveryCut: every cut also agrees with
// libnsgif).
TEST(PlaybackTruncation, EveryCut) {
    const Bytes gif = cutFixture();
    int32_t framesBefore = 0;
    for (size_t length = 1; length <= gif.size(); ++length) {
        const Bytes cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length));
        Playback p(cut);
        if (!p.ok()) {
            EXPECT_TRUE(p.error() == PELKIN_ERROR_NOT_A_GIF || p.error() == PELKIN_ERROR_NO_IMAGE) << length;
            EXPECT_EQ(framesBefore, 0) << "a longer cut lost the frames a shorter one had, at " << length;
            continue;
        }
        EXPECT_EQ(p.info().truncated, length < gif.size() ? 1 : 0) << length;
        EXPECT_GE(p.info().frameCount, framesBefore) << length;
        framesBefore = p.info().frameCount;
        std::vector<MorvanePelkinFrameInfo> infos;
        const std::vector<Frame> frames = p.playAll(&infos);
        ASSERT_EQ(static_cast<int32_t>(frames.size()), p.info().frameCount) << length;
        for (const Frame &f : frames) EXPECT_EQ(std::count(f.begin(), f.end(), kPoison), 0) << length;
        // Only the last frame can be short, and only when the cut is in it.
        for (size_t i = 0; i + 1 < infos.size(); ++i) EXPECT_EQ(infos[i].complete, 1) << length;
    }
    EXPECT_EQ(framesBefore, 4);
}

// Opens by UTF-8 file name: the file is loaded for the animation alone, and
// each failure says why; a FIFO without a writer is refused at once.
TEST(PlaybackOpenFile, NamesAndFailures) {
    temp_files::TempDir dir;
    const Bytes gif = animationOf(3, 2, kPalette, {solidFrame(0, 0, 3, 2, 2), solidFrame(1, 0, 1, 1, 1)});
    // A name outside any single-byte code page.
    const std::filesystem::path name = dir.path() / std::filesystem::u8path(u8"\u00e9t\u00e9-\u732b-\u03c9.gif");
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(gif.data()), static_cast<std::streamsize>(gif.size()));
    }
    const std::string utf8 = name.u8string();
    MorvanePelkinAnimationInfo info{};
    info.size = sizeof info;
    int32_t error = -1;
    MorvanePelkinAnimation a = MorvanePelkinOpenAnimationFile(utf8.c_str(), nullptr, &info, &error);
    ASSERT_NE(a, nullptr) << MorvanePelkinErrorText(error);
    EXPECT_EQ(error, PELKIN_ERROR_NONE);
    EXPECT_EQ(info.frameCount, 2);
    // The loaded bytes are the animation's own: the file may go.
    std::filesystem::remove(name);
    Frame pixels(6, kPoison);
    ASSERT_EQ(MorvanePelkinReadAnimationFrame(a, pixels.data(), nullptr), 1);
    ASSERT_EQ(MorvanePelkinReadAnimationFrame(a, pixels.data(), nullptr), 1);
    EXPECT_EQ(pixels, (Frame{B, G, B, B, B, B}));
    MorvanePelkinCloseAnimation(a);

    struct Case {
        const char *what;
        std::string name;
        int32_t error;
    };
    std::vector<Case> cases = {
        {"missing", dir.file("missing.gif"), PELKIN_ERROR_FILE_MISSING},
        {"in a missing folder", dir.file("none/missing.gif"), PELKIN_ERROR_FILE_MISSING},
        {"empty name", "", PELKIN_ERROR_FILE_MISSING},
        {"a directory", dir.makeDirectory("folder.gif"), PELKIN_ERROR_NOT_A_FILE},
        {"an empty file", dir.write("empty.gif", {}), PELKIN_ERROR_NOT_A_GIF},
        {"not a GIF", dir.write("text.gif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}),
         PELKIN_ERROR_NOT_A_GIF},
    };
#if !defined(_WIN32)
    const std::string fifo = dir.file("fifo.gif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a FIFO without a writer", fifo, PELKIN_ERROR_NOT_A_FILE});
    cases.push_back({"a device", "/dev/null", PELKIN_ERROR_NOT_A_FILE});
    if (geteuid() != 0) {  // root reads whatever the mode says
        const std::string locked = dir.write("locked.gif", gif);
        chmod(locked.c_str(), 0);
        cases.push_back({"unreadable", locked, PELKIN_ERROR_FILE_UNREADABLE});
    }
#endif
    for (const Case &c : cases) {
        error = -1;
        EXPECT_EQ(MorvanePelkinOpenAnimationFile(c.name.c_str(), nullptr, &info, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}
