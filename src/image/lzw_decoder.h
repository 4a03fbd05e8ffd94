#ifndef PELKIN_LZW_DECODER_H
#define PELKIN_LZW_DECODER_H

#include "core/decoder.h"

namespace pelkin {

enum : int32_t { kMaxCodes = 4096, kMaxCodeBits = 12 };

// How one image's LZW data ended.
enum ImageDataEnd : int32_t {
    kDataEndCode = 0,     // the end code was read
    kDataStopped = 1,     // no usable minimum code size, or a code beyond the table: decoding stopped
    kDataTerminator = 2,  // a sub-block size byte of 0 came before the end code
    kDataCut = 3,         // the stream ran out
};
struct ImageData {
    int64_t stored;  // indices written to `out`, at most `capacity`
    int32_t end;     // ImageDataEnd
};

// Decodes one image's LZW data, from its minimum code size byte on, read through
// decoder->source (decoder->blockBuffer holds the sub-block being read), into `out` in stream
// order, storing at most `capacity` indices; once that many are stored the rest of the codes are
// only read, under the same rules, until the data ends. Writes only inside [out, out + capacity
// + spare): the `spare` bytes after the capacity (their contents lost) let the fast loop move
// whole words up to the end.
// The source is left just after the last sub-block the decoder read (the size byte 0 itself when
// the end is kDataTerminator), so a caller that wants the next block skips what sub-blocks remain.
// Under the same decoding rules as the six exports (a code above the next free one stops decoding,
// the code after a clear is stored as one index, and so on).
//
// A stream that ends before the minimum code size byte is kDataCut; a size above 11 is
// kDataStopped. A capacity above 2^32 - 1 (more than any image's pixels) stores at most that
// many; bytes of `out` past the indices stored and below the capacity keep what they held.
ImageData decodeImageData(Decoder *decoder, uint8_t *out, int64_t capacity, int64_t spare = 0);

// The same with each string's last index stored at out[0] (when capacity is
// at least 1) in place of the strings: what an interlaced image without
// columns leaves, as each of its indices completes a row that starts at
// offset 0. `stored` is then 1 once out[0] is written, else 0.
ImageData decodeLastIndices(Decoder *decoder, uint8_t *out, int64_t capacity);

}  // namespace pelkin

#endif
