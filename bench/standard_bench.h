// The standard playback calls measured against what a player would use in
// their place, in one interleaved run per file: the six calls on the same
// file, the standard calls writing the whole screen every read and with
// PELKIN_KEEP_FRAME_BUFFER, libnsgif's own composed frames, Wuffs in place
// with the disposal a player must add (wuffsPeerCompose), and Wuffs in
// place as it is (no disposal, the least a player can do with it).
//
// Header only, over a table of calls, so that the Linux benchmark (the
// library linked in) and the Windows one (pelkin.dll and the peer DLLs
// loaded at run time) time the same code.
//
// Before timing, each file is played once by every decoder and compared:
// "same" says whether the six calls show the very pictures standard
// playback shows (every pixel opaque and of the same colour, on every
// frame), where the two are held to the same time; "ns=" and "wc=" whether
// libnsgif's and the composed Wuffs's pictures equal ours after the first,
// the middle and the last frame ("no" where a documented difference, or a
// fault of the compositing, shows).
#ifndef PELKIN_BENCH_STANDARD_BENCH_H
#define PELKIN_BENCH_STANDARD_BENCH_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "gif_shape.h"
#include "nsgif_peer.h"
#include "pelkin.h"
#include "wuffs_peer.h"

namespace standard_bench {

typedef MorvanePelkinHandle(PELKIN_CALL *OpenByBufferFn)(const uint8_t *, int32_t, int32_t *, int32_t *,
                                                          int32_t *, int32_t *);
typedef int32_t(PELKIN_CALL *ReadFrameFn)(MorvanePelkinHandle, uint32_t *);
typedef void(PELKIN_CALL *CloseFn)(MorvanePelkinHandle);
typedef MorvanePelkinAnimation(PELKIN_CALL *OpenAnimationFn)(const uint8_t *, int32_t,
                                                             const MorvanePelkinAnimationOptions *,
                                                             MorvanePelkinAnimationInfo *, int32_t *);
typedef int32_t(PELKIN_CALL *ReadAnimationFrameFn)(MorvanePelkinAnimation, uint32_t *, MorvanePelkinFrameInfo *);
typedef void(PELKIN_CALL *CloseAnimationFn)(MorvanePelkinAnimation);
typedef int (*NsgifDecodeFn)(const uint8_t *, size_t, int64_t, uint32_t *, size_t, NsgifPeerOutput *);
typedef int (*WuffsDecodeFn)(const uint8_t *, size_t, uint32_t *, size_t, int64_t, int, WuffsPeerOutput *);
typedef int (*WuffsComposeFn)(const uint8_t *, size_t, uint32_t *, size_t, int64_t, WuffsPeerOutput *);

struct Calls {
    OpenByBufferFn openByBuffer;
    ReadFrameFn readFrame;
    CloseFn close;
    OpenAnimationFn openAnimation;
    ReadAnimationFrameFn readAnimationFrame;
    CloseAnimationFn closeAnimation;
    NsgifDecodeFn nsgifDecode;
    WuffsDecodeFn wuffsDecode;
    WuffsComposeFn wuffsCompose;
};

inline volatile uint64_t &sink() {
    static volatile uint64_t value;
    return value;
}

// The six calls: as many reads as the file has images, at least 1.
inline uint64_t playSix(const Calls &c, const std::vector<uint8_t> &file, int images, std::vector<uint32_t> *frame) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle =
        c.openByBuffer(file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (!handle) return 0;
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (frame->size() < words + 1) frame->resize(words + 1);
    uint64_t sum = 0;
    for (int i = 0; i < std::max(1, images); ++i) {
        c.readFrame(handle, frame->data());
        sum += (*frame)[static_cast<size_t>(i) % (words + 1)];
    }
    c.close(handle);
    return sum;
}

// The standard calls: every frame, or the first `limit`.
inline uint64_t playStandard(const Calls &c, const std::vector<uint8_t> &file, bool keep, int64_t limit,
                             std::vector<uint32_t> *frame, int64_t *framesRead = nullptr) {
    MorvanePelkinAnimationOptions options = {sizeof options, keep ? PELKIN_KEEP_FRAME_BUFFER : 0u, 0};
    MorvanePelkinAnimationInfo info;
    info.size = sizeof info;
    MorvanePelkinAnimation animation =
        c.openAnimation(file.data(), static_cast<int32_t>(file.size()), &options, &info, nullptr);
    if (!animation) return 0;
    const size_t words = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    if (frame->size() < words + 1) frame->resize(words + 1);
    uint64_t sum = 0;
    int64_t i = 0;
    for (; i < limit && c.readAnimationFrame(animation, frame->data(), nullptr); ++i)
        sum += (*frame)[static_cast<size_t>(i) % (words + 1)];
    c.closeAnimation(animation);
    if (framesRead) *framesRead = i;
    return sum;
}

// Whether the six calls show what standard playback shows, frame by frame:
// every pixel of the stored screen opaque and of the same colour.
inline bool samePictures(const Calls &c, const std::vector<uint8_t> &file, int images) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle six =
        c.openByBuffer(file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    MorvanePelkinAnimationInfo info;
    info.size = sizeof info;
    MorvanePelkinAnimation standard =
        c.openAnimation(file.data(), static_cast<int32_t>(file.size()), nullptr, &info, nullptr);
    bool same = six && standard;
    std::vector<uint32_t> a(static_cast<size_t>(width) * static_cast<size_t>(height) + 1),
        b(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) + 1);
    for (int i = 0; same && i < std::max(1, images); ++i) {
        c.readFrame(six, a.data());
        same = c.readAnimationFrame(standard, b.data(), nullptr) == 1;
        for (int32_t y = 0; same && y < info.height; ++y)
            for (int32_t x = 0; same && x < info.width; ++x) {
                const uint32_t ours = b[static_cast<size_t>(y) * info.width + x];
                same = ours >> 24 == 0xFF && (ours & 0xFFFFFFu) == (a[static_cast<size_t>(y) * width + x] & 0xFFFFFFu);
            }
    }
    if (six) c.close(six);
    if (standard) c.closeAnimation(standard);
    return same;
}

