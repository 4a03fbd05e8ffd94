#ifndef PELKIN_LZW_DECODER_H
#define PELKIN_LZW_DECODER_H

#include "core/decoder.h"

namespace pelkin {

enum : int32_t { kMaxCodes = 4096, kMaxCodeBits = 12 };

// Reads the image descriptor after its 0x2C, the local colour table and the
// LZW data, leaving the image's indices in indexBuffer as rows of frameWidth.
// Malformed data only ends decoding early; always returns 1.
int32_t decodeImage(Decoder *decoder);

}  // namespace pelkin

#endif
