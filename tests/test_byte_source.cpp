// Byte source. The read cursor through which every byte of a
// stream is read, and its rules for reads past the end of the data.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "core/byte_source.h"
#include "stream_fixtures.h"

using namespace pelkin;
using stream_fixtures::Bytes;
using stream_fixtures::ExactBuffer;

namespace {

// The source only borrows the pointer, so the ExactBuffer must outlive it.
ByteSource memorySource(const ExactBuffer &buffer) {
    return ByteSource{buffer.data(), kSourceMemory, buffer.size(), 0};
}

// A size the optimiser cannot see. With a constant size of 0 or less,
// g++ -O2 warns (-Warray-bounds) about the branch of readByte that reads
// data[position] for a negative position, which these tests never take.
int32_t opaqueSize(int32_t size) {
    // The volatile read has to happen at run time, so the compiler cannot fold the size into a
    // constant.
    volatile int32_t hidden = size;
    return hidden;
}

}  // namespace

TEST(ByteSourceTest, ReadsEachByteUnsignedAndAdvancesByOne) {
    ExactBuffer buffer(Bytes{0x00, 0x7F, 0x80, 0xFF});
    ByteSource source = memorySource(buffer);
    EXPECT_EQ(readByte(&source), 0x00);
    EXPECT_EQ(source.position, 1);
    EXPECT_EQ(readByte(&source), 0x7F);
    EXPECT_EQ(readByte(&source), 0x80);  // not sign-extended
    EXPECT_EQ(source.position, 3);
    EXPECT_EQ(readByte(&source), 0xFF);  // a byte 0xFF is 255, never the -1 of the end
    EXPECT_EQ(source.position, 4);
}

TEST(ByteSourceTest, ReadAtTheEndYieldsMinusOneAndStaysPut) {
    ExactBuffer buffer(Bytes{0x34});
    ByteSource source = memorySource(buffer);
    EXPECT_EQ(readByte(&source), 0x34);
    // Repeating the read shows that the end is a lasting state: a position that crept forward
    // would fail on the second round.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readByte(&source), -1);
        EXPECT_EQ(source.position, 1);
    }
}

TEST(ByteSourceTest, EmptySourceYieldsEndForeverAndPositionStaysZero) {
    ExactBuffer buffer(Bytes{});
    ByteSource source{buffer.data(), kSourceMemory, opaqueSize(buffer.size()), 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readByte(&source), -1);
        // Both bytes are missing and each counts as 0xFF, hence 0xFFFF rather than -1. A caller
        // cannot tell this from two real 0xFF bytes by the value alone.
        EXPECT_EQ(readU16(&source), 0xFFFF);
        EXPECT_EQ(source.position, 0);
    }
}

TEST(ByteSourceTest, NegativeSizeBehavesAsSizeZero) {
    // Real bytes behind the pointer: a negative size must still mean none.
    ExactBuffer buffer(Bytes{0x11, 0x22, 0x33});
    ByteSource source{buffer.data(), kSourceMemory, opaqueSize(-5), 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readByte(&source), -1);
        EXPECT_EQ(readU16(&source), 0xFFFF);
        EXPECT_EQ(source.position, 0);
    }
    // The smallest size is the case where arithmetic such as size - 1 would overflow, so the end
    // test has to hold without it.
    ByteSource minimum{buffer.data(), kSourceMemory, opaqueSize(INT32_MIN), 0};
    EXPECT_EQ(readByte(&minimum), -1);
    EXPECT_EQ(minimum.position, 0);
}

TEST(ByteSourceTest, KindNoneYieldsEndWhateverPositionAndSize) {
    ExactBuffer buffer(Bytes{0x11, 0x22, 0x33, 0x44});
    // All three positions lie inside the four bytes, so only the kind can be what stops the read.
    for (int32_t position : {0, 1, 3}) {
        ByteSource source{buffer.data(), kSourceNone, buffer.size(), position};
        EXPECT_EQ(readByte(&source), -1) << "position " << position;
        EXPECT_EQ(readU16(&source), 0xFFFF) << "position " << position;
        EXPECT_EQ(source.position, position);
    }
}

