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
#include "playback_fixtures.h"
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

// The suite lies outside the repository: without it, as the six calls'
// suite tests do, this one is skipped.
TEST(PlaybackOracle, PeerSuite) { compareFolder(PELKIN_PEER_SUITE_DIR, false); }
TEST(PlaybackOracle, RegressionFixtures) { compareFolder(std::string(PELKIN_REGRESSIONS_DIR) + "/open_buffer", true); }
TEST(PlaybackOracle, Sample) { compareFolder(PELKIN_SAMPLES_DIR, true); }
TEST(PlaybackOracle, BenchmarkSet) { compareFolder(PELKIN_BENCH_SET_DIR, false); }

// Every cut of a small animation agrees with libnsgif (PlaybackTruncation.
// EveryCut checks what our own reads make of each).
TEST(PlaybackOracle, EveryCut) {
    const Bytes gif = cutFixture();
    for (size_t length = 1; length <= gif.size(); ++length) {
        const Bytes cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length));
        const OracleResult oracle = compareWithNsgif(cut);
        std::string faults;
        for (const std::string &f : oracle.faults) faults += "\n  " + f;
        EXPECT_TRUE(oracle.faults.empty()) << "cut at " << length << faults;
    }
}

// Random optimised animations against libnsgif, frame by frame.
TEST(PlaybackOracle, RandomAnimations) {
    for (uint32_t seed = 100; seed < 300; ++seed) {
        const OracleResult result = compareWithNsgif(randomAnimation(seed, 3 + static_cast<int>(seed % 17), 2 + static_cast<int>(seed % 11), 12));
        std::string faults;
        for (const std::string &f : result.faults) faults += "\n  " + f;
        ASSERT_TRUE(result.opened && result.theirsOpened) << seed;
        EXPECT_TRUE(result.faults.empty()) << "seed " << seed << faults;
    }
}
