// The LZW image decoder.
//
// Each case builds one image after its 0x2C, runs decodeImage on it and looks
// at what the decoder makes visible: the indices in indexBuffer (which
// starts each case filled with kPrefill, so untouched bytes show), the image
// geometry and flags in the Decoder, and how far the byte source has read.
// Nothing here looks at the bit reader's own fields, so a faster decoder
// with the same behaviour passes unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decode_helpers.h"
#include "gif_writer.h"
#include "hostile_lzw.h"
#include "image/image_decoder.h"
#include "image/lzw_decoder.h"
#include "core/decoder.h"
#include "core/byte_source.h"

namespace {

using gifw::Code;
using pelkin_test::Bytes;
using pelkin_test::codedData;
using pelkin_test::decodeAfterSeparator;
using pelkin_test::descriptor;
using pelkin_test::ImageDecode;

const uint8_t kPrefill = 0xEE;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `size` bytes: `head` followed by kPrefill.
Bytes expectedBuffer(const Bytes &head, size_t size) {
    Bytes out(size, kPrefill);
    for (size_t i = 0; i < head.size() && i < size; ++i) out[i] = head[i];
    return out;
}

// Hand-made codes, all of one width.
std::vector<Code> codesOf(std::initializer_list<int> values, int width) {
    std::vector<Code> out;
    for (int v : values) out.push_back({v, width});
    return out;
}

// An image at the origin, not interlaced, no local table, from codes.
Bytes plainImage(int width, int height, int minCodeSize, const std::vector<Code> &codes, size_t maxBlock = 255) {
    return concat({descriptor(0, 0, width, height, 0), codedData(minCodeSize, codes, maxBlock)});
}

// ------------------------------------------------ small streams, byte by byte

TEST(LzwDecoder, CodeEqualToNextCodeStoresOneOneOneAndLeavesTheTerminator) {
    // 3 x 1 at the origin, minimum code size 2, one sub-block 8C 0B holding
    // the 3-bit codes 4 (clear), 1, 6 (= nextCode when read), 5 (end).
    const Bytes after = {0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00,
                         0x02, 0x02, 0x8C, 0x0B, 0x00};
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, expectedBuffer({1, 1, 1}, 8));
    // Everything up to the sub-block holding the end code is read; the final
    // 00 is left for the frame walker.
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
    const pelkin::Decoder *dec = d.stream->get();
    EXPECT_EQ(dec->frameLeft, 0);
    EXPECT_EQ(dec->frameTop, 0);
    EXPECT_EQ(dec->frameWidth, 3);
    EXPECT_EQ(dec->frameHeight, 1);
    EXPECT_EQ(dec->interlaced, 0);
    EXPECT_FALSE(dec->hasLocalColourTable);
}

TEST(LzwDecoder, CodeAboveNextCodeEndsDecodingAndKeepsTheRest) {
    // Codes 4, 1, 7 (sub-block 02 CC 01): 7 > nextCode 6.
    const Bytes after = {0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00,
                         0x02, 0x02, 0xCC, 0x01, 0x00};
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, expectedBuffer({1}, 8));
    // The sub-block was loaded whole; nothing after it was read.
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

TEST(LzwDecoder, ClearThenEndStoresNothing) {
    // Codes 4, 5 at 3 bits pack into the single byte 0x2C.
    ASSERT_EQ(gifw::packCodes(codesOf({4, 5}, 3)), Bytes{0x2C});
    const Bytes after = concat({descriptor(0, 0, 3, 1, 0), Bytes{0x02, 0x01, 0x2C, 0x00}});
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, Bytes(8, kPrefill));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

// ------------------------------------------------------------ code width growth

TEST(LzwDecoder, WithMinCodeSize2TheFourthCodeAfterAClearIsFourBitsWide) {
    // After the clear: 1 (no entry), 2 (entry 6), 3 (entry 7, nextCode 8
    // passes the 3-bit mask): the fourth code, 6 = "1 2", is read with 4 bits.
    std::vector<Code> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {5, 4}};
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(4, 2, 2, codes), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 2, 3, 1, 2}, 8));
}

