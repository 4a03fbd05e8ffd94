#ifndef PELKIN_ANIMATION_PLAY_H
#define PELKIN_ANIMATION_PLAY_H

#include <cstdint>

#include "playback/animation.h"

namespace pelkin {

struct FrameReport {
    int32_t index;
    int32_t delayMs;
    int32_t disposal;   // as stored
    ScreenRect dirty;   // what differs from the frame delivered before
    int32_t complete;   // every pixel of the frame's screen part came from its data
};

// Composes the next frame into pixels (width x height words): only what
// changes when the caller keeps its buffer, else the whole screen. 0 past
// the last frame, with nothing written. Allocates nothing.
int32_t readAnimationFrame(Animation *animation, uint32_t *pixels, FrameReport *report);

// Makes `index` the next frame read; 0 (nothing changes) when it is out of
// range.
int32_t seekAnimation(Animation *animation, int32_t index);

}  // namespace pelkin

#endif
