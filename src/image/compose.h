#ifndef PELKIN_COMPOSE_H
#define PELKIN_COMPOSE_H

#include "core/decoder.h"

namespace pelkin {

// Table word (red in the low byte) to canvas pixel 0x00RRGGBB.
inline uint32_t canvasColour(uint32_t entry) {
    return ((entry & 0xFFu) << 16) | (entry & 0xFF00u) | ((entry >> 16) & 0xFFu);
}

// Walks to the next image and writes a whole canvas into frameBuffer, keeps
// it as the previous frame, and counts the frame. Both pointers are
// non-null. An interlaced image's indices pass through frameBuffer first.
int32_t composeFrame(Decoder *decoder, uint32_t *frameBuffer);

// The frame delivered last, as a placed image would be drawn over it, into
// `out` (a whole canvas): previousCanvas need not hold it yet (decoder.h).
void copyPreviousFrame(const Decoder *decoder, uint32_t *out);

}  // namespace pelkin

#endif