TEST(LzwDecoder, AClearReadAtFourBitsGoesBackToThreeBits) {
    std::vector<Code> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4},  // clear at 4 bits
                               {3, 3}, {2, 3}, {1, 3}, {7, 4}, {5, 4}};   // 7 = "2 1"
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(4, 2, 2, codes), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({1, 2, 3, 3, 2, 1, 2, 1}));
}

TEST(LzwDecoder, WithMinCodeSize8TheFirstTenBitCodeFollowsTheCodeThatMakesEntry511) {
    // After the clear (256): the first code makes no entry, the k-th code
    // (k >= 2) makes entry 256 + k; so the 255th makes 511, nextCode becomes
    // 512 and the 256th code is the first one read with 10 bits.
    std::vector<Code> codes = {{256, 9}};
    Bytes expected;
    for (int k = 1; k <= 255; ++k) {
        int root = (k * 37) & 0xFF;
        codes.push_back({root, 9});
        expected.push_back(static_cast<uint8_t>(root));
    }
    // Root 201 at 10 bits, then the end code at 10 bits. A decoder still at
    // 9 bits would read 201, then a 2 made of bit 9 and the end code's low
    // bits, and store more than 256 indices.
    codes.push_back({201, 10});
    expected.push_back(201);
    codes.push_back({257, 10});
    ImageDecode d = decodeAfterSeparator(32, 16, plainImage(32, 8, 8, codes), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer(expected, 512));
    // The end code was found: the whole data up to the terminator was read.
    EXPECT_EQ(d.consumed, static_cast<int32_t>(plainImage(32, 8, 8, codes).size()) - 1);
}

// -------------------------------------------------------------------- interlace

struct InterlaceOrder {
    int height;
    std::vector<int> rows;  // the row each stored row belongs to
};

// Without these, gtest prints parameters as raw bytes, padding included,
// which valgrind rightly reports as reads of uninitialised memory.
void PrintTo(const InterlaceOrder &order, std::ostream *out) { *out << "height " << order.height; }

class LzwInterlace : public ::testing::TestWithParam<InterlaceOrder> {};

TEST_P(LzwInterlace, OnePixelWideRowsLandInPassOrder) {
    const InterlaceOrder &order = GetParam();
    // Stored row k carries the value rows[k] + 1; decoded, row r must hold
    // r + 1.
    Bytes stored;
    for (int row : order.rows) stored.push_back(static_cast<uint8_t>(row + 1));
    Bytes after = concat({descriptor(0, 0, 1, order.height, 0x40), gifw::imageData(stored, 4)});
    ImageDecode d = decodeAfterSeparator(2, 10, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    Bytes natural;
    for (int r = 0; r < order.height; ++r) natural.push_back(static_cast<uint8_t>(r + 1));
    EXPECT_EQ(d.indices, expectedBuffer(natural, 20));
    EXPECT_NE(d.stream->get()->interlaced, 0);
}

INSTANTIATE_TEST_SUITE_P(LzwHeights, LzwInterlace,
                         ::testing::Values(InterlaceOrder{10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                                           InterlaceOrder{3, {0, 2, 1}}, InterlaceOrder{2, {0, 1}},
                                           InterlaceOrder{5, {0, 4, 2, 1, 3}},
                                           InterlaceOrder{1, {0}}),
                         [](const ::testing::TestParamInfo<InterlaceOrder> &instance) {
                             return "Height" + std::to_string(instance.param.height);
                         });

TEST(LzwDecoder, InterlacedImageFiveWideOnCanvasSixUsesRowsOfFive) {
    // Image 5 x 6 on a canvas 6 x 6; pixel (c, r) has index 16 r + c + 1.
    Bytes natural;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) natural.push_back(static_cast<uint8_t>(16 * r + c + 1));
    // Height 6 stores rows 0, 4, 2, 1, 3, 5.
    Bytes stored;
    for (int r : {0, 4, 2, 1, 3, 5})
        stored.insert(stored.end(), natural.begin() + 5 * r, natural.begin() + 5 * r + 5);
    ImageDecode interlaced =
        decodeAfterSeparator(6, 6, concat({descriptor(0, 0, 5, 6, 0x40), gifw::imageData(stored, 8)}), kPrefill);
    ImageDecode plain =
        decodeAfterSeparator(6, 6, concat({descriptor(0, 0, 5, 6, 0x00), gifw::imageData(natural, 8)}), kPrefill);
    ASSERT_TRUE(interlaced.stream->opened());
    ASSERT_TRUE(plain.stream->opened());
    // Row r starts at offset 5 r, as without interlace; offsets 30..35 are
    // not touched.
    EXPECT_EQ(interlaced.indices, expectedBuffer(natural, 36));
    EXPECT_EQ(interlaced.indices, plain.indices);
}

TEST(LzwDecoder, InterlacedIndicesAfterTheLastPassLandPastTheImage) {
    // 2 x 2 interlaced (rows 0 then 1) with six indices on a canvas 4 x 2:
    // after pass 3 the row moves on to 3, so indices 5 and 6 go to offsets
    // 6 and 7, past the image's four.
    Bytes after = concat({descriptor(0, 0, 2, 2, 0x40), gifw::imageData({1, 2, 3, 4, 5, 6}, 3)});
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({1, 2, 3, 4, kPrefill, kPrefill, 5, 6}));
}

