/*
 * Decodes GIF images bit by bit and composes them into 32-bit frames, plainly enough to serve as
 * the yardstick for the library's results. Opening borrows the library's own stream opening, then
 * redoes the frame scan from offset 0. Each composed frame first walks to the next image
 * separator, decodes that image into indexBuffer, then turns the indices into colours and saves
 * the result in previousCanvas, on which a later placed image builds. All of that state lives in
 * the Decoder, so frames must be composed in order after a successful open. Only the LZW work
 * budget is global, shared by all decoders.
 */
#include "reference_decoder.h"

#include <cstdint>
#include <cstring>

#include "image/image_decoder.h"
#include "stream/frame_walker.h"
#include "stream/colour_table.h"
#include "stream/stream_open.h"

namespace pelkin {
namespace reference {

namespace {

const int32_t kCodes = 4096;
const int32_t kCodeBits = 12;

// Work left before the LZW walk gives up (see setWalkBudget).
int64_t gWalkBudget = INT64_MAX;
bool gWalkExhausted = false;

// Swaps the first and third bytes of a table entry and keeps the middle one: 0x332211 becomes
// 0x112233.
uint32_t colourOf(uint32_t entry) {
    return ((entry & 0xFFu) << 16) | (entry & 0xFF00u) | ((entry >> 16) & 0xFFu);
}

// The flag belongs to the image decoded last, so it is tested as well as the pointer: a table
// allocated for an earlier image must not colour one that has none.
const uint32_t *tableOf(const Decoder *decoder) {
    if (decoder->hasLocalColourTable && decoder->localColourTable)
        return decoder->localColourTable->entries;
    return decoder->globalColourTable->entries;
}

}  // namespace

// Looks at raw bytes without following the block structure, so a 0x2C or 0x21 inside the header, a
// colour table or image data is taken for a block start too. A rejected descriptor still uses up
// its eight bytes. The last matching graphic control decides the delay.
void referenceScanFrames(Decoder *decoder, ByteSource *source) {
    for (;;) {
        int32_t byte = readByte(source);
        if (byte < 0) return;
        if (byte == 0x2C) {
            int32_t left = readU16(source);
            int32_t top = readU16(source);
            int32_t width = readU16(source);
            int32_t height = readU16(source);
            bool wholeCanvas = width == decoder->canvasWidth && height == decoder->canvasHeight;
            bool inside = left + width <= decoder->canvasWidth && top + height <= decoder->canvasHeight;
            // Eight descriptor bytes have been read after the 0x2C, so position - 9 is the offset
            // of the separator itself.
            if ((wholeCanvas || inside) && decoder->frameCount < kMaxFrames)
                decoder->frameOffsets[decoder->frameCount++] = source->position - 9;
        } else if (byte == 0x21) {
            if (readByte(source) != 0xF9) continue;
            if (readByte(source) != 4) continue;
            skipBytes(source, 1);
            decoder->delay = readU16(source);
            skipBytes(source, 2);
        }
    }
}

int32_t referenceOpenStream(Decoder *decoder, const uint8_t *data, int32_t size) {
    if (!openStream(decoder, data, size)) return 0;
    // The library's choice for the contents before the first frame: zeros.
    std::memset(decoder->previousCanvas, 0, static_cast<size_t>(canvasPixels(decoder)) * 4);
    // Undo what the library's scan found and scan again the plain way,
    // from the same state a new decoder starts the scan in.
    decoder->frameCount = 0;
    // The scan writes delay only when it meets a graphic control, so a value left here would
    // survive in a stream without one.
    decoder->delay = 0;
    std::memset(decoder->frameOffsets, 0, sizeof decoder->frameOffsets);
    ByteSource *source = decoder->source;
    // The first frame must be read from where the open stopped, so the position is put back after
    // the scan.
    int32_t resume = source->position;
    seekTo(source, 0);
    referenceScanFrames(decoder, source);
    seekTo(source, resume);
    return 1;
}

// Also clears the exhausted flag, which nothing else resets, so call it before each run. The
// budget is spent across all images of the run.
void setWalkBudget(int64_t indices) {
    gWalkBudget = indices;
    gWalkExhausted = false;
}

bool walkBudgetExhausted() { return gWalkExhausted; }

// Collects a code lowest bit first, refilling from the next sub-block even in the middle of a
// code. With 3-bit codes the byte 0x8C gives 4, then 1, and its top two bits begin the third code.
// Returns -1 when the data ends.
int32_t referenceReadCode(Decoder *decoder, int32_t codeSize, int32_t codeMask) {
    ByteSource *source = decoder->source;
    int32_t code = 0;
    for (int32_t bit = 0; bit < codeSize; ++bit) {
        if (decoder->bitPosition >= decoder->blockBits) {
            int32_t size = readByte(source);
            if (size < 0) return -1;
            if (size == 0) {
                // Terminator before the end code: given back to the walker.
                seekTo(source, source->position - 1);
                return -1;
            }
            // A sub-block cut off by the end of the stream is filled up with 0xFF and still
            // decoded; the next length read then ends the image.
            for (int32_t i = 0; i < size; ++i) {
                int32_t byte = readByte(source);
                decoder->blockBuffer[i] = static_cast<uint8_t>(byte < 0 ? 0xFF : byte);
            }
            decoder->blockBits = size * 8;
            decoder->bitPosition = 0;
        }
        int32_t position = decoder->bitPosition++;
        code |= ((decoder->blockBuffer[position >> 3] >> (position & 7)) & 1) << bit;
    }
    return code & codeMask;
}

// Without interlacing the cursor just runs on through the buffer. With it, each finished row moves
// the cursor to the next row of the pass; indices past the canvas size are dropped.
void referencePutIndex(Decoder *decoder, int32_t index) {
    int64_t limit = canvasPixels(decoder);
    if (decoder->writeCursor - decoder->indexBuffer >= limit) return;
    *decoder->writeCursor++ = static_cast<uint8_t>(index);
    if (!decoder->interlaced) return;
    if (++decoder->rowColumn < decoder->frameWidth) return;
    decoder->rowColumn = 0;
    // The row only grows while row x frameWidth lies inside the buffer (a
    // row past it puts the cursor at the end, where nothing moves again),
    // so it cannot overflow; without columns every row starts at offset 0,
    // and once the passes are done the row is never used again.
    if (decoder->frameWidth > 0 || decoder->pass < 3) decoder->row += decoder->rowStep;
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    // A loop, since short images have no rows in some passes: with height 3, row 8 leads to row 4
    // in pass 1, which is also too far, then to row 2 in pass 2.
    while (decoder->row >= decoder->frameHeight && decoder->pass < 3) {
        ++decoder->pass;
        decoder->row = kPassStart[decoder->pass];
        decoder->rowStep = kPassStep[decoder->pass];
    }
    int64_t offset = static_cast<int64_t>(decoder->row) * decoder->frameWidth;
    if (offset > limit) offset = limit;
    decoder->writeCursor = decoder->indexBuffer + offset;
}

// Never clears indexBuffer: if the data is short or the code size is refused, the remaining
// indices are those of earlier images, and composing uses them with the new geometry.
int32_t referenceDecodeImage(Decoder *decoder) {
    ByteSource *source = decoder->source;
    decoder->frameLeft = readU16(source);
    decoder->frameTop = readU16(source);
    decoder->frameWidth = readU16(source);
    decoder->frameHeight = readU16(source);
    int32_t packed = readByte(source);
    // Compared with 128 rather than masked, so that a failed read (-1) does not count as having a
    // local table.
    decoder->hasLocalColourTable = packed >= 128;
    decoder->interlaced = packed & 0x40;
    if (decoder->hasLocalColourTable) readColourTable(decoder, source, 1 << ((packed & 7) + 1));
    decoder->writeCursor = decoder->indexBuffer;

    int32_t minCodeSize = readByte(source);
    if (minCodeSize < 0 || minCodeSize > 11) return 1;

    // Drops bits left over from the previous image's last sub-block, so the first code starts with
    // a fresh length byte.
    decoder->blockBits = 0;
    decoder->bitPosition = 0;
    const int32_t clearCode = 1 << minCodeSize;
    const int32_t endCode = clearCode + 1;
    int32_t nextCode = clearCode + 2;
    decoder->initialCodeSize = minCodeSize + 1;
    int32_t codeSize = decoder->initialCodeSize;
    int32_t codeMask = (1 << codeSize) - 1;
    decoder->pass = 0;
    decoder->row = 0;
    decoder->rowStep = 8;
    decoder->rowColumn = 0;

    int32_t prefixTable[kCodes];
    uint8_t suffixTable[kCodes];
    uint8_t indexStack[kCodes];
    int32_t previousCode = 0;
    int32_t firstIndex = 0;
    bool afterClear = true;  // a first code that is not a clear: as after one

    for (;;) {
        int32_t code = referenceReadCode(decoder, codeSize, codeMask);
        if (code < 0 || code == endCode) break;
        if (code == clearCode) {
            codeSize = decoder->initialCodeSize;
            codeMask = (1 << codeSize) - 1;
            nextCode = clearCode + 2;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            referencePutIndex(decoder, code);
            previousCode = code;
            firstIndex = code;
            afterClear = false;
            continue;
        }
        if (code > nextCode) break;

        int32_t depth = 0;
        int32_t walk = code;
        // The code about to be defined is the previous string plus that string's own first index.
        // The stack is emptied from the top, so the index that comes out last is pushed first.
        if (code == nextCode) {
            indexStack[depth++] = static_cast<uint8_t>(firstIndex);
            walk = previousCode;
        }
        bool defined = true;
        // The depth test also stops loops. With minimum code size 2, the codes 4, 6, 1, 6 define
        // entry 6 with itself as prefix, and the last code would walk it forever.
        while (walk >= clearCode) {
            // Undefined entries and chains longer than the stack end decoding.
            if (walk < clearCode + 2 || walk >= nextCode || depth >= kCodes) {
                defined = false;
                break;
            }
            indexStack[depth++] = suffixTable[walk];
            walk = prefixTable[walk];
        }
        if (!defined || depth >= kCodes) break;
        indexStack[depth++] = static_cast<uint8_t>(walk);
        // Charged before anything is written, so the string that overspends the budget leaves no
        // indices behind.
        gWalkBudget -= depth;
        if (gWalkBudget < 0) {
            gWalkExhausted = true;
            break;
        }
        while (depth > 0) referencePutIndex(decoder, indexStack[--depth]);
        firstIndex = walk;

        if (nextCode < kCodes) {  // a full table goes on without entries
            prefixTable[nextCode] = previousCode;
            suffixTable[nextCode] = static_cast<uint8_t>(firstIndex);
            ++nextCode;
            // With minimum code size 2, codes start at 3 bits and entry 6 is the first; once entry
            // 7 is stored, nextCode 8 exceeds the mask 7 and codes grow to 4 bits.
            if (nextCode > codeMask && codeSize < kCodeBits) {
                ++codeSize;
                codeMask = 2 * codeMask + 1;
            }
        }
        previousCode = code;
    }
    return 1;
}

void referenceWalkToNextImage(Decoder *decoder) {
    if (!walkToImageSeparator(decoder)) return;
    referenceDecodeImage(decoder);
    // Normally takes the zero terminator: the one referenceReadCode gave back, or the one after
    // the sub-block that held the end code.
    readByte(decoder->source);
}

// At the origin: the image replaces the canvas, 0 around it; an index the
// buffer could not hold counts as uncovered.
static void composeAtOrigin(const Decoder *decoder, const uint32_t *table, uint32_t *frameBuffer) {
    const int64_t limit = canvasPixels(decoder);
    for (int32_t y = 0; y < decoder->canvasHeight; ++y) {
        for (int32_t x = 0; x < decoder->canvasWidth; ++x) {
            uint32_t pixel = 0;
            if (x < decoder->frameWidth && y < decoder->frameHeight) {
                // Indices are packed by the image's own width, not the canvas width, so columns
                // cut off at the right still count in the offset.
                int64_t offset = static_cast<int64_t>(y) * decoder->frameWidth + x;
                if (offset < limit) pixel = colourOf(table[decoder->indexBuffer[offset]]);
            }
            frameBuffer[static_cast<int64_t>(y) * decoder->canvasWidth + x] = pixel;
        }
    }
}

// Placed: over the frame delivered last, cut to the canvas.
static void composePlaced(const Decoder *decoder, const uint32_t *table, uint32_t *frameBuffer) {
    const int64_t limit = canvasPixels(decoder);
    // Copied first, because transparent and uncovered pixels are simply not written below.
    for (int64_t i = 0; i < limit; ++i) frameBuffer[i] = decoder->previousCanvas[i];
    for (int32_t y = 0; y < decoder->frameHeight; ++y) {
        int32_t canvasY = decoder->frameTop + y;
        if (canvasY >= decoder->canvasHeight) break;
        for (int32_t x = 0; x < decoder->frameWidth; ++x) {
            int32_t canvasX = decoder->frameLeft + x;
            if (canvasX >= decoder->canvasWidth) break;
            int64_t offset = static_cast<int64_t>(y) * decoder->frameWidth + x;
            // Offsets only grow in this order, so no later pixel can be inside the buffer either.
            if (offset >= limit) return;
            uint8_t index = decoder->indexBuffer[offset];
            if (decoder->transparentEnabled && index == decoder->transparentIndex) continue;
            frameBuffer[static_cast<int64_t>(canvasY) * decoder->canvasWidth + canvasX] =
                colourOf(table[index]);
        }
    }
}

// Composes even when no further image is found, from the indices and geometry of the last one. The
// table is chosen after the walk, since decoding may replace it.
int32_t referenceComposeFrame(Decoder *decoder, uint32_t *frameBuffer) {
    referenceWalkToNextImage(decoder);
    const uint32_t *table = tableOf(decoder);
    if (decoder->frameLeft == 0 && decoder->frameTop == 0)
        composeAtOrigin(decoder, table, frameBuffer);
    else
        composePlaced(decoder, table, frameBuffer);
    const int64_t limit = canvasPixels(decoder);
    for (int64_t i = 0; i < limit; ++i) decoder->previousCanvas[i] = frameBuffer[i];
    // Stops at INT32_MAX instead of overflowing, however many frames are read.
    if (decoder->framePosition < INT32_MAX) ++decoder->framePosition;
    return 1;
}

}  // namespace reference
}  // namespace pelkin
