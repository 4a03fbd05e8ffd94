// The sample the README's first command shows: the committed file is what
// its generator writes, and it lists a frame for each of its images.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace cli_test {
namespace {

TEST(Sample, CommittedFileIsWhatTheGeneratorWrites) {
    ScratchDir dir;
    const std::string fresh = dir.path("sample.gif");
    const ToolRun run = runProgram(PELKIN_MAKE_SAMPLE_EXE, {fresh});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> committed = readBytes(samplePath());
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(readBytes(fresh) == committed)
        << "samples/pelkin-sample.gif is stale: run samples/make-sample.sh and commit it";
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

}  // namespace
}  // namespace cli_test
