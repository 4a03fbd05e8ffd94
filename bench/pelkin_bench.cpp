// Side-by-side decoding speed: this library through its exports, giflib
// (DGifSlurp and a plain compositor into 32-bit pixels) and stb_image
// (stbi_load_gif_from_memory), on the same files in the same run, plus
// the open alone (the frame scan) against memchr over the same bytes and
// a memcpy floor for composition.
//
//   pelkin_bench [--reps N] [--only pelkin|giflib|stb] file.gif...
//   pelkin_bench [--reps N] --hostile-lzw     (rows of hostile_lzw_rows.h)
//
// Every figure is the median of N runs (default 7). Megapixels are of
// composed output: frames delivered times canvas pixels. --only runs one
// decoder once per file with nothing else, for instruction counts under
// callgrind (--toggle-collect=bench*).
#include <gif_lib.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "hostile_lzw_rows.h"
#include "pelkin.h"
#include "stream/frame_scan.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

bool readFile(const char *path, Bytes *out) {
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

// Output of one decode: frames delivered and the pixels of each.
struct Output {
    int64_t frames = 0;
    int64_t canvasPixels = 0;
    uint64_t checksum = 0;  // keeps the work observable
};

// ---------------------------------------------------------------- pelkin

// Frames to read: what the open lists, at least 1, and no more than the
// file holds images (a listed false candidate would only repeat a frame).
__attribute__((noinline)) Output benchPelkin(const Bytes &file, int32_t imageCount,
                                             std::vector<uint32_t> *frame) {
    Output out;
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
        file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
    if (!handle) return out;
    out.canvasPixels = static_cast<int64_t>(width) * height;
    if (frame->size() < static_cast<size_t>(out.canvasPixels)) frame->resize(static_cast<size_t>(out.canvasPixels));
    int32_t reads = std::max(1, std::min(frames, imageCount));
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

// The frame scan alone, on a decoder an open left: what the open costs
// beyond allocating the canvas buffers.
__attribute__((noinline)) int32_t benchScan(MorvanePelkinHandle handle) {
    pelkin::Decoder *decoder = reinterpret_cast<pelkin::Decoder *>(handle);
    decoder->frameCount = 0;
    pelkin::seekTo(decoder->source, 0);
    pelkin::scanFrames(decoder, decoder->source);
    return decoder->frameCount;
}

// ---------------------------------------------------------------- giflib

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

// DGifSlurp, then each image drawn over the canvas left by the one before,
// transparent pixels skipped, cut to the canvas; the canvas after each
// image is the frame.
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
        out.checksum += (*canvas)[static_cast<size_t>(i) % canvas->size()];
        ++out.frames;
    }
    DGifCloseFile(gif, &error);
    return out;
}

int giflibImageCount(const Bytes &file) {
    MemoryReader reader = {&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif) return 0;
    DGifSlurp(gif);
    int count = gif->ImageCount;
    DGifCloseFile(gif, &error);
    return count;
}

// ---------------------------------------------------------------- stb_image

__attribute__((noinline)) Output benchStb(const Bytes &file) {
    Output out;
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    stbi_uc *pixels = stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &delays,
                                                &width, &height, &frames, &channels, 4);
    if (!pixels) return out;
    out.canvasPixels = static_cast<int64_t>(width) * height;
    out.frames = frames;
    out.checksum = pixels[0];
    stbi_image_free(pixels);
    std::free(delays);
    return out;
}

// ---------------------------------------------------------------- floors

// Every 0x2C found, one memchr call each: the least a scan for them costs.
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

// Two canvas writes per frame, as composition makes them.
__attribute__((noinline)) uint64_t benchMemcpy(int64_t frames, std::vector<uint32_t> *a,
                                               std::vector<uint32_t> *b, std::vector<uint32_t> *c) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < frames; ++i) {
        std::memcpy(a->data(), b->data(), a->size() * 4);
        std::memcpy(c->data(), a->data(), a->size() * 4);
        sum += (*c)[static_cast<size_t>(i) % c->size()];
    }
    return sum;
}

// Median time of one run over `reps` samples. A run shorter than 2 ms is
// repeated within each sample until the sample lasts about that long, so
// small files are not timed at the clock's resolution.
template <typename F>
double medianSeconds(int reps, F run) {
    Clock::time_point start = Clock::now();
    run();
    double once = std::chrono::duration<double>(Clock::now() - start).count();
    int inner = once >= 2e-3 ? 1 : static_cast<int>(std::min(1e5, 2e-3 / std::max(once, 1e-8)) + 1);
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        start = Clock::now();
        for (int k = 0; k < inner; ++k) run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count() / inner);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

volatile uint64_t gSink;

}  // namespace