TEST(LzwDecoder, InterlacedImageTallerThanTheCanvasStopsAtTheFirstRowPastTheBuffer) {
    // 1 x 10 interlaced on a canvas 2 x 2 (4 bytes). Row 0 is stored; the
    // next row of pass 0 is row 8, past the buffer, and an index that finds
    // the cursor past the buffer is dropped with nothing else changing, so
    // the passes never move on and every later index is dropped too.
    Bytes stored;
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) stored.push_back(static_cast<uint8_t>(row + 1));
    Bytes after = concat({descriptor(0, 0, 1, 10, 0x40), gifw::imageData(stored, 4)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({1, kPrefill, kPrefill, kPrefill}));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
    // Row 8 starts at offset 8, past the 4-byte buffer: the cursor is left
    // at the buffer's end, never beyond it.
    const pelkin::Decoder *dec = d.stream->get();
    EXPECT_EQ(dec->writeCursor - dec->indexBuffer, 4);
}

TEST(LzwDecoder, InterlacedRowsMoveOnPastCanvasRow4096) {
    // hostile_lzw::largeCanvasRows(): a 1 x 2 interlaced image, all index 1,
    // on a 4096 x 4200 canvas, with more indices than its rows 0, 1, 3, 5,
    // ... can place inside the canvas; then a whole-canvas image that stores
    // nothing shows the index buffer. Offset 0 and every odd offset hold
    // index 1, every even one the 0 the open left, up to the end: rows go
    // on one by one past row 2^24 (offset 2^24, canvas row 4096).
    pelkin_test::OpenedGif gif(hostile_lzw::largeCanvasRows());
    ASSERT_TRUE(gif.ok());
    gif.read();
    const pelkin_test::Pixels second = gif.read();
    ASSERT_EQ(second.size(), size_t(hostile_lzw::kLargeWidth) * hostile_lzw::kLargeHeight);
    const uint32_t one = pelkin_test::pixelOf(hostile_lzw::palette()[1]);
    const uint32_t zero = pelkin_test::pixelOf(hostile_lzw::palette()[0]);
    size_t wrong = 0, firstWrong = 0;
    for (size_t i = 0; i < second.size(); ++i) {
        if (second[i] == ((i == 0 || i % 2 == 1) ? one : zero)) continue;
        if (!wrong++) firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "the first at offset " << firstWrong;
}

TEST(LzwDecoder, InterlacedImageOfWidthZeroTouchesOnlyTheFirstByte) {
    // With no columns every index completes a row and the cursor returns to
    // the start of the buffer; nothing beyond offset 0 may change.
    Bytes after = concat({descriptor(0, 0, 0, 4, 0x40), gifw::imageData({1, 2, 3, 2, 1, 3}, 2)});
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Bytes(d.indices.begin() + 1, d.indices.end()), Bytes(7, kPrefill));
}

