// The shipped DLL measured as a player meets it: pelkin.dll and the Wuffs
// peer built as a DLL of its own by the same cross compiler and flags
// (wuffs_peer.dll), both loaded at run time, timed side by side on one
// core, interleaved, medians. Runs under Wine (scripts/bench-windows.sh).
//
//   pelkin_dll_bench [--reps N] [--tsv out.tsv] pelkin.dll wuffs_peer.dll file.gif...
//   pelkin_dll_bench [--reps N] [--tsv out.tsv] --standard pelkin.dll wuffs_peer.dll nsgif_peer.dll file.gif...
//
//   pelkin_dll_bench [--reps N] [--tsv out.tsv] --compare before.dll after.dll file.gif...
//
// --standard: the standard playback table of the Linux benchmark
// (standard_bench.h), with the calls looked up in the three DLLs.
// --compare: two builds of pelkin.dll (under two file names, so that both
// load) timed against each other sample by sample in one process, where
// Wine's run-to-run swings, larger than the differences between builds,
// fall on both alike: the six calls, and standard playback with and
// without the keep-buffer promise.
//
// Every decoder reads as many frames as the file has images. The TSV has
// the columns of the Linux benchmark's (bench/chart.sh draws either); the
// scan alone and memchr are not timed here (0), the DLL exports no scan.
#include <windows.h>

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
#include "wuffs_peer.h"

