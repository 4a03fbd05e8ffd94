// decodeImageData alone: one image's LZW data into a buffer of the
// caller's, in stream order, with how the data ended, where the source is
// left, and that nothing outside [out, out + capacity + spare) is written.
//
// Each case is a stream of a GIF header (for the decoder's byte source)
// followed directly by the data, from its minimum code size byte on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "decode_helpers.h"
#include "gif_writer.h"
#include "image/lzw_decoder.h"
#include "core/byte_source.h"
#include "stream_fixtures.h"

namespace {

using gifw::Code;
using pelkin_test::Bytes;
using pelkin_test::codedData;

const uint8_t kPoison = 0xEE;       // no index of these cases
const uint8_t kGuardPoison = 0xDD;  // another: a byte of the buffer put back there shows
const size_t kGuard = 64;           // poisoned bytes after the capacity and the spare bytes

struct DataRun {
    std::unique_ptr<stream_fixtures::OpenedStream> stream;
    pelkin::ImageData result{-1, -1};
    Bytes out;               // the first `capacity` bytes of the buffer
    bool guardIntact = false;
    int32_t consumed = -1;  // bytes read from the minimum code size byte on
};

// The header, then `data` and `trailing`; decodeImageData with `spare`
// spare bytes (or `decode`) from the data's first byte into a poisoned
// buffer of `capacity`, the spare bytes and guard bytes.
using DecodeData = pelkin::ImageData (*)(pelkin::Decoder *, uint8_t *, int64_t);
DataRun runData(const Bytes &data, int64_t capacity, const Bytes &trailing = Bytes(),
                DecodeData decode = nullptr, int64_t spare = 0) {
    gifw::GifBuilder b;
    gifw::header(b, 16, 16, gifw::Palette{0x000000, 0xFFFFFF});
    const int32_t start = static_cast<int32_t>(b.bytes.size());
    gifw::raw(b, data);
    gifw::raw(b, trailing);
    DataRun run;
    run.stream.reset(new stream_fixtures::OpenedStream(b.bytes));
    if (!run.stream->opened()) return run;
    pelkin::Decoder *decoder = run.stream->get();
    pelkin::seekTo(decoder->source, start);
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity + spare), kPoison);
    buffer.resize(buffer.size() + kGuard, kGuardPoison);
    run.result = decode ? decode(decoder, buffer.data(), capacity)
                        : pelkin::decodeImageData(decoder, buffer.data(), capacity, spare);
    run.out.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(capacity));
    run.guardIntact = true;
    for (size_t i = static_cast<size_t>(capacity + spare); i < buffer.size(); ++i)
        if (buffer[i] != kGuardPoison) run.guardIntact = false;
    run.consumed = run.stream->position() - start;
    return run;
}

std::vector<Code> codesOf(std::initializer_list<int> values, int width) {
    std::vector<Code> out;
    for (int v : values) out.push_back({v, width});
    return out;
}

// `head`, then kPoison up to `size`.
Bytes poisonedAfter(const Bytes &head, size_t size) {
    Bytes out(size, kPoison);
    for (size_t i = 0; i < head.size() && i < size; ++i) out[i] = head[i];
    return out;
}

struct EndCase {
    const char *name;
    Bytes data;
    Bytes stored;      // the indices stored
    int32_t end;       // ImageDataEnd
    int32_t consumed;  // bytes of `data` read
};

