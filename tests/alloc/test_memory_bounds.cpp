// What an open may ask the allocator for, counted request by request. The
// screen size decides it: width and height rounded up to even, and a
// screen whose previousCanvas (4 bytes a pixel) would pass 2^31 - 1 bytes
// is refused before anything canvas-sized is requested. Otherwise an open
// takes exactly the record, the ByteSource, indexBuffer (w x h bytes),
// previousCanvas (4 x w x h bytes) and the 1 KiB global table; the first
// local table adds 1 KiB later. Nothing else, whatever the stream holds.
// At close, canvas buffers large enough are kept for the next open.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "counting_allocator.h"
#include "gif_writer.h"
#include "core/canvas_buffers.h"
#include "core/decoder.h"
#include "pelkin.h"
#include "core/byte_source.h"

namespace {

using counting_allocator::Stats;

const size_t kRecord = sizeof(pelkin::Decoder);
const size_t kSource = sizeof(pelkin::ByteSource);
const size_t kSpare = pelkin::kIndexBufferSpare;  // after the index buffer's pixels
const size_t kTable = 1024;

gifw::Bytes screenOnly(int width, int height) {
    gifw::GifBuilder b;
    gifw::header(b, width, height, {0x000000, 0xFFFFFF});
    gifw::trailer(b);
    return b.bytes;
}

struct Opened {
    MorvanePelkinHandle handle = nullptr;
    Stats stats;
    std::vector<size_t> requests;
    int32_t width = -1, height = -1;
};

Opened openCounted(const gifw::Bytes &bytes, int64_t failAt = 0) {
    Opened opened;
    int32_t frameCount = 0, delay = 0;
    opened.stats = counting_allocator::measure(
        [&] {
            opened.handle = MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &frameCount,
                                                      &delay, &opened.width, &opened.height);
        },
        failAt);
    opened.requests = counting_allocator::requestSizes();
    return opened;
}

struct HugeCase {
    int width, height;  // as the header claims them
};

// 4 x w x h above 2^31 - 1 after rounding: refused with nothing but the
// record and the ByteSource requested.
const HugeCase kRefused[] = {
    {65535, 65535},  // 65536 x 65536: 16 GiB of canvas
    {40000, 40000},  // 6.4 GB
    {32768, 16384},  // exactly 2^31 bytes, one more than allowed
    {32767, 16383},  // the same after rounding
    {65535, 8193},   // 65536 x 8194
};

TEST(MemoryBounds, ScreensPastTheLimitFailWithoutCanvasRequests) {
    for (const HugeCase &c : kRefused) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Opened opened = openCounted(screenOnly(c.width, c.height));
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.width, -1);
        EXPECT_EQ(opened.requests, (std::vector<size_t>{kRecord, kSource}));
        EXPECT_EQ(opened.stats.bytesRequested, static_cast<int64_t>(kRecord + kSource));
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
}

// The largest screens still accepted. Their indexBuffer request is made (and
// refused here, so that no test touches gigabytes); it is exactly w x h
// after rounding and the spare bytes after them, and the open then gives up with nothing left allocated.
TEST(MemoryBounds, LargestAcceptedScreensRequestExactlyTheirIndexBuffer) {
    struct Accepted {
        int width, height;
        size_t pixels;
    };
    const Accepted cases[] = {
        {32768, 16382, size_t(32768) * 16382},   // 4 x w x h = 2^31 - 2^18
        {32767, 16381, size_t(32768) * 16382},   // the same after rounding
        {65535, 8190, size_t(65536) * 8190},     // 4 x w x h = 2^31 - 2^19
        {46340, 11584, size_t(46340) * 11584},   // 2147210240 bytes
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_LE(c.pixels * 4, size_t(INT32_MAX));
        Opened opened = openCounted(screenOnly(c.width, c.height), 3);
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.requests, (std::vector<size_t>{kRecord, kSource, c.pixels + kSpare}));
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
}

// A header that fails for another reason (a non-zero pixel aspect byte, or
// a stream cut short before it) fails before anything canvas-sized is
// requested, however large the screen it claims.
TEST(MemoryBounds, AHeaderThatFailsAnywayRequestsNoCanvas) {
    for (int aspect : {0x31, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "aspect " << aspect);
        gifw::GifBuilder b;
        gifw::header(b, 32768, 16382, {}, "GIF89a", 0, aspect);
        Opened opened = openCounted(b.bytes);
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.requests, (std::vector<size_t>{kRecord, kSource}));
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
    gifw::Bytes cut = screenOnly(32768, 16382);
    cut.resize(12);
    Opened opened = openCounted(cut);
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.requests, (std::vector<size_t>{kRecord, kSource}));
}

TEST(MemoryBounds, AnOpenRequestsExactlyItsFiveBlocks) {
    struct Size {
        int width, height;  // claimed
        size_t w, h;        // rounded
    };
    const Size sizes[] = {
        {1, 1, 2, 2}, {0, 10, 0, 10}, {5, 3, 6, 4}, {640, 480, 640, 480}, {999, 1001, 1000, 1002},
    };
    for (const Size &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        gifw::GifBuilder b;
        gifw::header(b, s.width, s.height, {0x000000, 0xFFFFFF});
        gifw::ImageOptions local;
        local.localTable = {0xFF0000, 0x00FF00};
        gifw::image(b, 0, 0, 1, 1, {1}, local);
        gifw::trailer(b);

        Opened opened = openCounted(b.bytes);
        ASSERT_NE(opened.handle, nullptr);
        const size_t pixels = s.w * s.h;
        EXPECT_EQ(opened.width, static_cast<int32_t>(s.w));
        EXPECT_EQ(opened.height, static_cast<int32_t>(s.h));
        EXPECT_EQ(opened.requests, (std::vector<size_t>{kRecord, kSource, pixels + kSpare, 4 * pixels, kTable}));
        const int64_t openBytes = static_cast<int64_t>(kRecord + kSource + 5 * pixels + kSpare + kTable);
        EXPECT_EQ(opened.stats.bytesRequested, openBytes);
        EXPECT_EQ(counting_allocator::liveBytes(), openBytes);

        // Reading the image with its local table adds that table, once.
        std::vector<uint32_t> frame(pixels + 1);
        for (int read = 0; read < 3; ++read) {
            Stats stats = counting_allocator::measure([&] { MorvanePelkinReadFrame(opened.handle, frame.data()); });
            EXPECT_EQ(stats.bytesRequested, read == 0 ? static_cast<int64_t>(kTable) : 0);
        }
        EXPECT_EQ(counting_allocator::liveBytes(), openBytes + static_cast<int64_t>(kTable));
        MorvanePelkinClose(opened.handle);
        // Canvas buffers within the kept bounds stay for the next open
        // (test_kept_buffers.cpp); nothing else does.
        auto keptBlock = [](size_t bytes) {
            return bytes >= pelkin::kKeptBufferMinimum && bytes <= pelkin::kKeptBufferMaximum;
        };
        const int64_t kept = keptBlock(pixels) + keptBlock(4 * pixels);
        EXPECT_EQ(counting_allocator::liveBlocks(), kept);
        pelkin::releaseKeptCanvasBuffers();
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    }
}

}  // namespace
