// Benchmark rows for hostile LZW data (pelkin_bench --hostile-lzw): the
// first frame of each shape of tests/support/hostile_lzw.h, and ordinary
// data through the same three decoding paths, as time and as cost per byte
// of image data. A frame should cost about its bytes plus its pixels on
// every path, so the hostile rows should come near the ordinary ones per
// byte.
#ifndef PELKIN_BENCH_HOSTILE_LZW_ROWS_H
#define PELKIN_BENCH_HOSTILE_LZW_ROWS_H

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "hostile_lzw.h"
#include "pelkin.h"

namespace hostile_rows {

// Open and read the first frame; the open's scan is part of the cost, as
// for any first frame a player shows.
template <typename Median>
double firstFrameSeconds(const gifw::Bytes &file, int reps, Median median, uint64_t *sink) {
    std::vector<uint32_t> frame;
    return median(reps, [&] {
        int32_t frames = 0, delay = 0, width = 0, height = 0;
        MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
            file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
        if (!handle) return;
        frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) + 1);
        MorvanePelkinReadFrame(handle, frame.data());
        *sink += frame[frame.size() / 2];
        MorvanePelkinClose(handle);
    });
}

// Ordinary image data, 1024 x 768 with 256 colours: a gradient with noise,
// which LZW compresses about as much as a photo.
inline gifw::Bytes ordinaryIndices() {
    gifw::Bytes indices(1024 * 768);
    std::mt19937 random(12);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>((i % 1024) / 6 + (i / 1024) / 5 + random() % 5);
    return indices;
}

// The same data through one of the paths: in order, interlaced, or handed
// over (a clear and the table code 300 before the ordinary codes, which
// start with a clear of their own).
inline gifw::Bytes ordinaryGif(hostile_lzw::Shape shape) {
    gifw::Bytes indices = ordinaryIndices();
    if (shape == hostile_lzw::kInterlaced) indices = gifw::interlaceRows(indices, 1024, 768);
    std::vector<gifw::Code> codes;
    if (shape == hostile_lzw::kHandOver) codes = {{256, 9}, {300, 9}};
    std::vector<gifw::Code> plain = gifw::lzwCodes(indices, 8);
    codes.insert(codes.end(), plain.begin(), plain.end());
    gifw::Palette palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
    gifw::GifBuilder b;
    gifw::header(b, 1024, 768, palette);
    gifw::raw(b, hostile_lzw::descriptor(0, 0, 1024, 768, shape == hostile_lzw::kInterlaced));
    gifw::raw(b, hostile_lzw::imageData(codes, 8));
    gifw::trailer(b);
    return b.bytes;
}

template <typename Median>
int run(int reps, Median median) {
    static const char *const kPath[] = {"linear", "interlaced", "hand-over"};
    uint64_t sink = 0;
    std::printf("%-26s %-11s %10s %14s %10s\n", "hostile LZW", "path", "bytes", "first frame ms",
                "ns/byte");
    auto row = [&](const char *what, const char *path, const gifw::Bytes &file) {
        double seconds = firstFrameSeconds(file, reps, median, &sink);
        std::printf("%-26s %-11s %10zu %14.3f %10.3f\n", what, path, file.size(), seconds * 1e3,
                    seconds * 1e9 / static_cast<double>(file.size()));
        std::fflush(stdout);
    };
    for (int shape = 0; shape < 3; ++shape)
        row("ordinary 1024x768", kPath[shape], ordinaryGif(static_cast<hostile_lzw::Shape>(shape)));
    for (int shape = 0; shape < 3; ++shape)
        row("4095 x 600000 on 16x16", kPath[shape],
            hostile_lzw::gif(static_cast<hostile_lzw::Shape>(shape), hostile_lzw::kFullRepeats));
    row("1x2 rows on 4096x4200", "interlaced", hostile_lzw::largeCanvasRows());
    return sink == 1 ? 1 : 0;
}

}  // namespace hostile_rows

#endif
