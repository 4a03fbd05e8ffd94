// Stream parsing on streams cut short. Reads past the end of the data yield
// fixed values, so every truncation is a defined case: each fixture is
// opened at every prefix length, and the open succeeds or fails as the
// model of stream opening says (tests/reference/models.h), the frame list and
// delay are those of the plain byte-by-byte scan, the source stands where
// the model says, and reading and seeking never fault (the prefix lives in
// a block of exactly its size, so AddressSanitizer sees any read past it)
// and always deliver a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "gif_writer.h"
#include "guarded_frame.h"
#include "core/decoder.h"
#include "pelkin.h"
#include "models.h"
#include "stream_fixtures.h"

using namespace pelkin;
using namespace stream_fixtures;
using namespace pelkin::reference;
using gifw::GifBuilder;
using gifw::Palette;

namespace {

// Many frames and blocks of every kind the walker meets, a false candidate
// in the global table, and extensions after the images, so that the cut
// falls inside each of them at some length.
Bytes richFixture() {
    GifBuilder b;
    gifw::header(b, 10, 8, Palette{0x2C0000, 0x000000, 0x000000, 0x0000FF});
    gifw::netscapeLoop(b, 0);
    gifw::comment(b, "cut at every length");
    gifw::graphicControl(b, 5, 1);
    Bytes full(80);
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i % 4);
    gifw::image(b, 0, 0, 10, 8, full);
    gifw::graphicControl(b, 8, -1, 2);
    gifw::ImageOptions local;
    local.localTable = Palette{0x123456, 0x654321};
    gifw::image(b, 2, 2, 4, 4, Bytes{0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, local);
    gifw::extension(b, 0x01, {Bytes(12, 0x20), Bytes{'t', 'e', 'x', 't'}});
    gifw::graphicControl(b, 12);
    gifw::ImageOptions interlaced;
    interlaced.interlaced = true;
    interlaced.maxBlock = 7;
    gifw::image(b, 0, 0, 10, 8, full, interlaced);
    gifw::image(b, 6, 0, 4, 8, Bytes(32, 3));
    gifw::image(b, 2, 0, 9, 8, Bytes(72, 2));  // not listed: reaches outside
    gifw::raw(b, {0x00, 0x04, 0x3B, 0x21, 0x00, 0x3B, 0x00});  // a stray byte and its chain
    gifw::graphicControl(b, 300, 2);
    gifw::trailer(b);
    return b.bytes;
}

// Five frames after a netscape loop, one Graphic Control Extension each.
Bytes fiveFrameFixture() {
    std::vector<Bytes> frames;
    for (int k = 0; k < 5; ++k) frames.push_back(Bytes(36, static_cast<uint8_t>(k % 3)));
    return gifw::simpleGif(6, 6, Palette{0xFF0000, 0x00FF00, 0x0000FF}, frames, 9);
}

// Reads one frame into a guarded buffer: the read must succeed, write every
// pixel in canvas pixel format and nothing outside the canvas.
::testing::AssertionResult readsAFrame(MorvanePelkinHandle handle, int32_t width, int32_t height) {
    pelkin_test::GuardedFrame frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (MorvanePelkinReadFrame(handle, frame.data()) != 1) return ::testing::AssertionFailure() << "read returned 0";
    if (!frame.allPixels()) return ::testing::AssertionFailure() << "a canvas word is not a pixel";
    if (!frame.guardsIntact()) return ::testing::AssertionFailure() << "a guard word was overwritten";
    return ::testing::AssertionSuccess();
}

// Opens the first `length` bytes of `bytes` by buffer and checks the open
// against the model; then, when `read` is set, reads every listed frame and
// a few more, seeks to each listed frame and reads it, and seeks out of
// range on both sides.
void checkPrefix(const Bytes &bytes, size_t length, bool read) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const ModelOpen model = modelOpen(prefix);
    ExactBuffer buffer(prefix);

    int32_t frames = -7, delay = -7, width = -7, height = -7;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(buffer.data(), buffer.size(), &frames, &delay, &width, &height);
    ASSERT_EQ(handle != nullptr, model.opens);
    if (!handle) {
        EXPECT_EQ(frames, -7);
        EXPECT_EQ(delay, -7);
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        return;
    }
    const Decoder *decoder = reinterpret_cast<const Decoder *>(handle);  // the handle is the record's address
    EXPECT_EQ(frames, static_cast<int32_t>(model.scan.offsets.size()));
    EXPECT_EQ(delay, model.scan.delay * 10);
    EXPECT_EQ(width, model.canvasWidth);
    EXPECT_EQ(height, model.canvasHeight);
    EXPECT_EQ(std::vector<int32_t>(decoder->frameOffsets, decoder->frameOffsets + decoder->frameCount),
              model.scan.offsets);
    EXPECT_EQ(decoder->source->position, model.position);

