#include "image/compose.h"

#include <cstring>

#include "core/canvas_copy.h"
#include "image/draw_rows.h"
#include "image/image_decoder.h"
#include "stream/frame_walker.h"
#include "stream/colour_table.h"

namespace pelkin {

// An image at the origin replaces the canvas: outside its rectangle the
// canvas is 0, and transparency plays no part. Row by row: the image's part
// of the row from the table, the rest cleared in bulk.
template <typename Colours>
static void composeAtOrigin(const Decoder *decoder, const Colours &colours, uint32_t *canvas) {
    const int32_t canvasWidth = decoder->canvasWidth;
    const int32_t canvasHeight = decoder->canvasHeight;
    const int32_t frameWidth = decoder->frameWidth;
    const int64_t limit = canvasPixels(decoder);
    const uint8_t *indices = decoder->indexBuffer;
    const int32_t drawnWidth = frameWidth < canvasWidth ? frameWidth : canvasWidth;
    if (frameWidth == canvasWidth) {
        // The image's rows follow each other in both buffers as the
        // canvas's do: one run of pixels, then zeros below it. A small
        // image's short rows would otherwise pay a call and the cut for
        // each row, as much as drawing them.
        const int32_t rows = decoder->frameHeight < canvasHeight ? decoder->frameHeight : canvasHeight;
        const int64_t drawn = static_cast<int64_t>(rows) * canvasWidth;
        drawRow(colours, canvas, indices, static_cast<int32_t>(drawn));
        std::memset(canvas + drawn, 0, static_cast<size_t>(limit - drawn) * 4);
        return;
    }
    for (int32_t y = 0; y < canvasHeight; ++y) {
        uint32_t *out = canvas + static_cast<int64_t>(y) * canvasWidth;
        int64_t drawn = 0;
        if (y < decoder->frameHeight) {
            // An image wider or taller than the canvas has indices the
            // buffer could not hold; those pixels count as uncovered.
            const int64_t from = static_cast<int64_t>(y) * frameWidth;
            drawn = drawnWidth;
            if (drawn > limit - from) drawn = limit - from > 0 ? limit - from : 0;
            const uint8_t *row = indices + (drawn > 0 ? from : 0);
            drawRow(colours, out, row, static_cast<int32_t>(drawn));
        }
        if (drawn < canvasWidth) std::memset(out + drawn, 0, static_cast<size_t>(canvasWidth - drawn) * 4);
    }
}

// `rows` rows of `count` pixels over what the buffer holds: whole, or
// leaving the pixels of `transparent` (with -1, or outside 0..255, none).
// A frame's rows go to the drawers in one call: placed images are narrow,
// and a call a row cost as much as drawing a short one (and, with AVX-512,
// loading the table for each).
template <typename Colours>
static void drawRowsOf(const Colours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
                       size_t indexStride, int32_t count, int32_t rows, int32_t transparent) {
    if (transparent < 0 || transparent > 255)
        drawRows(colours, out, outStride, indices, indexStride, count, rows);
    else
        drawRowsOver(colours, out, outStride, indices, indexStride, count, rows, static_cast<uint8_t>(transparent));
}

// A placed image is drawn over the frame delivered last, cut to the canvas:
// nothing is written outside it and no pixel wraps into the next row. That
// frame is previousCanvas itself, so the image is drawn there and the
// result copied out once: both buffers end as two copies would leave them.
template <typename Colours>
static void composePlaced(Decoder *decoder, const Colours &colours) {
    const int32_t canvasWidth = decoder->canvasWidth;
    const int32_t frameWidth = decoder->frameWidth;
    const int64_t limit = canvasPixels(decoder);
    // A transparent index outside 0..255 matches no index.
    const int32_t transparent = decoder->transparentEnabled ? decoder->transparentIndex : -1;
    int64_t drawnWidth = static_cast<int64_t>(canvasWidth) - decoder->frameLeft;
    if (drawnWidth > frameWidth) drawnWidth = frameWidth;
    if (drawnWidth <= 0 || decoder->frameTop >= decoder->canvasHeight) return;
    int64_t rows = decoder->canvasHeight - decoder->frameTop;
    if (rows > decoder->frameHeight) rows = decoder->frameHeight;
    // An image larger than the canvas has indices the buffer could not
    // hold: the rows it holds whole are drawn whole, the one it cuts as far
    // as it goes, and no row after that.
    const int64_t wholeRows = limit > drawnWidth ? (limit - drawnWidth + frameWidth - 1) / frameWidth : 0;
    uint32_t *const out =
        decoder->previousCanvas + static_cast<int64_t>(decoder->frameTop) * canvasWidth + decoder->frameLeft;
    const int32_t count = static_cast<int32_t>(drawnWidth);
    const size_t outStride = static_cast<size_t>(canvasWidth);
    const size_t indexStride = static_cast<size_t>(frameWidth);
    const int64_t drawnRows = wholeRows < rows ? wholeRows : rows;
    drawRowsOf(colours, out, outStride, decoder->indexBuffer, indexStride, count, static_cast<int32_t>(drawnRows),
               transparent);
    if (drawnRows == rows) return;
    const int64_t from = drawnRows * frameWidth;
    if (from < limit)
        drawRowsOf(colours, out + drawnRows * canvasWidth, outStride, decoder->indexBuffer + from, indexStride,
                   static_cast<int32_t>(limit - from), 1, transparent);
}

// The active table converted into the decoder, unless it is there already
// or the image is a small one with a table of its own: converting 256
// entries costs as much as drawing 512 pixels entry by entry, and the
// global table is kept for every later image that uses it.
static void convertColours(Decoder *decoder) {
    const ColourTable *table = activeColourTable(decoder);
    if (decoder->canvasColoursOf == table) return;
    const int64_t imagePixels = static_cast<int64_t>(decoder->frameWidth) * decoder->frameHeight;
    if (table != decoder->globalColourTable && imagePixels < 2 * kColourTableEntries) return;
    for (int32_t i = 0; i < kColourTableEntries; ++i) decoder->canvasColours[i] = canvasColour(table->entries[i]);
    decoder->canvasColoursOf = table;
}

// Runs `compose` with the colours of the current image: converted, when
// convertColours left them, else entry by entry.
template <typename Compose>
static void withColours(const Decoder *decoder, Compose compose) {
    const ColourTable *table = activeColourTable(decoder);
    if (decoder->canvasColoursOf == table) {
        compose(ConvertedColours{decoder->canvasColours});
    } else {
        compose(TableColours{table->entries});
    }
}

static void composeOriginInto(const Decoder *decoder, uint32_t *canvas) {
    withColours(decoder, [&](const auto &colours) { composeAtOrigin(decoder, colours, canvas); });
}

void copyPreviousFrame(const Decoder *decoder, uint32_t *out) {
    const size_t bytes = static_cast<size_t>(canvasPixels(decoder)) * 4;
    if (decoder->previousCanvasHolds == kPreviousWritten)
        copyCanvas(out, decoder->previousCanvas, bytes);
    else if (decoder->previousCanvasHolds == kPreviousOrigin)
        composeOriginInto(decoder, out);
    else
        std::memset(out, 0, bytes);
}

// previousCanvas made to hold the words it stands for.
static void writePreviousCanvas(Decoder *decoder) {
    if (decoder->previousCanvasHolds != kPreviousWritten) copyPreviousFrame(decoder, decoder->previousCanvas);
    decoder->previousCanvasHolds = kPreviousWritten;
}

// An image at the origin replaces the whole canvas, whatever the frame
// before showed, so its frame goes to the caller alone: previousCanvas then
// stands for it (kPreviousOrigin) while indexBuffer, the geometry and the
// tables still describe it, that is until the next image is decoded. Only
// a placed image needs the frame under it, so previousCanvas is written
// just before a placed image is decoded, from what it stands for: a run of
// images at the origin (every full-frame animation, every single image)
// never writes or even touches it, and the frames delivered are those of
// a copy after every frame, seeks included (a seek moves only the source).
int32_t composeFrame(Decoder *decoder, uint32_t *frameBuffer) {
    if (walkToImageSeparator(decoder)) {
        if (decoder->previousCanvasHolds != kPreviousWritten) {
            // The descriptor starts with the image's left and top position,
            // read here as decodeImage will read them.
            ByteSource ahead = *decoder->source;
            const int32_t left = readU16(&ahead);
            const int32_t top = readU16(&ahead);
            if (left != 0 || top != 0) writePreviousCanvas(decoder);
        }
        decodeImage(decoder, frameBuffer);
        readByte(decoder->source);  // the block terminator, in a well-formed stream
    }
    convertColours(decoder);
    if (decoder->frameLeft == 0 && decoder->frameTop == 0) {
        composeOriginInto(decoder, frameBuffer);
        decoder->previousCanvasHolds = kPreviousOrigin;
    } else {
        // previousCanvas holds its words by now: it was written before this
        // image was decoded, or, when the walk found no further image and
        // this is the placed image decoded last, when that was decoded.
        withColours(decoder, [&](const auto &colours) { composePlaced(decoder, colours); });
        copyCanvas(frameBuffer, decoder->previousCanvas, static_cast<size_t>(canvasPixels(decoder)) * 4);
    }
    // The counter is not bounded by the frame count; it stops at the top of
    // its range rather than overflow.
    if (decoder->framePosition < INT32_MAX) ++decoder->framePosition;
    return 1;
}

}  // namespace pelkin
