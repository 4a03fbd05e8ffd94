// The largest file an open by name loads: 2^31 - 1 bytes, the largest size
// the open can report in its 32-bit signed out-parameter; one byte more is
// refused before anything is allocated for the copy. The files are sparse
// and the copy's allocation (the size plus one byte) is made to fail, so
// nothing of that size is ever held or read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/decoder.h"
#include "counting_allocator.h"
#include "interface/file_cache.h"
#include "pelkin.h"
#include "temp_files.h"

namespace {

TEST(FileSizeLimit, A2GiBMinusOneFileIsLoadedAndOneByteMoreIsRefusedFirst) {
    const struct {
        uint64_t size;
        bool loaded;  // the copy is asked for
    } cases[] = {
        {uint64_t(INT32_MAX), true},
        {uint64_t(INT32_MAX) + 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        temp_files::TempDir dir;
        const std::string path = dir.write("large.gif", {'G', 'I', 'F', '8', '9', 'a'});
        std::error_code error;
        std::filesystem::resize_file(path, c.size, error);
        if (error) GTEST_SKIP() << "no sparse file of " << c.size << " bytes here: " << error.message();
        const uint8_t *data = nullptr;
        int32_t size = -7, frames = -7, delay = -7, width = -7, height = -7;
        MorvanePelkinHandle handle = nullptr;
        // The decoder record is the first request, the copy the second.
        const counting_allocator::Stats stats = counting_allocator::measure(
            [&] { handle = MorvanePelkinOpenByFileName(&data, &size, path.c_str(), &frames, &delay, &width, &height); },
            2);
        EXPECT_EQ(handle, nullptr);
        const std::vector<size_t> expected =
            c.loaded ? std::vector<size_t>{sizeof(pelkin::Decoder), static_cast<size_t>(c.size) + 1}
                     : std::vector<size_t>{sizeof(pelkin::Decoder)};
        EXPECT_EQ(counting_allocator::requestSizes(), expected);
        EXPECT_EQ(stats.failed, c.loaded ? 1 : 0);
        EXPECT_EQ(counting_allocator::liveBlocks(), 0);
        EXPECT_EQ(pelkin::fileCache.bindingCount, 0);
        EXPECT_EQ(size, -7);
    }
}

}  // namespace
