// Two builds of the library timed against each other, sample by sample in
// one process: on every file the six calls, standard playback writing the
// whole screen every read and standard playback with the keep-buffer
// promise, each sample of one build beside the same sample of the other,
// medians. On a shared machine the swings between runs (5-10 %, more under
// Wine) are larger than what one change moves; here they fall on both
// builds alike, which a run of each after the other cannot give. The Linux
// program (compare.cpp) and the DLL benchmark's --compare load the two
// builds as shared libraries under two file names.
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
#include "standard_bench.h"

namespace compare_builds {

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

// The six calls are there (the peers' are not needed).
inline bool complete(const standard_bench::Calls &c) { return c.openByBuffer && c.readFrame && c.close; }

// Standard playback is there too: a build from before it has only the six.
inline bool playsStandard(const standard_bench::Calls &c) {
    return c.openAnimation && c.readAnimationFrame && c.closeAnimation;
}

// A file to time: read whole, with at least one image.
inline bool readGif(const char *path, std::vector<uint8_t> *file, GifShape *shape) {
    if (!readWholeFile(path, file)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    *shape = gifShapeOf(file->data(), file->size());
    return shape->images > 0;
}

inline const char *baseName(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Prints a line a file (and writes the TSV when `tsv` is open); the
// standard playback columns are 0 unless both builds have it.
inline void run(const standard_bench::Calls &before, const standard_bench::Calls &after,
                const std::vector<std::string> &files, int reps, FILE *tsv) {
    if (tsv)
        std::fprintf(tsv, "file\tclass\timages\tbefore_ms\tafter_ms\tstd_before_ms\tstd_after_ms\t"
                          "keep_before_ms\tkeep_after_ms\n");
    std::printf("%-30s %-10s %6s %9s %9s %6s %9s %9s %6s %9s %9s %6s\n", "file", "class", "images", "six ms",
                "after", "after/", "std ms", "after", "after/", "keep ms", "after", "after/");
    std::vector<uint32_t> frame(1);
    volatile uint64_t &sink = standard_bench::sink();
    const bool standard = playsStandard(before) && playsStandard(after);
    for (const std::string &path : files) {
        std::vector<uint8_t> file;
        GifShape shape;
        if (!readGif(path.c_str(), &file, &shape)) continue;
        Timer six[2], whole[2], keep[2];
        for (int r = 0; r < reps; ++r) {
            const standard_bench::Calls *builds[2] = {&before, &after};
            for (int i = 0; i < 2; ++i) {
                const standard_bench::Calls &c = *builds[i];
                six[i].sample([&] { sink = standard_bench::playSix(c, file, shape.images, &frame); });
                if (!standard) continue;
                whole[i].sample([&] { sink = standard_bench::playStandard(c, file, false, INT64_MAX, &frame); });
                keep[i].sample([&] { sink = standard_bench::playStandard(c, file, true, INT64_MAX, &frame); });
            }
        }
        const double ms[6] = {six[0].median() * 1e3,   six[1].median() * 1e3,  whole[0].median() * 1e3,
                              whole[1].median() * 1e3, keep[0].median() * 1e3, keep[1].median() * 1e3};
        auto ratio = [](double later, double earlier) { return earlier > 0 ? later / earlier : 0.0; };
        const char *name = baseName(path.c_str());
        const char *kind = gifClassOf(shape);
        std::printf("%-30.30s %-10s %6d %9.3f %9.3f %6.3f %9.3f %9.3f %6.3f %9.3f %9.3f %6.3f\n", name, kind,
                    shape.images, ms[0], ms[1], ratio(ms[1], ms[0]), ms[2], ms[3], ratio(ms[3], ms[2]), ms[4],
                    ms[5], ratio(ms[5], ms[4]));
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", name, kind, shape.images, ms[0],
                         ms[1], ms[2], ms[3], ms[4], ms[5]);
        std::fflush(stdout);
    }
}

// The whole comparison, from the two builds' calls: 0, or 1 with a message
// when a call is missing.
inline int compare(const standard_bench::Calls &before, const standard_bench::Calls &after,
                   const std::vector<std::string> &files, int reps, const std::string &tsvPath) {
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
