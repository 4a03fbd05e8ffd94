// A closed handle's large canvas buffers are kept for the next open of the
// same canvas size. What that open delivers must not show anything of the
// handle before it: its indexBuffer starts zeroed and its previousCanvas
// stands for zeros until written, as with fresh memory. A kept buffer never
// adds to what a process holds beyond one closed handle's buffers.
#include <gtest/gtest.h>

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
const size_t kSpare = pelkin::kIndexBufferSpare;  // after the index buffer's pixels
const size_t kTable = 1024;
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

TEST_F(KeptBuffers, AFailedOpenGivesThemBackAndSmallBuffersAreNeverKept) {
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

    // 128 x 128: the previous canvas (64 KiB) and the index buffer are both
    // below the minimum; they go back at close and leave the kept ones be.
    playAndClose(everythingWritten(128, 128), 2, 128 * 128);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(5 * kPixels + kSpare));
    pelkin::releaseKeptCanvasBuffers();
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
}

}  // namespace
