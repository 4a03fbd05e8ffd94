// The edges of keeping canvas buffers: a buffer of exactly the minimum size
// is kept and taken again, one just below it never is, and a buffer given
// back while a slot is free takes that slot and evicts nothing.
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

const size_t kRecord = sizeof(pelkin::Decoder);
const size_t kSource = sizeof(pelkin::ByteSource);
const size_t kTable = 1024;
const size_t kSpare = pelkin::kIndexBufferSpare;  // after the index buffer's pixels

// One image at the origin over the whole canvas.
gifw::Bytes oneImage(int width, int height) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, gifw::Palette{0x112233, 0x445566});
    gifw::image(b, 0, 0, width, height, gifw::Bytes(size_t(width) * height, 1));
    gifw::trailer(b);
    return b.bytes;
}

MorvanePelkinHandle open(const gifw::Bytes &bytes) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    return MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &frames, &delay, &width,
                                     &height);
}

// Opens, reads a frame and closes, counting, so that what the close keeps
// is tracked as live.
void playAndClose(const gifw::Bytes &bytes, size_t pixels) {
    std::vector<uint32_t> frame(pixels);
    counting_allocator::measure([&] {
        MorvanePelkinHandle handle = open(bytes);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
        MorvanePelkinClose(handle);
    });
}

class KeptBounds : public ::testing::Test {
protected:
    void SetUp() override { pelkin::releaseKeptCanvasBuffers(); }
    void TearDown() override { pelkin::releaseKeptCanvasBuffers(); }
};

TEST_F(KeptBounds, AnIndexBufferOfExactlyTheMinimumIsKeptAndTakenAgainAndOneBelowItIsNot) {
    static_assert(pelkin::kKeptBufferMinimum == 64 * 4094 + pelkin::kIndexBufferSpare,
                  "the canvases below sit at the minimum");
    const struct {
        int width, height;
        bool indexKept;
    } cases[] = {
        {64, 4094, true},   // 262016 indices and the spare bytes: exactly the minimum
        {64, 4092, false},  // two rows fewer: below it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const size_t pixels = size_t(c.width) * c.height;
        const gifw::Bytes bytes = oneImage(c.width, c.height);
        playAndClose(bytes, pixels);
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

TEST_F(KeptBounds, AHandleClosingWhileOneSlotIsEmptyFillsItAndKeepsTheOther) {
    const size_t large = 512 * 512, small = 64 * 4092;
    const gifw::Bytes largeGif = oneImage(512, 512), smallGif = oneImage(64, 4092);
    // A 512 x 512 and a 64 x 4092 handle; the second keeps only its
    // previous canvas. Closed in that order the slots hold the 512 x 512
    // previous canvas and the 64 x 4092 one.
    MorvanePelkinHandle first = nullptr, second = nullptr;
    counting_allocator::measure([&] {
        first = open(largeGif);
        second = open(smallGif);
        MorvanePelkinClose(first);
        MorvanePelkinClose(second);
    });
    ASSERT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(4 * large + 4 * small));
    // A 64 x 4092 open takes the second slot, leaving [the 512 x 512 one,
    // empty]; when it closes, its previous canvas goes into the empty slot
    // and the other stays.
    counting_allocator::measure([&] {
        MorvanePelkinHandle third = open(smallGif);
        ASSERT_NE(third, nullptr);
        MorvanePelkinClose(third);
    });
    EXPECT_EQ(counting_allocator::liveBlocks(), 2);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(4 * large + 4 * small));
    pelkin::releaseKeptCanvasBuffers();
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
}

TEST_F(KeptBounds, TwoHandlesThatEachGiveBackOneBufferLeaveBothKept) {
    // Each 64 x 4092 handle keeps its previous canvas alone. The second to
    // close finds the slots [the first one's, empty] and fills the empty
    // one: the next two opens of that size take both.
    const size_t pixels = 64 * 4092;
    const gifw::Bytes bytes = oneImage(64, 4092);
    MorvanePelkinHandle handles[2] = {nullptr, nullptr};
    counting_allocator::measure([&] {
        for (MorvanePelkinHandle &handle : handles) handle = open(bytes);
    });
    ASSERT_NE(handles[0], nullptr);
    ASSERT_NE(handles[1], nullptr);
    counting_allocator::measure([&] {
        for (MorvanePelkinHandle handle : handles) MorvanePelkinClose(handle);
    });
    EXPECT_EQ(counting_allocator::liveBlocks(), 2);
    EXPECT_EQ(counting_allocator::liveBytes(), static_cast<int64_t>(2 * 4 * pixels));
    counting_allocator::measure([&] {
        for (MorvanePelkinHandle &handle : handles) handle = open(bytes);
    });
    EXPECT_EQ(counting_allocator::requestSizes(),
              (std::vector<size_t>{kRecord, kSource, pixels + kSpare, kTable, kRecord, kSource, pixels + kSpare,
                                   kTable}));
    for (MorvanePelkinHandle handle : handles) MorvanePelkinClose(handle);
    pelkin::releaseKeptCanvasBuffers();
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
}

}  // namespace