// ------------------------------------------------------------------ sub-blocks

TEST(LzwDecoder, CodeSplitBetweenSubBlocks) {
    // The 1 1 1 image's data above, 8C 0B, as two sub-blocks 01 8C | 01 0B:
    // code 6 takes bits 6-7 of the first and bit 0 of the second.
    const Bytes after = {0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00,
                         0x02, 0x01, 0x8C, 0x01, 0x0B, 0x00};
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 1, 1}, 8));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

TEST(LzwDecoder, OneByteSubBlocksDecodeLikeOneBlock) {
    Bytes pixels = pelkin_test::noiseIndices(16 * 8, 16, 7);
    Bytes after = concat({descriptor(0, 0, 16, 8, 0), gifw::imageData(pixels, 4, gifw::LzwOptions(), 1)});
    ImageDecode d = decodeAfterSeparator(16, 8, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, pixels);
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

// ------------------------------------------------------ too much and too little

TEST(LzwDecoder, MorePixelsThanTheCanvasDropsTheSurplusAndReadsOnToTheEndCode) {
    // 4 x 4 image on a canvas 2 x 2 (4 bytes), data in 3-byte sub-blocks.
    Bytes pixels;
    for (int i = 0; i < 16; ++i) pixels.push_back(static_cast<uint8_t>(1 + i % 15));
    Bytes after = concat({descriptor(0, 0, 4, 4, 0), gifw::imageData(pixels, 4, gifw::LzwOptions(), 3)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes(pixels.begin(), pixels.begin() + 4));
    // Every sub-block up to the one holding the end code was read.
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

TEST(LzwDecoder, ShortDataKeepsThePreviousImagesIndices) {
    // Two images on one canvas 4 x 2: a full one, then one whose data stops
    // after three indices. The buffer is not cleared between images.
    gifw::GifBuilder b;
    gifw::header(b, 4, 2, pelkin_test::distinctPalette(16));
    int32_t first = static_cast<int32_t>(b.bytes.size());
    gifw::image(b, 0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    int32_t second = static_cast<int32_t>(b.bytes.size());
    gifw::image(b, 0, 0, 4, 2, {9, 10, 11});
    gifw::trailer(b);
    stream_fixtures::OpenedStream s(b.bytes);
    ASSERT_TRUE(s.opened());
    pelkin::seekTo(s.get()->source, first + 1);
    pelkin::decodeImage(s.get(), s.frame());
    ASSERT_EQ(s.indices(), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    pelkin::seekTo(s.get()->source, second + 1);
    EXPECT_EQ(pelkin::decodeImage(s.get(), s.frame()), 1);
    EXPECT_EQ(s.indices(), Bytes({9, 10, 11, 4, 5, 6, 7, 8}));
}

TEST(LzwDecoder, StreamEndingAfterThePackedByteStoresNothing) {
    ImageDecode d = decodeAfterSeparator(4, 2, descriptor(0, 0, 4, 2, 0), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, Bytes(8, kPrefill));
    EXPECT_EQ(d.consumed, 9);
    EXPECT_EQ(d.stream->get()->frameWidth, 4);
    EXPECT_EQ(d.stream->get()->frameHeight, 2);
}

TEST(LzwDecoder, StreamEndingInsideTheDescriptorReadsMissingBytesAs0xFF) {
    // left 00 00, then the top's low byte 00 and nothing more.
    ImageDecode d = decodeAfterSeparator(4, 2, Bytes{0x00, 0x00, 0x00}, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    const pelkin::Decoder *dec = d.stream->get();
    EXPECT_EQ(dec->frameLeft, 0);
    EXPECT_EQ(dec->frameTop, 0xFF00);
    EXPECT_EQ(dec->frameWidth, 0xFFFF);
    EXPECT_EQ(dec->frameHeight, 0xFFFF);
    EXPECT_FALSE(dec->hasLocalColourTable);  // packed byte -1: no local table
    EXPECT_EQ(d.indices, Bytes(8, kPrefill));
}

TEST(LzwDecoder, StreamEndingInsideACodeDropsThePartCode) {
    // One sub-block 8C (codes 4, 1 and two bits of the next), then the end
    // of the data where the next size byte should be.
    Bytes after = concat({descriptor(0, 0, 3, 1, 0), Bytes{0x02, 0x01, 0x8C}});
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, expectedBuffer({1}, 8));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()));
}

TEST(LzwDecoder, MissingBytesOfACutSubBlockReadAs0xFF) {
    // Size 2 but only 4C is there. 4C holds 4, 1 and bits 1, 0 of the third
    // code; its last bit comes from the missing byte. As 0xFF that makes 5,
    // the end code; as 0x00 it would make 1 and store a second index.
    Bytes after = concat({descriptor(0, 0, 3, 1, 0), Bytes{0x02, 0x02, 0x4C}});
    ImageDecode d = decodeAfterSeparator(4, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1}, 8));
}

// ------------------------------------------------------------ the packed byte

TEST(LzwDecoder, Packed0x87ReadsA256EntryLocalTableFirst) {
    Bytes table;
    for (int i = 0; i < 256; ++i) {
        table.push_back(static_cast<uint8_t>(i));
        table.push_back(static_cast<uint8_t>(255 - i));
        table.push_back(0x2C);  // image separators inside the table are only colours
    }
    Bytes after = concat({descriptor(0, 0, 2, 2, 0x87), table, gifw::imageData({0, 255, 128, 7}, 8)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({0, 255, 128, 7}));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
    const pelkin::Decoder *dec = d.stream->get();
    EXPECT_TRUE(dec->hasLocalColourTable);
    EXPECT_EQ(dec->interlaced, 0);
    ASSERT_NE(dec->localColourTable, nullptr);
    EXPECT_EQ(dec->localColourTable->entries[0], 0x2CFF00u);
    EXPECT_EQ(dec->localColourTable->entries[255], 0x2C00FFu);
}

TEST(LzwDecoder, Packed0x80ReadsATwoEntryLocalTable) {
    Bytes after = concat({descriptor(0, 0, 2, 2, 0x80), Bytes{1, 2, 3, 4, 5, 6}, gifw::imageData({1, 0, 1, 1}, 2)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({1, 0, 1, 1}));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
    EXPECT_TRUE(d.stream->get()->hasLocalColourTable);
}

TEST(LzwDecoder, Packed0x40IsInterlacedWithoutALocalTable) {
    // 1 x 4 interlaced: stored rows 0, 2, 1, 3.
    Bytes after = concat({descriptor(0, 0, 1, 4, 0x40), gifw::imageData({1, 3, 2, 4}, 3)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({1, 2, 3, 4}));
    EXPECT_NE(d.stream->get()->interlaced, 0);
    EXPECT_FALSE(d.stream->get()->hasLocalColourTable);
}

TEST(LzwDecoder, Packed0x07HasNoLocalTableWhateverTheSizeBits) {
    Bytes after = concat({descriptor(0, 0, 2, 2, 0x07), gifw::imageData({3, 2, 1, 0}, 2)});
    ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, Bytes({3, 2, 1, 0}));
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
    EXPECT_FALSE(d.stream->get()->hasLocalColourTable);
    EXPECT_EQ(d.stream->get()->interlaced, 0);
}

TEST(LzwDecoder, PositionComesFromTheDescriptor) {
    Bytes after = concat({descriptor(3, 2, 2, 1, 0), gifw::imageData({1, 1}, 2)});
    ImageDecode d = decodeAfterSeparator(8, 4, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.stream->get()->frameLeft, 3);
    EXPECT_EQ(d.stream->get()->frameTop, 2);
    // Indices always start at offset 0, whatever the position.
    EXPECT_EQ(d.indices, expectedBuffer({1, 1}, 32));
}

// ------------------------------------------------------------- round trips

TEST(LzwDecoder, MinCodeSize4WithA256ColourTableDecodesLikeAnyOther) {
    Bytes pixels = pelkin_test::noiseIndices(8 * 8, 16, 99);
    for (size_t i = 0; i < 20; ++i) pixels[i] = 5;  // a run makes long strings
    gifw::ImageOptions opts;
    opts.minCodeSize = 4;
    gifw::GifBuilder b;
    gifw::header(b, 8, 8, pelkin_test::distinctPalette(256));
    int32_t separator = static_cast<int32_t>(b.bytes.size());
    gifw::image(b, 0, 0, 8, 8, pixels, opts);
    ASSERT_EQ(b.bytes[static_cast<size_t>(separator) + 10], 4);  // the minimum code size byte
    stream_fixtures::OpenedStream s(b.bytes);
    ASSERT_TRUE(s.opened());
    pelkin::seekTo(s.get()->source, separator + 1);
    pelkin::decodeImage(s.get(), s.frame());
    EXPECT_EQ(s.indices(), pixels);
}

struct RoundTrip {
    const char *name;
    int minCodeSize;
    gifw::LzwOptions options;
};

void PrintTo(const RoundTrip &rt, std::ostream *out) { *out << rt.name; }

class LzwRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LzwRoundTrip, NoiseImageDecodesToItsIndices) {
    const RoundTrip &rt = GetParam();
    Bytes pixels = pelkin_test::noiseIndices(100 * 100, 1 << rt.minCodeSize, 12345);
    Bytes after = concat({descriptor(0, 0, 100, 100, 0), gifw::imageData(pixels, rt.minCodeSize, rt.options)});
    ImageDecode d = decodeAfterSeparator(100, 100, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, pixels);
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

gifw::LzwOptions deferred() {
    gifw::LzwOptions o;
    o.deferredClear = true;
    return o;
}
gifw::LzwOptions clearEvery(size_t n) {
    gifw::LzwOptions o;
    o.clearEvery = n;
    return o;
}
gifw::LzwOptions noInitialClear() {
    gifw::LzwOptions o;
    o.noInitialClear = true;
    return o;
}

INSTANTIATE_TEST_SUITE_P(LzwStreams, LzwRoundTrip,
                         ::testing::Values(RoundTrip{"Min2", 2, {}}, RoundTrip{"Min3", 3, {}},
                                           RoundTrip{"Min8ClearWhenFull", 8, {}},
                                           RoundTrip{"Min8DeferredClear", 8, deferred()},
                                           RoundTrip{"Min4DeferredClear", 4, deferred()},
                                           RoundTrip{"Min8ClearEvery255", 8, clearEvery(255)},
                                           RoundTrip{"Min2ClearEvery1", 2, clearEvery(1)},
                                           RoundTrip{"Min3NoInitialClear", 3, noInitialClear()},
                                           RoundTrip{"Min8NoInitialClear", 8, noInitialClear()}),
                         [](const ::testing::TestParamInfo<RoundTrip> &instance) { return std::string(instance.param.name); });

// ------------------------------------------------- choices made in the library

TEST(LzwChoices, AFirstCodeThatIsNotAClearIsOneIndexWithoutAnEntry) {
    // Codes 1, 6, 5 with no clear. Handled like the code after a clear, 1
    // makes no entry, so 6 is nextCode and gives "1 1": 1, 1, 1. Had the
    // first code made entry 6 = (prefix 0, suffix 1), 6 would give 0, 1.
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(3, 1, 2, codesOf({1, 6, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 1, 1}, 8));
}

TEST(LzwChoices, AClearRightAfterAClearIsOneMoreClearAndStoresNothing) {
    // The literal reading of the algorithm would store the second clear
    // code, 4, as an index.
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(4, 1, 2, codesOf({4, 4, 4, 1, 2, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 2}, 8));
}

TEST(LzwChoices, AClearAfterTheWidthGrewThenAnotherClear) {
    // Width 4 by the fifth code; a clear at 4 bits, then a second clear at
    // the initial 3 bits, then data at 3 bits.
    std::vector<Code> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {4, 3}, {2, 3}, {6, 3}, {5, 3}};
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(4, 2, 2, codes), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 2, 3, 2, 2, 2}, 8));
}

