// The LZW decoder: one image's table-based image data, from its minimum
// code size byte on, decoded into a buffer in stream order.
//
// Which loop runs when:
//
//   decodeInOrder     from the first code on, for as long as the code after
//                     every clear is a root (every real encoder's data):
//                     every string already stands in the output, so a code
//                     is one copy from earlier output, moved a word
//                     (kMoveBytes) at a time.
//   decodeFromTables  what decodeInOrder hands over after a code after a
//                     clear that is not a root (strings are spelled out
//                     from prefix and suffix tables, decided from a length
//                     kept per entry), and the whole of the data for
//                     decodeLastIndices.
//   readCodesOn       once a string of decodeInOrder has filled the buffer:
//                     the codes after it only read, for the width, the end
//                     and the errors, which decide where the data ends, up
//                     to a clear code (decodeInOrder then goes on, finding
//                     the buffer full: it decides each code as before and
//                     stores nothing).
//
// Every loop does O(1) work per code plus the indices it stores. The code
// reader is lzw_bit_reader.h; the image around the data, image_decoder.cpp.
#include "image/lzw_decoder.h"

#include <cstdint>
#include <cstring>

#include "core/compiler.h"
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

// Everything a loop needs to go on where another stopped, and the code
// that ended the last one: -1 (no more data), the end code, or a code
// decoding stops at.
struct LzwState {
    BitReader reader;
    int32_t clearCode;
    uint32_t initialCodeSize;
    CodeSpace space;
    int32_t previousCode;
    int32_t firstIndex;  // of the string written last
    bool afterClear;     // the next code is the one after a clear
    int32_t lastCode;
};

// ---------------------------------------------------------------- in order

// The indices are written one after the other from the start of the
// output, so every string an entry stands for is already there, intact,
// where it was last written: an entry is kept as that place and a length,
// and a code is one copy from earlier output.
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
// the strings any more: the codes after the one that fills it (or, when a
// move filled it, after the next) are only read (readCodesOn), for the
// width, the end and the errors, which decide where decoding stops, up to
// a clear code. After that clear the loop's first code finds the buffer
// full and hands the rest to readCodesOn again.
//
// Strings of up to kMoveBytes indices, nearly all of them, are moved as one
// word of kMoveBytes, and strings of up to kLongMoveBytes as four such
// words, so up to kLongMoveBytes - 1 bytes past a string's end are written
// before the next code overwrites them. The decoder must not leave them
// changed: the bytes of the output it does not reach keep what they held
// (indexBuffer keeps the previous image's indices there). So the bytes
// ahead of the output are saved before they can be hit: the buffer is seen
// as windows of kWindow bytes, and when the output enters window k, window
// k + 1 is saved whole into a ring of two windows (nothing reaches it yet:
// the output stands at most kLongMoveBytes bytes into window k). Wherever
// decoding stops, the kLongMoveBytes bytes after the output are put back
// from the ring. A longer string that ends inside window k + 1 is copied
// as it is and needs no more than the next window saved. All this runs
// while window k + 1 lies inside the buffer and its spare bytes (bytes
// after it that may be overwritten: indexBuffer has kIndexBufferSpare of
// them), which also keeps every move inside them; without spare bytes,
// strings near the end are stored exactly. A move that runs past the end
// of the buffer into the spare bytes fills the buffer: the output stops at
// its end.

enum InOrderEnd { kImageEnded, kNotInOrder };

