#include "compose.h"

#include <cstring>

#include "../stream/frame_walker.h"
#include "../stream/stream_open.h"

namespace pelkin {

// An image at the origin replaces the canvas: outside its rectangle the
// canvas is 0, and transparency plays no part.
static void composeAtOrigin(const Decoder *decoder, const uint32_t *table, uint32_t *frameBuffer) {
    const int32_t canvasWidth = decoder->canvasWidth;
    const int32_t canvasHeight = decoder->canvasHeight;
    const int64_t limit = canvasPixels(decoder);
    for (int32_t y = 0; y < canvasHeight; ++y) {
        uint32_t *out = frameBuffer + static_cast<int64_t>(y) * canvasWidth;
        for (int32_t x = 0; x < canvasWidth; ++x) {
            uint32_t pixel = 0;
            if (x < decoder->frameWidth && y < decoder->frameHeight) {
                // An image wider or taller than the canvas has indices the
                // buffer could not hold; those pixels count as uncovered.
                int64_t offset = static_cast<int64_t>(y) * decoder->frameWidth + x;
                if (offset < limit) pixel = canvasColour(table[decoder->indexBuffer[offset]]);
            }
            out[x] = pixel;
        }
    }
}

// A placed image is drawn over the frame delivered last, cut to the canvas:
// nothing is written outside it and no pixel wraps into the next row.
static void composePlaced(const Decoder *decoder, const uint32_t *table, uint32_t *frameBuffer) {
    const int64_t limit = canvasPixels(decoder);
    std::memcpy(frameBuffer, decoder->previousCanvas, static_cast<size_t>(limit) * 4);
    for (int32_t y = 0; y < decoder->frameHeight; ++y) {
        int32_t canvasY = decoder->frameTop + y;
        if (canvasY >= decoder->canvasHeight) break;
        for (int32_t x = 0; x < decoder->frameWidth; ++x) {
            int32_t canvasX = decoder->frameLeft + x;
            if (canvasX >= decoder->canvasWidth) break;
            int64_t offset = static_cast<int64_t>(y) * decoder->frameWidth + x;
            if (offset >= limit) return;  // offsets only grow from here
            uint8_t index = decoder->indexBuffer[offset];
            if (decoder->transparentEnabled && index == decoder->transparentIndex) continue;
            frameBuffer[static_cast<int64_t>(canvasY) * decoder->canvasWidth + canvasX] =
                canvasColour(table[index]);
        }
    }
}

int32_t composeFrame(Decoder *decoder, uint32_t *frameBuffer) {
    walkToNextImage(decoder);
    const uint32_t *table = activeColourTable(decoder)->entries;
    if (decoder->frameLeft == 0 && decoder->frameTop == 0)
        composeAtOrigin(decoder, table, frameBuffer);
    else
        composePlaced(decoder, table, frameBuffer);
    std::memcpy(decoder->previousCanvas, frameBuffer, static_cast<size_t>(canvasPixels(decoder)) * 4);
    // The counter is not bounded by the frame count; it stops at the top of
    // its range rather than overflow.
    if (decoder->framePosition < INT32_MAX) ++decoder->framePosition;
    return 1;
}

}  // namespace pelkin
