#ifndef PELKIN_ANIMATION_WALK_H
#define PELKIN_ANIMATION_WALK_H

#include <cstdint>

#include "playback/animation.h"

namespace pelkin {

// What the walk of the blocks learns besides the frame table.
struct WalkResult {
    int32_t error;              // kOpen*: kOpenOk, kOpenNoImage or kOpenOutOfMemory
    int32_t needsSaved;         // some frame restores to previous
    int64_t largestImageData;   // the most indices one image needs stored to draw its screen part
};

// Reads the blocks after the header, the screen descriptor and the global
// colour table (at `start`): one record per image into animation->frames
// (allocated here), the loop count and the truncated flag, and each frame's
// key. Every step reads a block's size and jumps over it, so the cost is
// one step per block, whatever the blocks hold.
WalkResult walkBlocks(Animation *animation, const uint8_t *data, int32_t size, int32_t start);

// Whether a disposal method, as stored, clears or restores the frame's
// rectangle after it is shown. 4 restores as 3 does: some encoders wrote
// it for "restore to previous". 5-7 keep, as 0 and 1 do.
inline bool disposalClears(uint8_t disposal) { return disposal == 2; }
inline bool disposalRestores(uint8_t disposal) { return disposal == 3 || disposal == 4; }

// How many indices, in stream order, an image must have stored before every
// pixel of its screen part is known.
int64_t indicesToDraw(const Animation *animation, const AnimationFrame *frame);

}  // namespace pelkin

#endif
