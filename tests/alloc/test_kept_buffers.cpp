// A closed handle's large canvas buffers are kept for the next open of the
// same canvas size. What that open delivers must not show anything of the
// handle before it: its indexBuffer starts zeroed and its previousCanvas
// stands for zeros until written, as with fresh memory. What is kept is at
// most the buffers of the handle closed last, each within the kept bounds,
// and an open frees whatever kept buffer it does not take before it
// allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/byte_source.h"
#include "core/canvas_buffers.h"
#include "core/decoder.h"
#include "counting_allocator.h"
#include "gif_writer.h"
#include "pelkin.h"

namespace {

using Frames = std::vector<std::vector<uint32_t>>;

const size_t kRecord = sizeof(pelkin::Decoder);
const size_t kSource = sizeof(pelkin::ByteSource);
const size_t kTable = 1024;
const size_t kSpare = pelkin::kIndexBufferSpare;  // after the index buffer's pixels
const int kWidth = 640, kHeight = 480;  // both buffers large enough to be kept
const size_t kPixels = size_t(kWidth) * kHeight;
static_assert(kPixels >= pelkin::kKeptBufferMinimum, "the index buffer must be kept too");

const gifw::Palette kPalette = {0x112233, 0x445566, 0x778899, 0xAABBCC};

// Fills every index and, through a placed image, the whole previous canvas.
gifw::Bytes everythingWritten(int width, int height) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, kPalette);
    gifw::image(b, 0, 0, width, height, gifw::Bytes(size_t(width) * height, 3));
    gifw::image(b, 0, 1, width, height - 1, gifw::Bytes(size_t(width) * (height - 1), 2));
    gifw::trailer(b);
    return b.bytes;
}

// Shows what a fresh handle starts with: a first image placed away from the
// origin shows the previous canvas around it, then an image at the origin
// whose data stops after 16 indices shows the index buffer beyond them.
gifw::Bytes showsTheStart() {
    gifw::GifBuilder b;
    gifw::header(b, kWidth, kHeight, kPalette);
    gifw::image(b, 8, 8, 4, 4, gifw::Bytes(16, 1));
    gifw::image(b, 0, 0, kWidth, kHeight, gifw::Bytes(16, 1));
    gifw::trailer(b);
    return b.bytes;
}

MorvanePelkinHandle open(const gifw::Bytes &bytes) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    return MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &frames, &delay, &width,
                                     &height);
}

Frames readFrames(MorvanePelkinHandle handle, int count, size_t pixels) {
    Frames frames;
    for (int i = 0; i < count; ++i) {
        std::vector<uint32_t> frame(pixels, 0xDEADBEEF);
        EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
        frames.push_back(frame);
    }
    return frames;
}

// Opens, reads every frame and closes, counting, so that the buffers it
// leaves kept are tracked as live.
void playAndClose(const gifw::Bytes &bytes, int frames, size_t pixels) {
    std::vector<uint32_t> frame(pixels);
    counting_allocator::measure([&] {
        MorvanePelkinHandle handle = open(bytes);
        ASSERT_NE(handle, nullptr);
        for (int i = 0; i < frames; ++i) EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
        MorvanePelkinClose(handle);
    });
}

class KeptBuffers : public ::testing::Test {
protected:
    void SetUp() override { pelkin::releaseKeptCanvasBuffers(); }
    void TearDown() override { pelkin::releaseKeptCanvasBuffers(); }
};

TEST_F(KeptBuffers, TheNextOpenOfTheSameSizeTakesThemAndSeesNothingOfTheHandleBefore) {
    const gifw::Bytes probe = showsTheStart();
    MorvanePelkinHandle fresh = open(probe);
    ASSERT_NE(fresh, nullptr);
    const Frames expected = readFrames(fresh, 2, kPixels);
    MorvanePelkinClose(fresh);
    pelkin::releaseKeptCanvasBuffers();
    // What a fresh handle shows: zeros around the placed image, colour 0
    // past the 16 indices.
    ASSERT_EQ(expected[0][0], 0u);
    ASSERT_EQ(expected[1][kPixels - 1], 0x112233u);

    playAndClose(everythingWritten(kWidth, kHeight), 2, kPixels);
    EXPECT_EQ(counting_allocator::liveBlocks(), 2);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(5 * kPixels + kSpare));

    MorvanePelkinHandle handle = nullptr;
    counting_allocator::measure([&] { handle = open(probe); });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(counting_allocator::requestSizes(), (std::vector<size_t>{kRecord, kSource, kTable}));
    EXPECT_EQ(readFrames(handle, 2, kPixels), expected);
    MorvanePelkinClose(handle);
}

