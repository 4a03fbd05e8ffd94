// Every frame of every stream we have, against libnsgif's composed frame:
// the peer suite, the regression fixtures, the bundled sample and, when it
// has been made, the benchmark set (with its flat/ folder). What may differ, and only where the
// stream holds a documented difference, is in oracle_compare.h; each such
// difference is shown on a small fixture of its own in
// test_playback_differences.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "decode_helpers.h"
#include "oracle_compare.h"
#include "playback_helpers.h"

using namespace pelkin_test;

namespace {

void compareFolder(const std::string &folder, bool required) {
    std::vector<std::string> files = gifFilesIn(folder);
    for (const std::string &file : gifFilesIn(folder + "/flat")) files.push_back(file);
    if (files.empty() && !required) GTEST_SKIP() << "nothing in " << folder;
    ASSERT_FALSE(files.empty()) << folder;
    int compared = 0;
    for (const std::string &file : files) {
        Bytes gif;
        ASSERT_TRUE(readFile(file, &gif)) << file;
        const OracleResult result = compareWithNsgif(gif);
        std::string faults;
        for (const std::string &f : result.faults) faults += "\n  " + f;
        EXPECT_TRUE(result.faults.empty()) << file << faults;
        if (result.opened && result.theirsOpened) ++compared;
        if (getenv("PELKIN_ORACLE_VERBOSE")) {
            std::string applied;
            for (const std::string &a : result.applied) applied += " [" + a + "]";
            printf("%s: %d frames%s\n", file.c_str(), result.frames, applied.c_str());
        }
    }
    // Files both open are what the comparison is about: a folder where
    // none does would pass with nothing compared.
    EXPECT_GT(compared, 0) << folder;
}

}  // namespace

TEST(PlaybackOracle, PeerSuite) { compareFolder(PELKIN_PEER_SUITE_DIR, true); }
TEST(PlaybackOracle, RegressionFixtures) { compareFolder(std::string(PELKIN_REGRESSIONS_DIR) + "/open_buffer", true); }
TEST(PlaybackOracle, Sample) { compareFolder(PELKIN_SAMPLES_DIR, true); }
TEST(PlaybackOracle, BenchmarkSet) { compareFolder(PELKIN_BENCH_SET_DIR, false); }