namespace {

typedef void *(__cdecl *OpenByBuffer)(const uint8_t *, int32_t, int32_t *, int32_t *, int32_t *, int32_t *);
typedef int32_t(__cdecl *ReadFrame)(void *, uint32_t *);
typedef void(__cdecl *Close)(void *);
typedef int(__cdecl *PeerDecode)(const uint8_t *, size_t, uint32_t *, size_t, int64_t, int, WuffsPeerOutput *);

struct Pelkin {
    OpenByBuffer open;
    ReadFrame read;
    Close close;
};

// Through void *: FARPROC's own type says nothing of the export's.
template <typename T>
T lookup(HMODULE module, const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}


volatile uint64_t gSink;

// Frames: as many as the file holds images, at least 1.
uint64_t decodePelkin(const Pelkin &p, const std::vector<uint8_t> &file, int images,
                      std::vector<uint32_t> *frame, int64_t *pixels) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    void *handle = p.open(file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (!handle) return 0;
    const size_t canvas = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (frame->size() < canvas + 1) frame->resize(canvas + 1);
    uint64_t sum = 0;
    const int reads = std::max(1, images);
    for (int i = 0; i < reads; ++i) {
        p.read(handle, frame->data());
        sum += (*frame)[static_cast<size_t>(i) % (canvas + 1)];
    }
    p.close(handle);
    *pixels = static_cast<int64_t>(reads) * static_cast<int64_t>(canvas);
    return sum;
}

// The calls of one build that standard_bench times; no peers.
standard_bench::Calls lookupCalls(HMODULE module) {
    using namespace standard_bench;
    return Calls{lookup<OpenByBufferFn>(module, "MorvanePelkinOpenByBuffer"),
                 lookup<ReadFrameFn>(module, "MorvanePelkinReadFrame"),
                 lookup<CloseFn>(module, "MorvanePelkinClose"),
                 lookup<OpenAnimationFn>(module, "MorvanePelkinOpenAnimation"),
                 lookup<ReadAnimationFrameFn>(module, "MorvanePelkinReadAnimationFrame"),
                 lookup<CloseAnimationFn>(module, "MorvanePelkinCloseAnimation"),
                 nullptr,
                 nullptr,
                 nullptr};
}

// The standard playback table: args are pelkin.dll, wuffs_peer.dll,
// nsgif_peer.dll, then the files.
int runStandard(const std::vector<const char *> &args, int reps, const std::string &tsvPath) {
    HMODULE pelkinDll = LoadLibraryA(args[0]), wuffsDll = LoadLibraryA(args[1]), nsgifDll = LoadLibraryA(args[2]);
    if (!pelkinDll || !wuffsDll || !nsgifDll) {
        std::fprintf(stderr, "cannot load %s, %s or %s\n", args[0], args[1], args[2]);
        return 1;
    }
    using namespace standard_bench;
    Calls calls = lookupCalls(pelkinDll);
    calls.nsgifDecode = lookup<NsgifDecodeFn>(nsgifDll, "nsgifPeerDecode");
    calls.wuffsDecode = lookup<WuffsDecodeFn>(wuffsDll, "wuffsPeerDecode");
    calls.wuffsCompose = lookup<WuffsComposeFn>(wuffsDll, "wuffsPeerCompose");
    if (!calls.openByBuffer || !calls.readFrame || !calls.close || !calls.openAnimation ||
        !calls.readAnimationFrame || !calls.closeAnimation || !calls.nsgifDecode || !calls.wuffsDecode ||
        !calls.wuffsCompose) {
        std::fprintf(stderr, "an export is missing\n");
        return 1;
    }
    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    standard_bench::run(calls, std::vector<std::string>(args.begin() + 3, args.end()), reps, tsv);
    if (tsv) std::fclose(tsv);
    return 0;
}

// A file to time: read whole, with at least one image.
bool readGif(const char *path, std::vector<uint8_t> *file, GifShape *shape) {
    if (!readWholeFile(path, file)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    *shape = gifShapeOf(file->data(), file->size());
    return shape->images > 0;
}

Pelkin lookupPelkin(HMODULE module) {
    return Pelkin{lookup<OpenByBuffer>(module, "MorvanePelkinOpenByBuffer"),
                  lookup<ReadFrame>(module, "MorvanePelkinReadFrame"), lookup<Close>(module, "MorvanePelkinClose")};
}

// Two builds of the library on every file: the six calls, standard
// playback writing the whole screen every read, and standard playback with
// the keep-buffer promise, each sample of one build beside the same sample
// of the other. args are before.dll, after.dll, then the files.
int runCompare(const std::vector<const char *> &args, int reps, const std::string &tsvPath) {
    HMODULE beforeDll = LoadLibraryA(args[0]), afterDll = LoadLibraryA(args[1]);
    if (!beforeDll || !afterDll || beforeDll == afterDll) {
        std::fprintf(stderr, "cannot load %s and %s as two modules\n", args[0], args[1]);
        return 1;
    }
    const standard_bench::Calls before = lookupCalls(beforeDll), after = lookupCalls(afterDll);
    for (const standard_bench::Calls *c : {&before, &after}) {
        if (!c->openByBuffer || !c->readFrame || !c->close || !c->openAnimation || !c->readAnimationFrame ||
            !c->closeAnimation) {
            std::fprintf(stderr, "an export is missing\n");
            return 1;
        }
    }
    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    if (tsv)
        std::fprintf(tsv, "file\tclass\timages\tbefore_ms\tafter_ms\tstd_before_ms\tstd_after_ms\t"
                          "keep_before_ms\tkeep_after_ms\n");
    std::printf("%-30s %-10s %6s %9s %9s %6s %9s %9s %6s %9s %9s %6s\n", "file", "class", "images", "six ms",
                "after", "after/", "std ms", "after", "after/", "keep ms", "after", "after/");
    std::vector<uint32_t> frame(1);
    for (size_t f = 2; f < args.size(); ++f) {
        std::vector<uint8_t> file;
        GifShape shape;
        if (!readGif(args[f], &file, &shape)) continue;
        Timer six[2], whole[2], keep[2];
        for (int r = 0; r < reps; ++r) {
            int i = 0;
            for (const standard_bench::Calls *c : {&before, &after}) {
                six[i].sample([&] { gSink = standard_bench::playSix(*c, file, shape.images, &frame); });
                whole[i].sample([&] { gSink = standard_bench::playStandard(*c, file, false, INT64_MAX, &frame); });
                keep[i].sample([&] { gSink = standard_bench::playStandard(*c, file, true, INT64_MAX, &frame); });
                ++i;
            }
        }
        const double ms[6] = {six[0].median() * 1e3,   six[1].median() * 1e3,  whole[0].median() * 1e3,
                              whole[1].median() * 1e3, keep[0].median() * 1e3, keep[1].median() * 1e3};
        const char *name = std::strrchr(args[f], '/') ? std::strrchr(args[f], '/') + 1 : args[f];
        if (std::strrchr(name, '\\')) name = std::strrchr(name, '\\') + 1;
        const char *kind = gifClassOf(shape);
        std::printf("%-30.30s %-10s %6d %9.3f %9.3f %6.3f %9.3f %9.3f %6.3f %9.3f %9.3f %6.3f\n", name, kind,
                    shape.images, ms[0], ms[1], ms[1] / ms[0], ms[2], ms[3], ms[3] / ms[2], ms[4], ms[5], ms[5] / ms[4]);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", name, kind, shape.images, ms[0],
                         ms[1], ms[2], ms[3], ms[4], ms[5]);
        std::fflush(stdout);
    }
    if (tsv) std::fclose(tsv);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    int reps = 7;
    bool standard = false, compare = false;
    std::string tsvPath;
    std::vector<const char *> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--standard"))
            standard = true;
        else if (!std::strcmp(argv[i], "--compare"))
            compare = true;
        else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--tsv") && i + 1 < argc)
            tsvPath = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s [--reps N] [--tsv out.tsv] pelkin.dll wuffs_peer.dll file.gif...\n",
                     argv[0]);
        return 2;
    }
    // One core (the first this process may use), as the Linux benchmark is
    // pinned; the highest priority a normal program can ask for.
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask)
        SetThreadAffinityMask(GetCurrentThread(), processMask & (~processMask + 1));
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    if (standard) {
        if (args.size() < 4) {
            std::fprintf(stderr, "usage: %s --standard pelkin.dll wuffs_peer.dll nsgif_peer.dll file.gif...\n", argv[0]);
            return 2;
        }
        return runStandard(args, reps, tsvPath);
    }
    if (compare) return runCompare(args, reps, tsvPath);

    HMODULE pelkinDll = LoadLibraryA(args[0]);
    HMODULE wuffsDll = LoadLibraryA(args[1]);
    if (!pelkinDll || !wuffsDll) {
        std::fprintf(stderr, "cannot load %s or %s\n", args[0], args[1]);
        return 1;
    }
    const Pelkin pelkin = lookupPelkin(pelkinDll);
    PeerDecode wuffs = lookup<PeerDecode>(wuffsDll, "wuffsPeerDecode");
    if (!pelkin.open || !pelkin.read || !pelkin.close || !wuffs) {
        std::fprintf(stderr, "an export is missing\n");
        return 1;
    }

    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    if (tsv)
        std::fprintf(tsv, "file\tclass\timages\tlisted\tpixels\tours_ms\twuffs_ms\twuffs_copy_ms\t"
                          "open_ms\tscan_mbps\tmemchr_mbps\tmemcpy_ms\n");
    std::printf("%-30s %-10s %6s %9s %9s %9s %6s %6s %6s\n", "file", "class", "images", "us ms", "wuffs ms",
                "copy ms", "/wuffs", "/copy", "open%");
    std::vector<uint32_t> frame(1);
    for (size_t f = 2; f < args.size(); ++f) {
        std::vector<uint8_t> file;
        GifShape shape;
        if (!readGif(args[f], &file, &shape)) continue;
        int32_t listed = 0, delay = 0, width = 0, height = 0;
        void *probe = pelkin.open(file.data(), static_cast<int32_t>(file.size()), &listed, &delay, &width, &height);
        if (!probe) continue;
        pelkin.close(probe);
        frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height) + 1, 0);

        int64_t pixels = 0;
        WuffsPeerOutput peer;
        Timer tOurs, tWuffs, tCopy, tOpen;
        for (int r = 0; r < reps; ++r) {
            tOurs.sample([&] { gSink = decodePelkin(pelkin, file, shape.images, &frame, &pixels); });
            tWuffs.sample([&] {
                wuffs(file.data(), file.size(), frame.data(), frame.size(), shape.images, 0, &peer);
                gSink = peer.checksum;
            });
            tCopy.sample([&] {
                wuffs(file.data(), file.size(), frame.data(), frame.size(), shape.images, 1, &peer);
                gSink = peer.checksum;
            });
            tOpen.sample([&] {
                int32_t n = 0, d = 0, w = 0, h = 0;
                void *handle = pelkin.open(file.data(), static_cast<int32_t>(file.size()), &n, &d, &w, &h);
                if (handle) pelkin.close(handle);
            });
        }
        const double ms = tOurs.median() * 1e3, msWuffs = tWuffs.median() * 1e3, msCopy = tCopy.median() * 1e3,
                     msOpen = tOpen.median() * 1e3;
        const char *name = std::strrchr(args[f], '/') ? std::strrchr(args[f], '/') + 1 : args[f];
        if (std::strrchr(name, '\\')) name = std::strrchr(name, '\\') + 1;
        const char *kind = gifClassOf(shape);
        std::printf("%-30.30s %-10s %6d %9.3f %9.3f %9.3f %6.2f %6.2f %6.1f\n", name, kind, shape.images, ms,
                    msWuffs, msCopy, msWuffs / ms, msCopy / ms, 100 * msOpen / ms);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%d\t%d\t%lld\t%.4f\t%.4f\t%.4f\t%.4f\t0\t0\t0\n", name, kind, shape.images,
                         listed, static_cast<long long>(pixels), ms, msWuffs, msCopy, msOpen);
        std::fflush(stdout);
    }
    if (tsv) std::fclose(tsv);
    return 0;
}