TEST_F(KeptBuffers, AnOpenOfAnotherSizeFreesThemBeforeItAllocates) {
    playAndClose(everythingWritten(kWidth, kHeight), 2, kPixels);
    ASSERT_EQ(counting_allocator::liveBlocks(), 2);

    const int width = 800, height = 600;
    const size_t pixels = size_t(width) * height;
    const gifw::Bytes bytes = everythingWritten(width, height);
    MorvanePelkinHandle handle = nullptr;
    counting_allocator::measure([&] { handle = open(bytes); });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(counting_allocator::requestSizes(),
              (std::vector<size_t>{kRecord, kSource, pixels + kSpare, 4 * pixels, kTable}));
    // Only the new handle's blocks are live: the kept ones went first.
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(kRecord + kSource + 5 * pixels + kSpare + kTable));
    MorvanePelkinClose(handle);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(5 * pixels + kSpare));
    pelkin::releaseKeptCanvasBuffers();
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
}

TEST_F(KeptBuffers, AFailedOpenGivesThemBack) {
    playAndClose(everythingWritten(kWidth, kHeight), 2, kPixels);
    ASSERT_EQ(counting_allocator::liveBlocks(), 2);

    // The global table is the third request once the canvas buffers come
    // from the kept ones.
    const gifw::Bytes probe = showsTheStart();
    MorvanePelkinHandle handle = nullptr;
    counting_allocator::Stats stats = counting_allocator::measure([&] { handle = open(probe); }, 3);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(stats.failed, 1);
    EXPECT_EQ(counting_allocator::liveBlocks(), 2);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(5 * kPixels + kSpare));

    // Failing before any canvas is asked for, an open leaves them be.
    const gifw::Bytes notAGif = {'G', 'I', 'X', '8', '9', 'a'};
    counting_allocator::measure([&] { handle = open(notAGif); });
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(5 * kPixels + kSpare));
}

// A screen with no image: its open asks for both canvas buffers, and needs
// no frame read to do so.
gifw::Bytes screenOnly(int width, int height) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, kPalette);
    gifw::trailer(b);
    return b.bytes;
}

