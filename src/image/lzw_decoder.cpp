// The LZW image decoder: one image's descriptor, local colour table and
// table-based image data, decoded into indexBuffer.
//
// How this file is organised, top to bottom:
//
//   1. Pieces both decoding loops share: the code space and its width
//      growth, the state one loop hands to the other, the interlace row
//      stepping and the store of a row piece.
//   2. decodeInOrder, for images that are not interlaced: every string
//      already stands in the buffer, so a code is one copy from earlier
//      output, moved 8 bytes at a time.
//   3. decodeInterlaced, for interlaced images at least 128 wide: the same
//      copies from earlier output, split where a string crosses a row.
//   4. decodeFromTables, for narrower interlaced images and for the rest of
//      an image after a segment the copying loops cannot take: strings
//      spelled out from the prefix and suffix tables, decided from a length
//      kept per entry.
//   5. An interlaced image at the origin decoded by decodeInOrder into a
//      spare buffer, its indices then stored row piece by row piece; the
//      loops of 3 and 4 then serve placed interlaced images and those whose
//      spare buffer is taken.
//   6. decodeImage: the descriptor, the set-up, and the choice of loop.
//
// The code reader is lzw_bit_reader.h. Both loops do O(1) work per code
// plus the indices they store: once the buffer is full, a code is only
// read and decided on, never spelled out.
#include "image/lzw_decoder.h"

#include <cstring>

#include "stream/stream_open.h"
#include "image/lzw_bit_reader.h"