TEST(LzwChoices, AFullTableGoesOnAt12BitsWithoutNewEntries) {
    // The writer's deferred clear: once 4096 codes are taken it keeps
    // sending 12-bit codes of the full table. Check that the stream really
    // goes past the full table with a single clear, then that it decodes.
    Bytes pixels = pelkin_test::noiseIndices(100 * 100, 256, 4242);
    std::vector<Code> codes = gifw::lzwCodes(pixels, 8, deferred());
    ASSERT_FALSE(codes.empty());
    size_t clears = 0;
    for (const Code &c : codes) clears += c.value == 256 ? 1 : 0;
    ASSERT_EQ(clears, 1u);
    // codes: clear, data..., end. The data codes beyond the 3839th find a
    // full table (3838 entries from 258 to 4095).
    ASSERT_GT(codes.size(), 2u + 3839u + 500u);
    EXPECT_EQ(codes[codes.size() - 2].width, 12);
    Bytes after = concat({descriptor(0, 0, 100, 100, 0), codedData(8, codes)});
    ImageDecode d = decodeAfterSeparator(100, 100, after, kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, pixels);
    EXPECT_EQ(d.consumed, static_cast<int32_t>(after.size()) - 1);
}

TEST(LzwChoices, MinCodeSize11Decodes) {
    // Codes are 12 bits from the start: clear 2048, 5, end 2049.
    ImageDecode d =
        decodeAfterSeparator(4, 2, plainImage(1, 1, 11, {{2048, 12}, {5, 12}, {2049, 12}}), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({5}, 8));
}