// The word a short string is moved in: 16 bytes where one instruction moves
// them (SSE2, which every x86-64 processor has), else 8. On x86-64 the
// strings of 9 to 16 indices, common in flat areas and transparent runs,
// then take the move in place of an exact copy at no cost to the others;
// on 32-bit x86 a 16-byte move is four moves of 4 bytes and costs every
// string.
#if defined(__SSE2__)
constexpr uint32_t kMoveBytes = 16;
#else
constexpr uint32_t kMoveBytes = 8;
#endif
// Four words: the long runs of one index that transparent areas and flat
// colour make (stickers, placed frames) took an exact copy, a call and
// memcpy's, for every string past one word.
constexpr uint32_t kLongMoveBytes = 4 * kMoveBytes;
// The window: entering one is a branch the loop mispredicts and a copy of a
// window, so the larger it is the rarer both (256 bytes, against 64, made
// large images' decoding 5-10 % faster on x86-64), as long as two windows
// fit the spare bytes: near the end of a buffer without that much beyond
// it, stores are exact, which is what made larger windows slower on small
// images.
constexpr uint32_t kWindow = 256;
static_assert(kLongMoveBytes <= kWindow && 2 * kWindow <= kIndexBufferSpare, "a move stays inside the saved window");
static_assert(2 * kWindow + 256 + kMoveBytes <= kIndexBufferSpare, "the roots of 8-bit codes fit the spare bytes");

// Which way the in-order loop's window and width tests nearly always go,
// told to the compiler on x86-64, where it then lays the common path out
// with fewer taken jumps (small images 3-8 % faster). On 32-bit x86 the
// same hints made them 2-5 % slower, and are left out.
#if defined(__x86_64__) && defined(__GNUC__)
#define PELKIN_LZW_EXPECT(condition, value) __builtin_expect(!!(condition), value)
#else
#define PELKIN_LZW_EXPECT(condition, value) (condition)
#endif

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

// Every root's index, kMoveBytes readable from each: roots go through the
// same move as entries.
struct RootIndices {
    uint8_t bytes[2048 + kMoveBytes];
    constexpr RootIndices() : bytes() {
        for (uint32_t i = 0; i < 2048 + kMoveBytes; ++i) bytes[i] = static_cast<uint8_t>(i);
    }
};
constexpr RootIndices kRootIndices;

// The roots are kept in the same tables as the entries, with length 1.
// Roots and entries follow each other in no order a branch predictor can
// learn, and a branch between them, mispredicted on a good part of the codes,
// cost more than the copy itself. Where the spare bytes hold them beside two
// windows (kIndexBufferSpare does for codes of up to 8 bits), the roots'
// indices are copied to the end of the spare bytes, and a root's place is
// its index there: every string is then at out + place, and a code costs no
// select of the base, nor the registers the select needs (8-12 % faster on
// every kind of image on x86-64). Elsewhere a root's place is its index in
// kRootIndices, and a select of the base picks between the two.
//
// Every image seeds them, so a small one pays for it as for a good part of
// its codes: they are copied from tables made once, which memcpy moves in
// whole vector words where a loop, on 32-bit x86, stores them one by one
// (as it does the places of roots in the output: kRootsInOutputMinimum).
struct RootEntries {
    uint32_t at[2048];
    uint16_t length[2048];
    constexpr RootEntries() : at(), length() {
        for (int i = 0; i < 2048; ++i) {
            at[i] = static_cast<uint32_t>(i);
            length[i] = 1;
        }
    }
};
constexpr RootEntries kRootEntries;

// A root's place is rootStart + its index (rootStart 0: its index in
// kRootIndices). The clear and end codes get length 0, which no string has:
// the loop tells them from the others by the length it loads anyway, and no
// entry is ever made at either.
void seedRoots(int32_t clearCode, uint32_t rootStart, uint32_t *entryAt, uint16_t *entryLength) {
    if (rootStart == 0)
        std::memcpy(entryAt, kRootEntries.at, static_cast<size_t>(clearCode) * sizeof *entryAt);
    else
        for (int32_t i = 0; i < clearCode; ++i) entryAt[i] = rootStart + static_cast<uint32_t>(i);
    std::memcpy(entryLength, kRootEntries.length, static_cast<size_t>(clearCode) * sizeof *entryLength);
    entryAt[clearCode] = entryAt[clearCode + 1] = 0;
    entryLength[clearCode] = entryLength[clearCode + 1] = 0;
}

