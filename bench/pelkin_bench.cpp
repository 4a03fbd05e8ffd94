// Side-by-side decoding speed, interleaved in one run: this library through
// its exports against Wuffs's GIF decoder in two forms, composing straight
// into the caller's buffer ("in place") and into a canvas of its own that is
// copied out after every frame ("with copy", the work shape of our own
// contract), optionally giflib too. Then the open alone, the frame scan
// alone against one memchr pass over the same bytes, and a memcpy of the
// canvas per frame.
//
//   pelkin_bench [--reps N] [--giflib] [--tsv results.tsv] file.gif...
//   pelkin_bench --only pelkin|wuffs|wuffs-copy|giflib|open file.gif...
//   pelkin_bench [--reps N] --hostile-lzw     (rows of hostile_lzw_rows.h)
//   pelkin_bench [--reps N] --rows            (the row drawers alone, row_drawers.h)
//   pelkin_bench [--reps N] [--tsv out.tsv] --standard file.gif...
//   pelkin_bench --only standard|standard-keep|nsgif|wuffs-composed file.gif...
//
// --standard times the standard playback calls instead, against the six
// calls, libnsgif and Wuffs with a player's disposal (standard_bench.h).
//
// Every decoder reads as many frames as the file has images (the image
// descriptors its block structure holds, gif_shape.h), never more: a false candidate of our scan would
// only repeat a frame, and the listed frames beyond the images are reported
// apart. Each figure is the median of N samples (default 7); in every
// sample each decoder runs once in turn, so a change of machine load hits
// them alike. A run shorter than 2 ms is repeated within its sample.
//
// --only runs one decoder once per file with nothing else, for instruction
// counts under callgrind (--toggle-collect='*bench*').
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "bench_common.h"
#include "gif_shape.h"
#include "row_drawers.h"
#include "hostile_lzw_rows.h"
#include "pelkin.h"
#include "standard_bench.h"
#include "stream/frame_scan.h"
#include "wuffs_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;


// Output of one decode: frames delivered and the pixels of each.
struct Output {
    int64_t frames = 0;
    int64_t canvasPixels = 0;
    uint64_t checksum = 0;  // keeps the work observable
};

// ---------------------------------------------------------------- the file

struct MemoryReader {
    const Bytes *file;
    size_t position;
};

