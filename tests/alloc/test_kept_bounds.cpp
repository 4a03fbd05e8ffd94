// The lower edge of keeping canvas buffers: an index buffer of exactly the
// minimum size is kept and taken again, one just below it never is (the
// cross-size cases and the maximum are in test_kept_buffers.cpp).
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

}  // namespace