namespace pelkin {
namespace {

// ---------------------------------------------------------------- shared

// The codes the table has given out, and the width they are read at.
struct CodeSpace {
    int32_t nextCode;   // the code the next entry takes
    uint32_t codeSize;  // bits per code
    int32_t codeMask;   // the largest code of that width
};

// After a clear code (and at the start): an empty table, the first width.
inline void clearTable(CodeSpace &space, int32_t clearCode, uint32_t initialCodeSize) {
    space.nextCode = clearCode + 2;
    space.codeSize = initialCodeSize;
    space.codeMask = (1 << initialCodeSize) - 1;
}

// An entry was made at nextCode: the width grows as soon as the next free
// code no longer fits it, and stays at 12 bits.
inline void entryMade(CodeSpace &space) {
    if (++space.nextCode > space.codeMask && space.codeSize < kMaxCodeBits) {
        ++space.codeSize;
        space.codeMask = 2 * space.codeMask + 1;
    }
}

// Everything decodeFromTables needs to go on where decodeInOrder stopped.
struct LzwState {
    BitReader reader;
    int32_t clearCode;
    CodeSpace space;
    int32_t previousCode;
    int32_t firstIndex;  // of the string written last
    bool afterClear;     // the next code is the one after a clear
};

// An interlaced row is complete: on to the next row of the pass, or the
// first row of the next pass that has one inside the image (rows 0, 8,
// 16..; 4, 12..; 2, 6..; 1, 3..). A row beyond the buffer leaves the cursor
// at its end, where every further index is dropped, as it would be one row
// lower; so the row only grows while row x frameWidth lies inside the
// buffer, and cannot overflow. Without columns every row starts at offset
// 0 and the row number is never used: it is left alone.
// The row after `row` in that order; `pass` and `step` are row's and
// become those of the row returned.
inline int32_t nextInterlacedRow(int32_t row, int32_t &pass, int32_t &step, int32_t height) {
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    row += step;
    while (row >= height && pass < 3) {
        ++pass;
        row = kPassStart[pass];
        step = kPassStep[pass];
    }
    return row;
}

void finishInterlacedRow(Decoder *decoder, int64_t limit) {
    decoder->rowColumn = 0;
    if (decoder->frameWidth == 0) {
        decoder->writeCursor = decoder->indexBuffer;
        return;
    }
    decoder->row = nextInterlacedRow(decoder->row, decoder->pass, decoder->rowStep, decoder->frameHeight);
    int64_t offset = static_cast<int64_t>(decoder->row) * decoder->frameWidth;
    if (offset > limit) offset = limit;
    decoder->writeCursor = decoder->indexBuffer + offset;
}

// Stores indices at writeCursor, as the rules store them one at a time,
// but a row piece at a time: the interlace stepping runs once per completed
// row, and indices that find the buffer full are dropped.
void storeIndices(Decoder *decoder, const uint8_t *indices, int32_t count) {
    const int64_t limit = canvasPixels(decoder);
    uint8_t *const buffer = decoder->indexBuffer;
    while (count > 0) {
        const int64_t room = limit - (decoder->writeCursor - buffer);
        if (room <= 0) return;
        if (!decoder->interlaced) {
            int32_t n = room < count ? static_cast<int32_t>(room) : count;
            std::memcpy(decoder->writeCursor, indices, static_cast<size_t>(n));
            decoder->writeCursor += n;
            return;
        }
        // Indices until the row is complete: a row of width 0 is complete
        // after every index.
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

// storeIndices for a loop that keeps the cursor and the column in locals.
inline void storeIndicesAt(Decoder *decoder, uint8_t *&cursor, int32_t &rowColumn, const uint8_t *indices,
                           int32_t count) {
    decoder->writeCursor = cursor;
    decoder->rowColumn = rowColumn;
    storeIndices(decoder, indices, count);
    cursor = decoder->writeCursor;
    rowColumn = decoder->rowColumn;
}

// ---------------------------------------------------------------- in order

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
// endless strings, and the rest of the image goes to decodeFromTables.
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

enum InOrderEnd { kImageEnded, kNotInOrder };

// Two overlapping moves of one word each: the first and the last
// sizeof(Word) indices of a string of sizeof(Word) to 2 x sizeof(Word).
template <typename Word>
inline void copyHeadAndTail(uint8_t *to, const uint8_t *from, uint32_t length) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + length - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + length - sizeof(Word), &tail, sizeof(Word));
}

// Copies a string of `length` indices from earlier output at `from` to
// `to`, with from + length <= to: the two never overlap. Short strings,
// the common case, take two overlapping fixed-size moves.
inline void copyEarlier(uint8_t *to, const uint8_t *from, uint32_t length) {
    if (length > 16)
        std::memcpy(to, from, length);
    else if (length >= 8)
        copyHeadAndTail<uint64_t>(to, from, length);
    else if (length >= 4)
        copyHeadAndTail<uint32_t>(to, from, length);
    else if (length >= 2)
        copyHeadAndTail<uint16_t>(to, from, length);
    else
        *to = *from;
}

// Every root's index, 8 bytes readable from each: roots go through the
// same 8-byte move as entries.
struct RootIndices {
    uint8_t bytes[2048 + 8];
    constexpr RootIndices() : bytes() {
        for (int i = 0; i < 2048 + 8; ++i) bytes[i] = static_cast<uint8_t>(i);
    }
};
constexpr RootIndices kRootIndices;

// The loops that keep entries as places in the output keep the roots in
// the same tables: a root's place is its index in kRootIndices, its length
// 1. Roots and entries follow each other in no order a branch predictor can
// learn, and a branch between them, mispredicted on a good part of the
// codes, cost more than the copy itself: one select of the base does it.
void seedRoots(int32_t clearCode, uint32_t *entryAt, uint16_t *entryLength) {
    for (int32_t root = 0; root < clearCode; ++root) {
        entryAt[root] = static_cast<uint32_t>(root);
        entryLength[root] = 1;
    }
}

// Where a code's string stands and its length.
inline void stringOf(int32_t code, int32_t clearCode, const uint8_t *out, const uint32_t *entryAt,
                     const uint16_t *entryLength, const uint8_t *&from, uint32_t &length) {
    const uint8_t *const base = code < clearCode ? kRootIndices.bytes : out;
    from = base + entryAt[code];
    length = entryLength[code];
}

struct InOrderOutput {
    uint8_t *out;
    uint32_t limit;
    uint32_t written;     // indices stored so far
    uint32_t nextWindow;  // where the next window starts; 0: stores are exact
    uint8_t saved[128];   // the windows ahead, at their offsets modulo 128
};

// Saves the windows from the one holding `written` on, if they lie inside
// the buffer; otherwise stores become exact.
void settleWindows(InOrderOutput *output) {
    const uint32_t window = output->written & ~63u;
    if (output->limit < 128 || window > output->limit - 128) {
        output->nextWindow = 0;
        return;
    }
    std::memcpy(output->saved + (window & 127), output->out + window, 64);
    std::memcpy(output->saved + ((window + 64) & 127), output->out + window + 64, 64);
    output->nextWindow = window + 64;
}

// Whatever the last 8-byte move ran over is put back; stores become exact.
void restoreAhead(InOrderOutput *output) {
    if (!output->nextWindow) return;
    for (uint32_t i = 0; i < 8; ++i)
        output->out[output->written + i] = output->saved[(output->written + i) & 127];
    output->nextWindow = 0;
}

// The output entered a new window: save the one after it.
void enterWindow(InOrderOutput *output) {
    const uint32_t ahead = output->nextWindow + 64;
    if (ahead > output->limit - 64) {
        restoreAhead(output);
        return;
    }
    std::memcpy(output->saved + (ahead & 127), output->out + ahead, 64);
    output->nextWindow = ahead;
    if (output->written >= ahead) settleWindows(output);  // cannot happen with moves of 8
}

// A string of up to 8 indices at `at`, moved as one word while the window
// after the output is saved; the window moves on as the output enters the
// next one. Gives where the output then stands.
inline uint32_t moveWord(InOrderOutput *output, const uint8_t *from, uint32_t at, uint32_t length,
                         bool repeat, uint32_t &nextWindow) {
    uint8_t *const out = output->out;
    uint64_t chunk;
    std::memcpy(&chunk, from, 8);
    std::memcpy(out + at, &chunk, 8);
    if (repeat) out[at + length - 1] = from[0];
    const uint32_t written = at + length;
    if (written >= nextWindow) {
        output->written = written;
        enterWindow(output);
        nextWindow = output->nextWindow;
    }
    return written;
}

// A string stored exactly: one longer than 8, or any near the end of the
// buffer. `repeat`: a code equal to the next free code, whose string is the
// previous one at `from` plus its first index once more.
void storeExactly(InOrderOutput *output, const uint8_t *from, uint32_t length, bool repeat) {
    uint8_t *const out = output->out;
    const uint32_t at = output->written;
    restoreAhead(output);
    const uint32_t room = output->limit - at;
    if (length <= room) {
        if (repeat) {
            copyEarlier(out + at, from, length - 1);
            out[at + length - 1] = from[0];
        } else {
            copyEarlier(out + at, from, length);
        }
        output->written = at + length;
    } else {
        // A string cut by the end of the buffer: in order, one index at a
        // time (the source may run into what is being written), as far as
        // the buffer goes. Every later code finds the buffer full.
        for (uint32_t i = 0; i < room; ++i) out[at + i] = from[i];
        output->written = output->limit;
    }
    settleWindows(output);
}

// Once the buffer is full, the rest of an image's codes are only read, for
// the width, the clear codes, the end and the errors: no entry needs its
// string any more, only its number. Gives the code that ends the run: -1
// (no more data), a clear code, the end code or one not yet made. Works on
// copies, as the reader and the code space of the calling loop stay in
// registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t readCodesOn(Decoder *decoder, BitReader *reader, CodeSpace *space, int32_t clearCode) {
    BitReader local = *reader;
    CodeSpace codes = *space;
    int32_t code;
    for (;;) {
        code = takeCode(decoder, local, codes.codeSize);
        if (code < 0 || static_cast<uint32_t>(code - clearCode) <= 1 || code > codes.nextCode) break;
        if (codes.nextCode < kMaxCodes) entryMade(codes);
    }
    *reader = local;
    *space = codes;
    return code;
}

// The buffer is full after a code the calling loop has taken in full:
// readCodesOn for the rest.
inline int32_t readRestOfCodes(Decoder *decoder, BitReader &reader, CodeSpace &space, int32_t clearCode) {
    BitReader local = reader;
    CodeSpace codes = space;
    const int32_t code = readCodesOn(decoder, &local, &codes, clearCode);
    reader = local;
    space = codes;
    return code;
}

// Its 24 KiB of tables are never on the stack together with those of
// another loop: each loop is a call of its own.
//
// Stores at `into`, indexBuffer or a spare buffer of at least canvasPixels
// bytes, from its start; writeCursor is left after the last index stored.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
InOrderEnd decodeInOrder(Decoder *decoder, LzwState *state, uint8_t *into) {
    uint32_t entryAt[kMaxCodes];
    uint16_t entryLength[kMaxCodes];
    InOrderOutput output;
    output.out = into;
    output.limit = static_cast<uint32_t>(canvasPixels(decoder));
    output.written = 0;
    settleWindows(&output);
    uint8_t *const out = output.out;
    BitReader reader = state->reader;
    const int32_t clearCode = state->clearCode;
    const uint32_t initialCodeSize = static_cast<uint32_t>(decoder->initialCodeSize);
    CodeSpace space = state->space;
    uint32_t previousAt = 0;  // where the previous code's string stands
    uint32_t previousLength = 0;
    InOrderEnd result = kImageEnded;
    seedRoots(clearCode, entryAt, entryLength);

    // Set-up leaves the state of a clear code; so does every clear.
    for (;;) {
        clearTable(space, clearCode, initialCodeSize);
        int32_t code;
        do {
            code = takeCode(decoder, reader, space.codeSize);
        } while (code == clearCode);  // a repeated clear is one more clear
        if (code < 0 || code == clearCode + 1) break;
        if (code > clearCode) {
            // Not a root after a clear: one index, then decodeFromTables.
            restoreAhead(&output);
            if (output.written < output.limit) out[output.written++] = static_cast<uint8_t>(code);
            state->previousCode = code;
            state->firstIndex = code;
            state->afterClear = false;
            result = kNotInOrder;
            break;
        }
        // The root after a clear: one index, no entry.
        previousAt = output.written;
        previousLength = 1;
        if (output.written < output.limit) storeExactly(&output, kRootIndices.bytes + code, 1, false);

        uint32_t written = output.written;
        uint32_t nextWindow = output.nextWindow;
        for (;;) {
            code = takeCode(decoder, reader, space.codeSize);
            if (code < 0) break;
            if (static_cast<uint32_t>(code - clearCode) <= 1) break;  // clear or end
            if (code > space.nextCode) break;
            const bool repeat = code == space.nextCode;
            // The entry is made before the copy, so that a code equal to the
            // next free code finds it; what it holds does not depend on the
            // copy.
            if (space.nextCode < kMaxCodes) {
                entryAt[space.nextCode] = previousAt;
                entryLength[space.nextCode] = static_cast<uint16_t>(previousLength + 1);
                entryMade(space);
            }
            const uint8_t *from;
            uint32_t length;
            stringOf(code, clearCode, out, entryAt, entryLength, from, length);
            const uint32_t at = written;
            previousAt = at;
            previousLength = length;
            if (length <= 8 && nextWindow) {
                written = moveWord(&output, from, at, length, repeat, nextWindow);
            } else if (at < output.limit) {
                output.written = at;
                output.nextWindow = nextWindow;
                storeExactly(&output, from, length, repeat);
                written = output.written;
                nextWindow = output.nextWindow;
                if (written == output.limit) {
                    // The buffer is full: the codes after are only read.
                    code = readRestOfCodes(decoder, reader, space, clearCode);
                    break;
                }
            }
        }
        output.written = written;
        output.nextWindow = nextWindow;
        if (code != clearCode) break;
    }
    restoreAhead(&output);
    decoder->writeCursor = out + output.written;
    state->reader = reader;
    state->space = space;
    return result;
}

// ---------------------------------------------------------------- interlaced

// An interlaced image writes its indices in the same stream order; only its
// rows are placed elsewhere, in pass order, each where its image row
// belongs. Every row of the buffer is written once, left to right, and
// nothing more is stored once the cursor meets the end of the buffer, so
// here too every string stands intact where it was written for as long as
// anything is still stored. An entry is kept as the place of its first
// index and its length, with a mark when it runs past the end of its row
// (it goes on at the start of the row that came next in pass order) or
// starts within 8 bytes of the end of the buffer. A string inside one row
// that also fits the rest of the row being written is one copy, moved 8
// bytes at a time as in decodeInOrder, with the windows kept inside the row
// being written (the bytes after it belong to rows written later); the
// other strings, few when rows are wide, are gathered a row piece at a time
// and stored through the interlace stepping.
//
// Images narrower than two windows never get the word moves, and more of
// their strings cross rows: measured, they decode faster from the tables,
// so they go there from the start; so does the rest of an image after a
// code after a clear that is not a root, as in decodeInOrder.

const int32_t kMinWidthForCopies = 128;
// In an entry's length: the string is not one run of the buffer that may be
// read 8 bytes at a time. Lengths stay far below it.
const uint32_t kCrossesRow = 0x8000;

// Where the row that starts at `rowStart` ends, or the buffer if first.
inline uint32_t rowLimit(const Decoder *decoder, uint32_t rowStart) {
    const uint64_t end = static_cast<uint64_t>(rowStart) + static_cast<uint32_t>(decoder->frameWidth);
    const uint64_t limit = static_cast<uint64_t>(canvasPixels(decoder));
    return static_cast<uint32_t>(end < limit ? end : limit);
}

// Gathers `length` indices written in stream order from offset `at` on: to
// the end of at's row, then from the start of each next row in pass order.
// The row's pass follows from its number (0 mod 8, 4 mod 8, 2 mod 4, odd).
// The source was written, so it lies inside the buffer; should it not, the
// rest reads as 0 rather than past the end.
void gatherAcrossRows(const Decoder *decoder, uint8_t *to, uint32_t at, uint32_t length) {
    const uint32_t width = static_cast<uint32_t>(decoder->frameWidth);
    const uint64_t limit = static_cast<uint64_t>(canvasPixels(decoder));
    int32_t row = static_cast<int32_t>(at / width);
    uint32_t column = at % width;
    int32_t pass = (row & 7) == 0 ? 0 : (row & 7) == 4 ? 1 : (row & 3) == 2 ? 2 : 3;
    int32_t step = pass < 2 ? 8 : pass == 2 ? 4 : 2;
    uint32_t done = 0;
    for (;;) {
        uint32_t n = width - column;
        if (n > length - done) n = length - done;
        const uint64_t from = static_cast<uint64_t>(row) * width + column;
        if (from + n > limit) {
            std::memset(to + done, 0, length - done);
            return;
        }
        std::memcpy(to + done, decoder->indexBuffer + from, n);
        done += n;
        if (done == length) return;
        row = nextInterlacedRow(row, pass, step, decoder->frameHeight);
        column = 0;
    }
}

// A string that completes the row being written, meets the end of the
// buffer or crosses a row where it was written. `root`: the string is that
// one index; otherwise it is the entry at `at`, `repeat` as in
// storeExactly. The output then moves on in the row the cursor is in.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void storeAcrossRows(Decoder *decoder, InOrderOutput *output, uint32_t &rowStart, const uint8_t *root,
                     uint32_t at, uint32_t length, bool repeat) {
    uint8_t string[kMaxCodes];
    if (root) {
        string[0] = *root;
    } else {
        gatherAcrossRows(decoder, string, at, repeat ? length - 1 : length);
        if (repeat) string[length - 1] = string[0];
    }
    restoreAhead(output);
    uint8_t *cursor = output->out + output->written;
    int32_t rowColumn = static_cast<int32_t>(output->written - rowStart);
    storeIndicesAt(decoder, cursor, rowColumn, string, static_cast<int32_t>(length));
    output->written = static_cast<uint32_t>(cursor - output->out);
    rowStart = output->written - static_cast<uint32_t>(rowColumn);
    output->limit = rowLimit(decoder, rowStart);
    settleWindows(output);
}

