// What both benchmark programs share: reading a whole file, and timing a
// run as the median of interleaved samples.
#ifndef PELKIN_BENCH_COMMON_H
#define PELKIN_BENCH_COMMON_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

inline bool readWholeFile(const char *path, std::vector<uint8_t> *out) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    out->resize(static_cast<size_t>(size > 0 ? size : 0));
    size_t got = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), file);
    std::fclose(file);
    return got == out->size();
}

// One timed thing: how often a sample repeats it and what each sample took.
// A run shorter than 2 ms is repeated within its sample (the count is set
// by the first call), so small files are not timed at the clock's
// resolution.
struct Timer {
    typedef std::chrono::steady_clock Clock;
    int inner = 0;
    std::vector<double> samples;
    template <typename F>
    void sample(F run) {
        if (inner == 0) {
            Clock::time_point start = Clock::now();
            run();
            double once = std::chrono::duration<double>(Clock::now() - start).count();
            inner = once >= 2e-3 ? 1 : static_cast<int>(std::min(1e5, 2e-3 / std::max(once, 1e-8)) + 1);
        }
        Clock::time_point start = Clock::now();
        for (int k = 0; k < inner; ++k) run();
        samples.push_back(std::chrono::duration<double>(Clock::now() - start).count() / inner);
    }
    double median() {
        if (samples.empty()) return 0;
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }
};

#endif
