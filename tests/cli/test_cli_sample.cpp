// The samples the README's first command shows: the committed files are
// what their generator writes, the first lists a frame for each of its
// images, and the optimised one shows what it is there to show: pictures
// that differ between the two interfaces.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace cli_test {
namespace {

TEST(Sample, CommittedFilesAreWhatTheGeneratorWrites) {
    ScratchDir dir;
    const std::string fresh = dir.path("sample.gif"), freshOptimised = dir.path("optimised.gif");
    const ToolRun run = runProgram(PELKIN_MAKE_SAMPLE_EXE, {fresh, freshOptimised});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto &pair : {std::make_pair(fresh, samplePath()), std::make_pair(freshOptimised, optimisedPath())}) {
        const std::vector<uint8_t> committed = readBytes(pair.second);
        ASSERT_FALSE(committed.empty()) << pair.second;
        EXPECT_TRUE(readBytes(pair.first) == committed)
            << pair.second << " is stale: run samples/make-sample.sh and commit it";
    }
}

// Seven images; a stray 0x2C in the data that the open's byte scan took
// for a frame would show here as a count above 7.
TEST(Sample, ListsEachImageOnce) {
    const LibraryPlay play = playWithLibrary(readBytes(samplePath()), false, 0, -1);
    ASSERT_TRUE(play.opened);
    EXPECT_EQ(play.frameCount, 7);
    EXPECT_EQ(play.delayMs, 500);
    EXPECT_EQ(play.width, 96);
    EXPECT_EQ(play.height, 64);
}

// Every frame of the optimised sample is shown differently by the two
// interfaces, and at the places its generator describes.
TEST(Sample, OptimisedShowsTheTwoCompositionsApart) {
    const std::vector<uint8_t> bytes = readBytes(optimisedPath());
    const LibraryPlay six = playWithLibrary(bytes, false, 0, -1);
    const StandardPlay standard = playStandard(bytes, -1, -1);
    ASSERT_TRUE(six.opened);
    ASSERT_EQ(standard.error, PELKIN_ERROR_NONE);
    ASSERT_EQ(six.frames.size(), 7u);
    ASSERT_EQ(standard.pixels.size(), 7u);
    EXPECT_EQ(standard.info.loopCount, 2);
    ASSERT_EQ(six.width, 72);
    ASSERT_EQ(standard.info.width, 72);
    auto sixAt = [&](size_t frame, int x, int y) { return six.frames[frame][static_cast<size_t>(y) * 72 + x]; };
    auto stdAt = [&](size_t frame, int x, int y) { return standard.pixels[frame][static_cast<size_t>(y) * 72 + x]; };
    for (size_t f = 0; f < 7; ++f) {
        size_t differ = 0;
        for (size_t p = 0; p < standard.pixels[f].size(); ++p)
            differ += (six.frames[f][p] | 0xFF000000u) != (standard.pixels[f][p] | 0xFF000000u) ||
                      standard.pixels[f][p] == 0;
        EXPECT_GT(differ, 0u) << "frame " << f;
    }
    const uint32_t magenta = 0xFF00FF, panel = 0x203060;
    EXPECT_EQ(sixAt(0, 0, 0), magenta);  // the transparent corner, drawn in its colour
    EXPECT_EQ(stdAt(0, 0, 0), 0u);
    // The first ball's middle, three frames after it was restored away.
    EXPECT_NE(sixAt(4, 13, 24), panel);
    EXPECT_EQ(stdAt(4, 13, 24), 0xFF000000u | panel);
    // After the square (disposal 2) and the patch at the origin.
    EXPECT_EQ(stdAt(6, 36, 24), 0u);
    EXPECT_EQ(stdAt(6, 60, 40), 0xFF000000u | panel);
    EXPECT_EQ(sixAt(6, 60, 40), 0u);  // replaced by the patch, black outside it
    EXPECT_EQ(stdAt(6, 5, 5), 0xFFD03030u);
}

}  // namespace
}  // namespace cli_test