TEST(ImageData, EachWayTheDataEndsIsReportedWithTheIndicesAndTheSourceWhereItStopped) {
    // Minimum code size 2: 3-bit codes, 4 clears, 5 ends, 6 is the first entry.
    const EndCase cases[] = {
        // 4, 1, 6, 5 in one sub-block of 2 bytes: the end code; the
        // terminator after it is left unread.
        {"EndCode", codedData(2, codesOf({4, 1, 6, 5}, 3)), {1, 1, 1}, pelkin::kDataEndCode, 4},
        {"ClearThenEnd", codedData(2, codesOf({4, 5}, 3)), {}, pelkin::kDataEndCode, 3},
        // 7 is above nextCode 6: decoding stops, the terminator is not read.
        {"CodeBeyondTheTable", codedData(2, codesOf({4, 1, 7}, 3)), {1}, pelkin::kDataStopped, 4},
        // 0C holds 4, 1 and two bits of a code whose rest is not there: the
        // source is left on the size byte 0 after the sub-block.
        {"TerminatorBeforeTheEndCode", {0x02, 0x01, 0x0C, 0x00}, {1}, pelkin::kDataTerminator, 3},
        {"StreamEndsAfterASubBlock", {0x02, 0x01, 0x0C}, {1}, pelkin::kDataCut, 3},
        // The sub-block says 2 bytes and the stream holds 1: the missing
        // byte reads as 0xFF. 0C FF: 4, 1, 4 (a clear), 7 (after the clear:
        // one index), 7 (above nextCode 6): stopped, the source at the end.
        {"SubBlockCutShort", {0x02, 0x02, 0x0C}, {1, 7}, pelkin::kDataStopped, 3},
        {"NoMinimumCodeSize", {}, {}, pelkin::kDataCut, 0},
        // 12 would make the first free code 4098: nothing can be decoded.
        {"MinimumCodeSize12", {0x0C, 0x01, 0x00, 0x00}, {}, pelkin::kDataStopped, 1},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        DataRun run = runData(c.data, 32);
        ASSERT_TRUE(run.stream->opened());
        EXPECT_EQ(run.result.end, c.end);
        EXPECT_EQ(run.result.stored, static_cast<int64_t>(c.stored.size()));
        EXPECT_EQ(run.out, poisonedAfter(c.stored, 32));
        EXPECT_EQ(run.consumed, c.consumed);
        EXPECT_TRUE(run.guardIntact);
    }
}

TEST(ImageData, AFullBufferStoresExactlyItsCapacityAndReadsOnToTheEnd) {
    // A noise image at 8 bits, long enough for the fast loop's 8-byte moves
    // and its saved windows: at every capacity, around windows and moves
    // and at the image's size, the first indices and nothing after them.
    const size_t n = 300 * 200;
    const Bytes pixels = pelkin_test::noiseIndices(n, 200, 777);
    const Bytes data = gifw::imageData(pixels, 8);
    const int32_t dataBytes = static_cast<int32_t>(data.size()) - 1;  // all but the terminator
    for (size_t capacity : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), size_t(64),
                            size_t(65), size_t(127), size_t(128), size_t(129), size_t(1000), n - 129, n - 9, n - 8,
                            n - 1, n, n + 1, n + 200}) {
        SCOPED_TRACE(capacity);
        DataRun run = runData(data, static_cast<int64_t>(capacity));
        ASSERT_TRUE(run.stream->opened());
        const size_t stored = capacity < n ? capacity : n;
        EXPECT_EQ(run.result.stored, static_cast<int64_t>(stored));
        EXPECT_EQ(run.result.end, pelkin::kDataEndCode);
        EXPECT_EQ(run.consumed, dataBytes);
        EXPECT_TRUE(run.guardIntact);
        Bytes expected(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(stored));
        EXPECT_EQ(run.out, poisonedAfter(expected, capacity));
    }
}