TEST_F(KeptBuffers, AnIndexBufferOfExactlyTheMinimumIsKeptAndTakenAgainAndOneBelowItIsNot) {
    static_assert(pelkin::kKeptBufferMinimum == 64 * 4080 + pelkin::kIndexBufferSpare,
                  "the canvases below sit at the minimum");
    const struct {
        int width, height;
        bool indexKept;
    } cases[] = {
        {64, 4080, true},   // 261120 indices and the spare bytes: exactly the minimum
        {64, 4078, false},  // two rows fewer: below it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const size_t pixels = size_t(c.width) * c.height;
        const gifw::Bytes bytes = screenOnly(c.width, c.height);
        playAndClose(bytes, 0, pixels);
        // The previous canvas (four times as large) is kept either way.
        EXPECT_EQ(counting_allocator::liveBlocks(), c.indexKept ? 2 : 1);
        EXPECT_EQ(counting_allocator::liveBytes(),
                  static_cast<int64_t>(c.indexKept ? 5 * pixels + kSpare : 4 * pixels));

        MorvanePelkinHandle handle = nullptr;
        counting_allocator::measure([&] { handle = open(bytes); });
        ASSERT_NE(handle, nullptr);
        const std::vector<size_t> expected =
            c.indexKept ? std::vector<size_t>{kRecord, kSource, kTable}
                        : std::vector<size_t>{kRecord, kSource, pixels + kSpare, kTable};
        EXPECT_EQ(counting_allocator::requestSizes(), expected);
        MorvanePelkinClose(handle);
        pelkin::releaseKeptCanvasBuffers();
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
}

struct Screen {
    int width, height;
};

// What a close of this screen's handle leaves kept: its buffers within the
// bounds, spelt out by hand.
struct CloseCase {
    const char *name;
    Screen first, second;  // opened in this order, both open at once
    bool firstClosedLast;
    std::vector<size_t> keptBytes;  // of the handle closed last, index buffer first
};

const size_t KiB = 1024, MiB = 1024 * 1024;

const CloseCase kCloseCases[] = {
    // The index buffer of 256 x 256 (64 KiB) is below the minimum, its
    // previous canvas (256 KiB) exactly at it.
    {"4096x4096 closed before 256x256", {4096, 4096}, {256, 256}, false, {256 * KiB}},
    {"256x256 closed before 4096x4096", {4096, 4096}, {256, 256}, true, {16 * MiB + kSpare, 64 * MiB}},
    {"512x512 closed before 256x256", {512, 512}, {256, 256}, false, {256 * KiB}},
    {"256x256 closed before 512x512", {512, 512}, {256, 256}, true, {256 * KiB + kSpare, 1 * MiB}},
    // Just below the minimum: a previous canvas of 260,096 bytes (nothing
    // kept, and nothing of the other handle), an index buffer of 261,120.
    {"512x512 closed before 256x254", {512, 512}, {256, 254}, false, {}},
    {"512x512 closed before 512x508", {512, 512}, {512, 508}, false, {4 * 512 * 508}},
    // Two handles of one size: the second close replaces the first's.
    {"640x480 twice", {640, 480}, {640, 480}, false, {kPixels + kSpare, 4 * kPixels}},
    // The maximum: a previous canvas of exactly 64 MiB is kept, one of
    // 32 KiB more is not, while its index buffer (16 MiB) is.
    {"4096x4098 closed before 4096x4096", {4096, 4098}, {4096, 4096}, false, {16 * MiB + kSpare, 64 * MiB}},
    {"4096x4096 closed before 4096x4098", {4096, 4098}, {4096, 4096}, true, {4096 * 4098 + kSpare}},
};

std::vector<size_t> liveSizes() {
    std::vector<size_t> sizes = counting_allocator::liveSizes();
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

TEST_F(KeptBuffers, AfterTheClosesOnlyTheLastClosedHandlesBuffersWithinTheBoundsAreKept) {
    for (const CloseCase &c : kCloseCases) {
        SCOPED_TRACE(c.name);
        pelkin::releaseKeptCanvasBuffers();
        const gifw::Bytes first = screenOnly(c.first.width, c.first.height);
        const gifw::Bytes second = screenOnly(c.second.width, c.second.height);
        const gifw::Bytes &last = c.firstClosedLast ? first : second;
        counting_allocator::measure([&] {
            MorvanePelkinHandle a = open(first);
            MorvanePelkinHandle b = open(second);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            MorvanePelkinClose(c.firstClosedLast ? b : a);
            MorvanePelkinClose(c.firstClosedLast ? a : b);
        });
        EXPECT_EQ(liveSizes(), c.keptBytes);

        // Any number of further opens of the size closed last keep it so:
        // they take its buffers and give them back.
        for (int reopen = 0; reopen < 3; ++reopen) {
            counting_allocator::measure([&] {
                MorvanePelkinHandle handle = open(last);
                ASSERT_NE(handle, nullptr);
                MorvanePelkinClose(handle);
            });
        }
        EXPECT_EQ(liveSizes(), c.keptBytes);
        pelkin::releaseKeptCanvasBuffers();
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
}

TEST_F(KeptBuffers, AnOpenOfSmallBuffersStillFreesTheKeptOnes) {
    playAndClose(everythingWritten(kWidth, kHeight), 2, kPixels);
    ASSERT_EQ(counting_allocator::liveBlocks(), 2);

    // 128 x 128: both buffers below the minimum, so they go back at close;
    // the kept ones of 640 x 480 went at its open.
    MorvanePelkinHandle handle = nullptr;
    counting_allocator::measure([&] { handle = open(everythingWritten(128, 128)); });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(kRecord + kSource + 5 * 128 * 128 + kSpare + kTable));
    counting_allocator::measure([&] { MorvanePelkinClose(handle); });
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
}

}  // namespace