// Where a code's string stands, base + place, and its length (with
// rootsInOutput every string is in the output). The caller adds the place
// to the base only where it copies the string: the places of entries made
// once the buffer is full are not places in it.
template <bool rootsInOutput>
inline void stringOf(int32_t code, int32_t clearCode, const uint8_t *out, const uint32_t *entryAt,
                     const uint16_t *entryLength, const uint8_t *&base, uint32_t &place, uint32_t &length) {
    base = !rootsInOutput && code < clearCode ? kRootIndices.bytes : out;
    place = entryAt[code];
    length = entryLength[code];
}

struct InOrderOutput {
    uint8_t *out;
    uint32_t limit;
    uint32_t reach;       // limit and the spare bytes after it
    uint32_t written;     // indices stored so far
    uint32_t nextWindow;  // where the next window starts; 0: stores are exact
    uint8_t saved[2 * kWindow];  // the windows ahead, at their offsets modulo 2 * kWindow
};

// The window from `start` on saved into the ring, over the one two before.
inline void saveWindow(InOrderOutput *output, uint32_t start) {
    std::memcpy(output->saved + (start & (2 * kWindow - 1)), output->out + start, kWindow);
}

// Where the fast loop next has to stop: the next window, or the end of the
// buffer if that comes first (only with spare bytes can it); 0 while
// stores are exact.
inline uint32_t boundaryOf(const InOrderOutput *output) {
    return output->nextWindow < output->limit ? output->nextWindow : output->limit;
}

// Saves the windows from the one holding `written` on, if they lie inside
// the buffer and its spare bytes; otherwise stores become exact.
void settleWindows(InOrderOutput *output) {
    const uint32_t window = output->written & ~(kWindow - 1);
    if (output->reach < 2 * kWindow || window > output->reach - 2 * kWindow) {
        output->nextWindow = 0;
        return;
    }
    saveWindow(output, window);
    saveWindow(output, window + kWindow);
    output->nextWindow = window + kWindow;
}

// Whatever the last move ran over is put back; stores become exact.
void restoreAhead(InOrderOutput *output) {
    if (!output->nextWindow) return;
    for (uint32_t i = 0; i < kLongMoveBytes; ++i)
        output->out[output->written + i] = output->saved[(output->written + i) & (2 * kWindow - 1)];
    output->nextWindow = 0;
}

// The output reached its boundary: it entered a new window, whose next one
// is saved, or it filled the buffer (only spare bytes lay beyond).
void enterWindow(InOrderOutput *output) {
    if (output->written >= output->limit) {
        output->written = output->limit;
        output->nextWindow = 0;
        return;
    }
    const uint32_t ahead = output->nextWindow + kWindow;
    if (ahead > output->reach - kWindow) {
        restoreAhead(output);
        return;
    }
    saveWindow(output, ahead);
    output->nextWindow = ahead;
    if (output->written >= ahead) settleWindows(output);  // cannot happen: no store passes the saved window
}

// A string of up to `moveBytes` indices at `at`, moved whole while the
// window after the output is saved; the window moves on as the output enters
// the next one, and the move stops at the end of the buffer. `boundary` is the
// loop's boundaryOf. Gives where the output then stands.
// (Only bytes below the output are ever the string's: a repeat's source
// overlaps its target from the output on, and its last index is put right
// after the move.)
template <uint32_t moveBytes>
inline uint32_t moveWord(InOrderOutput *output, const uint8_t *from, uint32_t at, uint32_t length,
                         bool repeat, uint32_t &boundary) {
    uint8_t *const out = output->out;
    struct Word {
        uint8_t bytes[moveBytes];
    } word;
    std::memcpy(&word, from, moveBytes);
    std::memcpy(out + at, &word, moveBytes);
    if (repeat) out[at + length - 1] = from[0];
    uint32_t written = at + length;
    if (PELKIN_LZW_EXPECT(written >= boundary, 0)) {
        output->written = written;
        enterWindow(output);
        boundary = boundaryOf(output);
        written = output->written;
    }
    return written;
}