// Its 24 KiB of tables (and the 4 KiB of storeAcrossRows) are never on the
// stack together with those of another loop.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
InOrderEnd decodeInterlaced(Decoder *decoder, LzwState *state) {
    uint32_t entryAt[kMaxCodes];
    uint16_t entryLength[kMaxCodes];  // kCrossesRow marks a string to gather
    uint8_t *const out = decoder->indexBuffer;
    const uint32_t bufferSize = static_cast<uint32_t>(canvasPixels(decoder));
    InOrderOutput output;
    output.out = out;
    output.written = static_cast<uint32_t>(decoder->writeCursor - out);
    uint32_t rowStart = output.written - static_cast<uint32_t>(decoder->rowColumn);
    output.limit = rowLimit(decoder, rowStart);
    settleWindows(&output);
    BitReader reader = state->reader;
    const int32_t clearCode = state->clearCode;
    const uint32_t initialCodeSize = static_cast<uint32_t>(decoder->initialCodeSize);
    CodeSpace space = state->space;
    uint32_t previousAt = 0;      // where the previous code's string starts
    uint32_t previousLength = 0;  // its entry length, mark included
    InOrderEnd result = kImageEnded;
    seedRoots(clearCode, entryAt, entryLength);

    for (;;) {
        clearTable(space, clearCode, initialCodeSize);
        int32_t code;
        do {
            code = takeCode(decoder, reader, space.codeSize);
        } while (code == clearCode);
        if (code < 0 || code == clearCode + 1) break;
        if (code > clearCode) {
            // Not a root after a clear: one index, then decodeFromTables.
            const uint8_t index = static_cast<uint8_t>(code);
            if (output.written < bufferSize) storeAcrossRows(decoder, &output, rowStart, &index, 0, 1, false);
            state->previousCode = code;
            state->firstIndex = code;
            state->afterClear = false;
            result = kNotInOrder;
            break;
        }
        previousAt = output.written;
        previousLength = 1;
        if (output.written + 1 < output.limit)
            storeExactly(&output, kRootIndices.bytes + code, 1, false);
        else if (output.written < bufferSize)
            storeAcrossRows(decoder, &output, rowStart, kRootIndices.bytes + code, 0, 1, false);

        uint32_t written = output.written;
        uint32_t nextWindow = output.nextWindow;
        for (;;) {
            code = takeCode(decoder, reader, space.codeSize);
            if (code < 0) break;
            if (static_cast<uint32_t>(code - clearCode) <= 1) break;  // clear or end
            if (code > space.nextCode) break;
            const bool repeat = code == space.nextCode;
            const uint32_t at = written;
            if (space.nextCode < kMaxCodes) {
                // The previous string and this one's first index: one run if
                // the previous one was and this one follows it there.
                uint32_t made = previousLength + 1;
                if (at != previousAt + (previousLength & ~kCrossesRow) || previousAt + 8 > bufferSize)
                    made |= kCrossesRow;
                entryAt[space.nextCode] = previousAt;
                entryLength[space.nextCode] = static_cast<uint16_t>(made);
                entryMade(space);
            }
            const uint8_t *from;
            uint32_t length;
            stringOf(code, clearCode, out, entryAt, entryLength, from, length);
            previousAt = at;
            previousLength = length;
            if (length <= 8 && nextWindow) {
                written = moveWord(&output, from, at, length, repeat, nextWindow);
            } else if (at < bufferSize) {
                output.written = at;
                output.nextWindow = nextWindow;
                if (!(length & kCrossesRow) && length < output.limit - at) {
                    storeExactly(&output, from, length, repeat);
                } else {
                    storeAcrossRows(decoder, &output, rowStart, code < clearCode ? from : nullptr,
                                    code < clearCode ? 0 : entryAt[code], length & ~kCrossesRow, repeat);
                }
                written = output.written;
                nextWindow = output.nextWindow;
            } else {
                // The buffer is full: the codes after are only read.
                code = readRestOfCodes(decoder, reader, space, clearCode);
                break;
            }
        }
        output.written = written;
        output.nextWindow = nextWindow;
        if (code != clearCode) break;
    }
    restoreAhead(&output);
    decoder->writeCursor = out + output.written;
    decoder->rowColumn = static_cast<int32_t>(output.written - rowStart);
    state->reader = reader;
    state->space = space;
    return result;
}

