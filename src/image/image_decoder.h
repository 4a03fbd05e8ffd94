#ifndef PELKIN_IMAGE_DECODER_H
#define PELKIN_IMAGE_DECODER_H

#include "core/decoder.h"

namespace pelkin {

// The four passes of an interlaced image: the first row of each and the
// rows between two of its rows (0, 8, 16..; 4, 12..; 2, 6..; 1, 3..).
constexpr int32_t kInterlacePassStart[4] = {0, 4, 2, 1};
constexpr int32_t kInterlacePassStep[4] = {8, 8, 4, 2};

// Reads the image descriptor after its 0x2C, the local colour table and the
// LZW data, leaving the image's indices in indexBuffer as rows of frameWidth.
// An interlaced image passes through frameBuffer (canvasPixels words, which
// the caller rewrites whole afterwards) in stream order. Malformed data only
// ends decoding early; always returns 1.
int32_t decodeImage(Decoder *decoder, uint32_t *frameBuffer);

// Walks to the next image (walkToImageSeparator, stream/frame_walker.h)
// and decodes it, then drops the byte after its data, which in a
// well-formed stream is the block terminator. At the trailer or the end of
// the data nothing is decoded and the decoder keeps the image decoded last.
// frameBuffer is decodeImage's.
void walkToNextImage(Decoder *decoder, uint32_t *frameBuffer);

}  // namespace pelkin

#endif
