// decode_helpers.h - small tools for the decoding and export tests.
//
// Nothing here asserts: every helper reports what it saw and the test
// decides. The helpers use only the public exports, plus (for the image
// decoder tests) stream opening and the Decoder record, whose fields are the
// state the decoder keeps.
#ifndef PELKIN_TESTS_DECODE_HELPERS_H
#define PELKIN_TESTS_DECODE_HELPERS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "guarded_frame.h"
#include "stream_fixtures.h"
#include "core/decoder.h"
#include "pelkin.h"

namespace pelkin_test {

using gifw::Bytes;
using Pixels = std::vector<uint32_t>;

// A handle opened by buffer on bytes that this object owns, closed on
// destruction. ok() tells whether the open succeeded.
class OpenedGif {
public:
    explicit OpenedGif(Bytes bytes);
    ~OpenedGif();
    OpenedGif(const OpenedGif &) = delete;
    OpenedGif &operator=(const OpenedGif &) = delete;

    bool ok() const { return handle_ != nullptr; }
    MorvanePelkinHandle handle() const { return handle_; }
    pelkin::Decoder *decoder() const { return reinterpret_cast<pelkin::Decoder *>(handle_); }
    int32_t frameCount() const { return frameCount_; }
    int32_t delay() const { return delay_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t canvasWords() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
    const Bytes &bytes() const { return bytes_; }

    // One MorvanePelkinReadFrame into a fresh guarded buffer. Returns the
    // frame; `result`, `guardsOk` and `allWritten` (no poison left) are
    // reported through the optional pointers.
    Pixels read(int32_t *result = nullptr, bool *guardsOk = nullptr, bool *allWritten = nullptr);
    // Reads `count` frames; `healthy` is cleared if any read did not return
    // 1, touched a guard or left a word unwritten.
    std::vector<Pixels> readFrames(int count, bool *healthy = nullptr);

    void close();

private:
    Bytes bytes_;
    MorvanePelkinHandle handle_ = nullptr;
    int32_t frameCount_ = -1;
    int32_t delay_ = -1;
    int32_t width_ = -1;
    int32_t height_ = -1;
};

// The outcome of decodeImage on one image.
struct ImageDecode {
    std::unique_ptr<stream_fixtures::OpenedStream> stream;
    int32_t result = -1;      // what decodeImage returned
    int32_t separator = -1;   // stream offset of the 0x2C
    int32_t consumed = -1;    // bytes read after the 0x2C
    Bytes indices;            // indexBuffer after the call
};

// Builds "GIF89a", a screen of canvasWidth x canvasHeight with `palette` as
// global table, then 0x2C and `afterSeparator`, and optionally `trailing`
// bytes. Opens it, fills indexBuffer with `prefill`, moves the source to the
// byte after the 0x2C and runs decodeImage once.
ImageDecode decodeAfterSeparator(int canvasWidth, int canvasHeight, const Bytes &afterSeparator,
                                 uint8_t prefill = 0xEE, const gifw::Palette &palette = gifw::Palette{0x000000, 0xFFFFFF});

// Image descriptor without its 0x2C: left, top, width, height, packed.
Bytes descriptor(int left, int top, int width, int height, int packed);

// Table-based image data from hand-made codes: the minimum code size byte,
// the packed codes in sub-blocks of at most maxBlock bytes, the terminator.
Bytes codedData(int minCodeSize, const std::vector<gifw::Code> &codes, size_t maxBlock = 255);

// Entries 0..n-1 with distinct colours, none of them 0 (so a 0 pixel always
// means "not drawn from the table").
gifw::Palette distinctPalette(size_t n);

// A palette colour 0xRRGGBB as the canvas pixel that shows it.
inline uint32_t pixelOf(uint32_t rgb) { return rgb & 0xFFFFFFu; }

// Reads a whole file; false if it cannot be read.
bool readFile(const std::string &path, Bytes *out);

// The .gif files of a folder, as paths, sorted; none if it cannot be read.
std::vector<std::string> gifFilesIn(const std::string &folder);

// Deterministic pseudo-random indices below `limit`.
Bytes noiseIndices(size_t count, int limit, uint32_t seed);

// The lengths a stream of `size` bytes is cut to, ascending, the whole
// included: every length up to 400 and the last 40, where the header, the
// first blocks and the end are, and about 400 evenly spread in between. A
// file of up to 440 bytes is cut at every length.
std::vector<size_t> sampledCuts(size_t size);

}  // namespace pelkin_test

#endif