TEST(ImageData, SpareBytesChangeNothingBelowTheCapacity) {
    // With spare bytes after the capacity the fast loop moves words and
    // copies long strings up to the end: at every capacity near the start
    // and the end of each image, for short strings (noise) and long ones
    // (runs with some noise, strings past 8 and past 64 indices), the same
    // indices as without them, the bytes after the indices untouched below
    // the capacity, and nothing written past the spare bytes; at spare sizes
    // around the least that holds two windows and the roots' indices (776
    // bytes for 8-bit codes where the loop moves 8 bytes, 784 where it moves
    // 16), from which on the roots are kept at the end of the spare bytes.
    const size_t n = 3000;
    Bytes runs(n);
    for (size_t i = 0; i < n; ++i) runs[i] = static_cast<uint8_t>(i % 97 == 0 ? i % 7 : (i / 150) % 3);
    const Bytes images[] = {pelkin_test::noiseIndices(n, 200, 99), runs};
    for (const Bytes &pixels : images) {
        const Bytes data = gifw::imageData(pixels, 8);
        for (int64_t spare : {0, 7, 8, 15, 16, 17, 64, 72, 128, 200, 511, 512, 513, 775, 776, 777, 783, 784, 785,
                              1100}) {
            for (size_t capacity = 0; capacity <= n + 70; ++capacity) {
                if (capacity == 200) capacity = n - 200;  // the start and the end of the image
                SCOPED_TRACE(testing::Message() << "spare " << spare << " capacity " << capacity);
                DataRun run = runData(data, static_cast<int64_t>(capacity), Bytes(), nullptr, spare);
                ASSERT_TRUE(run.stream->opened());
                const size_t stored = capacity < n ? capacity : n;
                ASSERT_EQ(run.result.stored, static_cast<int64_t>(stored));
                ASSERT_EQ(run.result.end, pelkin::kDataEndCode);
                ASSERT_TRUE(run.guardIntact);
                Bytes expected(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(stored));
                ASSERT_EQ(run.out, poisonedAfter(expected, capacity));
            }
        }
    }
}

// A buffer of `bytes` bytes, poisoned at the start: memory reserved, not
// committed, where the platform allows, for capacities beyond 32 bits of
// which only the first pages are ever touched.
class LargeBuffer {
public:
    explicit LargeBuffer(uint64_t bytes) : bytes_(bytes) {
#if UINTPTR_MAX > 0xFFFFFFFFu && defined(__linux__)
        void *at = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at != MAP_FAILED) data_ = static_cast<uint8_t *>(at);
#endif
        if (data_) std::memset(data_, kPoison, 4096);
    }
    ~LargeBuffer() {
#if UINTPTR_MAX > 0xFFFFFFFFu && defined(__linux__)
        if (data_) ::munmap(data_, static_cast<size_t>(bytes_));
#endif
    }
    uint8_t *data() const { return data_; }

private:
    uint64_t bytes_;
    uint8_t *data_ = nullptr;
};

TEST(ImageData, ALongStringEndingInTheLastBytesOfABufferWritesNothingPastIt) {
    // An image of one index is coded as strings of 1, 2, 3, ... indices, so
    // at some sizes a string longer than a word move ends a few bytes
    // before the end (4096 = 1 + ... + 90, then a string of 1): the windows
    // must not be put back there, past the buffer (the guard shows a byte
    // of the buffer landing in it), at every size that ends a window.
    for (size_t n = 64; n <= 8192; n += 64) {
        SCOPED_TRACE(n);
        const Bytes pixels(n, 1);
        const DataRun run = runData(gifw::imageData(pixels, 2), static_cast<int64_t>(n));
        ASSERT_TRUE(run.stream->opened());
        ASSERT_EQ(run.result.stored, static_cast<int64_t>(n));
        ASSERT_TRUE(run.guardIntact);
        ASSERT_EQ(run.out, pixels);
    }
}

TEST(ImageData, ACapacityBeyondThirtyTwoBitsStoresWhatTheDataHoldsAndANegativeOneNothing) {
    // The data holds 3 indices.
    const Bytes data = codedData(2, codesOf({4, 1, 6, 5}, 3));
    const struct {
        int64_t capacity;
        int64_t stored;
    } cases[] = {{int64_t(1) << 32, 3}, {(int64_t(1) << 32) + 2, 3}, {-1, 0}, {INT64_MIN, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capacity);
        gifw::GifBuilder b;
        gifw::header(b, 16, 16, gifw::Palette{0x000000, 0xFFFFFF});
        const int32_t start = static_cast<int32_t>(b.bytes.size());
        gifw::raw(b, data);
        stream_fixtures::OpenedStream stream(b.bytes);
        ASSERT_TRUE(stream.opened());
        pelkin::seekTo(stream->source, start);
        // A negative capacity may come with no buffer at all.
        LargeBuffer large(c.capacity > 0 ? static_cast<uint64_t>(c.capacity) : 0);
        if (c.capacity > 0 && !large.data()) continue;  // no such reservation here
        uint8_t *const out = c.capacity > 0 ? large.data() : nullptr;
        const pelkin::ImageData result = pelkin::decodeImageData(stream.get(), out, c.capacity);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(result.end, pelkin::kDataEndCode);
        if (!out) continue;
        const Bytes expected = poisonedAfter({1, 1, 1}, 4096);
        EXPECT_EQ(Bytes(out, out + 4096), expected);
    }
}