struct Agreement {
    bool nsgif = true, composed = true;
};

// libnsgif and the composed Wuffs against standard playback after the
// first, the middle and the last frame.
inline Agreement peersAgree(const Calls &c, const std::vector<uint8_t> &file, int images) {
    const int64_t checkpoints[3] = {1, std::max(1, images / 2), std::max(1, images)};
    Agreement agree;
    for (int64_t frames : checkpoints) {
        std::vector<uint32_t> ours, nsgif, wuffs;
        playStandard(c, file, false, frames, &ours);
        nsgif.assign(ours.size(), 0);
        wuffs.assign(ours.size(), 0);
        NsgifPeerOutput n;
        WuffsPeerOutput w;
        c.nsgifDecode(file.data(), file.size(), frames, nsgif.data(), nsgif.size(), &n);
        c.wuffsCompose(file.data(), file.size(), wuffs.data(), wuffs.size(), frames, &w);
        agree.nsgif = agree.nsgif && ours == nsgif;
        agree.composed = agree.composed && ours == wuffs;
    }
    return agree;
}

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Row {
    const char *kind;
    bool small, same;
    double six, standard, keep, nsgif, composed, wuffs;  // ms
};

// Files of fewer output pixels time fixed costs: shown, summed up apart.
constexpr double kSmallOutput = 100000;

inline void printSummary(const std::vector<Row> &rows) {
    std::printf("\nstandard playback, files of at least 100000 output pixels: medians of time ratios per class\n"
                "%-11s %5s %9s %9s %10s %10s %10s %10s\n",
                "class", "files", "std/six*", "nsgif/std", "wcomp/std", "wcomp/keep", "wuffs/keep", "keep/std");
    // The classes in the order their first file came, so that a class
    // gif_shape.h adds later is summed up too.
    std::vector<std::string> kinds;
    for (const Row &r : rows)
        if (std::find(kinds.begin(), kinds.end(), r.kind) == kinds.end()) kinds.push_back(r.kind);
    for (const std::string &kindName : kinds) {
        const char *kind = kindName.c_str();
        std::vector<double> toSix, nsgif, composed, composedKeep, wuffsKeep, keep;
        for (const Row &r : rows) {
            if (std::strcmp(r.kind, kind) != 0 || r.small) continue;
            if (r.same) toSix.push_back(r.standard / r.six);
            nsgif.push_back(r.nsgif / r.standard);
            composed.push_back(r.composed / r.standard);
            composedKeep.push_back(r.composed / r.keep);
            wuffsKeep.push_back(r.wuffs / r.keep);
            keep.push_back(r.keep / r.standard);
        }
        if (nsgif.empty()) continue;
        std::printf("%-11s %5zu %9s %9.2f %10.2f %10.2f %10.2f %10.2f\n", kind, nsgif.size(),
                    toSix.empty() ? "-" : std::to_string(medianOf(toSix)).substr(0, 4).c_str(), medianOf(nsgif),
                    medianOf(composed), medianOf(composedKeep), medianOf(wuffsKeep), medianOf(keep));
    }
    std::printf("(* over the files where both interfaces show the same pictures; std: the whole screen written "
                "every read; keep: PELKIN_KEEP_FRAME_BUFFER; wcomp: Wuffs with a player's disposal; wuffs: Wuffs "
                "in place, no disposal)\n");
}