// base + place, added as addresses: once the buffer is full a place is no
// place in it (and a pointer may not be made from it), but storeExactly,
// which is then handed it, copies nothing from it.
inline const uint8_t *addressOf(const uint8_t *base, uint32_t place) {
    return reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(base) + place);
}

// A string stored exactly: one longer than kLongMoveBytes, or any near the
// end of the buffer (none once it is full). `repeat`: a code equal to the
// next free code, whose string is the previous one at `from` plus its first
// index once more. A long string
// that ends inside the window after the output's and before the end of the
// buffer is copied over what the last move ran over (it covers all of it),
// and the windows only move on.
void storeExactly(InOrderOutput *output, const uint8_t *from, uint32_t length, bool repeat) {
    uint8_t *const out = output->out;
    const uint32_t at = output->written;
    const uint32_t end = at + length;
    if (output->nextWindow && end < output->nextWindow + kWindow && end < output->limit) {
        if (repeat) {
            copyEarlier(out + at, from, length - 1);
            out[end - 1] = from[0];
        } else {
            copyEarlier(out + at, from, length);
        }
        output->written = end;
        // The copy is exact and ends inside the saved window: nothing past
        // `end` was run over, so nothing is put back. The window after it
        // is saved while it lies inside the reach; beyond that stores are
        // exact (putting back the bytes after the output there would write
        // past the reach, or over bytes of a window never saved).
        if (end >= output->nextWindow) {
            const uint32_t ahead = output->nextWindow + kWindow;
            if (ahead > output->reach - kWindow) {
                output->nextWindow = 0;
            } else {
                saveWindow(output, ahead);
                output->nextWindow = ahead;
            }
        }
        return;
    }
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
    if (output->written < output->limit) settleWindows(output);
}

