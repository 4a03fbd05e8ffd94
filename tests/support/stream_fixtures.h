// stream_fixtures.h - small helpers for the tests of the GIF stream parsing
// subsystem: exact-size stream buffers, decoders
// that release themselves, and byte searches over fixtures.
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
#include "reference_decoder.h"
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
// `length` bytes of a fixture. The decoder is released at the end of the
// test, after a failed open too, as the callers of openStream do.
struct OpenedStream {
    explicit OpenedStream(const Bytes &bytes, size_t length = SIZE_MAX)
        : buffer(bytes, length), decoder(pelkin::createDecoder()) {
        result = decoder ? pelkin::openStream(decoder.get(), buffer.data(), buffer.size()) : 0;
    }
    bool opened() const { return result == 1; }
    pelkin::Decoder *operator->() const { return decoder.get(); }
    int32_t position() const { return decoder->source->position; }

    ExactBuffer buffer;
    DecoderPtr decoder;
    int32_t result = 0;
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

// ---- Models ------------------------------------------------------------------
//
// What the parsing tests compare the library with on any input (truncated,
// random): the frame scan in its plain byte-by-byte form, which is the
// reference decoder's (tests/reference), and a tiny model of stream opening
// over the byte source's read rules, kept apart from the library's code.
// Keep them small and literal.

// Byte source: a byte past the end is -1 and the position stays; a missing byte
// of a 16-bit value counts as 0xFF; a skip just adds.
struct ModelReader {
    const Bytes &s;
    int64_t pos = 0;

    int byte() { return pos < static_cast<int64_t>(s.size()) ? s[static_cast<size_t>(pos++)] : -1; }
    int u16() {
        int low = byte(), high = byte();
        return (low < 0 ? 0xFF : low) + 256 * (high < 0 ? 0xFF : high);
    }
    void skip(int64_t n) { pos += n; }
};

struct ModelScan {
    std::vector<int32_t> offsets;
    int32_t delay = 0;
};

// The plain frame scan, from offset 0, over a canvas already rounded up to
// even, on a decoder of its own.
inline ModelScan modelScan(const Bytes &s, int32_t canvasWidth, int32_t canvasHeight) {
    pelkin::Decoder decoder{};
    decoder.canvasWidth = canvasWidth;
    decoder.canvasHeight = canvasHeight;
    pelkin::ByteSource source{s.data(), pelkin::kSourceMemory, static_cast<int32_t>(s.size()), 0};
    pelkin::reference::referenceScanFrames(&decoder, &source);
    ModelScan m;
    m.offsets.assign(decoder.frameOffsets, decoder.frameOffsets + decoder.frameCount);
    m.delay = decoder.delay;
    return m;
}

struct ModelOpen {
    bool opens = false;
    int32_t canvasWidth = 0, canvasHeight = 0;
    int64_t position = 0;  // where the source stands after the open
    ModelScan scan;
};

// Stream opening, plus the library's canvas limit (previousCanvas
// at most 2^31 - 1 bytes).
inline ModelOpen modelOpen(const Bytes &s) {
    ModelOpen m;
    ModelReader r{s};
    if (r.byte() != 'G' || r.byte() != 'I' || r.byte() != 'F') return m;
    r.skip(3);
    m.canvasWidth = (r.u16() + 1) / 2 * 2;
    m.canvasHeight = (r.u16() + 1) / 2 * 2;
    if (int64_t{m.canvasWidth} * m.canvasHeight * 4 > INT32_MAX) return m;
    int packed = r.byte();
    r.byte();
    if (r.byte() != 0) return m;
    if (packed & 0x80) {
        for (int i = 0; i < (1 << ((packed & 7) + 1)); ++i) {
            r.byte();  // red, green, blue: read, and stopped by the end
            r.byte();
            r.byte();
        }
    }
    m.opens = true;
    m.position = r.pos;
    m.scan = modelScan(s, m.canvasWidth, m.canvasHeight);
    return m;
}

}  // namespace stream_fixtures

#endif