int main(int argc, char **argv) {
    int reps = 7;
    std::string only;
    std::vector<const char *> files;
    bool hostile = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hostile-lzw"))
            hostile = true;
        else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            files.push_back(argv[i]);
    }
    if (hostile) return hostile_rows::run(reps, [](int r, auto run) { return medianSeconds(r, run); });
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--reps N] [--only pelkin|giflib|stb] file.gif...\n", argv[0]);
        return 2;
    }
    std::vector<uint32_t> frame, canvas;
    if (!only.empty()) {
        for (const char *path : files) {
            Bytes file;
            if (!readFile(path, &file)) continue;
            int images = giflibImageCount(file);
            Output out;
            if (only == "pelkin") out = benchPelkin(file, images, &frame);
            else if (only == "giflib") out = benchGiflib(file, &canvas);
            else if (only == "stb") out = benchStb(file);
            gSink = out.checksum;
            std::printf("%s %s frames %lld pixels %lld\n", only.c_str(), path,
                        static_cast<long long>(out.frames),
                        static_cast<long long>(out.frames * out.canvasPixels));
        }
        return 0;
    }

    std::printf("%-34s %-8s %7s %10s %9s %8s %8s\n", "file", "decoder", "frames", "median ms",
                "MP/s", "vs gif", "vs stb");
    for (const char *path : files) {
        Bytes file;
        if (!readFile(path, &file)) {
            std::fprintf(stderr, "cannot read %s\n", path);
            continue;
        }
        const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
        int images = giflibImageCount(file);
        Output ours, gif, stb;
        double tOurs = medianSeconds(reps, [&] { ours = benchPelkin(file, images, &frame); });
        double tGif = medianSeconds(reps, [&] { gif = benchGiflib(file, &canvas); });
        double tStb = medianSeconds(reps, [&] { stb = benchStb(file); });
        double mpOurs = ours.frames * ours.canvasPixels / tOurs / 1e6;
        double mpGif = gif.frames * gif.canvasPixels / tGif / 1e6;
        double mpStb = stb.frames ? stb.frames * stb.canvasPixels / tStb / 1e6 : 0;
        gSink = ours.checksum + gif.checksum + stb.checksum;
        std::printf("%-34s %-8s %7lld %10.4f %9.1f %7.2fx %7.2fx\n", name, "pelkin",
                    static_cast<long long>(ours.frames), tOurs * 1e3, mpOurs,
                    mpGif > 0 ? mpOurs / mpGif : 0.0, mpStb > 0 ? mpOurs / mpStb : 0.0);
        std::printf("%-34s %-8s %7lld %10.4f %9.1f\n", "", "giflib", static_cast<long long>(gif.frames),
                    tGif * 1e3, mpGif);
        if (stb.frames)
            std::printf("%-34s %-8s %7lld %10.4f %9.1f\n", "", "stb", static_cast<long long>(stb.frames),
                        tStb * 1e3, mpStb);
        else
            std::printf("%-34s %-8s %7s\n", "", "stb", "failed");

        // The open alone is the frame scan over the whole file (plus the
        // header and the buffers, allocated but never touched).
        double tOpen = medianSeconds(reps, [&] { gSink = benchPelkinOpen(file); });
        double tChr = medianSeconds(reps, [&] { gSink = benchMemchr(file); });
        double mb = file.size() / 1e6;
        double tScan = 0;
        {
            int32_t frames = 0, delay = 0, width = 0, height = 0;
            MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
                file.data(), static_cast<int32_t>(file.size()), &frames, &delay, &width, &height);
            if (handle) {
                tScan = medianSeconds(reps, [&] { gSink = benchScan(handle); });
                MorvanePelkinClose(handle);
            }
        }
        std::printf("%-34s %-8s %7s %10.3f %9.1f MB/s  (scan alone %.1f MB/s)  memchr(2C) %.1f MB/s"
                    "  scan/memchr %.2f\n", "", "open", "", tOpen * 1e3, mb / tOpen,
                    tScan > 0 ? mb / tScan : 0.0, mb / tChr, tScan > 0 ? tChr / tScan : 0.0);
        if (ours.canvasPixels > 0) {
            std::vector<uint32_t> a(static_cast<size_t>(ours.canvasPixels), 1), b(a), c(a);
            double tCopy = medianSeconds(reps, [&] { gSink = benchMemcpy(ours.frames, &a, &b, &c); });
            std::printf("%-34s %-8s %7lld %10.3f %9.1f  (two canvas copies per frame)\n", "", "memcpy",
                        static_cast<long long>(ours.frames), tCopy * 1e3,
                        ours.frames * ours.canvasPixels / tCopy / 1e6);
        }
        std::fflush(stdout);
    }
    return 0;
}