TEST(ByteSourceTest, ReadU16IsLittleEndian) {
    ExactBuffer buffer(Bytes{0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80});
    ByteSource source = memorySource(buffer);
    EXPECT_EQ(readU16(&source), 0x1234);
    EXPECT_EQ(source.position, 2);
    EXPECT_EQ(readU16(&source), 0xFFFF);  // present bytes, same value as a missing pair
    EXPECT_EQ(readU16(&source), 0x8000);  // never negative
    EXPECT_EQ(source.position, 6);
}

TEST(ByteSourceTest, ReadU16WithOnlyTheLowByteLeftCountsTheHighAs0xFF) {
    ExactBuffer buffer(Bytes{0xAA, 0x34});
    ByteSource source = memorySource(buffer);
    source.position = 1;
    // The low byte 0x34 is read and moves the position to 2; the missing high byte gives 0xFF00,
    // so the result is 0xFF34.
    EXPECT_EQ(readU16(&source), 0xFF00 + 0x34);
    EXPECT_EQ(source.position, source.size);
    EXPECT_EQ(readU16(&source), 0xFFFF);  // both missing
    EXPECT_EQ(source.position, source.size);
}

TEST(ByteSourceTest, ReadU16ZeroLowByteWithHighMissing) {
    ExactBuffer buffer(Bytes{0x00});
    ByteSource source = memorySource(buffer);
    // A low byte of 0 must still count as present: the result is 0xFF00, not 0xFFFF, and the
    // position moves by one only.
    EXPECT_EQ(readU16(&source), 0xFF00);
    EXPECT_EQ(source.position, 1);
}

TEST(ByteSourceTest, SkipPastTheEndThenSeekToZero) {
    ExactBuffer buffer(Bytes{0x47, 0x49, 0x46, 0x38, 0x39});
    ByteSource source = memorySource(buffer);
    // Starting at 3 of 5, a skip of 3 lands on 6, one past the end position. The reads below must
    // neither pull it back to 5 nor push it on.
    source.position = source.size - 2;
    skipBytes(&source, 3);
    EXPECT_EQ(source.position, source.size + 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readByte(&source), -1);
        EXPECT_EQ(readU16(&source), 0xFFFF);
        EXPECT_EQ(source.position, source.size + 1);
    }
    seekTo(&source, 0);
    EXPECT_EQ(source.position, 0);
    EXPECT_EQ(readByte(&source), 0x47);
    EXPECT_EQ(source.position, 1);
}

TEST(ByteSourceTest, SkipReadsNothingAndChecksNothing) {
    ExactBuffer buffer(Bytes{1, 2, 3, 4, 5, 6});
    ByteSource source = memorySource(buffer);
    skipBytes(&source, 0);
    EXPECT_EQ(source.position, 0);
    skipBytes(&source, 2);
    EXPECT_EQ(source.position, 2);
    EXPECT_EQ(readByte(&source), 3);
    // The position was 3 after the read, so it becomes 1003 although the data has 6 bytes; a skip
    // is not clamped to the size.
    skipBytes(&source, 1000);
    EXPECT_EQ(source.position, 1003);
    EXPECT_EQ(readByte(&source), -1);
    EXPECT_EQ(source.position, 1003);
}

