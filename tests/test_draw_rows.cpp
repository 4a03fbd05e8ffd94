// The row drawers (one row, or several in one call) against the plain loop
// they stand for, on every count
// from 0 to 70 and every alignment of the output to 16 words, over rows
// the fast paths tell apart: no transparent index, all of it, runs of it
// of every length, and noise at several densities. Words before and after
// the row stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/draw_rows.h"

namespace {

const uint32_t kGuardWord = 0xDEADBEEFu;
const size_t kGuardWords = 20;
const uint8_t kTransparent = 7;

std::vector<uint32_t> table() {
    std::vector<uint32_t> entries(256);
    for (uint32_t i = 0; i < 256; ++i) entries[i] = 0x01000000u * (i ^ 0x5Au) + 0x00010203u * i + 1;
    return entries;
}

// Row kinds: 0 none transparent, 1 all, 2 runs of random lengths, 3-5
// noise with 1 in 2, 1 in 8 and 15 in 16 transparent.
std::vector<uint8_t> rowOf(int kind, size_t count, std::mt19937 &random) {
    std::vector<uint8_t> row(count);
    bool inRun = false;
    size_t runLeft = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t index = static_cast<uint8_t>(random() % 256);
        if (index == kTransparent) index = 8;
        if (kind == 1) index = kTransparent;
        if (kind == 2) {
            if (runLeft == 0) {
                inRun = !inRun;
                runLeft = 1 + random() % 40;
            }
            --runLeft;
            if (inRun) index = kTransparent;
        }
        const uint32_t noise = random() % 16;
        if ((kind == 3 && noise < 8) || (kind == 4 && noise < 2) || (kind == 5 && noise < 15)) index = kTransparent;
        row[i] = index;
    }
    return row;
}

template <typename Colours>
void checkEveryShape(const Colours &colours, const char *form) {
    std::mt19937 random(41);
    for (int kind = 0; kind <= 5; ++kind) {
        for (int32_t count = 0; count <= 70; ++count) {
            for (size_t offset = 0; offset < 16; ++offset) {
                const std::vector<uint8_t> row = rowOf(kind, static_cast<size_t>(count), random);
                std::vector<uint32_t> before(kGuardWords + 16 + static_cast<size_t>(count) + kGuardWords, kGuardWord);
                for (size_t i = kGuardWords; i < before.size() - kGuardWords; ++i)
                    before[i] = static_cast<uint32_t>(random());
                const size_t at = kGuardWords + offset;
                for (int over = 0; over < 2; ++over) {
                    SCOPED_TRACE(std::string(form) + (over ? " over" : "") + ", kind " + std::to_string(kind) +
                                 ", count " + std::to_string(count) + ", offset " + std::to_string(offset));
                    std::vector<uint32_t> expected = before, drawn = before;
                    for (int32_t x = 0; x < count; ++x) {
                        const uint8_t index = row[static_cast<size_t>(x)];
                        if (!over || index != kTransparent) expected[at + static_cast<size_t>(x)] = colours(index);
                    }
                    if (over) pelkin::drawRowOver(colours, drawn.data() + at, row.data(), count, kTransparent);
                    else pelkin::drawRow(colours, drawn.data() + at, row.data(), count);
                    ASSERT_EQ(drawn, expected);
                }
            }
        }
    }
}

}  // namespace

TEST(DrawRows, EveryCountAlignmentAndRowShapeEqualsThePlainLoop) {
    const std::vector<uint32_t> entries = table();
    checkEveryShape(pelkin::ConvertedColours{entries.data()}, "converted");
    checkEveryShape(pelkin::TableColours{entries.data()}, "table");
}

// Several rows in one call, each of the shapes above, with strides that
// leave words between the rows and indices between the index rows: each
// row as the plain loop draws it, and nothing between them written.
TEST(DrawRows, SeveralRowsInOneCallEqualThePlainLoopRowByRow) {
    const std::vector<uint32_t> entries = table();
    const pelkin::ConvertedColours colours{entries.data()};
    std::mt19937 random(43);
    for (int32_t rows = 0; rows <= 5; ++rows) {
        for (int32_t count = 0; count <= 40; ++count) {
            for (int over = 0; over < 2; ++over) {
                SCOPED_TRACE(std::string(over ? "over" : "whole") + ", rows " + std::to_string(rows) + ", count " +
                             std::to_string(count));
                const size_t outStride = static_cast<size_t>(count) + 3, indexStride = static_cast<size_t>(count) + 5;
                std::vector<uint8_t> indices(indexStride * static_cast<size_t>(rows), kTransparent);
                for (int32_t y = 0; y < rows; ++y) {
                    const std::vector<uint8_t> row = rowOf(y % 6, static_cast<size_t>(count), random);
                    std::copy(row.begin(), row.end(),
                              indices.begin() + static_cast<std::ptrdiff_t>(indexStride * static_cast<size_t>(y)));
                }
                std::vector<uint32_t> expected(outStride * static_cast<size_t>(rows) + kGuardWords, kGuardWord);
                for (uint32_t &word : expected) word = static_cast<uint32_t>(random());
                std::vector<uint32_t> drawn = expected;
                for (int32_t y = 0; y < rows; ++y)
                    for (int32_t x = 0; x < count; ++x) {
                        const uint8_t index = indices[indexStride * static_cast<size_t>(y) + static_cast<size_t>(x)];
                        if (!over || index != kTransparent)
                            expected[outStride * static_cast<size_t>(y) + static_cast<size_t>(x)] = colours(index);
                    }
                if (over)
                    pelkin::drawRowsOver(colours, drawn.data(), outStride, indices.data(), indexStride, count, rows,
                                         kTransparent);
                else
                    pelkin::drawRows(colours, drawn.data(), outStride, indices.data(), indexStride, count, rows);
                ASSERT_EQ(drawn, expected);
            }
        }
    }
}

