// The standard playback calls and memory: every allocation an open makes
// fails in turn and leaves nothing behind; reads and seeks allocate
// nothing; an animation holds what the six calls hold for the same file
// plus a canvas only when a frame restores to previous.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "gif_writer.h"
#include "pelkin.h"
#include "temp_files.h"

namespace {

using counting_allocator::Stats;

// 8 x 6: a full frame, a placed frame with a local table that restores to
// previous (when `restore`), a transparent one that clears, an interlaced one.
gifw::Bytes animation(bool restore, int width = 8, int height = 6) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, {0x102030, 0x405060, 0x708090, 0xA0B0C0});
    gifw::netscapeLoop(b, 0);
    gifw::graphicControl(b, 5);
    gifw::image(b, 0, 0, width, height, gifw::Bytes(static_cast<size_t>(width * height), 1));
    gifw::graphicControl(b, 5, -1, restore ? 3 : 1);
    gifw::ImageOptions local;
    local.localTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    gifw::image(b, 2, 1, 3, 2, {0, 1, 2, 3, 2, 1}, local);
    gifw::graphicControl(b, 5, 0, 2);
    gifw::image(b, 1, 1, 4, 3, {0, 1, 0, 2, 0, 0, 3, 0, 1, 1, 0, 0});
    gifw::graphicControl(b, 5);
    gifw::ImageOptions interlaced;
    interlaced.interlaced = true;
    gifw::image(b, 0, 0, 5, 6, gifw::Bytes(30, 2), interlaced);
    gifw::trailer(b);
    return b.bytes;
}

MorvanePelkinAnimation open(const gifw::Bytes &gif, uint32_t flags, int32_t *error) {
    MorvanePelkinAnimationInfo info{};
    info.size = sizeof info;
    MorvanePelkinAnimationOptions options = {sizeof options, flags, 0};
    return MorvanePelkinOpenAnimation(gif.data(), static_cast<int32_t>(gif.size()), &options, &info, error);
}

}  // namespace

TEST(PlaybackAllocations, EveryOpenFailureLeavesNothing) {
    temp_files::TempDir dir;
    const gifw::Bytes gif = animation(true);
    const std::string file = dir.write("a.gif", gif);
    for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
        for (bool byName : {false, true}) {
            int64_t failAt = 1;
            for (;; ++failAt) {
                int32_t error = -1;
                MorvanePelkinAnimationInfo info{};
                info.size = sizeof info;
                MorvanePelkinAnimationOptions options = {sizeof options, flags, 0};
                MorvanePelkinAnimation a = nullptr;
                const Stats stats = counting_allocator::measure(
                    [&] {
                        a = byName ? MorvanePelkinOpenAnimationFile(file.c_str(), &options, &info, &error)
                                   : MorvanePelkinOpenAnimation(gif.data(), static_cast<int32_t>(gif.size()), &options,
                                                                &info, &error);
                    },
                    failAt);
                if (stats.failed == 0) {  // past the last allocation: the open succeeds
                    ASSERT_NE(a, nullptr);
                    MorvanePelkinCloseAnimation(a);
                    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
                    break;
                }
                EXPECT_EQ(a, nullptr) << "allocation " << failAt;
                EXPECT_EQ(error, PELKIN_ERROR_OUT_OF_MEMORY) << "allocation " << failAt;
                EXPECT_EQ(counting_allocator::liveBlocks(), 0) << "allocation " << failAt << " failed, blocks left";
            }
            EXPECT_GT(failAt, 5) << "every open allocates its records and buffers";
        }
    }
}

TEST(PlaybackAllocations, ReadsAndSeeksAllocateNothing) {
    const gifw::Bytes gif = animation(true);
    for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
        int32_t error = -1;
        MorvanePelkinAnimation a = open(gif, flags, &error);
        ASSERT_NE(a, nullptr);
        std::vector<uint32_t> pixels(48);
        std::mt19937 random(3);
        const Stats stats = counting_allocator::measure([&] {
            for (int step = 0; step < 100; ++step) {
                if (random() % 3 == 0) MorvanePelkinSeekAnimation(a, static_cast<int32_t>(random() % 4));
                MorvanePelkinFrameInfo frame{};
                frame.size = sizeof frame;
                if (!MorvanePelkinReadAnimationFrame(a, pixels.data(), &frame)) MorvanePelkinSeekAnimation(a, 0);
            }
        });
        EXPECT_EQ(stats.allocations, 0) << "flags " << flags;
        MorvanePelkinCloseAnimation(a);
    }
}

// The bytes an open keeps, against the six calls' open of the same file.
TEST(PlaybackAllocations, HeldAgainstTheSixCalls) {
    for (bool restore : {false, true}) {
        const int width = 300, height = 200;  // even: the six calls round nothing up
        const gifw::Bytes gif = animation(restore, width, height);
        int32_t frames = 0, delay = 0, w = 0, h = 0;
        std::vector<uint32_t> buffer(static_cast<size_t>(width * height));
        counting_allocator::arm();
        MorvanePelkinHandle six =
            MorvanePelkinOpenByBuffer(gif.data(), static_cast<int32_t>(gif.size()), &frames, &delay, &w, &h);
        ASSERT_NE(six, nullptr);
        for (int i = 0; i < 4; ++i) MorvanePelkinReadFrame(six, buffer.data());  // its local table comes with a read
        const int64_t sixBytes = counting_allocator::liveBytes();
        counting_allocator::disarm();
        MorvanePelkinClose(six);
        counting_allocator::forgetLiveBlocks();

        const int64_t canvas = int64_t{4} * width * height;
        for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
            int32_t error = -1;
            counting_allocator::arm();
            MorvanePelkinAnimation a = open(gif, flags, &error);
            const int64_t ours = counting_allocator::liveBytes();
            counting_allocator::disarm();
            ASSERT_NE(a, nullptr);
            MorvanePelkinCloseAnimation(a);
            counting_allocator::forgetLiveBlocks();
            // The records and the frame table differ by a few KiB (ours: an
            // animation record with two converted tables, the frame table).
            const int64_t records = 4096;
            int64_t allowed = sixBytes + records + (restore ? canvas : 0) - (flags ? canvas : 0);
            EXPECT_LE(ours, allowed) << "restore " << restore << ", flags " << flags << ": ours " << ours
                                     << ", the six calls' " << sixBytes;
            std::printf("restore %d, keep %u: %lld bytes held, the six calls %lld\n", restore, flags,
                        static_cast<long long>(ours), static_cast<long long>(sixBytes));
        }
    }
}