TEST(ImageData, DataPastAClearWithATableCodeIsCutAtTheCapacityToo) {
    // 4, 1, 1, 6 ("1 1"; 6 makes entry 7, the width grows to 4), a clear at
    // 4 bits, then 7 after the clear: one index, after which the strings
    // come from the tables. 1, 2 (entry 7; width 4), 3, and the end code.
    std::vector<Code> codes = codesOf({4, 1, 1, 6}, 3);
    codes.push_back({4, 4});
    for (Code c : codesOf({7, 1, 2}, 3)) codes.push_back(c);
    for (Code c : codesOf({3, 5}, 4)) codes.push_back(c);
    const Bytes data = codedData(2, codes);
    const Bytes all = {1, 1, 1, 1, 7, 1, 2, 3};
    for (size_t capacity = 0; capacity <= all.size() + 1; ++capacity) {
        SCOPED_TRACE(capacity);
        DataRun run = runData(data, static_cast<int64_t>(capacity));
        ASSERT_TRUE(run.stream->opened());
        const size_t stored = capacity < all.size() ? capacity : all.size();
        EXPECT_EQ(run.result.stored, static_cast<int64_t>(stored));
        EXPECT_EQ(run.result.end, pelkin::kDataEndCode);
        EXPECT_EQ(run.consumed, static_cast<int32_t>(data.size()) - 1);
        EXPECT_TRUE(run.guardIntact);
        EXPECT_EQ(run.out, poisonedAfter(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(stored)),
                                         capacity));
    }
}

TEST(ImageData, TheLastIndexFormKeepsOnlyTheLastIndexAtTheFirstByte) {
    // What an interlaced image without columns leaves: each string's last
    // index over the one before, in plain data and after a table code
    // following a clear alike; nothing at all for data without an index,
    // and nothing with no room.
    // 2, 1, then 6 = "2 1", whose entry 7 widens the codes to 4 bits.
    std::vector<Code> strings = codesOf({4, 2, 1, 6}, 3);
    strings.push_back({5, 4});
    std::vector<Code> handOver = codesOf({4, 1, 1, 6}, 3);
    handOver.push_back({4, 4});
    for (Code c : codesOf({7, 1, 2}, 3)) handOver.push_back(c);
    for (Code c : codesOf({3, 5}, 4)) handOver.push_back(c);
    const struct {
        const char *name;
        Bytes data;
        int64_t capacity;
        Bytes out;
    } cases[] = {
        {"Strings", codedData(2, strings), 4, {1, kPoison, kPoison, kPoison}},
        {"AfterTheHandOver", codedData(2, handOver), 4, {3, kPoison, kPoison, kPoison}},
        {"NoIndex", codedData(2, codesOf({4, 5}, 3)), 4, {kPoison, kPoison, kPoison, kPoison}},
        {"NoRoom", codedData(2, strings), 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataRun run = runData(c.data, c.capacity, Bytes(), pelkin::decodeLastIndices);
        ASSERT_TRUE(run.stream->opened());
        EXPECT_EQ(run.result.end, pelkin::kDataEndCode);
        EXPECT_EQ(run.result.stored, c.out.empty() || c.out[0] == kPoison ? 0 : 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.consumed, static_cast<int32_t>(c.data.size()) - 1);
        EXPECT_TRUE(run.guardIntact);
    }
}

}  // namespace