int readFromMemory(GifFileType *gif, GifByteType *into, int count) {
    MemoryReader *reader = static_cast<MemoryReader *>(gif->UserData);
    size_t left = reader->file->size() - reader->position;
    size_t n = std::min(left, static_cast<size_t>(count));
    std::memcpy(into, reader->file->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

GifShape shapeOf(const Bytes &file) { return gifShapeOf(file.data(), file.size()); }

// ---------------------------------------------------------------- decoders

// Frames to read: as many as the file holds images, at least 1. Reading in
// order goes on past the 1024 frames the open can list.
__attribute__((noinline)) Output benchPelkin(const Bytes &file, int32_t imageCount,
                                             std::vector<uint32_t> *frame) {
    Output out;
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
        file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (!handle) return out;
    out.canvasPixels = static_cast<int64_t>(width) * height;
    if (frame->size() < static_cast<size_t>(out.canvasPixels)) frame->resize(static_cast<size_t>(out.canvasPixels));
    int32_t reads = std::max(1, imageCount);
    for (int32_t i = 0; i < reads; ++i) {
        MorvanePelkinReadFrame(handle, frame->data());
        out.checksum += (*frame)[static_cast<size_t>(i) % frame->size()];
    }
    out.frames = reads;
    MorvanePelkinClose(handle);
    return out;
}

__attribute__((noinline)) int32_t benchPelkinOpen(const Bytes &file) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
        file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (handle) MorvanePelkinClose(handle);
    return frames;
}

// The frame scan alone, on a decoder an open left.
__attribute__((noinline)) int32_t benchScan(MorvanePelkinHandle handle) {
    pelkin::Decoder *decoder = reinterpret_cast<pelkin::Decoder *>(handle);
    decoder->frameCount = 0;
    pelkin::seekTo(decoder->source, 0);
    pelkin::scanFrames(decoder, decoder->source);
    return decoder->frameCount;
}

__attribute__((noinline)) Output benchWuffs(const Bytes &file, int64_t imageCount, bool withCopy,
                                            std::vector<uint32_t> *frame) {
    WuffsPeerOutput peer;
    wuffsPeerDecode(file.data(), file.size(), frame->data(), frame->size(), imageCount,
                    withCopy ? 1 : 0, &peer);
    if (peer.canvasPixels > static_cast<int64_t>(frame->size())) {
        frame->resize(static_cast<size_t>(peer.canvasPixels));
        wuffsPeerDecode(file.data(), file.size(), frame->data(), frame->size(), imageCount,
                        withCopy ? 1 : 0, &peer);
    }
    Output out;
    out.frames = peer.frames;
    out.canvasPixels = peer.canvasPixels;
    out.checksum = peer.checksum;
    return out;
}

// DGifSlurp, then each image drawn over the canvas left by the one before,
// transparent pixels skipped, cut to the canvas.
__attribute__((noinline)) Output benchGiflib(const Bytes &file, std::vector<uint32_t> *canvas) {
    Output out;
    MemoryReader reader = {&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif) return out;
    DGifSlurp(gif);
    const int width = gif->SWidth, height = gif->SHeight;
    out.canvasPixels = static_cast<int64_t>(width) * height;
    canvas->assign(static_cast<size_t>(out.canvasPixels), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        uint32_t colours[256] = {0};
        for (int c = 0; map && c < map->ColorCount && c < 256; ++c)
            colours[c] = (uint32_t(map->Colors[c].Red) << 16) | (uint32_t(map->Colors[c].Green) << 8) |
                         map->Colors[c].Blue;
        GraphicsControlBlock control;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const int transparent = control.TransparentColor;
        const GifImageDesc &desc = image.ImageDesc;
        if (!image.RasterBits) continue;
        for (int y = 0; y < desc.Height; ++y) {
            int canvasY = desc.Top + y;
            if (canvasY < 0 || canvasY >= height) continue;
            const GifByteType *row = image.RasterBits + static_cast<size_t>(y) * desc.Width;
            uint32_t *dst = canvas->data() + static_cast<size_t>(canvasY) * width;
            for (int x = 0; x < desc.Width; ++x) {
                int canvasX = desc.Left + x;
                if (canvasX < 0 || canvasX >= width) continue;
                if (row[x] == transparent) continue;
                dst[canvasX] = colours[row[x]];
            }
        }
        if (!canvas->empty()) out.checksum += (*canvas)[static_cast<size_t>(i) % canvas->size()];
        ++out.frames;
    }
    DGifCloseFile(gif, &error);
    return out;
}

// ---------------------------------------------------------------- floors

// One memchr pass for 0x2C over the whole file, one call per hit: the
// least a scan for image separators costs.
__attribute__((noinline)) int64_t benchMemchr(const Bytes &file) {
    int64_t found = 0;
    const uint8_t *at = file.data(), *end = file.data() + file.size();
    while (at < end) {
        const void *hit = std::memchr(at, 0x2C, static_cast<size_t>(end - at));
        if (!hit) break;
        ++found;
        at = static_cast<const uint8_t *>(hit) + 1;
    }
    return found;
}

// One canvas copy per frame.
__attribute__((noinline)) uint64_t benchMemcpy(int64_t frames, std::vector<uint32_t> *a,
                                               const std::vector<uint32_t> &b) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < frames; ++i) {
        std::memcpy(a->data(), b.data(), a->size() * 4);
        sum += (*a)[static_cast<size_t>(i) % a->size()];
    }
    return sum;
}