TEST(LzwChoices, MinCodeSizeAbove11StoresNothing) {
    for (int minCodeSize : {12, 13, 255}) {
        SCOPED_TRACE(minCodeSize);
        // Data that would decode at 13 bits: clear 4096, 1, end 4097.
        Bytes after = concat({descriptor(0, 0, 2, 2, 0),
                              codedData(minCodeSize, {{4096, 13}, {1, 13}, {1, 13}, {4097, 13}})});
        ImageDecode d = decodeAfterSeparator(2, 2, after, kPrefill);
        ASSERT_TRUE(d.stream->opened());
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.indices, Bytes(4, kPrefill));
    }
}

TEST(LzwChoices, MinCodeSize1FollowsTheSameRules) {
    // clear 2, end 3, first free code 4; widths 2, then 3 once nextCode is 5.
    std::vector<Code> codes = {{2, 2}, {1, 2}, {0, 2}, {4, 3}, {3, 3}};  // 4 = "1 0"
    ImageDecode d = decodeAfterSeparator(4, 2, plainImage(4, 1, 1, codes), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 0, 1, 0}, 8));
}

TEST(LzwChoices, ATerminatorMetBeforeTheEndCodeIsLeftForTheWalker) {
    // Sub-block 0C: codes 4, 1, then two bits of a code whose rest would be
    // in the next sub-block; the next size byte is the terminator 00.
    Bytes image = concat({descriptor(0, 0, 2, 1, 0), Bytes{0x02, 0x01, 0x0C, 0x00}});
    ImageDecode d = decodeAfterSeparator(4, 2, concat({image, Bytes{0x3B}}), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1}, 8));
    // The source stands on the 00, for the walker to discard.
    EXPECT_EQ(d.consumed, static_cast<int32_t>(image.size()) - 1);
}

