// Writes the generated part of the seed corpus: small GIFs that between them
// reach every block kind and decoder path (local tables, interlace, placed
// and transparent images, every code size, full code tables, odd extension
// sizes, images past the canvas), each also with seek bytes after its
// trailer; and operation sequences for the file-cache target.
//
//   pelkin_seed_writer OUT    writes OUT/open_buffer/ and OUT/file_cache/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "hostile_lzw.h"

namespace {

namespace fs = std::filesystem;
using gifw::Bytes;

bool save(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes ramp(size_t count, int colours) {
    Bytes indices(count);
    for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint8_t>((i * 7 + i / 5) % colours);
    return indices;
}

gifw::Palette greys(int count) {
    gifw::Palette palette;
    for (int i = 0; i < count; ++i) palette.push_back(static_cast<uint32_t>(i * 0x010101 * (256 / count)));
    return palette;
}

std::vector<std::pair<std::string, Bytes>> gifSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const gifw::Palette four = {0x112233, 0xFF0000, 0x00FF00, 0x0000FF};

    seeds.push_back({"two-frames", gifw::simpleGif(8, 8, four, {ramp(64, 4), ramp(64, 3)}, 7)});
    seeds.push_back({"odd-screen", gifw::simpleGif(5, 3, four, {ramp(15, 4)}, 2)});

    {  // local table, interlace, comment, placed transparent image, trailer
        gifw::GifBuilder b;
        gifw::header(b, 16, 12, four);
        gifw::netscapeLoop(b, 0);
        gifw::comment(b, "seed");
        gifw::graphicControl(b, 4);
        gifw::ImageOptions local;
        local.localTable = greys(16);
        gifw::image(b, 0, 0, 16, 12, ramp(192, 16), local);
        gifw::graphicControl(b, 4, 2, 1);
        gifw::ImageOptions interlaced;
        interlaced.interlaced = true;
        gifw::image(b, 3, 2, 9, 7, ramp(63, 4), interlaced);
        gifw::graphicControl(b, 4, 0, 2);
        gifw::image(b, 0, 5, 4, 4, ramp(16, 4));
        gifw::trailer(b);
        seeds.push_back({"blocks", b.bytes});
    }
    {  // interlaced images wide enough to copy strings across rows: one on
       // the screen, one wider and taller than it, with long runs
        gifw::GifBuilder b;
        gifw::header(b, 130, 12, four);
        gifw::ImageOptions interlaced;
        interlaced.interlaced = true;
        Bytes runs(130 * 12);
        for (size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>(i / 97 % 4);
        gifw::image(b, 0, 0, 130, 12, runs, interlaced);
        gifw::image(b, 0, 0, 150, 14, ramp(150 * 14, 4), interlaced);
        gifw::trailer(b);
        seeds.push_back({"interlaced-wide", b.bytes});
    }
    for (int minCodeSize = 2; minCodeSize <= 8; minCodeSize += 3) {  // widths up to 12 bits
        gifw::GifBuilder b;
        gifw::header(b, 64, 64, greys(1 << minCodeSize));
        gifw::ImageOptions options;
        options.minCodeSize = minCodeSize;
        options.lzw.deferredClear = minCodeSize == 8;
        options.maxBlock = minCodeSize == 5 ? 17 : 255;
        gifw::image(b, 0, 0, 64, 64, ramp(4096, 1 << minCodeSize), options);
        gifw::trailer(b);
        seeds.push_back({"codes-" + std::to_string(minCodeSize), b.bytes});
    }
    {  // no initial clear, clears every few codes, no global table
        gifw::GifBuilder b;
        gifw::header(b, 10, 10);
        gifw::ImageOptions options;
        options.localTable = four;
        options.lzw.noInitialClear = true;
        gifw::image(b, 0, 0, 10, 10, ramp(100, 4), options);
        options.lzw = gifw::LzwOptions();
        options.lzw.clearEvery = 5;
        gifw::image(b, 2, 2, 6, 6, ramp(36, 4), options);
        gifw::trailer(b);
        seeds.push_back({"clears", b.bytes});
    }
    {  // images that do not fit: wider than the canvas, below it, overlong
        gifw::GifBuilder b;
        gifw::header(b, 6, 4, four);
        gifw::image(b, 0, 0, 9, 3, ramp(27, 4));
        gifw::image(b, 4, 3, 5, 5, ramp(25, 4));
        gifw::image(b, 1, 1, 2, 2, ramp(40, 4));
        gifw::trailer(b);
        seeds.push_back({"outside", b.bytes});
    }
    {  // graphic control sub-blocks of odd sizes, unknown extensions
        gifw::GifBuilder b;
        gifw::header(b, 4, 4, four);
        gifw::extension(b, 0xF9, {Bytes{0x01, 0x05, 0x00, 0x02, 0x00, 0x03}});
        gifw::image(b, 1, 1, 2, 2, ramp(4, 4));
        gifw::extension(b, 0xF9, {Bytes{0x07, 0x01}, Bytes{0x01, 0x00, 0x00, 0x01}});
        gifw::extension(b, 0x01, {Bytes(13, 0x20), Bytes{'t', 'e', 'x', 't'}});
        gifw::image(b, 0, 1, 4, 3, ramp(12, 4));
        gifw::raw(b, {0x00, 0x2C, 0x3B});
        seeds.push_back({"extensions", b.bytes});
    }

    // The same streams with seek bytes behind the trailer, which the target
    // takes as its operations: in range, past the end, negative, extremes.
    const Bytes seeks = {0x05, 0x0A, 0x00, 0x0B, 0xFF, 0xFB, 0x06, 0x03};
    const size_t plain = seeds.size();
    for (size_t i = 0; i < plain; ++i) {
        Bytes bytes = seeds[i].second;
        bytes.insert(bytes.end(), seeks.begin(), seeks.end());
        seeds.push_back({seeds[i].first + "-seeks", bytes});
    }

    // Hostile LZW data (tests/support/hostile_lzw.h): a full table whose
    // longest entry is named over and over once the buffer is full, in
    // order, interlaced and after a hand-over. At full size (900 KB) a
    // decoder that spells out every dropped string takes seconds per frame,
    // past the stage's timeout; the short ones (a ramp to entry 511 only) are
    // cheap enough for the reference to compare.
    const char *const shapes[] = {"linear", "interlaced", "hand-over"};
    for (int shape = 0; shape < 3; ++shape) {
        const hostile_lzw::Shape which = static_cast<hostile_lzw::Shape>(shape);
        seeds.push_back({std::string("hostile-") + shapes[shape], hostile_lzw::gif(which, hostile_lzw::kFullRepeats)});
        seeds.push_back({std::string("hostile-short-") + shapes[shape], hostile_lzw::gif(which, 200, 511)});
    }
    return seeds;
}

// Operations of the file-cache target (see fuzz_file_cache.cpp): names 0
// anim, 1 anim under its second spelling, 2 still, 3 empty, 4 text,
// 5 directory, 6 missing.
std::vector<std::pair<std::string, Bytes>> cacheSeeds() {
    return {
        {"hit-and-free", {0x00, 0x00, 0xE0, 0x80, 0xE0, 0x80, 0x00}},
        {"two-spellings", {0x00, 0x01, 0x02, 0xE1, 0x81, 0x80, 0x80}},
        {"failures", {0x03, 0x04, 0x05, 0x06, 0x00, 0x03, 0x80}},
        {"reread", {0x00, 0xF1, 0x00, 0xE0, 0x80, 0x80, 0x00, 0xE0, 0xF0, 0x01}},
        {"order", {0x00, 0x02, 0x00, 0x80, 0x81, 0x02}},
        {"full-table", {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x80, 0x02}},
    };
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    fs::create_directories(out / "open_buffer", error);
    fs::create_directories(out / "file_cache", error);
    for (const auto &seed : gifSeeds())
        if (!save(out / "open_buffer" / (seed.first + ".gif"), seed.second)) return 1;
    for (const auto &seed : cacheSeeds())
        if (!save(out / "file_cache" / (seed.first + ".ops"), seed.second)) return 1;
    return 0;
}
