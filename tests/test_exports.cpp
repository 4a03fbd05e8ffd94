// The decoder record, the open from a buffer, GetPositon and Close,
// through the exports only.
//
// Memory: every handle opened here is closed, and every failed open must
// leave nothing allocated. Under the sanitizer build LeakSanitizer checks
// both at exit; the tests below make sure those paths are all taken
// (including failures after the canvas buffers were allocated).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decode_helpers.h"
#include "gif_writer.h"
#include "pelkin.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define PELKIN_TEST_HAVE_MPROTECT 1
#endif

namespace {

using pelkin_test::Bytes;
using pelkin_test::OpenedGif;
using pelkin_test::Pixels;

const int32_t kUntouched = -77;

struct Outs {
    int32_t frameCount = kUntouched;
    int32_t delay = kUntouched;
    int32_t width = kUntouched;
    int32_t height = kUntouched;
    bool untouched() const {
        return frameCount == kUntouched && delay == kUntouched && width == kUntouched && height == kUntouched;
    }
};

// Closes a handle when the test leaves, however it leaves.
struct HandleGuard {
    MorvanePelkinHandle handle;
    explicit HandleGuard(MorvanePelkinHandle h) : handle(h) {}
    ~HandleGuard() {
        if (handle) MorvanePelkinClose(handle);
    }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;
    void close() {
        MorvanePelkinClose(handle);
        handle = nullptr;
    }
};

// Expects a failed open; a handle that came back anyway is closed, so that
// the failure is reported once and not again as a leak.
void expectNoHandle(MorvanePelkinHandle handle) {
    EXPECT_EQ(handle, nullptr);
    if (handle) MorvanePelkinClose(handle);
}

MorvanePelkinHandle open(const Bytes &bytes, Outs *outs) {
    return MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &outs->frameCount,
                                     &outs->delay, &outs->width, &outs->height);
}

// A stream that opens: 4 x 2, three images (origin, placed, placed) behind
// Graphic Control Extensions with a delay of 7.
Bytes threeFrames() {
    gifw::GifBuilder b;
    gifw::header(b, 4, 2, pelkin_test::distinctPalette(8));
    gifw::graphicControl(b, 7);
    gifw::image(b, 0, 0, 4, 2, {1, 2, 3, 4, 1, 2, 3, 4});
    gifw::graphicControl(b, 7);
    gifw::image(b, 1, 0, 2, 1, {5, 6});
    gifw::graphicControl(b, 7);
    gifw::image(b, 2, 1, 2, 1, {7, 7});
    gifw::trailer(b);
    return b.bytes;
}

// ------------------------------------------------------------ argument checks

TEST(OpenByBuffer, ANullBufferReturns0AndWritesNothing) {
    Outs outs;
    expectNoHandle(
        MorvanePelkinOpenByBuffer(nullptr, 100, &outs.frameCount, &outs.delay, &outs.width, &outs.height));
    EXPECT_TRUE(outs.untouched());
}

TEST(OpenByBuffer, EachNullOutParameterReturns0AndWritesNoOther) {
    const Bytes gif = threeFrames();
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        Outs outs;
        int32_t *ptrs[4] = {&outs.frameCount, &outs.delay, &outs.width, &outs.height};
        ptrs[missing] = nullptr;
        expectNoHandle(MorvanePelkinOpenByBuffer(gif.data(), static_cast<int32_t>(gif.size()), ptrs[0], ptrs[1],
                                                 ptrs[2], ptrs[3]));
        EXPECT_TRUE(outs.untouched());
    }
}

TEST(OpenByBuffer, ASizeOf0OrLessReturns0AndWritesNothing) {
    const Bytes gif = threeFrames();
    for (int32_t size : {0, -1, -13, INT32_MIN}) {
        SCOPED_TRACE(size);
        Outs outs;
        expectNoHandle(
            MorvanePelkinOpenByBuffer(gif.data(), size, &outs.frameCount, &outs.delay, &outs.width, &outs.height));
        EXPECT_TRUE(outs.untouched());
    }
}

