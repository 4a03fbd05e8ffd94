// Reading frames allocates nothing but the local colour table, once, the
// first time an image brings one; and when that one allocation fails the
// image is drawn with the global table and the stream is not lost.
#include <gtest/gtest.h>

#include <vector>

#include "alloc_fixtures.h"
#include "counting_allocator.h"
#include "pelkin.h"

namespace {

using counting_allocator::Stats;

class FrameAllocations : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = alloc_fixtures::stream();
        int32_t frameCount = 0, delay = 0, width = 0, height = 0;
        handle = MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &frameCount, &delay,
                                           &width, &height);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(frameCount, alloc_fixtures::kFrames);
    }
    void TearDown() override { MorvanePelkinClose(handle); }

    // Reads one frame while counting; the frame lands in `frame`.
    Stats read(int64_t failAt = 0) {
        frame.poison();
        int32_t result = 0;
        Stats stats = counting_allocator::measure([&] { result = MorvanePelkinReadFrame(handle, frame.data()); },
                                                  failAt);
        EXPECT_EQ(result, 1);
        return stats;
    }

    gifw::Bytes bytes;
    MorvanePelkinHandle handle = nullptr;
    pelkin_test::GuardedFrame frame = alloc_fixtures::guardedFrame();
};

TEST_F(FrameAllocations, OnlyTheFirstLocalTableAllocates) {
    struct Step {
        const char *what;
        int seekTo;  // -1: no seek before the read
        int64_t allocations;
        int expectedFrame;  // -1: not compared
    };
    const Step steps[] = {
        {"frame 0, global table", -1, 0, 0},
        {"frame 1, first local table", -1, 1, 1},
        {"frame 2, global table again", -1, 0, 2},
        {"frame 3, second local table", -1, 0, 3},
        {"the end of the stream", -1, 0, -1},
        {"the end of the stream again", -1, 0, -1},
        {"frame 1 after a seek", 1, 0, -1},
        {"frame 2 after the seek", -1, 0, 2},
        {"frame 3 after the seek", -1, 0, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.seekTo >= 0) MorvanePelkinSetPositon(handle, step.seekTo);
        const int64_t liveBefore = counting_allocator::liveBlocks();
        Stats stats = read();
        EXPECT_EQ(stats.allocations, step.allocations);
        EXPECT_EQ(stats.bytesRequested, step.allocations * 1024) << "a local table is 256 words";
        EXPECT_EQ(counting_allocator::liveBlocks(), liveBefore + step.allocations);
        if (step.expectedFrame >= 0) {
            EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(step.expectedFrame));
        }
    }
}

TEST_F(FrameAllocations, LocalTableThatCannotBeAllocatedFallsBackToTheGlobalTable) {
    read();  // frame 0
    EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(0));

    Stats stats = read(1);  // frame 1: its local table is refused
    EXPECT_EQ(stats.allocations, 1);
    EXPECT_EQ(stats.failed, 1);
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(1, &alloc_fixtures::globalPalette()))
        << "the image is drawn with the global table";
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 2);

    // The table's bytes were consumed: the next image decodes as it should.
    read();
    EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(2));

    // The next local table is tried again, and this time it is had.
    stats = read();
    EXPECT_EQ(stats.allocations, 1);
    EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(3));
    EXPECT_EQ(MorvanePelkinGetPositon(handle), 4);
}

}  // namespace