// ---------------------------------------------------------------- from tables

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

// A string length no code may have: its walk would not end, or would hold
// more indices than the 4096 a walk may make.
enum : int32_t { kEndless = kMaxCodes + 1 };

// The tables of decodeFromTables; codes are at most 12 bits, so a prefix
// fits 16 bits, and a length is at most kEndless.
struct StringTables {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];  // the string's last index
    uint8_t first[kMaxCodes];   // the string's first index
    uint16_t length[kMaxCodes];
};

// Spells a string of `length` indices into at[0..length): `last` at the
// end, the rest from the chain of `walk` back to its root. The chain is
// followed exactly length - 1 steps, so the store stays inside the string
// whatever the tables hold.
inline void spellString(uint8_t *at, int32_t length, uint8_t last, int32_t walk,
                        const StringTables &tables) {
    at[length - 1] = last;
    if (length == 1) return;
    for (int32_t i = length - 2; i > 0; --i) {
        at[i] = tables.suffix[walk];
        walk = tables.prefix[walk];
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
void storeStringAcrossRows(Decoder *decoder, uint8_t *&cursor, int32_t &rowColumn, int32_t length,
                           uint8_t last, int32_t walk, const StringTables &tables) {
    if (decoder->interlaced && decoder->frameWidth == 0) {
        decoder->indexBuffer[0] = last;
        cursor = decoder->indexBuffer;
        rowColumn = 0;
        return;
    }
    uint8_t indexStack[kMaxCodes];
    spellString(indexStack, length, last, walk, tables);
    storeIndicesAt(decoder, cursor, rowColumn, indexStack, length);
}

// Its 24 KiB of tables (and the 4 KiB stack of storeStringAcrossRows) are
// never on the stack together with those of another loop.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void decodeFromTables(Decoder *decoder, LzwState *state) {
    StringTables tables;
    BitReader reader = state->reader;
    const int32_t clearCode = state->clearCode;
    const int32_t endCode = clearCode + 1;
    const int32_t firstEntry = clearCode + 2;
    const uint32_t initialCodeSize = static_cast<uint32_t>(decoder->initialCodeSize);
    CodeSpace space = state->space;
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
    // Without interlace no row ever completes: storeIndices then only cuts
    // at the end of the buffer.
    const int32_t rowWidth = decoder->interlaced ? decoder->frameWidth : INT32_MAX;

    for (;;) {
        const int32_t code = takeCode(decoder, reader, space.codeSize);
        if (code < 0 || code == endCode) break;
        if (code == clearCode) {
            clearTable(space, clearCode, initialCodeSize);
            afterClear = true;
            continue;
        }
        if (!afterClear && code > space.nextCode) break;

        // The string: its length, last index, and the chain before the last
        // index; and its first index, for the entry the next code makes.
        int32_t length;
        uint8_t last;
        int32_t walk;
        uint8_t first;
        if (afterClear || code < clearCode) {
            // One index: a root's, or (after a clear) any code's low 8 bits.
            length = 1;
            last = first = static_cast<uint8_t>(code);
            walk = code;
        } else if (code < space.nextCode) {
            length = tables.length[code];
            if (length > kMaxCodes) {
                // Endless, too long, or the first entry still waiting.
                if (code != firstEntry || awaited < 0 || awaited >= space.nextCode) break;
                const int32_t settled = tables.length[awaited] + 1;
                tables.length[firstEntry] = static_cast<uint16_t>(settled < kEndless ? settled : kEndless);
                tables.first[firstEntry] = tables.first[awaited];
                awaited = -1;
                length = tables.length[firstEntry];
                if (length > kMaxCodes) break;
            }
            last = tables.suffix[code];
            walk = tables.prefix[code];
            first = tables.first[code];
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
                spellString(cursor, length, last, walk, tables);
                cursor += length;
                rowColumn += length;
            } else {
                storeStringAcrossRows(decoder, cursor, rowColumn, length, last, walk, tables);
            }
        }

        if (afterClear) {
            // The code after a clear makes no entry.
            afterClear = false;
            awaited = code > endCode ? code : -1;
            previousLength = code < clearCode ? 1 : kEndless;
        } else {
            if (space.nextCode < kMaxCodes) {
                const int32_t at = space.nextCode;
                const int32_t made = previousLength + 1;
                tables.prefix[at] = static_cast<uint16_t>(previousCode);
                tables.suffix[at] = first;
                tables.first[at] = static_cast<uint8_t>(firstIndex);
                tables.length[at] = static_cast<uint16_t>(made < kEndless ? made : kEndless);
                entryMade(space);
            }
            previousLength = length;
        }
        previousCode = code;
        firstIndex = first;
    }
    decoder->writeCursor = cursor;
    if (decoder->interlaced) decoder->rowColumn = rowColumn;
    state->reader = reader;
    state->space = space;
}

