// Tiny literal models of the rules the reference decoder takes from the
// library as they are (reference_decoder.h): the byte source's reads, stream
// opening and the walk between images, written apart from the library's code
// over a plain byte vector, for the tests to compare the library with on any
// input (truncated, random). The frame scan here is the reference decoder's
// own. Keep them small and literal.
#ifndef PELKIN_REFERENCE_MODELS_H
#define PELKIN_REFERENCE_MODELS_H

#include <cstdint>
#include <vector>

#include "reference_decoder.h"
#include "core/byte_source.h"
#include "core/decoder.h"

namespace pelkin {
namespace reference {

using ModelBytes = std::vector<uint8_t>;

// Byte source: a byte past the end is -1 and the position stays; a missing byte
// of a 16-bit value counts as 0xFF; a skip just adds.
struct ModelReader {
    const ModelBytes &s;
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
inline ModelScan modelScan(const ModelBytes &s, int32_t canvasWidth, int32_t canvasHeight) {
    Decoder decoder{};
    decoder.canvasWidth = canvasWidth;
    decoder.canvasHeight = canvasHeight;
    ByteSource source{s.data(), kSourceMemory, static_cast<int32_t>(s.size()), 0};
    referenceScanFrames(&decoder, &source);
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
inline ModelOpen modelOpen(const ModelBytes &s) {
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

// The walk over a stream without image separators (so that the image
// decoder never runs), read through ModelReader. The library's walker is
// the only other form of it: the reference decoder uses the library's.
struct ModelWalker {
    ModelReader r;
    int32_t enabled = 0, index = 0;

    void skipChain() {
        for (int n = r.byte(); n != 0 && n != -1; n = r.byte()) r.skip(n);
    }
    void graphicControl() {
        for (int n = r.byte(); n != 0 && n != -1; n = r.byte())
            for (int left = n; left >= 1; --left) {
                int v = r.byte();
                if (left == 4) enabled = v & 1;
                if (left == 1) index = v;
            }
    }
    void walk() {
        enabled = 0;
        for (;;) {
            int b = r.byte();
            if (b == -1 || b == 0x3B) return;
            if (b == 0x21) {
                if (r.byte() == 0xF9)
                    graphicControl();
                else
                    skipChain();
            } else {
                skipChain();
            }
        }
    }
};

}  // namespace reference
}  // namespace pelkin

#endif
