// giflib as a second, independent decoder: on every well-formed file of the
// peer suite and of the benchmark set (when scripts/bench.sh has made it,
// in PELKIN_BENCH_SET_DIR), indexBuffer after each image read must equal
// giflib's raster of that image, index for index, with the same geometry.
//
// Well-formed here means what giflib accepts whole (DGifSlurp succeeds)
// with every image inside the canvas, where the two decoders' rules agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decode_helpers.h"

#if defined(PELKIN_HAVE_GIFLIB)
#include <gif_lib.h>

namespace {

using pelkin_test::Bytes;

using pelkin_test::gifFilesIn;

struct Reader {
    const Bytes *bytes;
    size_t at;
};

int readMemory(GifFileType *gif, GifByteType *into, int count) {
    Reader *reader = static_cast<Reader *>(gif->UserData);
    size_t n = std::min(reader->bytes->size() - reader->at, static_cast<size_t>(count));
    std::copy(reader->bytes->begin() + static_cast<long>(reader->at),
              reader->bytes->begin() + static_cast<long>(reader->at + n), into);
    reader->at += n;
    return static_cast<int>(n);
}

struct GiflibCheck {
    int filesCompared = 0;
    int imagesCompared = 0;
};

// Compares one file; returns false when giflib does not take it as
// well-formed (nothing compared).
bool compareWithGiflib(const std::string &path, GiflibCheck *check) {
    Bytes bytes;
    if (!pelkin_test::readFile(path, &bytes)) return false;
    Reader reader = {&bytes, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, readMemory, &error);
    if (!gif) return false;
    bool wellFormed = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    for (int i = 0; wellFormed && i < gif->ImageCount; ++i) {
        const GifImageDesc &d = gif->SavedImages[i].ImageDesc;
        wellFormed = d.Left + d.Width <= gif->SWidth && d.Top + d.Height <= gif->SHeight &&
                     gif->SavedImages[i].RasterBits != nullptr;
    }
    if (wellFormed) {
        pelkin_test::OpenedGif opened(bytes);
        EXPECT_TRUE(opened.ok()) << path;
        for (int i = 0; opened.ok() && i < gif->ImageCount; ++i) {
            opened.read();
            const pelkin::Decoder *decoder = opened.decoder();
            const GifImageDesc &d = gif->SavedImages[i].ImageDesc;
            EXPECT_EQ(decoder->frameLeft, d.Left) << path << " image " << i;
            EXPECT_EQ(decoder->frameTop, d.Top) << path << " image " << i;
            EXPECT_EQ(decoder->frameWidth, d.Width) << path << " image " << i;
            EXPECT_EQ(decoder->frameHeight, d.Height) << path << " image " << i;
            if (decoder->frameWidth != d.Width || decoder->frameHeight != d.Height) break;
            const size_t count = static_cast<size_t>(d.Width) * static_cast<size_t>(d.Height);
            const GifByteType *raster = gif->SavedImages[i].RasterBits;
            size_t differ = count;
            for (size_t k = 0; k < count && differ == count; ++k)
                if (decoder->indexBuffer[k] != raster[k]) differ = k;
            EXPECT_EQ(differ, count) << path << " image " << i << ": first differing index at "
                                     << differ << " of " << count;
            ++check->imagesCompared;
        }
        ++check->filesCompared;
    }
    DGifCloseFile(gif, &error);
    return wellFormed;
}

TEST(GiflibOracle, PeerSuiteImagesMatchGiflibIndexForIndex) {
    std::vector<std::string> files = gifFilesIn(PELKIN_PEER_SUITE_DIR);
    if (files.empty()) GTEST_SKIP() << "peer suite not found at " << PELKIN_PEER_SUITE_DIR;
    GiflibCheck check;
    for (const std::string &file : files) compareWithGiflib(file, &check);
    // The suite is mostly well-formed; a check that compared little has
    // lost its files or its decoder.
    EXPECT_GT(check.filesCompared, static_cast<int>(files.size()) / 2);
    EXPECT_GT(check.imagesCompared, check.filesCompared);
}

TEST(GiflibOracle, BenchmarkSetImagesMatchGiflibIndexForIndex) {
    std::vector<std::string> files = gifFilesIn(PELKIN_BENCH_SET_DIR);
    if (files.empty()) GTEST_SKIP() << "no benchmark set at " << PELKIN_BENCH_SET_DIR
                                    << " (scripts/bench.sh makes it)";
    GiflibCheck check;
    for (const std::string &file : files)
        EXPECT_TRUE(compareWithGiflib(file, &check)) << file << " is not well-formed to giflib";
    EXPECT_EQ(check.filesCompared, static_cast<int>(files.size()));
}

}  // namespace

#endif
