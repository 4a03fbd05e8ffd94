// Every fixture in tests/regressions/open_buffer/ (inputs the fuzzers found
// or hostile streams kept beside them) is played through the same harness
// as fuzz_open_buffer, so a fault it once caused stays caught in the
// ordinary test run, under every sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "open_buffer_harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PELKIN_REGRESSIONS_DIR) / "open_buffer";

std::vector<fs::path> fixtures() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto &item : fs::directory_iterator(kFixtures, error))
        if (item.is_regular_file()) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Regressions, EveryOpenBufferFixtureKeepsEveryRule) {
    const std::vector<fs::path> files = fixtures();
    ASSERT_FALSE(files.empty()) << "no fixtures in " << kFixtures.string();
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An exact-size copy, so a read past the end is a heap overflow.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + !bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const char *fault = fuzz_harness::exerciseStream(exact.get(), bytes.size());
        EXPECT_EQ(fault, nullptr) << fault;
    }
}

}  // namespace
