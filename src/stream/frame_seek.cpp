#include "stream/frame_seek.h"

namespace pelkin {

void seekFrame(Decoder *decoder, int32_t frameIndex) {
    int32_t index = frameIndex;
    if (index >= decoder->frameCount) index = decoder->frameCount - 1;
    if (index < 0) index = 0;
    decoder->framePosition = index;
    // With no frame listed there is nowhere to go: the source stays put.
    if (decoder->frameCount == 0) return;
    seekTo(decoder->source, decoder->frameOffsets[index]);
}

}  // namespace pelkin
