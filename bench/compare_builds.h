// Two builds of the library timed against each other, sample by sample in
// one process: the six calls on every file, before's sample then after's,
// medians. On a shared machine the swings between runs (5-10 %, more under
// Wine) are larger than what one change moves; here they fall on both
// builds alike, which a run of each after the other cannot give. The
// Linux program (compare.cpp) and the DLL benchmark's --compare load the
// two builds as shared libraries under two file names.
#ifndef PELKIN_BENCH_COMPARE_BUILDS_H
#define PELKIN_BENCH_COMPARE_BUILDS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "gif_shape.h"
#include "pelkin.h"

namespace compare_builds {

typedef MorvanePelkinHandle(PELKIN_CALL *OpenByBufferFn)(const uint8_t *, int32_t, int32_t *, int32_t *,
                                                          int32_t *, int32_t *);
typedef int32_t(PELKIN_CALL *ReadFrameFn)(MorvanePelkinHandle, uint32_t *);
typedef void(PELKIN_CALL *CloseFn)(MorvanePelkinHandle);

// --reps N and --tsv path, the options of both programs; every other
// argument goes to `rest` in order.
struct Arguments {
    int reps = 7;
    std::string tsvPath;
    std::vector<const char *> rest;
};

inline Arguments parseArguments(int argc, char **argv) {
    Arguments parsed;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            parsed.reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--tsv") && i + 1 < argc)
            parsed.tsvPath = argv[++i];
        else
            parsed.rest.push_back(argv[i]);
    }
    return parsed;
}

struct SixCalls {
    OpenByBufferFn open;
    ReadFrameFn read;
    CloseFn close;
};

inline bool complete(const SixCalls &calls) { return calls.open && calls.read && calls.close; }

// A file to time: read whole, with at least one image.
inline bool readGif(const char *path, std::vector<uint8_t> *file, GifShape *shape) {
    if (!readWholeFile(path, file)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    *shape = gifShapeOf(file->data(), file->size());
    return shape->images > 0;
}

inline volatile uint64_t gSink;

// Open, as many reads as the file holds images (at least 1), close.
inline uint64_t decodeAll(const SixCalls &calls, const std::vector<uint8_t> &file, int images,
                          std::vector<uint32_t> *frame, int64_t *pixels) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle =
        calls.open(file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (!handle) return 0;
    const size_t canvas = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (frame->size() < canvas + 1) frame->resize(canvas + 1);
    uint64_t sum = 0;
    const int reads = std::max(1, images);
    for (int i = 0; i < reads; ++i) {
        calls.read(handle, frame->data());
        sum += (*frame)[static_cast<size_t>(i) % (canvas + 1)];
    }
    calls.close(handle);
    *pixels = static_cast<int64_t>(reads) * static_cast<int64_t>(canvas);
    return sum;
}

inline const char *baseName(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Prints a line a file (and writes the TSV when `tsv` is open).
inline void run(const SixCalls &before, const SixCalls &after, const std::vector<std::string> &files, int reps,
                FILE *tsv) {
    if (tsv) std::fprintf(tsv, "file\tclass\timages\tpixels\tbefore_ms\tafter_ms\n");
    std::printf("%-30s %-10s %6s %10s %10s %7s\n", "file", "class", "images", "before ms", "after ms", "after/");
    std::vector<uint32_t> frame(1);
    for (const std::string &path : files) {
        std::vector<uint8_t> file;
        GifShape shape;
        if (!readGif(path.c_str(), &file, &shape)) continue;
        int64_t pixels = 0;
        Timer tBefore, tAfter;
        for (int r = 0; r < reps; ++r) {
            tBefore.sample([&] { gSink = decodeAll(before, file, shape.images, &frame, &pixels); });
            tAfter.sample([&] { gSink = decodeAll(after, file, shape.images, &frame, &pixels); });
        }
        const double msBefore = tBefore.median() * 1e3, msAfter = tAfter.median() * 1e3;
        const char *name = baseName(path.c_str());
        const char *kind = gifClassOf(shape);
        std::printf("%-30.30s %-10s %6d %10.3f %10.3f %7.3f\n", name, kind, shape.images, msBefore, msAfter,
                    msAfter / msBefore);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%d\t%lld\t%.4f\t%.4f\n", name, kind, shape.images,
                         static_cast<long long>(pixels), msBefore, msAfter);
        std::fflush(stdout);
    }
}

// The whole comparison, from the two builds' calls: 0, or 1 with a message
// when a call is missing.
inline int compare(const SixCalls &before, const SixCalls &after, const std::vector<std::string> &files, int reps,
                   const std::string &tsvPath) {
    if (!complete(before) || !complete(after)) {
        std::fprintf(stderr, "an export is missing\n");
        return 1;
    }
    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    run(before, after, files, reps, tsv);
    if (tsv) std::fclose(tsv);
    return 0;
}

}  // namespace compare_builds

#endif
