#ifndef PELKIN_FRAME_SEEK_H
#define PELKIN_FRAME_SEEK_H

#include "core/decoder.h"

namespace pelkin {

// Moves to listed frame frameIndex, clamped to the list the scan made, and
// sets the counter to it; the next walk starts at that frame's separator.
void seekFrame(Decoder *decoder, int32_t frameIndex);

}  // namespace pelkin

#endif