// ---------------------------------------------------------------- in stream order

// An interlaced image's indices come in the same stream order as any
// other's; only where they are stored differs, and that depends on nothing
// but their order. So it can be decoded by decodeInOrder into a buffer of
// its own and its indices then stored through the interlace stepping, a row
// piece at a time, as decodeFromTables would have stored them. Every index
// stored lands on a byte of indexBuffer no earlier index reached (rows come
// once each, and past the last pass they go on below the image), and once
// one is dropped at the end of the buffer so is every later one: so the
// first canvasPixels indices in stream order are all that can be stored.
//
// previousCanvas has room for four times that, and is free while it only
// stands for zeros or for the image at the origin decoded last (decoder.h):
// its words are then not read, and are written whole before they are. A
// placed image finds it holding the frame under it (it is written before
// such an image is decoded), so only images at the origin come this way. A
// width of 0 stores every index at offset 0, where the last one counts,
// however many come before it: not this way either.
uint8_t *spareStreamOrderBuffer(const Decoder *decoder) {
    if (decoder->previousCanvasHolds == kPreviousWritten || decoder->frameWidth == 0) return nullptr;
    return reinterpret_cast<uint8_t *>(decoder->previousCanvas);
}

}  // namespace

// ---------------------------------------------------------------- the image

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

    decoder->initialCodeSize = minCodeSize + 1;
    decoder->pass = 0;
    decoder->row = 0;
    decoder->rowStep = 8;
    decoder->rowColumn = 0;

    LzwState state;
    state.reader = BitReader{nullptr, nullptr, 0, 0};  // no bits: the first code enters a sub-block
    state.clearCode = 1 << minCodeSize;
    clearTable(state.space, state.clearCode, static_cast<uint32_t>(decoder->initialCodeSize));
    state.previousCode = 0;
    state.firstIndex = 0;
    // The state after set-up is that after a clear code, so a first code
    // that is not a clear is taken as the code after one: real encoders that
    // omit the leading clear decode as intended.
    state.afterClear = true;

    if (!decoder->interlaced) {
        if (decodeInOrder(decoder, &state, decoder->indexBuffer) == kImageEnded) return 1;
    } else if (uint8_t *streamOrder = spareStreamOrderBuffer(decoder)) {
        const InOrderEnd end = decodeInOrder(decoder, &state, streamOrder);
        const int64_t count = decoder->writeCursor - streamOrder;
        decoder->writeCursor = decoder->indexBuffer;
        storeIndices(decoder, streamOrder, static_cast<int32_t>(count));
        if (end == kImageEnded) return 1;
    } else if (decoder->frameWidth >= kMinWidthForCopies) {
        if (decodeInterlaced(decoder, &state) == kImageEnded) return 1;
    }
    decodeFromTables(decoder, &state);
    return 1;
}

}  // namespace pelkin
