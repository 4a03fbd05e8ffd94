#ifndef PELKIN_COMPOSE_H
#define PELKIN_COMPOSE_H

#include "core/decoder.h"

namespace pelkin {

// Table word (red in the low byte) to canvas pixel 0x00RRGGBB.
inline uint32_t canvasColour(uint32_t entry) {
    return ((entry & 0xFFu) << 16) | (entry & 0xFF00u) | ((entry >> 16) & 0xFFu);
}

// Walks to the next image and writes a whole canvas into frameBuffer, then
// into previousCanvas, and counts the frame. Both pointers are non-null.
int32_t composeFrame(Decoder *decoder, uint32_t *frameBuffer);

}  // namespace pelkin

#endif