volatile uint64_t gSink;

// Files that decode to fewer output pixels than this time fixed costs: in
// the small class they are what is measured, in the others (the peer
// suite's 2x2 samples) they are shown but left out of the class figures.
const double kSmallOutput = 100000;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct FileResult {
    std::string name;
    const char *kind;
    double ratioInPlace, ratioCopy;
    bool tiny;
};

// The standard playback table (standard_bench.h) with the library linked
// in, or one of its decoders alone (--only) for callgrind, each in a
// function of its own whose name --toggle-collect='*bench*' matches.
const standard_bench::Calls kStandardCalls = {
    MorvanePelkinOpenByBuffer,  MorvanePelkinReadFrame,          MorvanePelkinClose,
    MorvanePelkinOpenAnimation, MorvanePelkinReadAnimationFrame, MorvanePelkinCloseAnimation,
    nsgifPeerDecode,            wuffsPeerDecode,                 wuffsPeerCompose};

__attribute__((noinline)) uint64_t benchStandard(const Bytes &file, bool keep, std::vector<uint32_t> *frame) {
    return standard_bench::playStandard(kStandardCalls, file, keep, INT64_MAX, frame);
}

__attribute__((noinline)) uint64_t benchNsgif(const Bytes &file, int64_t frames) {
    NsgifPeerOutput out;
    nsgifPeerDecode(file.data(), file.size(), frames, nullptr, 0, &out);
    return out.checksum;
}

__attribute__((noinline)) uint64_t benchWuffsComposed(const Bytes &file, int64_t frames, std::vector<uint32_t> *frame) {
    WuffsPeerOutput out;
    wuffsPeerCompose(file.data(), file.size(), frame->data(), frame->size(), frames, &out);
    return out.checksum;
}

