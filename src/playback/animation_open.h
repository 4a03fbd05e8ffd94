#ifndef PELKIN_ANIMATION_OPEN_H
#define PELKIN_ANIMATION_OPEN_H

#include <cstdint>

#include "playback/animation.h"

namespace pelkin {

// The screen size an open allows when the caller names none (8192 x 8192).
const uint32_t kDefaultMaxScreenPixels = 67108864u;

struct AnimationSettings {
    uint32_t flags;            // kKeepFrameBuffer or 0
    uint32_t maxScreenPixels;  // 0: kDefaultMaxScreenPixels
};
const uint32_t kKeepFrameBuffer = 1u;

// Walks the blocks of the stream and sets up an animation over it; the
// bytes are read in place and must outlive it. Null with *error set on
// failure (nothing is left behind then).
Animation *openAnimation(const uint8_t *data, int32_t size, AnimationSettings settings, int32_t *error);

// The same over a file loaded whole for this animation alone (the name is
// UTF-8 on every platform).
Animation *openAnimationFile(const char *utf8Name, AnimationSettings settings, int32_t *error);

}  // namespace pelkin

#endif
