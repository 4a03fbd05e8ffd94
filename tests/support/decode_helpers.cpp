/*
 * Drives the decoder at two levels and prepares the bytes it is fed. OpenedGif goes through the
 * exported open, read and close calls and reads into guarded buffers that show stray or missing
 * writes. decodeAfterSeparator goes below them: it writes a header and a hand-made image, opens
 * the stream, places the source and calls the image decoder directly. The other functions supply
 * descriptors, code streams, palettes, noise, sample files and cut lengths.
 */
#include "decode_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include "image/image_decoder.h"
#include "image/lzw_decoder.h"
#include "stream/stream_open.h"

namespace pelkin_test {

// ------------------------------------------------------------------- OpenedGif

OpenedGif::OpenedGif(Bytes bytes) : bytes_(std::move(bytes)) {
    int32_t frames = -1, delay = -1, width = -1, height = -1;
    // A vector's data() may be null when it is empty; the export takes a null
    // buffer as an argument error, so hand it a valid pointer either way.
    static const uint8_t kNothing = 0;
    const uint8_t *data = bytes_.empty() ? &kNothing : bytes_.data();
    handle_ = MorvanePelkinOpenByBuffer(data, static_cast<int32_t>(bytes_.size()), &frames, &delay,
                                        &width, &height);
    // The sizes are copied only when a handle came back, so after a failed open the accessors
    // still report their initial -1.
    if (handle_) {
        frameCount_ = frames;
        delay_ = delay;
        width_ = width;
        height_ = height;
    }
}

OpenedGif::~OpenedGif() { close(); }

// Clearing the handle makes a second call do nothing, so the destructor can follow an explicit
// close() without releasing twice.
void OpenedGif::close() {
    if (handle_) MorvanePelkinClose(handle_);
    handle_ = nullptr;
}

Pixels OpenedGif::read(int32_t *result, bool *guardsOk, bool *allWritten) {
    GuardedFrame frame(canvasWords());
    int32_t got = MorvanePelkinReadFrame(handle_, frame.data());
    if (result) *result = got;
    if (guardsOk) *guardsOk = frame.guardsIntact();
    if (allWritten) *allWritten = frame.poisonedWords() == 0;
    return frame.pixels();
}

std::vector<Pixels> OpenedGif::readFrames(int count, bool *healthy) {
    std::vector<Pixels> frames;
    bool fine = true;
    for (int i = 0; i < count; ++i) {
        int32_t result = 0;
        bool guardsOk = false, allWritten = false;
        frames.push_back(read(&result, &guardsOk, &allWritten));
        // One bad read clears the flag for good, yet the loop goes on, so the caller still gets
        // count frames to compare.
        fine = fine && result == 1 && guardsOk && allWritten;
    }
    if (healthy) *healthy = fine;
    return frames;
}

// ------------------------------------------------------------- image decoding

ImageDecode decodeAfterSeparator(int canvasWidth, int canvasHeight, const Bytes &afterSeparator,
                                 uint8_t prefill, const gifw::Palette &palette) {
    gifw::GifBuilder b;
    gifw::header(b, canvasWidth, canvasHeight, palette);
    ImageDecode out;
    // Taken before the 0x2C is appended, so it is that byte's offset: 6 signature + 7 screen + 6
    // table bytes put it at 19 for a two-colour palette.
    out.separator = static_cast<int32_t>(b.bytes.size());
    gifw::raw(b, Bytes{0x2C});
    gifw::raw(b, afterSeparator);
    out.stream.reset(new stream_fixtures::OpenedStream(b.bytes));
    // On a failed open, result and consumed stay -1 and indices stays empty.
    if (!out.stream->opened()) return out;
    pelkin::Decoder *decoder = out.stream->get();
    // Filled after the open and before the decode, so bytes the decoder leaves alone still hold
    // prefill in the copy taken below.
    out.stream->fillIndices(prefill);
    pelkin::seekTo(decoder->source, out.separator + 1);
    out.result = pelkin::decodeImage(decoder, out.stream->frame());
    out.consumed = out.stream->position() - (out.separator + 1);
    out.indices = out.stream->indices();
    return out;
}

Bytes descriptor(int left, int top, int width, int height, int packed) {
    Bytes out;
    for (int value : {left, top, width, height}) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    out.push_back(static_cast<uint8_t>(packed));
    return out;
}

Bytes codedData(int minCodeSize, const std::vector<gifw::Code> &codes, size_t maxBlock) {
    Bytes out{static_cast<uint8_t>(minCodeSize)};
    Bytes blocks = gifw::subBlocks(gifw::packCodes(codes), maxBlock);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

gifw::Palette distinctPalette(size_t n) {
    // 0x010203 is odd, so its multiples by 1..2^24-1 are distinct and never
    // 0 modulo 2^24.
    gifw::Palette palette;
    for (size_t i = 0; i < n; ++i)
        palette.push_back(static_cast<uint32_t>(((i + 1) * 0x010203u) & 0xFFFFFFu));
    return palette;
}

bool readFile(const std::string &path, Bytes *out) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    out->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) out->insert(out->end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must run before
    // the stream is closed.
    bool fine = !std::ferror(file);
    std::fclose(file);
    return fine;
}

std::vector<std::string> gifFilesIn(const std::string &folder) {
    std::vector<std::string> files;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0)
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<size_t> sampledCuts(size_t size) {
    std::vector<size_t> cuts;
    // The + 1 keeps the stride above zero for sizes under 400; 4000 bytes give a stride of 11.
    const size_t stride = size / 400 + 1;
    for (size_t length = 0; length <= size; ++length)
        if (length <= 400 || length + 40 >= size || length % stride == 0) cuts.push_back(length);
    return cuts;
}

Bytes noiseIndices(size_t count, int limit, uint32_t seed) {
    Bytes out;
    out.reserve(count);
    uint32_t state = seed;
    for (size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 2^32, so a seed gives the same sequence everywhere. The
        // index comes from the upper half because the low bits of such a generator repeat quickly.
        // limit must not be 0.
        state = state * 1664525u + 1013904223u;
        out.push_back(static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(limit)));
    }
    return out;
}

}  // namespace pelkin_test