int runStandard(const std::vector<const char *> &paths, int reps, const std::string &tsvPath,
                const std::string &only) {
    const std::vector<std::string> files(paths.begin(), paths.end());
    if (only.empty()) {
        FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
        standard_bench::run(kStandardCalls, files, reps, tsv);
        if (tsv) std::fclose(tsv);
        return 0;
    }
    std::vector<uint32_t> frame;
    for (const std::string &path : files) {
        Bytes file;
        if (!readWholeFile(path.c_str(), &file)) continue;
        int64_t frames = 0;
        standard_bench::playStandard(kStandardCalls, file, false, INT64_MAX, &frame, &frames);
        const GifShape shape = shapeOf(file);
        if (only == "standard" || only == "standard-keep") gSink = benchStandard(file, only == "standard-keep", &frame);
        else if (only == "nsgif") gSink = benchNsgif(file, frames);
        else gSink = benchWuffsComposed(file, frames, &frame);
        std::printf("%s %s frames %lld pixels %lld\n", only.c_str(), path.c_str(), static_cast<long long>(frames),
                    static_cast<long long>(frames * shape.width * shape.height));
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    int reps = 7;
    bool withGiflib = false;
    std::string only, tsvPath;
    std::vector<const char *> files;
    bool hostile = false, standard = false, rows = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hostile-lzw"))
            hostile = true;
        else if (!std::strcmp(argv[i], "--standard"))
            standard = true;
        else if (!std::strcmp(argv[i], "--rows"))
            rows = true;
        else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--tsv") && i + 1 < argc)
            tsvPath = argv[++i];
        else if (!std::strcmp(argv[i], "--giflib"))
            withGiflib = true;
        else
            files.push_back(argv[i]);
    }
    if (hostile) {
        return hostile_rows::run(reps, [](int r, auto run) {
            Timer timer;
            for (int i = 0; i < r; ++i) timer.sample(run);
            return timer.median();
        });
    }
    if (rows) return row_drawers::run(reps);
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--reps N] [--giflib] [--standard] [--tsv out.tsv] [--only "
                     "pelkin|wuffs|wuffs-copy|giflib|open|standard|standard-keep|nsgif|wuffs-composed] "
                     "file.gif...\n",
                     argv[0]);
        return 2;
    }
    if (standard || only == "standard" || only == "standard-keep" || only == "nsgif" || only == "wuffs-composed")
        return runStandard(files, reps, tsvPath, only);
    std::vector<uint32_t> frame, canvas;
    if (!only.empty()) {
        for (const char *path : files) {
            Bytes file;
            if (!readWholeFile(path, &file)) continue;
            GifShape shape = shapeOf(file);
            Output out;
            if (only == "pelkin") out = benchPelkin(file, shape.images, &frame);
            else if (only == "wuffs") out = benchWuffs(file, shape.images, false, &frame);
            else if (only == "wuffs-copy") out = benchWuffs(file, shape.images, true, &frame);
            else if (only == "giflib") out = benchGiflib(file, &canvas);
            else if (only == "open") out.frames = benchPelkinOpen(file);
            gSink = out.checksum;
            std::printf("%s %s frames %lld pixels %lld\n", only.c_str(), path,
                        static_cast<long long>(out.frames),
                        static_cast<long long>(out.frames * out.canvasPixels));
        }
        return 0;
    }

    FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    if (tsv)
        std::fprintf(tsv, "file\tclass\timages\tlisted\tpixels\tours_ms\twuffs_ms\twuffs_copy_ms\t"
                          "open_ms\tscan_mbps\tmemchr_mbps\tmemcpy_ms\n");
    std::printf("%-30s %-10s %6s %6s %9s %9s %9s %6s %6s %7s %6s %9s\n", "file", "class", "images",
                "false", "us ms", "wuffs ms", "copy ms", "/wuffs", "/copy", "ns/px", "open%",
                "scan/chr");
    std::vector<FileResult> results;
    for (const char *path : files) {
        Bytes file;
        if (!readWholeFile(path, &file)) {
            std::fprintf(stderr, "cannot read %s\n", path);
            continue;
        }
        const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
        GifShape shape = shapeOf(file);
        if (shape.images == 0) continue;  // nothing any decoder would show
        int32_t listed = 0;
        {
            int32_t delay = 0, width = 0, height = 0;
            MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
                file.data(), static_cast<int32_t>(file.size()), &listed, &delay, &width, &height);
            if (!handle) continue;
            frame.assign(static_cast<size_t>(width) * height + 1, 0);
            MorvanePelkinClose(handle);
        }
        Output ours, wuffs, wuffsCopy, gif;
        Timer tOurs, tWuffs, tCopy, tGif, tOpen;
        for (int r = 0; r < reps; ++r) {
            tOurs.sample([&] { ours = benchPelkin(file, shape.images, &frame); });
            tWuffs.sample([&] { wuffs = benchWuffs(file, shape.images, false, &frame); });
            tCopy.sample([&] { wuffsCopy = benchWuffs(file, shape.images, true, &frame); });
            tOpen.sample([&] { gSink = benchPelkinOpen(file); });
            if (withGiflib) tGif.sample([&] { gif = benchGiflib(file, &canvas); });
        }
        gSink = ours.checksum + wuffs.checksum + wuffsCopy.checksum + gif.checksum;
        const double ms = tOurs.median() * 1e3, msWuffs = tWuffs.median() * 1e3,
                     msCopy = tCopy.median() * 1e3, msOpen = tOpen.median() * 1e3;
        const double pixels = static_cast<double>(ours.frames) * static_cast<double>(ours.canvasPixels);

        // The scan alone against one memchr pass, interleaved too.
        Timer tScan, tChr, tMemcpy;
        {
            int32_t frames = 0, delay = 0, width = 0, height = 0;
            MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
                file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
            std::vector<uint32_t> a(static_cast<size_t>(ours.canvasPixels) + 1, 1), b(a);
            for (int r = 0; r < reps; ++r) {
                tScan.sample([&] { gSink = benchScan(handle); });
                tChr.sample([&] { gSink = benchMemchr(file); });
            }
            // Apart: the canvas copies would push a small file out of the
            // cache before every scan, and not before the memchr pass.
            for (int r = 0; r < reps; ++r) tMemcpy.sample([&] { gSink = benchMemcpy(ours.frames, &a, b); });
            MorvanePelkinClose(handle);
        }
        const double mb = static_cast<double>(file.size()) / 1e6;
        const double scanRate = mb / tScan.median(), chrRate = mb / tChr.median();
        const double ratio = ms > 0 ? msWuffs / ms : 0, ratioCopy = ms > 0 ? msCopy / ms : 0;
        const char *kind = gifClassOf(shape);
        std::printf("%-30.30s %-10s %6d %6d %9.3f %9.3f %9.3f %6.2f %6.2f %7.2f %6.1f %9.2f\n", name,
                    kind, shape.images, std::max(0, listed - shape.images), ms, msWuffs, msCopy, ratio,
                    ratioCopy, pixels > 0 ? ms * 1e6 / pixels : 0.0, ms > 0 ? 100 * msOpen / ms : 0.0,
                    scanRate / chrRate);
        if (wuffs.frames != ours.frames || wuffsCopy.frames != ours.frames)
            std::printf("%-30s   frames delivered: us %lld, wuffs %lld, wuffs with copy %lld\n", "",
                        static_cast<long long>(ours.frames), static_cast<long long>(wuffs.frames),
                        static_cast<long long>(wuffsCopy.frames));
        if (std::strcmp(kind, "placed") == 0)
            std::printf("%-30s   per frame %.3f ms, one canvas memcpy %.3f ms (%.1fx)\n", "",
                        ms / static_cast<double>(std::max<int64_t>(1, ours.frames)),
                        tMemcpy.median() * 1e3 / static_cast<double>(std::max<int64_t>(1, ours.frames)),
                        ms / std::max(1e-9, tMemcpy.median() * 1e3));
        if (withGiflib)
            std::printf("%-30s   giflib %.3f ms (us %.2fx)\n", "", tGif.median() * 1e3,
                        tGif.median() * 1e3 / ms);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%d\t%d\t%.0f\t%.4f\t%.4f\t%.4f\t%.4f\t%.1f\t%.1f\t%.4f\n", name,
                         kind, shape.images, listed, pixels, ms, msWuffs, msCopy, msOpen, scanRate,
                         chrRate, tMemcpy.median() * 1e3);
        results.push_back({name, kind, ratio, ratioCopy, pixels < kSmallOutput});
        std::fflush(stdout);
    }

    std::printf("\nper class: the files of at least 100000 output pixels, and every small file\n"
                "%-11s %5s %22s %22s\n", "class", "files", "us/wuffs in place", "us/wuffs with copy");
    std::printf("%-11s %5s %7s %6s %7s %7s %6s %7s\n", "", "", "median", "min", "max", "median", "min",
                "max");
    for (const char *kind : {"full", "single", "interlaced", "placed", "small"}) {
        std::vector<double> inPlace, copy;
        for (const FileResult &r : results)
            if (!std::strcmp(r.kind, kind) && (!r.tiny || !std::strcmp(kind, "small"))) {
                inPlace.push_back(r.ratioInPlace);
                copy.push_back(r.ratioCopy);
            }
        if (inPlace.empty()) continue;
        std::printf("%-11s %5zu %7.2f %6.2f %7.2f %7.2f %6.2f %7.2f\n", kind, inPlace.size(), median(inPlace),
                    *std::min_element(inPlace.begin(), inPlace.end()),
                    *std::max_element(inPlace.begin(), inPlace.end()), median(copy),
                    *std::min_element(copy.begin(), copy.end()), *std::max_element(copy.begin(), copy.end()));
    }
    if (tsv) std::fclose(tsv);
    return 0;
}
