#ifndef PELKIN_STREAM_OPEN_H
#define PELKIN_STREAM_OPEN_H

#include <cstdint>

#include "core/decoder.h"

namespace pelkin {

// The largest canvas an open accepts: previousCanvas must fit in 2^31 - 1
// bytes, which is also what a 32-bit process could ever hold.
const int64_t kMaxCanvasBytes = INT32_MAX;

// Header, screen descriptor, buffers, global colour table, then the frame
// index scan. 1 on success; on 0 the caller releases the decoder.
int32_t openStream(Decoder *decoder, const uint8_t *data, int32_t size);

// Reads `count` RGB entries into the local table while hasLocalColourTable
// is set (allocating it on first need), else into the global table.
void readColourTable(Decoder *decoder, ByteSource *source, int32_t count);

// The table composition draws with for the current image.
inline const ColourTable *activeColourTable(const Decoder *decoder) {
    // A local table that could not be allocated had its bytes read and
    // dropped; the image then falls back to the global table.
    if (decoder->hasLocalColourTable && decoder->localColourTable) return decoder->localColourTable;
    return decoder->globalColourTable;
}

}  // namespace pelkin

#endif