TEST(OpenByBuffer, AFailedStreamOpenReturns0AndWritesNothing) {
    Bytes good = threeFrames();
    Bytes lowerCaseF = good;
    lowerCaseF[2] = 'f';
    Bytes aspect = good;
    aspect[12] = 0x31;  // after the canvas buffers were allocated
    struct Case {
        const char *name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"lower-case f", lowerCaseF},
        {"aspect 0x31", aspect},
        {"12 bytes", Bytes(good.begin(), good.begin() + 12)},
        {"signature only", Bytes{'G', 'I', 'F'}},
        {"two bytes", Bytes{'G', 'I'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outs outs;
        expectNoHandle(open(c.bytes, &outs));
        EXPECT_TRUE(outs.untouched());
    }
}

// ----------------------------------------------------- what a success reports

TEST(OpenByBuffer, ReportsFramesDelayInMillisecondsAndTheEvenCanvas) {
    gifw::GifBuilder b;
    gifw::header(b, 5, 3, pelkin_test::distinctPalette(4));
    gifw::graphicControl(b, 7);
    gifw::image(b, 0, 0, 5, 3, Bytes(15, 1));
    gifw::graphicControl(b, 7);
    gifw::image(b, 0, 0, 5, 3, Bytes(15, 2));
    gifw::trailer(b);
    Outs outs;
    HandleGuard handle(open(b.bytes, &outs));
    ASSERT_NE(handle.handle, nullptr);
    EXPECT_EQ(outs.frameCount, 2);
    EXPECT_EQ(outs.delay, 70);
    EXPECT_EQ(outs.width, 6);
    EXPECT_EQ(outs.height, 4);
}

TEST(OpenByBuffer, WithoutAGraphicControlExtensionTheDelayIs0) {
    gifw::GifBuilder b;
    gifw::header(b, 2, 2, pelkin_test::distinctPalette(4));
    gifw::image(b, 0, 0, 2, 2, {1, 2, 3, 0});
    gifw::trailer(b);
    Outs outs;
    HandleGuard handle(open(b.bytes, &outs));
    ASSERT_NE(handle.handle, nullptr);
    EXPECT_EQ(outs.frameCount, 1);
    EXPECT_EQ(outs.delay, 0);
}

TEST(OpenByBuffer, TheSizeBoundsTheStream) {
    // Only the 13-byte header of a longer buffer: no table, no frames.
    const Bytes gif = threeFrames();
    Outs outs;
    HandleGuard handle(
        MorvanePelkinOpenByBuffer(gif.data(), 13, &outs.frameCount, &outs.delay, &outs.width, &outs.height));
    ASSERT_NE(handle.handle, nullptr);
    EXPECT_EQ(outs.frameCount, 0);
    EXPECT_EQ(outs.delay, 0);
    EXPECT_EQ(outs.width, 4);
    EXPECT_EQ(outs.height, 2);
}

TEST(OpenByBuffer, HandlesAreNeverNullAndEachOpenHasItsOwn) {
    const Bytes gif = threeFrames();
    Outs a, b;
    HandleGuard first(open(gif, &a));
    HandleGuard second(open(gif, &b));
    ASSERT_NE(first.handle, nullptr);
    ASSERT_NE(second.handle, nullptr);
    EXPECT_NE(first.handle, second.handle);
}

// ---------------------------------------------------------------- GetPositon

TEST(GetPositon, Is0AfterAnOpenAndForANullHandle) {
    OpenedGif gif(threeFrames());
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 0);
    EXPECT_EQ(MorvanePelkinGetPositon(nullptr), 0);
}

TEST(GetPositon, ChangesNothing) {
    OpenedGif reference(threeFrames());
    OpenedGif asked(threeFrames());
    ASSERT_TRUE(reference.ok());
    ASSERT_TRUE(asked.ok());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(MorvanePelkinGetPositon(asked.handle()), 0);
    EXPECT_EQ(asked.readFrames(4), reference.readFrames(4));
    EXPECT_EQ(MorvanePelkinGetPositon(asked.handle()), 4);
}

// --------------------------------------------------------------------- Close

TEST(Close, ANullHandleDoesNothing) {
    MorvanePelkinClose(nullptr);
    OpenedGif gif(threeFrames());
    ASSERT_TRUE(gif.ok());
    MorvanePelkinClose(nullptr);
    EXPECT_EQ(gif.readFrames(1).size(), 1u);
    EXPECT_EQ(MorvanePelkinGetPositon(gif.handle()), 1);
}

TEST(Close, LeavesTheCallersBufferUntouchedByteForByte) {
    // A stream that takes every path that reads the buffer: local table,
    // interlace, extensions, a seek, reads past the trailer.
    gifw::GifBuilder b;
    gifw::header(b, 6, 4, pelkin_test::distinctPalette(16));
    gifw::netscapeLoop(b, 0);
    gifw::comment(b, "untouched");
    gifw::graphicControl(b, 3, 2);
    gifw::ImageOptions opts;
    opts.localTable = pelkin_test::distinctPalette(4);
    opts.interlaced = true;
    gifw::image(b, 0, 0, 6, 4, pelkin_test::noiseIndices(24, 4, 3), opts);
    gifw::image(b, 1, 1, 3, 2, {5, 6, 7, 8, 9, 10});
    gifw::trailer(b);
    const Bytes original = b.bytes;
    Bytes buffer = b.bytes;
    Outs outs;
    HandleGuard handle(open(buffer, &outs));
    ASSERT_NE(handle.handle, nullptr);
    std::vector<uint32_t> frame(static_cast<size_t>(outs.width * outs.height));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MorvanePelkinReadFrame(handle.handle, frame.data()), 1);
    MorvanePelkinSetPositon(handle.handle, 1);
    EXPECT_EQ(MorvanePelkinReadFrame(handle.handle, frame.data()), 1);
    MorvanePelkinGetPositon(handle.handle);
    handle.close();
    EXPECT_EQ(buffer, original);
}