TEST(LzwChoices, ATerminatorMetBeforeTheEndCodeDoesNotCostTheNextBlock) {
    // Through the exports: the first image ends without an end code; the
    // second image must still be the second frame.
    gifw::GifBuilder b;
    gifw::Palette palette = pelkin_test::distinctPalette(4);
    gifw::header(b, 2, 2, palette);
    gifw::raw(b, Bytes{0x2C});
    gifw::raw(b, descriptor(0, 0, 2, 1, 0));
    gifw::raw(b, Bytes{0x02, 0x01, 0x0C, 0x00});
    gifw::image(b, 0, 0, 2, 2, {2, 3, 3, 2});
    gifw::trailer(b);
    pelkin_test::OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    gif.read();
    pelkin_test::Pixels second = gif.read();
    EXPECT_EQ(second, pelkin_test::Pixels({palette[2], palette[3], palette[3], palette[2]}));
}

TEST(LzwChoices, AWalkIntoAnEntryLeftFromBeforeAClearEndsDecoding) {
    // 1, 2 make entry 6 = "1 2"; the clear takes it out of the table. The
    // code after the clear is 6, stored as one index; then 6 = nextCode
    // would walk from previousCode 6, which is not defined: decoding ends.
    // The root 1 after it is never decoded.
    ImageDecode d =
        decodeAfterSeparator(4, 2, plainImage(4, 2, 2, codesOf({4, 1, 2, 4, 6, 6, 1, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, expectedBuffer({1, 2, 6}, 8));
}

TEST(LzwChoices, AWalkThroughATableCodeStoredAfterAClearEndsDecoding) {
    // After the second clear 7 is stored as one index; 3 makes entry
    // 6 = (prefix 7, suffix 3); walking 6 reaches 7, which is not defined.
    ImageDecode d =
        decodeAfterSeparator(4, 2, plainImage(4, 2, 2, codesOf({4, 1, 4, 7, 3, 6, 1, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({1, 7, 3}, 8));
}

TEST(LzwChoices, TheFirstEntryOnATableCodeDecodesOnceThatCodeIsDefined) {
    // After the clear 7 is stored as one index; 1 makes entry 6 = (prefix 7,
    // suffix 1) while 7 is not defined. 7 names the next free code: "1 1",
    // entry 7. Now 6 walks 6 -> 7 -> 1: "1 1 1". The codes after 7 are 4
    // bits wide.
    ImageDecode d = decodeAfterSeparator(
        4, 4, plainImage(4, 4, 2, {{4, 3}, {7, 3}, {1, 3}, {7, 3}, {6, 4}, {5, 4}}), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({7, 1, 1, 1, 1, 1, 1}, 16));
    // Named before 7 exists, the same entry ends decoding.
    d = decodeAfterSeparator(4, 4, plainImage(4, 4, 2, codesOf({4, 7, 1, 6, 1, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.indices, expectedBuffer({7, 1}, 16));
}

TEST(LzwChoices, AWalkThatWouldOverflowTheStackEndsDecoding) {
    // 6 stored after the clear, then 3 makes entry 6 = (prefix 6, suffix 3):
    // an entry whose chain never reaches a root. Walking it must stop before
    // the 4096-index stack overflows, and decoding ends there.
    ImageDecode d =
        decodeAfterSeparator(4, 4, plainImage(4, 4, 2, codesOf({4, 6, 3, 6, 1, 5}, 3)), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, expectedBuffer({6, 3}, 16));
}

TEST(LzwChoices, AStreamEndingBeforeTheMinimumCodeSizeStoresNothing) {
    // Packed 0x80 and the two local entries, then the end of the data.
    ImageDecode d = decodeAfterSeparator(2, 2, concat({descriptor(0, 0, 2, 2, 0x80), Bytes{1, 2, 3, 4, 5, 6}}), kPrefill);
    ASSERT_TRUE(d.stream->opened());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.indices, Bytes(4, kPrefill));
}

}  // namespace