// Each drawer by name against the plain loops, where this processor has
// what it needs (it falls back otherwise, and then equals them trivially):
// rows of every width to 150, 256 to 320 (every length of the byte-plane
// form's masked tail) and a few long ones (the AVX-512 forms take rows
// from 32 on, the byte-plane form calls of 256 pixels on), the indices and
// the output at every alignment to 16 words, one row and three in a call,
// every row shape above, and indices below 32, 64, 128 or 256 (the AVX-512
// forms look up only the parts of the table a call's indices reach, and
// beyond 64 colours the byte-plane form takes the call, sixty-four pixels
// at a time), at times with one index above that anywhere in the call's
// rows.
TEST(DrawRows, EveryDrawerEqualsThePlainLoops) {
    const std::vector<uint32_t> entries = table();
    const pelkin::ConvertedColours colours{entries.data()};
    std::mt19937 random(47);
    std::vector<int32_t> counts;
    for (int32_t count = 1; count <= 150; ++count) counts.push_back(count);
    for (int32_t count = 256; count <= 320; ++count) counts.push_back(count);  // every tail of 64 in one row
    for (int32_t count : {1000, 4099}) counts.push_back(count);
    for (int32_t drawer : {pelkin::kRowsSse2, pelkin::kRowsAvx512, pelkin::kRowsVbmi}) {
        for (int32_t count : counts) {
            for (size_t shift = 0; shift < 16; ++shift) {
                const int kind = static_cast<int>(random() % 6);
                const int32_t rows = count % 2 ? 1 : 3;
                const size_t stride = shift + static_cast<size_t>(count) + 5;
                std::vector<uint8_t> indices(stride * static_cast<size_t>(rows));
                for (int32_t y = 0; y < rows; ++y) {
                    const std::vector<uint8_t> row = rowOf((kind + y) % 6, static_cast<size_t>(count), random);
                    std::copy(row.begin(), row.end(),
                              indices.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y) + shift));
                }
                const uint32_t reach = 32u << (random() % 4);
                for (uint8_t &index : indices) index = static_cast<uint8_t>(index % reach);
                const bool stray = reach < 256 && random() % 2;
                if (stray) {
                    const size_t y = random() % static_cast<size_t>(rows), x = random() % static_cast<size_t>(count);
                    indices[stride * y + shift + x] = static_cast<uint8_t>(reach + random() % (256 - reach));
                }
                std::vector<uint32_t> before(kGuardWords + stride * static_cast<size_t>(rows) + kGuardWords);
                for (uint32_t &word : before) word = static_cast<uint32_t>(random());
                SCOPED_TRACE("drawer " + std::to_string(drawer) + ", count " + std::to_string(count) + ", shift " +
                             std::to_string(shift) + ", kind " + std::to_string(kind) + ", reach " +
                             std::to_string(reach) + (stray ? " and one above" : ""));
                for (int over = 0; over < 2; ++over) {
                    std::vector<uint32_t> plain = before, drawn = before;
                    uint32_t *const plainAt = plain.data() + kGuardWords + shift;
                    uint32_t *const drawnAt = drawn.data() + kGuardWords + shift;
                    const uint8_t *const from = indices.data() + shift;
                    if (over) {
                        pelkin::drawRowsOverUsing(pelkin::kRowsPlain, colours, plainAt, stride, from, stride, count,
                                                  rows, kTransparent);
                        pelkin::drawRowsOverUsing(drawer, colours, drawnAt, stride, from, stride, count, rows,
                                                  kTransparent);
                    } else {
                        pelkin::drawRowsUsing(pelkin::kRowsPlain, colours, plainAt, stride, from, stride, count, rows);
                        pelkin::drawRowsUsing(drawer, colours, drawnAt, stride, from, stride, count, rows);
                    }
                    ASSERT_EQ(drawn, plain) << (over ? "over the transparent index" : "whole rows");
                }
            }
        }
    }
}
