#include "lzw_decoder.h"

#include "../stream/stream_open.h"

namespace pelkin {

// Rows past the image only ever get further past it; capping the counter
// keeps that true without letting it overflow on endless data.
static const int32_t kRowCap = 1 << 24;

//  +-----------+----------+
//  | size 1..255 | data... |  repeated; a size of 0 ends the chain
//  +-----------+----------+
//  Codes are packed least significant bit first, across sub-blocks too.
int32_t readCode(Decoder *decoder) {
    ByteSource *source = decoder->source;
    int32_t code = 0;
    for (int32_t bit = 0; bit < decoder->codeSize; ++bit) {
        if (decoder->bitPosition >= decoder->blockBits) {
            int32_t size = readByte(source);
            if (size < 0) return -1;
            if (size == 0) {
                // The block terminator came before the end code: the image
                // data ends here. Give the terminator back so the walker
                // consumes it and the next block is not lost.
                seekTo(source, source->position - 1);
                return -1;
            }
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
    return code & decoder->codeMask;
}

void putIndex(Decoder *decoder, int32_t index) {
    int64_t limit = canvasPixels(decoder);
    if (decoder->writeCursor - decoder->indexBuffer >= limit) return;
    *decoder->writeCursor++ = static_cast<uint8_t>(index);
    if (!decoder->interlaced) return;
    if (++decoder->rowColumn < decoder->frameWidth) return;
    decoder->rowColumn = 0;
    if (decoder->row < kRowCap) decoder->row += decoder->rowStep;
    // Passes: rows 0, 8, 16..; 4, 12..; 2, 6..; 1, 3..; a pass with no row
    // inside the image is skipped.
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    while (decoder->row >= decoder->frameHeight && decoder->pass < 3) {
        ++decoder->pass;
        decoder->row = kPassStart[decoder->pass];
        decoder->rowStep = kPassStep[decoder->pass];
    }
    // A row beyond the buffer leaves the cursor at its end, where every
    // further index is dropped, as it would be one row lower.
    int64_t offset = static_cast<int64_t>(decoder->row) * decoder->frameWidth;
    if (offset > limit) offset = limit;
    decoder->writeCursor = decoder->indexBuffer + offset;
}

//  2C | left:u16 | top:u16 | width:u16 | height:u16 | packed |
//     [ local table: 3 << ((packed & 7) + 1) bytes ] | min code size | sub-blocks
//  packed: bit 7 local table, bit 6 interlaced
int32_t decodeImage(Decoder *decoder) {
    ByteSource *source = decoder->source;
    decoder->frameLeft = readU16(source);
    decoder->frameTop = readU16(source);
    decoder->frameWidth = readU16(source);
    decoder->frameHeight = readU16(source);
    int32_t packed = readByte(source);
    decoder->hasLocalColourTable = packed >= 128;  // -1: no local table
    decoder->interlaced = packed & 0x40;
    if (decoder->hasLocalColourTable) readColourTable(decoder, source, 1 << ((packed & 7) + 1));
    decoder->writeCursor = decoder->indexBuffer;

    int32_t minCodeSize = readByte(source);
    // No code size at all, or one whose first free code would not fit the
    // 4096-entry table: nothing can be decoded, so nothing is stored.
    if (minCodeSize < 0 || minCodeSize > 11) return 1;

    decoder->blockBits = 0;
    decoder->bitPosition = 0;
    const int32_t clearCode = 1 << minCodeSize;
    const int32_t endCode = clearCode + 1;
    int32_t nextCode = clearCode + 2;
    decoder->initialCodeSize = minCodeSize + 1;
    decoder->codeSize = decoder->initialCodeSize;
    decoder->codeMask = (1 << decoder->codeSize) - 1;
    decoder->pass = 0;
    decoder->row = 0;
    decoder->rowStep = 8;
    decoder->rowColumn = 0;

    int32_t prefixTable[kMaxCodes];
    uint8_t suffixTable[kMaxCodes];
    uint8_t indexStack[kMaxCodes];
    int32_t previousCode = 0;
    int32_t firstIndex = 0;
    // The state after set-up is that after a clear code, so a first code
    // that is not a clear is taken as the code after one: real encoders that
    // omit the leading clear decode as intended.
    bool afterClear = true;

    for (;;) {
        int32_t code = readCode(decoder);
        if (code < 0 || code == endCode) break;
        if (code == clearCode) {
            // A repeated clear is one more clear, never a pixel.
            decoder->codeSize = decoder->initialCodeSize;
            decoder->codeMask = (1 << decoder->codeSize) - 1;
            nextCode = clearCode + 2;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            // Whatever its value, the code after a clear is one index.
            putIndex(decoder, code);
            previousCode = code;
            firstIndex = code;
            afterClear = false;
            continue;
        }
        if (code > nextCode) break;

        // Expand the code's string onto the stack, last index first. Only
        // entries made since the last clear are defined; a walk that meets
        // anything else (left over from before a clear, or never set) ends
        // decoding, as does a chain longer than the stack.
        int32_t depth = 0;
        int32_t walk = code;
        if (code == nextCode) {
            indexStack[depth++] = static_cast<uint8_t>(firstIndex);
            walk = previousCode;
        }
        bool defined = true;
        while (walk >= clearCode) {
            if (walk < clearCode + 2 || walk >= nextCode || depth >= kMaxCodes) {
                defined = false;
                break;
            }
            indexStack[depth++] = suffixTable[walk];
            walk = prefixTable[walk];
        }
        if (!defined || depth >= kMaxCodes) break;
        indexStack[depth++] = static_cast<uint8_t>(walk);
        while (depth > 0) putIndex(decoder, indexStack[--depth]);
        firstIndex = walk;

        // A full table goes on at 12 bits without new entries, until the
        // encoder sends a clear (a deferred clear).
        if (nextCode < kMaxCodes) {
            prefixTable[nextCode] = previousCode;
            suffixTable[nextCode] = static_cast<uint8_t>(firstIndex);
            ++nextCode;
            if (nextCode > decoder->codeMask && decoder->codeSize < kMaxCodeBits) {
                ++decoder->codeSize;
                decoder->codeMask = 2 * decoder->codeMask + 1;
            }
        }
        previousCode = code;
    }
    return 1;
}

}  // namespace pelkin
