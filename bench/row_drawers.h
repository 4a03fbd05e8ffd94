// The composition's row drawers timed alone (image/draw_rows.h), each form
// the library has (where the processor runs it; else it times the one it
// falls back to), on a 1920 x 1080 frame of indices: whole rows, as an
// image at the origin is drawn, and rows over the transparent index, as a
// placed frame of an optimised animation is (three quarters of it in runs
// of the transparent index, the rest noise), each with indices of all 256
// colours and of 32 (a small table, which the AVX-512 forms look up in one
// part). Nanoseconds a pixel, and the cycles they stand for at the clock a
// chain of dependent adds shows.
//
//   pelkin_bench [--reps N] --rows
#ifndef PELKIN_BENCH_ROW_DRAWERS_H
#define PELKIN_BENCH_ROW_DRAWERS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_common.h"
#include "image/draw_rows.h"

namespace row_drawers {

// Cycles a second: a loop of one dependent add an iteration runs one
// iteration a cycle on the processors measured.
inline double clockHz() {
    uintptr_t x = 0;
    const int64_t n = 400000000;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) asm volatile("add $1, %0" : "+r"(x));
    return static_cast<double>(n) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline int run(int reps) {
    const int32_t width = 1920, height = 1080;
    const uint8_t transparent = 0;
    std::mt19937 random(5);
    std::vector<uint32_t> table(256);
    for (uint32_t &entry : table) entry = static_cast<uint32_t>(random()) | 0xFF000000u;
    const pelkin::ConvertedColours colours{table.data()};
    std::vector<uint8_t> whole(static_cast<size_t>(width) * height), over(whole.size());
    for (uint8_t &index : whole) index = static_cast<uint8_t>(random());
    for (size_t at = 0; at < over.size();) {
        const size_t run = 16 + random() % 49;
        const bool clear = random() % 4 != 0;
        for (size_t i = 0; i < run && at < over.size(); ++i, ++at)
            over[at] = clear ? transparent : static_cast<uint8_t>(1 + random() % 255);
    }
    std::vector<uint32_t> frame(whole.size());
    const double hz = clockHz();
    std::printf("row drawers on %d x %d, the clock about %.2f GHz\n", width, height, hz / 1e9);
    std::printf("%-8s %-6s %7s %9s %9s\n", "drawer", "rows", "colours", "ns/px", "cycles/px");
    const struct {
        const char *name;
        int32_t drawer;
    } drawers[] = {{"plain", pelkin::kRowsPlain}, {"sse2", pelkin::kRowsSse2}, {"avx512", pelkin::kRowsAvx512}, {"vbmi", pelkin::kRowsVbmi}};
    std::vector<uint8_t> whole32(whole), over32(over);
    for (uint8_t &index : whole32) index &= 31;
    for (uint8_t &index : over32) index &= 31;
    for (const auto &d : drawers) {
        for (int form = 0; form < 4; ++form) {
            const bool small = form >= 2;
            const uint8_t *indices = (form % 2 ? (small ? over32 : over) : (small ? whole32 : whole)).data();
            Timer timer;
            for (int r = 0; r < reps; ++r)
                timer.sample([&] {
                    if (form % 2 == 0)
                        pelkin::drawRowsUsing(d.drawer, colours, frame.data(), width, indices, width, width, height);
                    else
                        pelkin::drawRowsOverUsing(d.drawer, colours, frame.data(), width, indices, width, width,
                                                  height, transparent);
                });
            const double perPixel = timer.median() / (static_cast<double>(width) * height);
            std::printf("%-8s %-6s %7d %9.3f %9.2f\n", d.name, form % 2 ? "over" : "whole", small ? 32 : 256,
                        perPixel * 1e9, perPixel * hz);
        }
    }
    return frame[12345] == 1;  // keeps the frames alive
}

}  // namespace row_drawers

#endif
