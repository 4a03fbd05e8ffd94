#include "image/compose.h"

#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "core/compiler.h"
#include "image/image_decoder.h"
#include "stream/frame_walker.h"
#include "stream/colour_table.h"

namespace pelkin {

// The colour of an index: from the active table converted to canvas pixel
// format (kept in the decoder for the images after, which mostly share the
// global table), or converted pixel by pixel for a small image with a table
// of its own.
struct ConvertedColours {
    const uint32_t *entries;
    uint32_t operator()(uint8_t index) const { return entries[index]; }
};
struct TableColours {
    const uint32_t *entries;
    uint32_t operator()(uint8_t index) const { return canvasColour(entries[index]); }
};

// One row of an image in colours, with a 32-bit counter (a 64-bit one costs
// a register pair and extra instructions on 32-bit x86): three instructions
// a pixel, load the index, load its colour, store. Not vectorised: without
// a gather, the compiler's vector form packs four loaded colours into a
// register for one store, which costs more than the four stores it saves.
template <typename Colours>
PELKIN_SCALAR_LOOP static void drawRow(const Colours &colours, uint32_t *out, const uint8_t *row,
                                       int32_t count) {
#if defined(__clang__)
#pragma clang loop vectorize(disable) unroll_count(4)
#elif defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (int32_t x = 0; x < count; ++x) out[x] = colours(row[x]);
}

#if defined(__SSE2__) && defined(__x86_64__)
// With a converted table on x86-64, eight colours are loaded straight into
// vector registers, paired and stored 16 bytes at a time: the loads and
// stores, not the arithmetic, bound this loop, and two stores for eight
// pixels in place of eight leave the load ports to the indices and the
// colours. (Gathers are slower than scalar loads on the processors
// measured, and on 32-bit x86 the pairing pays too little for its
// registers; there the loop above serves.)
template <>
PELKIN_SCALAR_LOOP void drawRow<ConvertedColours>(const ConvertedColours &colours, uint32_t *out,
                                                  const uint8_t *row, int32_t count) {
    const uint32_t *const entries = colours.entries;
    auto colour = [entries](uint8_t index) { return _mm_cvtsi32_si128(static_cast<int>(entries[index])); };
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(colour(row[x]), colour(row[x + 1])),
                                               _mm_unpacklo_epi32(colour(row[x + 2]), colour(row[x + 3])));
        const __m128i high = _mm_unpacklo_epi64(_mm_unpacklo_epi32(colour(row[x + 4]), colour(row[x + 5])),
                                                _mm_unpacklo_epi32(colour(row[x + 6]), colour(row[x + 7])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4), high);
    }
    for (; x < count; ++x) out[x] = entries[row[x]];
}
#endif

// The same over what the row holds, pixels of the transparent index left
// alone. The frames an optimiser makes are mostly runs of that index, so
// eight indices are tested at once (one 64-bit compare) and a run of them
// passed over eight at a time; a group without the index is drawn whole,
// the others pixel by pixel.
template <typename Colours>
PELKIN_SCALAR_LOOP static void drawRowOver(const Colours &colours, uint32_t *out, const uint8_t *row,
                                           int32_t count, uint8_t transparent) {
    const uint64_t eight = transparent * 0x0101010101010101ull;
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        uint64_t group;
        std::memcpy(&group, row + x, 8);
        const uint64_t same = group ^ eight;  // a zero byte where the index is transparent
        if (same == 0) continue;
        // No zero byte (the classic test, exact for whether a word has one):
        // none of the eight is transparent.
        if (((same - 0x0101010101010101ull) & ~same & 0x8080808080808080ull) == 0) {
            for (int32_t i = x; i < x + 8; ++i) out[i] = colours(row[i]);
            continue;
        }
        for (int32_t i = x; i < x + 8; ++i)
            if (row[i] != transparent) out[i] = colours(row[i]);
    }
    for (; x < count; ++x)
        if (row[x] != transparent) out[x] = colours(row[x]);
}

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

// A placed image is drawn over the frame delivered last, cut to the canvas:
// nothing is written outside it and no pixel wraps into the next row. That
// frame is previousCanvas itself, so the image is drawn there and the
// result copied out once: both buffers end as two copies would leave them.
template <typename Colours>
static void composePlaced(Decoder *decoder, const Colours &colours) {
    const int32_t canvasWidth = decoder->canvasWidth;
    const int32_t frameWidth = decoder->frameWidth;
    const int64_t limit = canvasPixels(decoder);
    const uint8_t *indices = decoder->indexBuffer;
    // A transparent index outside 0..255 matches no index.
    const int32_t transparent = decoder->transparentEnabled ? decoder->transparentIndex : -1;
    int64_t drawnWidth = static_cast<int64_t>(canvasWidth) - decoder->frameLeft;
    if (drawnWidth > frameWidth) drawnWidth = frameWidth;
    if (drawnWidth <= 0) return;
    for (int32_t y = 0; y < decoder->frameHeight; ++y) {
        const int32_t canvasY = decoder->frameTop + y;
        if (canvasY >= decoder->canvasHeight) break;
        const int64_t from = static_cast<int64_t>(y) * frameWidth;
        int64_t drawn = drawnWidth;
        bool last = false;
        if (drawn >= limit - from) {  // offsets only grow from here
            drawn = limit - from;
            last = true;
        }
        const uint8_t *row = indices + (drawn > 0 ? from : 0);
        uint32_t *out = decoder->previousCanvas + static_cast<int64_t>(canvasY) * canvasWidth + decoder->frameLeft;
        const int32_t count = static_cast<int32_t>(drawn);
        if (transparent < 0 || transparent > 255) {
            drawRow(colours, out, row, count);
        } else {
            drawRowOver(colours, out, row, count, static_cast<uint8_t>(transparent));
        }
        if (last) return;
    }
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
        std::memcpy(out, decoder->previousCanvas, bytes);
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
        std::memcpy(frameBuffer, decoder->previousCanvas, static_cast<size_t>(canvasPixels(decoder)) * 4);
    }
    // The counter is not bounded by the frame count; it stops at the top of
    // its range rather than overflow.
    if (decoder->framePosition < INT32_MAX) ++decoder->framePosition;
    return 1;
}

}  // namespace pelkin
