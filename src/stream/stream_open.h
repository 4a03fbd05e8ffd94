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

}  // namespace pelkin

#endif