#ifdef PELKIN_TEST_HAVE_MPROTECT
TEST(Close, TheBufferCanBeReadOnlyMemory) {
    // The decoder only reads the caller's bytes: opened, read and closed on
    // a read-only page, any write would fault.
    const Bytes gif = threeFrames();
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = (gif.size() + page - 1) / page * page;
    void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    std::memcpy(map, gif.data(), gif.size());
    ASSERT_EQ(mprotect(map, length, PROT_READ), 0);
    Outs outs;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(static_cast<const uint8_t *>(map),
                                                           static_cast<int32_t>(gif.size()), &outs.frameCount,
                                                           &outs.delay, &outs.width, &outs.height);
    ASSERT_NE(handle, nullptr);
    std::vector<uint32_t> frame(static_cast<size_t>(outs.width * outs.height));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
    MorvanePelkinSetPositon(handle, 0);
    EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
    MorvanePelkinClose(handle);
    EXPECT_EQ(std::memcmp(map, gif.data(), gif.size()), 0);
    munmap(map, length);
}
#endif

TEST(Close, ReleasesEverythingOverManyOpens) {
    // LeakSanitizer (sanitizer build) reports anything a close or a failed
    // open leaves behind; this takes both paths many times, with a local
    // table allocated on some handles.
    Bytes good = threeFrames();
    Bytes failing = good;
    failing[12] = 1;
    gifw::GifBuilder withLocal;
    gifw::header(withLocal, 2, 2, pelkin_test::distinctPalette(2));
    gifw::ImageOptions opts;
    opts.localTable = pelkin_test::distinctPalette(2);
    gifw::image(withLocal, 0, 0, 2, 2, {1, 0, 0, 1}, opts);
    for (int i = 0; i < 50; ++i) {
        Outs outs;
        MorvanePelkinHandle handle = open(i % 2 ? good : withLocal.bytes, &outs);
        ASSERT_NE(handle, nullptr);
        std::vector<uint32_t> frame(static_cast<size_t>(outs.width * outs.height));
        MorvanePelkinReadFrame(handle, frame.data());
        MorvanePelkinClose(handle);
        Outs none;
        expectNoHandle(open(failing, &none));
    }
}

// ---------------------------------------------------- two handles, one buffer

TEST(TwoHandles, OnOneBufferAreIndependent) {
    const Bytes gif = threeFrames();
    // What one handle alone delivers.
    std::vector<Pixels> alone;
    {
        OpenedGif reference(gif);
        ASSERT_TRUE(reference.ok());
        alone = reference.readFrames(3);
    }
    ASSERT_NE(alone[1], alone[2]);

    Outs outsA, outsB;
    HandleGuard a(open(gif, &outsA));
    HandleGuard b(open(gif, &outsB));
    ASSERT_NE(a.handle, nullptr);
    ASSERT_NE(b.handle, nullptr);
    Pixels frame(8);
    ASSERT_EQ(MorvanePelkinReadFrame(a.handle, frame.data()), 1);
    EXPECT_EQ(frame, alone[0]);
    ASSERT_EQ(MorvanePelkinReadFrame(a.handle, frame.data()), 1);
    EXPECT_EQ(frame, alone[1]);
    // b has its own stream position, counter and previous frame.
    EXPECT_EQ(MorvanePelkinGetPositon(b.handle), 0);
    ASSERT_EQ(MorvanePelkinReadFrame(b.handle, frame.data()), 1);
    EXPECT_EQ(frame, alone[0]);
    EXPECT_EQ(MorvanePelkinGetPositon(a.handle), 2);
    EXPECT_EQ(MorvanePelkinGetPositon(b.handle), 1);
    // A seek on a moves only a.
    MorvanePelkinSetPositon(a.handle, 0);
    EXPECT_EQ(MorvanePelkinGetPositon(a.handle), 0);
    EXPECT_EQ(MorvanePelkinGetPositon(b.handle), 1);
    // Closing a leaves b working: its placed frames are drawn over its own
    // previous frame.
    a.close();
    ASSERT_EQ(MorvanePelkinReadFrame(b.handle, frame.data()), 1);
    EXPECT_EQ(frame, alone[1]);
    ASSERT_EQ(MorvanePelkinReadFrame(b.handle, frame.data()), 1);
    EXPECT_EQ(frame, alone[2]);
    EXPECT_EQ(MorvanePelkinGetPositon(b.handle), 3);
}

}  // namespace
