#include "image/lzw_decoder.h"

#include <cstring>

#include "stream/stream_open.h"
#include "image/lzw_bit_reader.h"

namespace pelkin {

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

// An interlaced row is complete: on to the next row of the pass, or the
// first row of the next pass that has one inside the image (rows 0, 8,
// 16..; 4, 12..; 2, 6..; 1, 3..). A row beyond the buffer leaves the cursor
// at its end, where every further index is dropped, as it would be one row
// lower; so the row only grows while row x frameWidth lies inside the
// buffer, and cannot overflow. Without columns every row starts at offset
// 0 and the row number is never used: it is left alone.
static void finishInterlacedRow(Decoder *decoder, int64_t limit) {
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    decoder->rowColumn = 0;
    if (decoder->frameWidth == 0) {
        decoder->writeCursor = decoder->indexBuffer;
        return;
    }
    decoder->row += decoder->rowStep;
    while (decoder->row >= decoder->frameHeight && decoder->pass < 3) {
        ++decoder->pass;
        decoder->row = kPassStart[decoder->pass];
        decoder->rowStep = kPassStep[decoder->pass];
    }
    int64_t offset = static_cast<int64_t>(decoder->row) * decoder->frameWidth;
    if (offset > limit) offset = limit;
    decoder->writeCursor = decoder->indexBuffer + offset;
}

void putIndex(Decoder *decoder, int32_t index) {
    int64_t limit = canvasPixels(decoder);
    if (decoder->writeCursor - decoder->indexBuffer >= limit) return;
    *decoder->writeCursor++ = static_cast<uint8_t>(index);
    if (!decoder->interlaced) return;
    if (++decoder->rowColumn < decoder->frameWidth) return;
    finishInterlacedRow(decoder, limit);
}

// ---------------------------------------------------------------------------
// The decoding loops. readCode and putIndex above are the single-step forms
// of the rules; decodeImage takes faster routes to exactly the same result.

namespace {

struct LzwState {
    BitReader reader;
    int32_t clearCode;
    int32_t nextCode;
    uint32_t codeSize;
    int32_t previousCode;
    int32_t firstIndex;
    bool afterClear;
};

enum LinearResult { kDone, kHandOver };

// A string length no code may have: its walk would not end, or would hold
// more indices than the 4096 a walk may make.
enum : int32_t { kEndless = kMaxCodes + 1 };

// Copies a string of `length` indices from earlier output at `from` to
// `to`, with from + length <= to: the two never overlap. Short strings,
// the common case, take two overlapping fixed-size moves.
inline void copyEarlier(uint8_t *to, const uint8_t *from, uint32_t length) {
    if (length >= 8) {
        if (length > 16) {
            std::memcpy(to, from, length);
            return;
        }
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else if (length >= 2) {
        uint16_t head, tail;
        std::memcpy(&head, from, 2);
        std::memcpy(&tail, from + length - 2, 2);
        std::memcpy(to, &head, 2);
        std::memcpy(to + length - 2, &tail, 2);
    } else {
        *to = *from;
    }
}

// A non-interlaced image writes its indices one after the other from the
// start of indexBuffer, so every string an entry stands for is already in
// the buffer, intact, where it was last written: an entry is kept as that
// place and a length, and a code is one copy from earlier output.
//
// The entry a code makes is the previous code's string plus the first index
// of this code's string, which is exactly what stands at the previous
// string's place, one index longer, once this code's string follows it. A
// code equal to the next free code names that very entry; its copy overlaps
// its source by one index, the first, which is written by then.
//
// This holds as long as every entry's prefix is a code defined when the
// entry is made: after a clear code, the code after it is a root. When it
// is not (another clear's code space or a table entry, which the rules
// still take as one index), the entries after it can lead to undefined or
// endless strings, and the rest of the image goes to decodeByStrings, which
// follows the rules literally from there: kHandOver.
//
// Once the buffer is full every further index is dropped, and nothing needs
// the strings any more: codes are then only read, for the clear codes, the
// width, the end and the errors, which decide where decoding stops.
//
// Strings of up to 8 indices, nearly all of them, are moved 8 bytes at a
// time, so up to 7 bytes past a string's end are written before the next
// code overwrites them. The decoder must not leave them changed, as the
// buffer keeps the previous image's indices wherever this one does not
// reach. So the bytes ahead of the output are saved before they can be hit:
// the buffer is seen as 64-byte windows, and when the output enters window
// k, window k + 1 is saved whole into a 128-byte ring (nothing reaches it
// yet: the output stands at most 8 bytes into window k). Wherever decoding
// stops, the 8 bytes after the output are put back from the ring. This
// runs while window k + 1 lies inside the buffer, which also keeps every
// 8-byte move inside it; near the end, strings are stored exactly.

// Every root's index, 8 bytes readable from each: roots go through the
// same 8-byte move as entries.
struct RootIndices {
    uint8_t bytes[2048 + 8];
    constexpr RootIndices() : bytes() {
        for (int i = 0; i < 2048 + 8; ++i) bytes[i] = static_cast<uint8_t>(i);
    }
};
constexpr RootIndices kRootIndices;

struct LinearOutput {
    uint8_t *out;
    uint32_t limit;
    uint32_t written;    // indices stored so far
    uint32_t nextWindow; // where the next window starts; 0: stores are exact
    uint8_t saved[128];  // the windows ahead, at their offsets modulo 128
};

// Saves the windows from the one holding `written` on, if they lie inside
// the buffer; otherwise stores become exact.
void settleWindows(LinearOutput *o) {
    const uint32_t window = o->written & ~63u;
    if (o->limit < 128 || window > o->limit - 128) {
        o->nextWindow = 0;
        return;
    }
    std::memcpy(o->saved + (window & 127), o->out + window, 64);
    std::memcpy(o->saved + ((window + 64) & 127), o->out + window + 64, 64);
    o->nextWindow = window + 64;
}

// The output entered a new window: save the one after it.
void enterWindow(LinearOutput *o) {
    const uint32_t ahead = o->nextWindow + 64;
    if (ahead > o->limit - 64) {
        // Stores become exact: put back what the last move ran over.
        for (uint32_t i = 0; i < 8; ++i) o->out[o->written + i] = o->saved[(o->written + i) & 127];
        o->nextWindow = 0;
        return;
    }
    std::memcpy(o->saved + (ahead & 127), o->out + ahead, 64);
    o->nextWindow = ahead;
    if (o->written >= ahead) settleWindows(o);  // cannot happen with moves of 8
}

// Decoding stops: whatever the last move ran over is put back.
void restoreAhead(LinearOutput *o) {
    if (!o->nextWindow) return;
    for (uint32_t i = 0; i < 8; ++i) o->out[o->written + i] = o->saved[(o->written + i) & 127];
    o->nextWindow = 0;
}

// A string stored exactly: one longer than 8, or any near the end of the
// buffer. `repeat`: a code equal to the next free code, whose string is the
// previous one at `from` plus its first index once more.
void emitExact(LinearOutput *o, const uint8_t *from, uint32_t length, bool repeat) {
    uint8_t *const out = o->out;
    const uint32_t at = o->written;
    restoreAhead(o);
    const uint32_t room = o->limit - at;
    if (length <= room) {
        if (repeat) {
            copyEarlier(out + at, from, length - 1);
            out[at + length - 1] = from[0];
        } else {
            copyEarlier(out + at, from, length);
        }
        o->written = at + length;
    } else {
        // A string cut by the end of the buffer: in order, one index at a
        // time (the source may run into what is being written), as far as
        // the buffer goes. Every later code finds the buffer full.
        for (uint32_t i = 0; i < room; ++i) out[at + i] = from[i];
        o->written = o->limit;
    }
    settleWindows(o);
}

LinearResult decodeLinear(Decoder *decoder, LzwState *state) {
    uint32_t entryAt[kMaxCodes];
    uint16_t entryLength[kMaxCodes];
    LinearOutput o;
    o.out = decoder->indexBuffer;
    o.limit = static_cast<uint32_t>(canvasPixels(decoder));
    o.written = 0;
    settleWindows(&o);
    uint8_t *const out = o.out;
    const uint8_t *next = state->reader.next;
    const uint8_t *end = state->reader.end;
    uint64_t bits = state->reader.bits;
    uint32_t count = state->reader.count;
    const int32_t clearCode = state->clearCode;
    const uint32_t initialWidth = static_cast<uint32_t>(decoder->initialCodeSize);
    int32_t nextCode = clearCode + 2;
    uint32_t codeSize = initialWidth;
    uint32_t previousAt = 0;  // where the previous code's string stands
    uint32_t previousLength = 0;
    LinearResult result = kDone;

    // Set-up leaves the state of a clear code; so does every clear.
    for (;;) {
        nextCode = clearCode + 2;
        codeSize = initialWidth;
        int32_t widest = (1 << codeSize) - 1;
        int32_t code;
        do {
            code = takeCodeHeld(decoder, next, end, bits, count, codeSize);
        } while (code == clearCode);  // a repeated clear is one more clear
        if (code < 0 || code == clearCode + 1) break;
        if (code > clearCode) {
            // Not a root after a clear: one index, then the rules literally.
            restoreAhead(&o);
            if (o.written < o.limit) out[o.written++] = static_cast<uint8_t>(code);
            state->previousCode = code;
            state->firstIndex = code;
            state->afterClear = false;
            state->nextCode = nextCode;
            result = kHandOver;
            break;
        }
        // The root after a clear: one index, no entry.
        previousAt = o.written;
        previousLength = 1;
        if (o.written < o.limit) emitExact(&o, kRootIndices.bytes + code, 1, false);

        uint32_t written = o.written;
        uint32_t nextWindow = o.nextWindow;
        for (;;) {
            code = takeCodeHeld(decoder, next, end, bits, count, codeSize);
            if (code < 0) break;
            if (static_cast<uint32_t>(code - clearCode) <= 1) break;  // clear or end
            if (code > nextCode) break;
            const bool repeat = code == nextCode;
            // The entry is made before the copy, so that a code equal to the
            // next free code finds it; what it holds does not depend on the
            // copy.
            if (nextCode < kMaxCodes) {
                entryAt[nextCode] = previousAt;
                entryLength[nextCode] = static_cast<uint16_t>(previousLength + 1);
                if (++nextCode > widest && codeSize < kMaxCodeBits) {
                    ++codeSize;
                    widest = 2 * widest + 1;
                }
            }
            const uint8_t *from;
            uint32_t length;
            if (code < clearCode) {
                from = kRootIndices.bytes + code;
                length = 1;
            } else {
                from = out + entryAt[code];
                length = entryLength[code];
            }
            const uint32_t at = written;
            previousAt = at;
            previousLength = length;
            if (length <= 8 && nextWindow) {
                uint64_t chunk;
                std::memcpy(&chunk, from, 8);
                std::memcpy(out + at, &chunk, 8);
                if (repeat) out[at + length - 1] = from[0];
                written = at + length;
                if (written >= nextWindow) {
                    o.written = written;
                    enterWindow(&o);
                    nextWindow = o.nextWindow;
                }
            } else if (at < o.limit) {
                // Once the buffer is full, codes are only read on.
                o.written = at;
                o.nextWindow = nextWindow;
                emitExact(&o, from, length, repeat);
                written = o.written;
                nextWindow = o.nextWindow;
            }
        }
        o.written = written;
        o.nextWindow = nextWindow;
        if (code != clearCode) break;
    }
    restoreAhead(&o);
    decoder->writeCursor = out + o.written;
    state->reader.next = next;
    state->reader.end = end;
    state->reader.bits = bits;
    state->reader.count = count;
    state->codeSize = codeSize;
    return result;
}

// Stores a string of indices as putIndex would, one at a time, but a row
// piece at a time: the interlace stepping runs once per completed row.
void putIndices(Decoder *decoder, const uint8_t *indices, int32_t count) {
    const int64_t limit = canvasPixels(decoder);
    uint8_t *const buffer = decoder->indexBuffer;
    while (count > 0) {
        const int64_t room = limit - (decoder->writeCursor - buffer);
        if (room <= 0) return;  // full: every further index is dropped
        if (!decoder->interlaced) {
            int32_t n = room < count ? static_cast<int32_t>(room) : count;
            std::memcpy(decoder->writeCursor, indices, static_cast<size_t>(n));
            decoder->writeCursor += n;
            return;
        }
        // Indices until the row is complete: a row of width 0 is complete
        // after every index, as the plain stepping has it.
        int32_t rowLeft = decoder->frameWidth - decoder->rowColumn;
        if (rowLeft < 1) rowLeft = 1;
        int32_t n = count < rowLeft ? count : rowLeft;
        if (room < n) n = static_cast<int32_t>(room);
        std::memcpy(decoder->writeCursor, indices, static_cast<size_t>(n));
        decoder->writeCursor += n;
        decoder->rowColumn += n;
        indices += n;
        count -= n;
        if (decoder->rowColumn < decoder->frameWidth) continue;
        finishInterlacedRow(decoder, limit);
    }
}

// Spells a string of `length` indices into at[0..length): `last` at the
// end, the rest from the chain of `walk` back to its root. The chain is
// followed exactly length - 1 steps, so the store stays inside the string
// whatever the tables hold.
inline void spellString(uint8_t *at, int32_t length, uint8_t last, int32_t walk,
                        const uint16_t *prefixTable, const uint8_t *suffixTable) {
    at[length - 1] = last;
    if (length == 1) return;
    for (int32_t i = length - 2; i > 0; --i) {
        at[i] = suffixTable[walk];
        walk = prefixTable[walk];
    }
    at[0] = static_cast<uint8_t>(walk);
}

// A string that ends a row or meets the end of the buffer, through the
// interlace stepping a row piece at a time. With interlace and no columns
// every index completes a row and goes to offset 0, so only the last one
// stays: it is stored alone, whatever the string's length.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void putStringAcrossRows(Decoder *decoder, uint8_t *&cursor, int32_t &rowColumn, int32_t length,
                         uint8_t last, int32_t walk, const uint16_t *prefixTable,
                         const uint8_t *suffixTable) {
    if (decoder->interlaced && decoder->frameWidth == 0) {
        decoder->indexBuffer[0] = last;
        cursor = decoder->indexBuffer;
        rowColumn = 0;
        return;
    }
    uint8_t indexStack[kMaxCodes];
    spellString(indexStack, length, last, walk, prefixTable, suffixTable);
    decoder->writeCursor = cursor;
    decoder->rowColumn = rowColumn;
    putIndices(decoder, indexStack, length);
    cursor = decoder->writeCursor;
    rowColumn = decoder->rowColumn;
}

// The rules for any segment, in any order of output: interlaced images,
// and the rest of an image after a code that decodeLinear cannot take.
//
// What the plain walk through the prefix chain decides besides the output
// is whether the code's string can be made: the walk ends decoding when it
// meets an entry the table does not define, or when the string would be
// longer than the 4096 indices the walk may hold. Both are known without
// walking, from a length kept per entry as it is made:
//
//  - Every entry's prefix is the code decoded before it, which was then
//    defined and walked in full, so its chain is defined too and its length
//    known; the entry is one longer. Lengths saturate at kEndless.
//  - Except the first entry after a clear (clearCode + 2) when the code
//    after the clear was a table code F: F is not defined then, and a walk
//    into that entry fails until entry F is made. Nothing else can be built
//    on it before it has been walked, so its length is settled the first
//    time a code names it after F exists: F's length + 1. When F is that
//    entry itself its chain is endless, and so is its length.
//
// So every code costs O(1) plus the indices it stores: once the buffer is
// full nothing is walked at all.
void decodeByStrings(Decoder *decoder, LzwState *state) {
    // 20 KiB: codes are at most 12 bits, so a prefix fits 16, and a
    // string's length at most kEndless.
    uint16_t prefixTable[kMaxCodes];
    uint8_t suffixTable[kMaxCodes];  // the string's last index
    uint8_t firstTable[kMaxCodes];   // the string's first index
    uint16_t lengthTable[kMaxCodes];
    const uint8_t *next = state->reader.next;
    const uint8_t *end = state->reader.end;
    uint64_t bits = state->reader.bits;
    uint32_t count = state->reader.count;
    const int32_t clearCode = state->clearCode;
    const int32_t endCode = clearCode + 1;
    const int32_t firstEntry = clearCode + 2;
    int32_t nextCode = state->nextCode;
    uint32_t codeSize = state->codeSize;
    int32_t widest = (1 << codeSize) - 1;  // the widest code of this width
    int32_t previousCode = state->previousCode;
    // The previous code's string: its length and first index.
    int32_t previousLength = previousCode < clearCode ? 1 : kEndless;
    int32_t firstIndex = state->firstIndex;
    bool afterClear = state->afterClear;
    // The table code after the clear while firstEntry waits for it; -1 when
    // nothing waits.
    int32_t awaited = afterClear || previousCode < clearCode ? -1 : previousCode;
    uint8_t *const bufferEnd = decoder->indexBuffer + canvasPixels(decoder);
    uint8_t *cursor = decoder->writeCursor;
    int32_t rowColumn = decoder->rowColumn;
    // Without interlace no row ever completes: putIndices then only cuts
    // at the end of the buffer.
    const int32_t rowWidth = decoder->interlaced ? decoder->frameWidth : INT32_MAX;

    for (;;) {
        const int32_t code = takeCodeHeld(decoder, next, end, bits, count, codeSize);
        if (code < 0 || code == endCode) break;
        if (code == clearCode) {
            codeSize = static_cast<uint32_t>(decoder->initialCodeSize);
            widest = (1 << codeSize) - 1;
            nextCode = firstEntry;
            afterClear = true;
            continue;
        }
        if (!afterClear && code > nextCode) break;

        // The string: length, last index, the chain before the last index.
        int32_t length;
        uint8_t last;
        int32_t walk;
        uint8_t first;
        if (afterClear || code < clearCode) {
            // One index, a root's or (after a clear) any code's low 8 bits.
            length = 1;
            last = first = static_cast<uint8_t>(code);
            walk = code;
        } else if (code < nextCode) {
            length = lengthTable[code];
            if (length > kMaxCodes) {
                // Endless, too long, or the first entry still waiting.
                if (code != firstEntry || awaited < 0 || awaited >= nextCode) break;
                const int32_t settled = lengthTable[awaited] + 1;
                lengthTable[firstEntry] = static_cast<uint16_t>(settled < kEndless ? settled : kEndless);
                firstTable[firstEntry] = firstTable[awaited];
                awaited = -1;
                length = lengthTable[firstEntry];
                if (length > kMaxCodes) break;
            }
            last = suffixTable[code];
            walk = prefixTable[code];
            first = firstTable[code];
        } else {
            // The entry about to be made: the previous string and its first
            // index once more. A previous code that is not defined (a table
            // code after the clear) has an endless length here.
            length = previousLength + 1;
            if (length > kMaxCodes) break;
            last = first = static_cast<uint8_t>(firstIndex);
            walk = previousCode;
        }

        if (cursor != bufferEnd) {
            if (length < rowWidth - rowColumn && bufferEnd - cursor >= length) {
                spellString(cursor, length, last, walk, prefixTable, suffixTable);
                cursor += length;
                rowColumn += length;
            } else {
                putStringAcrossRows(decoder, cursor, rowColumn, length, last, walk, prefixTable,
                                    suffixTable);
            }
        }

        if (afterClear) {
            afterClear = false;
            awaited = code > endCode ? code : -1;
            previousLength = code < clearCode ? 1 : kEndless;
        } else {
            if (nextCode < kMaxCodes) {
                const int32_t made = previousLength + 1;
                prefixTable[nextCode] = static_cast<uint16_t>(previousCode);
                suffixTable[nextCode] = first;
                firstTable[nextCode] = static_cast<uint8_t>(firstIndex);
                lengthTable[nextCode] = static_cast<uint16_t>(made < kEndless ? made : kEndless);
                if (++nextCode > widest && codeSize < kMaxCodeBits) {
                    ++codeSize;
                    widest = 2 * widest + 1;
                }
            }
            previousLength = length;
        }
        previousCode = code;
        firstIndex = first;
    }
    decoder->writeCursor = cursor;
    if (decoder->interlaced) decoder->rowColumn = rowColumn;
    state->reader.next = next;
    state->reader.end = end;
    state->reader.bits = bits;
    state->reader.count = count;
    state->codeSize = codeSize;
}

}  // namespace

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
    decoder->initialCodeSize = minCodeSize + 1;
    decoder->codeSize = decoder->initialCodeSize;
    decoder->codeMask = (1 << decoder->codeSize) - 1;
    decoder->pass = 0;
    decoder->row = 0;
    decoder->rowStep = 8;
    decoder->rowColumn = 0;

    LzwState state;
    startBits(&state.reader);
    state.clearCode = 1 << minCodeSize;
    state.nextCode = state.clearCode + 2;
    state.codeSize = static_cast<uint32_t>(decoder->initialCodeSize);
    state.previousCode = 0;
    state.firstIndex = 0;
    // The state after set-up is that after a clear code, so a first code
    // that is not a clear is taken as the code after one: real encoders that
    // omit the leading clear decode as intended.
    state.afterClear = true;

    // Each loop runs with its own 24 KiB of tables on the stack, one after
    // the other, never both at once.
    if (!decoder->interlaced && decodeLinear(decoder, &state) != kHandOver) return 1;
    decodeByStrings(decoder, &state);
    return 1;
}

}  // namespace pelkin
