#ifndef PELKIN_FRAME_WALKER_H
#define PELKIN_FRAME_WALKER_H

#include "core/decoder.h"

namespace pelkin {

// The walk through the block structure from wherever the source stands to
// the next image, passing over extensions and taking transparency from a
// Graphic Control Extension met on the way: 1 with the source just after
// the image's 0x2C, 0 at the trailer or the end of the data. The image is
// decoded above this layer (walkToNextImage, image_decoder.h).
int32_t walkToImageSeparator(Decoder *decoder);

// Source just after the 0xF9 label; leaves it after the chain's 0 size byte.
void readGraphicControl(Decoder *decoder);

// Source on the first size byte of a chain; leaves it after the 0 size byte.
void skipSubBlocks(Decoder *decoder);

}  // namespace pelkin

#endif