// Once the buffer is full, the rest of an image's codes are only read, for
// the width, the clear codes, the end and the errors: no entry needs its
// string any more, only its number. Gives the code that ends the run: -1
// (no more data), a clear code, the end code or one not yet made. Works on
// copies, as the reader and the code space of the calling loop stay in
// registers.
PELKIN_NOINLINE
int32_t readCodesOn(Decoder *decoder, BitReader *reader, CodeSpace *space, int32_t clearCode) {
    BitReader local = *reader;
    CodeSpace codes = *space;
    int32_t code = -1;
    bool ended = false;
    while (codes.nextCode < kMaxCodes) {
        code = readCode(decoder, local, codes.codeSize, codes.codeMask);
        if (code < 0 || static_cast<uint32_t>(code - clearCode) <= 1 || code > codes.nextCode) {
            ended = true;
            break;
        }
        entryMade(codes);
    }
    // A full table: every code of 12 bits is made, so only the clear and
    // end codes and the end of the data end the run (one test less a code,
    // for data that runs on far past a full table).
    while (!ended) {
        code = readCode(decoder, local, codes.codeSize, codes.codeMask);
        ended = code < 0 || static_cast<uint32_t>(code - clearCode) <= 1;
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
// Stores at out[0..limit) from its start; `stored` is left at the number
// of indices stored.
template <bool rootsInOutput>
PELKIN_NOINLINE PELKIN_HOT_ALIGNED InOrderEnd decodeInOrderOf(Decoder *decoder, LzwState *state, uint8_t *out,
                                                              uint32_t limit, uint32_t spare, uint32_t &stored) {
    uint32_t entryAt[kMaxCodes + 1];
    uint16_t entryLength[kMaxCodes + 1];
    InOrderOutput output;
    output.out = out;
    output.limit = limit;
    output.reach = limit + (spare < UINT32_MAX - limit ? spare : UINT32_MAX - limit);
    output.written = 0;
    const int32_t clearCode = state->clearCode;
    // The roots' indices at the end of the spare bytes, out of the windows'
    // reach: no store reaches them.
    uint32_t rootStart = 0;
    if (rootsInOutput) {
        const uint32_t rootBytes = static_cast<uint32_t>(clearCode) + kMoveBytes;
        rootStart = output.reach - rootBytes;
        output.reach = rootStart;
        std::memcpy(out + rootStart, kRootIndices.bytes, rootBytes);
    }
    settleWindows(&output);
    BitReader reader = state->reader;
    const uint32_t initialCodeSize = state->initialCodeSize;
    CodeSpace space = state->space;
    InOrderEnd result = kImageEnded;
    int32_t code;
    seedRoots(clearCode, rootStart, entryAt, entryLength);

    // Set-up leaves the state of a clear code; so does every clear.
    for (;;) {
        clearTable(space, clearCode, initialCodeSize);
        do {
            code = readCode(decoder, reader, space.codeSize, space.codeMask);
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
        if (output.written < output.limit) storeExactly(&output, kRootIndices.bytes + code, 1, false);

        uint32_t written = output.written;
        uint32_t boundary = boundaryOf(&output);
        // The previous code's string ends where the output stands, so its
        // place is written - previousLength and needs no register of its
        // own (32-bit x86 has too few for what a code keeps live). Once the
        // buffer is full that place is wrong, but nothing is copied any
        // more: the boundary is 0 and every store is skipped (stringOf).
        uint32_t previousLength = 1;
        for (;;) {
            code = readCode(decoder, reader, space.codeSize, space.codeMask);
            if (code < 0 || code > space.nextCode) break;
            const bool repeat = code == space.nextCode;
            // The entry is made before the copy, so that a code equal to the
            // next free code finds it; what it holds does not depend on the
            // copy. A full table makes none: its slot kMaxCodes, which no
            // code names, takes what is stored. Below the width's largest
            // code there is room and the width stays: one test for the
            // common case. A clear or end code makes one too, which does
            // not matter: a clear empties the table, the end ends it.
            entryAt[space.nextCode] = written - previousLength;
            entryLength[space.nextCode] = static_cast<uint16_t>(previousLength + 1);
            if (PELKIN_LZW_EXPECT(space.nextCode < space.codeMask, 1))
                ++space.nextCode;
            else if (space.nextCode < kMaxCodes)
                entryMade(space);
            const uint8_t *base;
            uint32_t place, length;
            stringOf<rootsInOutput>(code, clearCode, out, entryAt, entryLength, base, place, length);
            if (length == 0) break;  // the clear or end code
            const uint32_t at = written;
            previousLength = length;
            // A move that fills the buffer leaves the boundary 0: the next
            // code finds the buffer full in the last branch, which stores
            // nothing there and hands the rest to readCodesOn (without it,
            // data that runs on far beyond a buffer filled by a move was
            // left to this loop, at three times the cost).
            if (PELKIN_LIKELY(length <= kMoveBytes && boundary)) {
                written = moveWord<kMoveBytes>(&output, base + place, at, length, repeat, boundary);
            } else if (length <= kLongMoveBytes && boundary) {
                written = moveWord<kLongMoveBytes>(&output, base + place, at, length, repeat, boundary);
            } else if (at <= output.limit) {
                output.written = at;
                storeExactly(&output, addressOf(base, place), length, repeat);
                written = output.written;
                boundary = boundaryOf(&output);
                if (written == output.limit) {
                    // The buffer is full: the codes after are only read.
                    code = readRestOfCodes(decoder, reader, space, clearCode);
                    break;
                }
            }
        }
        output.written = written;
        if (code != clearCode) break;
    }
    restoreAhead(&output);
    stored = output.written;
    state->reader = reader;
    state->space = space;
    state->lastCode = code;
    return result;
}

// On 32-bit x86, below this many indices an image has too few codes to pay
// for placing the roots in the output: their places are an add each, made
// one by one there (16 x 16 frames ran 5 % slower), where x86-64 makes them
// four at a time and gains even on those.
#if defined(__x86_64__)
constexpr uint32_t kRootsInOutputMinimum = 0;
#else
constexpr uint32_t kRootsInOutputMinimum = 512;
#endif

// With rootsInOutput where the spare bytes hold the roots' indices (and
// their word's reach) after two windows.
InOrderEnd decodeInOrder(Decoder *decoder, LzwState *state, uint8_t *out, uint32_t limit, uint32_t spare,
                         uint32_t &stored) {
    const uint32_t rootBytes = static_cast<uint32_t>(state->clearCode) + kMoveBytes;
    if (limit >= kRootsInOutputMinimum && spare >= rootBytes + 2 * kWindow && limit <= UINT32_MAX - spare)
        return decodeInOrderOf<true>(decoder, state, out, limit, spare, stored);
    return decodeInOrderOf<false>(decoder, state, out, limit, spare, stored);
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
// fits 16 bits, and a length is at most kEndless. first and length are
// this loop's own, what lets it decide a code without walking.
struct StringTables {
    uint16_t prefixTable[kMaxCodes];
    uint8_t suffixTable[kMaxCodes];  // the string's last index
    uint8_t first[kMaxCodes];        // the string's first index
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
        at[i] = tables.suffixTable[walk];
        walk = tables.prefixTable[walk];
    }
    at[0] = static_cast<uint8_t>(walk);
}

// A string that meets the end of the output: as much of it as fits. With
// `lastOnly` (decodeLastIndices) every string's last index goes to the
// output's first byte instead, the cursor staying before it, and
// `lastStored` becomes 1.
PELKIN_NOINLINE
void storeCut(uint8_t *&cursor, uint8_t *end, bool lastOnly, uint32_t &lastStored, int32_t length, uint8_t last,
              int32_t walk, const StringTables &tables) {
    if (lastOnly) {
        *cursor = last;
        lastStored = 1;
        return;
    }
    uint8_t indexStack[kMaxCodes];
    spellString(indexStack, length, last, walk, tables);
    const int64_t room = end - cursor;
    const size_t n = static_cast<size_t>(length < room ? length : room);
    std::memcpy(cursor, indexStack, n);
    cursor += n;
}

// Its 24 KiB of tables (and the 4 KiB stack of storeCut) are never on the
// stack together with those of another loop.
//
// Stores at out[stored..limit), or with `lastOnly` as storeCut says;
// `stored` is left at the number of indices stored.
PELKIN_NOINLINE
void decodeFromTables(Decoder *decoder, LzwState *state, uint8_t *out, uint32_t limit, uint32_t &stored,
                      bool lastOnly) {
    StringTables tables;
    BitReader reader = state->reader;
    const int32_t clearCode = state->clearCode;
    const int32_t endCode = clearCode + 1;
    const int32_t firstEntry = clearCode + 2;
    const uint32_t initialCodeSize = state->initialCodeSize;
    CodeSpace space = state->space;
    int32_t previousCode = state->previousCode;
    // The previous code's string: its length and first index.
    int32_t previousLength = previousCode < clearCode ? 1 : kEndless;
    int32_t firstIndex = state->firstIndex;
    bool afterClear = state->afterClear;
    // The table code after the clear while firstEntry waits for it; -1 when
    // nothing waits.
    int32_t awaited = afterClear || previousCode < clearCode ? -1 : previousCode;
    uint8_t *const end = out + limit;
    // Strings are spelled in place while they fit before spellEnd; with
    // lastOnly none is, and storeCut takes each.
    uint8_t *const spellEnd = lastOnly ? out : end;
    uint8_t *cursor = out + stored;
    uint32_t lastStored = 0;
    int32_t code;

    for (;;) {
        code = readCode(decoder, reader, space.codeSize, space.codeMask);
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
            last = tables.suffixTable[code];
            walk = tables.prefixTable[code];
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

        if (spellEnd - cursor >= length) {
            spellString(cursor, length, last, walk, tables);
            cursor += length;
        } else if (cursor != end) {
            storeCut(cursor, end, lastOnly, lastStored, length, last, walk, tables);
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
                tables.prefixTable[at] = static_cast<uint16_t>(previousCode);
                tables.suffixTable[at] = first;
                tables.first[at] = static_cast<uint8_t>(firstIndex);
                tables.length[at] = static_cast<uint16_t>(made < kEndless ? made : kEndless);
                entryMade(space);
            }
            previousLength = length;
        }
        previousCode = code;
        firstIndex = first;
    }
    stored = lastOnly ? lastStored : static_cast<uint32_t>(cursor - out);
    state->reader = reader;
    state->space = space;
    state->lastCode = code;
}

// ---------------------------------------------------------------- the data

// More than this many indices no image holds (65535 x 65535 is less), and
// the loops count their output in 32 bits.
const int64_t kMaxStored = 0xFFFFFFFF;

// The data from its minimum code size byte on, into out[0..capacity), with
// `spare` bytes after it free to overwrite; with lastOnly, as storeCut says.
ImageData decodeCodes(Decoder *decoder, uint8_t *out, int64_t capacity, int64_t spare, bool lastOnly) {
    ByteSource *source = decoder->source;
    const uint32_t limit = static_cast<uint32_t>(capacity < 0 ? 0 : capacity > kMaxStored ? kMaxStored : capacity);
    const int32_t minCodeSize = readByte(source);
    // No code size at all (the stream ran out), or one whose first free
    // code would not fit the 4096-entry table: nothing can be decoded, so
    // nothing is stored.
    if (minCodeSize < 0) return ImageData{0, kDataCut};
    if (minCodeSize > 11) return ImageData{0, kDataStopped};

    LzwState state;
    state.reader = BitReader{nullptr, 0, 0, 0};  // no bits: the first code enters a sub-block
    state.clearCode = 1 << minCodeSize;
    state.initialCodeSize = static_cast<uint32_t>(minCodeSize + 1);
    clearTable(state.space, state.clearCode, state.initialCodeSize);
    state.previousCode = 0;
    state.firstIndex = 0;
    // The state after set-up is that after a clear code, so a first code
    // that is not a clear is taken as the code after one: real encoders that
    // omit the leading clear decode as intended.
    state.afterClear = true;
    state.lastCode = -1;

    uint32_t stored = 0;
    const uint32_t spareBytes = static_cast<uint32_t>(spare <= 0 ? 0 : spare > kMaxStored ? kMaxStored : spare);
    if (lastOnly || decodeInOrder(decoder, &state, out, limit, spareBytes, stored) == kNotInOrder)
        decodeFromTables(decoder, &state, out, limit, stored, lastOnly);

    int32_t end = kDataStopped;
    if (state.lastCode == state.clearCode + 1) {
        end = kDataEndCode;
    } else if (state.lastCode < 0) {
        // The reader stops at a size byte 0 and leaves the source on it;
        // anywhere else the stream ran out.
        const bool onTerminator = bytesLeft(source) > 0 && source->data[source->position] == 0;
        end = onTerminator ? kDataTerminator : kDataCut;
    }
    return ImageData{stored, end};
}

}  // namespace

ImageData decodeImageData(Decoder *decoder, uint8_t *out, int64_t capacity, int64_t spare) {
    return decodeCodes(decoder, out, capacity, spare, false);
}

ImageData decodeLastIndices(Decoder *decoder, uint8_t *out, int64_t capacity) {
    return decodeCodes(decoder, out, capacity, 0, true);
}

}  // namespace pelkin