    if (read) {
        for (int32_t i = 0; i < frames + 3; ++i) {
            ASSERT_TRUE(readsAFrame(handle, width, height)) << "frame read " << i;
            EXPECT_EQ(MorvanePelkinGetPositon(handle), i + 1);
            EXPECT_GE(decoder->source->position, 0);
        }
        for (int32_t k = 0; k < frames; ++k) {
            MorvanePelkinSetPositon(handle, k);
            EXPECT_EQ(decoder->source->position, model.scan.offsets[static_cast<size_t>(k)]);
            ASSERT_TRUE(readsAFrame(handle, width, height)) << "after seeking to " << k;
            EXPECT_EQ(MorvanePelkinGetPositon(handle), k + 1);
        }
        MorvanePelkinSetPositon(handle, frames + 5);
        EXPECT_EQ(MorvanePelkinGetPositon(handle), frames > 0 ? frames - 1 : 0);
        ASSERT_TRUE(readsAFrame(handle, width, height));
        MorvanePelkinSetPositon(handle, -5);
        EXPECT_EQ(MorvanePelkinGetPositon(handle), 0);
        ASSERT_TRUE(readsAFrame(handle, width, height));
    }
    MorvanePelkinClose(handle);
}

void checkEveryPrefix(const Bytes &bytes) {
    for (size_t length = 0; length <= bytes.size(); ++length) {
        checkPrefix(bytes, length, true);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The suite's TESTS file names one test a line; test NAME's stream is
// NAME.gif.
std::vector<std::string> peerSuiteFiles() {
    std::vector<std::string> names;
    std::ifstream list(std::string(PELKIN_PEER_SUITE_DIR) + "/TESTS");
    for (std::string name; std::getline(list, name);) {
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        if (!name.empty()) names.push_back(name + ".gif");
    }
    return names;
}

}  // namespace

TEST(StreamTruncationTest, FixturesAreWhatTheyClaim) {
    // Whole, each fixture opens and lists the frames its builder wrote.
    EXPECT_EQ(modelOpen(richFixture()).scan.offsets.size(), 5u);  // the false candidate and four images
    EXPECT_EQ(modelOpen(richFixture()).scan.delay, 300);
    EXPECT_EQ(modelOpen(fiveFrameFixture()).scan.offsets.size(), 5u);
    EXPECT_EQ(modelOpen(twoFrameGif().bytes).scan.offsets.size(), 2u);
    EXPECT_EQ(modelOpen(twoFrameGif().bytes).scan.delay, 20);
}

TEST(StreamTruncationTest, RichFixtureAtEveryLength) { checkEveryPrefix(richFixture()); }

TEST(StreamTruncationTest, FiveFramesAtEveryLength) { checkEveryPrefix(fiveFrameFixture()); }

TEST(StreamTruncationTest, TwoFrameGifAtEveryLength) { checkEveryPrefix(twoFrameGif().bytes); }

TEST(StreamTruncationTest, OpenFailsBelow13BytesAndSucceedsFromThere) {
    const Bytes bytes = fiveFrameFixture();
    for (size_t length = 0; length <= bytes.size(); ++length) {
        OpenedStream open(bytes, length);
        ASSERT_EQ(open.opened(), length >= 13) << length;
    }
}

TEST(StreamTruncationTest, PeerSuiteScansAsTheModelSaysAtManyLengths) {
    const std::vector<std::string> names = peerSuiteFiles();
    if (names.empty()) GTEST_SKIP() << "no peer suite at " << PELKIN_PEER_SUITE_DIR;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFile(std::string(PELKIN_PEER_SUITE_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty());
        // Frames are read at every 61st length and at the last few.
        for (size_t length : pelkin_test::sampledCuts(bytes.size())) {
            const bool read = length == bytes.size() || length % 61 == 0 || length + 4 > bytes.size();
            checkPrefix(bytes, length, read);
            if (HasFatalFailure()) return;
        }
    }
}
