#ifndef PELKIN_FRAME_WALKER_H
#define PELKIN_FRAME_WALKER_H

#include "core/decoder.h"

namespace pelkin {

// Advances from wherever the source stands to the next image and decodes it,
// passing over extensions and taking transparency from a Graphic Control
// Extension met on the way. At the trailer or the end of the data nothing is
// decoded and the decoder keeps the image decoded last. frameBuffer is
// decodeImage's (a whole canvas of words, left undefined).
void walkToNextImage(Decoder *decoder, uint32_t *frameBuffer);

// The walk without the decoding: 1 with the source just after the next
// image's 0x2C, 0 at the trailer or the end of the data. walkToNextImage
// then decodes the image and drops the byte after its data.
int32_t walkToImageSeparator(Decoder *decoder);

// Source just after the 0xF9 label; leaves it after the chain's 0 size byte.
void readGraphicControl(Decoder *decoder);

// Source on the first size byte of a chain; leaves it after the 0 size byte.
void skipSubBlocks(Decoder *decoder);

}  // namespace pelkin

#endif