TEST(ByteSourceTest, SkipSaturatesInsteadOfOverflowing) {
    ExactBuffer buffer(Bytes{1, 2});
    ByteSource source = memorySource(buffer);
    // One below the maximum, so adding 10 would overflow a signed 32-bit position. Wrapping would
    // make it negative, and a negative position would pass a plain "position < size" test.
    source.position = INT32_MAX - 1;
    skipBytes(&source, 10);
    EXPECT_EQ(source.position, INT32_MAX);
    skipBytes(&source, INT32_MAX);
    EXPECT_EQ(source.position, INT32_MAX);
    EXPECT_EQ(readByte(&source), -1);

    // Two large skips from the start: the sum does not fit 32 bits.
    source.position = 0;
    skipBytes(&source, INT32_MAX);
    skipBytes(&source, INT32_MAX);
    EXPECT_EQ(source.position, INT32_MAX);

    // The other way too, although no parser ever skips backwards.
    source.position = INT32_MIN + 1;
    // The exact sum lies 9 below INT32_MIN, so the lower limit is kept instead of wrapping to a
    // large positive position.
    skipBytes(&source, -10);
    EXPECT_EQ(source.position, INT32_MIN);

    // A saturated position is not a dead end: an absolute seek brings the source back to byte 1,
    // which holds 2.
    seekTo(&source, 1);
    EXPECT_EQ(readByte(&source), 2);
}

TEST(ByteSourceTest, SeekToSizeIsTheEndAndBeyondItNothingMoves) {
    ExactBuffer buffer(Bytes{9, 8, 7, 6});
    ByteSource source = memorySource(buffer);
    source.position = 1;
    // The size itself is a valid target, the same position that reading the last byte leaves
    // behind.
    seekTo(&source, source.size);
    EXPECT_EQ(source.position, 4);
    EXPECT_EQ(readByte(&source), -1);

    seekTo(&source, 2);
    EXPECT_EQ(source.position, 2);
    // A seek beyond the size is ignored rather than clamped: the position stays at 2, and the last
    // read of the test still gets the 7 stored there.
    seekTo(&source, source.size + 1);
    EXPECT_EQ(source.position, 2);
    seekTo(&source, INT32_MAX);
    EXPECT_EQ(source.position, 2);
    EXPECT_EQ(readByte(&source), 7);
}

TEST(ByteSourceTest, SeekFromPastTheEndToAnyOffsetWithinTheData) {
    ExactBuffer buffer(Bytes{9, 8, 7, 6});
    ByteSource source = memorySource(buffer);
    // This leaves the position at 50 with only 4 bytes of data. The seek is judged by its target,
    // not by where the source stands.
    skipBytes(&source, 50);
    seekTo(&source, 3);
    EXPECT_EQ(source.position, 3);
    EXPECT_EQ(readByte(&source), 6);
}

TEST(ByteSourceTest, EmptySourceAcceptsSeekToZeroOnly) {
    ExactBuffer buffer(Bytes{});
    ByteSource source = memorySource(buffer);
    // Position 5 is past a size of 0. Offset 1 is also beyond that size and is refused, while
    // offset 0 equals it and is accepted.
    skipBytes(&source, 5);
    seekTo(&source, 1);
    EXPECT_EQ(source.position, 5);
    seekTo(&source, 0);
    EXPECT_EQ(source.position, 0);
    EXPECT_EQ(readByte(&source), -1);
}

TEST(ByteSourceTest, NeverWritesTheBytes) {
    const Bytes original{0x21, 0xF9, 0x04, 0x00, 0x2C};
    ExactBuffer buffer(original);
    ByteSource source = memorySource(buffer);
    // Real bytes come back as 0 to 255, so only the -1 of the end stops this loop.
    while (readByte(&source) >= 0) {
    }
    seekTo(&source, 0);
    readU16(&source);
    // After the two bytes just read, this goes from 2 to 11, so the check also covers a source
    // left past its end.
    skipBytes(&source, 9);
    // The buffer holds its own copy of the fixture, so comparing it with the untouched original
    // would reveal a write. The checks after it show that data, kind and size stay fixed while
    // only the position moves.
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.size()), original);
    EXPECT_EQ(source.data, buffer.data());
    EXPECT_EQ(source.kind, kSourceMemory);
    EXPECT_EQ(source.size, 5);
}
