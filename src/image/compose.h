#ifndef PELKIN_COMPOSE_H
#define PELKIN_COMPOSE_H

#include "core/decoder.h"

namespace pelkin {

// Walks to the next image and writes a whole canvas into frameBuffer, keeps
// it as the previous frame, and counts the frame. Both pointers are
// non-null. An interlaced image's indices pass through frameBuffer first.
int32_t composeFrame(Decoder *decoder, uint32_t *frameBuffer);

// The frame delivered last, as a placed image would be drawn over it, into
// `out` (a whole canvas): previousCanvas need not hold it yet (decoder.h).
void copyPreviousFrame(const Decoder *decoder, uint32_t *out);

}  // namespace pelkin

#endif
