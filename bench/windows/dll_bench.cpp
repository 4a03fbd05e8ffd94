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
// load) timed against each other (compare_builds.h): the six calls, and
// standard playback with and without the keep-buffer promise.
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
#include "compare_builds.h"
#include "gif_shape.h"
#include "standard_bench.h"
#include "wuffs_peer.h"

namespace {

typedef int(__cdecl *PeerDecode)(const uint8_t *, size_t, uint32_t *, size_t, int64_t, int, WuffsPeerOutput *);

// Through void *: FARPROC's own type says nothing of the export's.
template <typename T>
T lookup(HMODULE module, const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}


volatile uint64_t gSink;

// The calls of one build that standard_bench times; no peers.
standard_bench::Calls lookupCalls(HMODULE module) {
    using namespace standard_bench;
    Calls calls{};
    calls.openByBuffer = lookup<OpenByBufferFn>(module, "MorvanePelkinOpenByBuffer");
    calls.readFrame = lookup<ReadFrameFn>(module, "MorvanePelkinReadFrame");
    calls.close = lookup<CloseFn>(module, "MorvanePelkinClose");
    calls.openAnimation = lookup<OpenAnimationFn>(module, "MorvanePelkinOpenAnimation");
    calls.readAnimationFrame = lookup<ReadAnimationFrameFn>(module, "MorvanePelkinReadAnimationFrame");
    calls.closeAnimation = lookup<CloseAnimationFn>(module, "MorvanePelkinCloseAnimation");
    return calls;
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
    if (!compare_builds::complete(calls) || !calls.nsgifDecode || !calls.wuffsDecode || !calls.wuffsCompose) {
        std::fprintf(stderr, "an export is missing\n");
        return 1;
    }
    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    standard_bench::run(calls, std::vector<std::string>(args.begin() + 3, args.end()), reps, tsv);
    if (tsv) std::fclose(tsv);
    return 0;
}

// Two builds of the library (compare_builds.h): args are before.dll,
// after.dll, then the files.
int runCompare(const std::vector<const char *> &args, int reps, const std::string &tsvPath) {
    HMODULE beforeDll = LoadLibraryA(args[0]), afterDll = LoadLibraryA(args[1]);
    if (!beforeDll || !afterDll || beforeDll == afterDll) {
        std::fprintf(stderr, "cannot load %s and %s as two modules\n", args[0], args[1]);
        return 1;
    }
    const std::vector<std::string> files(args.begin() + 2, args.end());
    return compare_builds::compare(lookupCalls(beforeDll), lookupCalls(afterDll), files, reps, tsvPath);
}

}  // namespace

int main(int argc, char **argv) {
    const compare_builds::Arguments parsed = compare_builds::parseArguments(argc, argv);
    const int reps = parsed.reps;
    const std::string &tsvPath = parsed.tsvPath;
    bool standard = false, compare = false;
    std::vector<const char *> args;
    for (const char *arg : parsed.rest) {
        if (!std::strcmp(arg, "--standard"))
            standard = true;
        else if (!std::strcmp(arg, "--compare"))
            compare = true;
        else
            args.push_back(arg);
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
    const standard_bench::Calls pelkin = lookupCalls(pelkinDll);
    PeerDecode wuffs = lookup<PeerDecode>(wuffsDll, "wuffsPeerDecode");
    if (!compare_builds::complete(pelkin) || !wuffs) {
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
        if (!compare_builds::readGif(args[f], &file, &shape)) continue;
        int32_t listed = 0, delay = 0, width = 0, height = 0;
        MorvanePelkinHandle probe =
            pelkin.openByBuffer(file.data(), static_cast<int32_t>(file.size()), &listed, &delay, &width, &height);
        if (!probe) continue;
        pelkin.close(probe);
        frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height) + 1, 0);

        const int64_t pixels = static_cast<int64_t>(std::max(1, shape.images)) * width * height;
        WuffsPeerOutput peer;
        Timer tOurs, tWuffs, tCopy, tOpen;
        for (int r = 0; r < reps; ++r) {
            tOurs.sample([&] { gSink = standard_bench::playSix(pelkin, file, shape.images, &frame); });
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
                MorvanePelkinHandle handle =
                    pelkin.openByBuffer(file.data(), static_cast<int32_t>(file.size()), &n, &d, &w, &h);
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