// The table for `files`, each figure the median of `reps` interleaved
// samples; TSV rows to `tsv` when it is not null.
inline void run(const Calls &c, const std::vector<std::string> &files, int reps, FILE *tsv) {
    if (tsv)
        std::fprintf(tsv, "file\tclass\timages\tpixels\tsame\tnsgif_same\twuffs_composed_same\tsix_ms\tstandard_ms\tkeep_ms\tnsgif_ms\t"
                          "wuffs_composed_ms\twuffs_ms\n");
    std::printf("%-30s %-10s %6s %4s %3s %3s %8s %8s %8s %8s %8s %8s %7s %7s %7s %7s\n", "file", "class", "images",
                "same", "ns=", "wc=", "six ms", "std ms", "keep ms", "nsgif ms", "wcomp ms", "wuffs ms", "std/six",
                "ns/std", "wc/std", "wu/keep");
    std::vector<Row> rows;
    std::vector<uint32_t> frame;
    for (const std::string &path : files) {
        std::vector<uint8_t> file;
        if (!readWholeFile(path.c_str(), &file)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            continue;
        }
        const GifShape shape = gifShapeOf(file.data(), file.size());
        if (shape.images == 0) continue;
        int64_t frames = 0;
        playStandard(c, file, false, INT64_MAX, &frame, &frames);
        if (frames == 0) continue;
        const bool same = samePictures(c, file, shape.images);
        const Agreement agree = peersAgree(c, file, shape.images);
        Timer tSix, tStandard, tKeep, tNsgif, tComposed, tWuffs;
        for (int r = 0; r < reps; ++r) {
            tSix.sample([&] { sink() = playSix(c, file, shape.images, &frame); });
            tStandard.sample([&] { sink() = playStandard(c, file, false, INT64_MAX, &frame); });
            tKeep.sample([&] { sink() = playStandard(c, file, true, INT64_MAX, &frame); });
            tNsgif.sample([&] {
                NsgifPeerOutput out;
                c.nsgifDecode(file.data(), file.size(), frames, nullptr, 0, &out);
                sink() = out.checksum;
            });
            tComposed.sample([&] {
                WuffsPeerOutput out;
                c.wuffsCompose(file.data(), file.size(), frame.data(), frame.size(), frames, &out);
                sink() = out.checksum;
            });
            tWuffs.sample([&] {
                WuffsPeerOutput out;
                c.wuffsDecode(file.data(), file.size(), frame.data(), frame.size(), frames, 0, &out);
                sink() = out.checksum;
            });
        }
        Row row = {gifClassOf(shape), static_cast<double>(frames) * shape.width * shape.height < kSmallOutput, same,
                   tSix.median() * 1e3, tStandard.median() * 1e3, tKeep.median() * 1e3, tNsgif.median() * 1e3,
                   tComposed.median() * 1e3, tWuffs.median() * 1e3};
        std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
        std::printf("%-30.30s %-10s %6lld %4s %3s %3s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %7.2f %7.2f\n",
                    name.c_str(), row.kind, static_cast<long long>(frames), same ? "yes" : "no",
                    agree.nsgif ? "yes" : "no", agree.composed ? "yes" : "no",
                    row.six, row.standard, row.keep, row.nsgif, row.composed, row.wuffs, row.standard / row.six,
                    row.nsgif / row.standard, row.composed / row.standard, row.wuffs / row.keep);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%lld\t%.0f\t%d\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", name.c_str(),
                         row.kind, static_cast<long long>(frames), static_cast<double>(frames) * shape.width * shape.height,
                         same, agree.nsgif, agree.composed, row.six, row.standard, row.keep, row.nsgif, row.composed, row.wuffs);
        rows.push_back(row);
        std::fflush(stdout);
    }
    printSummary(rows);
}

}  // namespace standard_bench

#endif
