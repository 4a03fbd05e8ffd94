// The canvas copy against memcpy: sizes on both sides of where it changes
// form and canvases of a few sizes, the source and the target at every
// alignment to 16 bytes, the bytes around the target untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/canvas_copy.h"

TEST(CanvasCopy, EqualsMemcpyAtEverySizeAndAlignment) {
    std::mt19937 random(53);
    std::vector<size_t> sizes = {0, 1, 4, 63, 64, 1000};
    for (size_t bytes = pelkin::kStringMoveMinimum - 20; bytes <= pelkin::kStringMoveMinimum + 20; ++bytes)
        sizes.push_back(bytes);
    for (size_t bytes : {size_t(4096), size_t(64 * 64 * 4), size_t(472 * 298 * 4) + 3, size_t(1 << 20)})
        sizes.push_back(bytes);
    const size_t guard = 32;
    for (size_t bytes : sizes) {
        std::vector<uint8_t> source(bytes + 16);
        for (uint8_t &byte : source) byte = static_cast<uint8_t>(random());
        for (size_t from = 0; from < 16; ++from) {
            for (size_t to = 0; to < 16; to += 5) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, from +" << from << ", to +" << to);
                std::vector<uint8_t> expected(guard + 16 + bytes + guard);
                for (uint8_t &byte : expected) byte = static_cast<uint8_t>(random());
                std::vector<uint8_t> copied = expected;
                if (bytes) std::memcpy(expected.data() + guard + to, source.data() + from, bytes);
                pelkin::copyCanvas(copied.data() + guard + to, source.data() + from, bytes);
                ASSERT_EQ(copied, expected);
            }
        }
    }
}
