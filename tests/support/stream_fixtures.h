// stream_fixtures.h - small helpers for the tests that drive the library's
// operations on a stream directly: exact-size stream buffers, the opened
// stream fixture, decoders that release themselves, and byte searches over
// fixtures.
//
// Fixtures themselves are built with gif_writer.h, so that each case reads
// as what it is; this header only holds what the parsing tests share.
#ifndef PELKIN_TESTS_STREAM_FIXTURES_H
#define PELKIN_TESTS_STREAM_FIXTURES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gif_writer.h"
#include "core/decoder.h"
#include "core/memory.h"
#include "core/byte_source.h"
#include "stream/stream_open.h"

namespace stream_fixtures {

using gifw::Bytes;

// The first `length` bytes of a fixture, copied into a heap block of exactly
// that many bytes (a block of its own even for 0), so that AddressSanitizer
// reports any read past the end of the stream as it stands.
class ExactBuffer {
public:
    explicit ExactBuffer(const Bytes &bytes, size_t length = SIZE_MAX)
        : size_(std::min(length, bytes.size())), block_(new uint8_t[size_ ? size_ : 1]) {
        if (size_) std::memcpy(block_.get(), bytes.data(), size_);
    }
    const uint8_t *data() const { return block_.get(); }
    int32_t size() const { return static_cast<int32_t>(size_); }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> block_;
};

struct DecoderRelease {
    void operator()(pelkin::Decoder *decoder) const { pelkin::releaseDecoder(decoder); }
};
using DecoderPtr = std::unique_ptr<pelkin::Decoder, DecoderRelease>;

// openStream run on a new decoder over an exact copy of the first
// `length` bytes of a fixture, the way an open by buffer makes it, for the
// tests that drive the parsing and decoding operations directly. The
// decoder is released at the end of the test, after a failed open too, as
// the callers of openStream do.
struct OpenedStream {
    explicit OpenedStream(const Bytes &bytes, size_t length = SIZE_MAX)
        : buffer(bytes, length), decoder(pelkin::createDecoder()) {
        result = decoder ? pelkin::openStream(decoder.get(), buffer.data(), buffer.size()) : 0;
        if (opened()) frameBuffer.assign(static_cast<size_t>(pelkin::canvasPixels(decoder.get())), 0);
    }
    bool opened() const { return result == 1; }
    pelkin::Decoder *get() const { return decoder.get(); }
    pelkin::Decoder *operator->() const { return decoder.get(); }
    int32_t position() const { return decoder->source->position; }

    // The index buffer, canvasWidth x canvasHeight bytes.
    Bytes indices() const {
        const uint8_t *at = decoder->indexBuffer;
        return Bytes(at, at + pelkin::canvasPixels(decoder.get()));
    }
    void fillIndices(uint8_t value) {
        const size_t size = static_cast<size_t>(pelkin::canvasPixels(decoder.get()));
        if (size) std::memset(decoder->indexBuffer, value, size);
    }
    // A frame buffer of the canvas, for decodeImage and the walk.
    uint32_t *frame() { return frameBuffer.data(); }

    ExactBuffer buffer;
    DecoderPtr decoder;
    int32_t result = 0;
    std::vector<uint32_t> frameBuffer;
};

// A decoder in its initial state whose ByteSource reads `buffer` from
// offset 0, for running one parsing operation alone (the scan, the walker's
// block readers) without going through openStream.
inline DecoderPtr decoderOver(const ExactBuffer &buffer) {
    DecoderPtr decoder(pelkin::createDecoder());
    if (!decoder) return decoder;
    decoder->source = static_cast<pelkin::ByteSource *>(pelkin::allocateZeroed(sizeof(pelkin::ByteSource)));
    if (decoder->source) *decoder->source = pelkin::ByteSource{buffer.data(), pelkin::kSourceMemory, buffer.size(), 0};
    return decoder;
}

// Offset of the first occurrence of `pattern` in `bytes` at or after `from`,
// or -1.
inline int32_t findBytes(const Bytes &bytes, const Bytes &pattern, size_t from = 0) {
    if (from > bytes.size()) return -1;
    auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), pattern.begin(),
                             pattern.end());
    return found == bytes.end() ? -1 : static_cast<int32_t>(found - bytes.begin());
}

// True when neither byte that the frame index scan reacts to wherever it
// stands (0x2C, 0x21) occurs in `bytes`. Fixtures whose frame list
// is worked out by hand check their image data with it.
inline bool scanNeutral(const Bytes &bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x2C || b == 0x21; });
}

inline Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The offset at which the next block written to the builder will begin:
// taken just before image() it is the offset of that image's 0x2C.
inline int32_t here(const gifw::GifBuilder &b) { return static_cast<int32_t>(b.bytes.size()); }

// Two frames: canvas 10 x 10 without a global table, two images 10 x 10 at
// the origin whose data (all index 0) holds no 0x2C or 0x21, each after a
// Graphic Control Extension, with delays 10 and then 20:
//
//   GIF89a 0A 00 0A 00 00 00 00
//   21 F9 04 00 0A 00 00 00  2C 00 00 00 00 0A 00 0A 00 00  image data
//   21 F9 04 00 14 00 00 00  2C 00 00 00 00 0A 00 0A 00 00  image data  3B
//
// The scan lists the two 0x2C and keeps the last delay, 20 (200 ms).
struct TwoFrameGif {
    Bytes bytes;
    int32_t first = 0, second = 0;  // offsets of the two 0x2C
};

inline TwoFrameGif twoFrameGif() {
    const Bytes descriptor{0x2C, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x00};
    const Bytes data = gifw::imageData(Bytes(100, 0), 2);
    gifw::GifBuilder b;
    TwoFrameGif gif;
    gifw::header(b, 10, 10);
    gifw::graphicControl(b, 10);
    gif.first = here(b);
    gifw::raw(b, descriptor);
    gifw::raw(b, data);
    gifw::graphicControl(b, 20);
    gif.second = here(b);
    gifw::raw(b, descriptor);
    gifw::raw(b, data);
    gifw::trailer(b);
    gif.bytes = b.bytes;
    return gif;
}

}  // namespace stream_fixtures

#endif
