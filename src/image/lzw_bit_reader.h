// The code reader of the LZW decoder: whole codes out of an accumulator a
// register wide (64 bits, 32 on a 32-bit target) that is refilled several
// bytes at a time, straight from the stream's memory.
//
// What a caller can see of a reader is which bytes it consumed, so this one
// consumes exactly what the bit-by-bit form does: a sub-block is entered
// (its size byte read, its data taken) only when a code needs bits that the
// sub-blocks before it no longer hold. Within the sub-block in hand it
// reads ahead freely; those bytes count as consumed either way. A
// sub-block that reaches past the end of the stream is staged in
// blockBuffer with its missing bytes as 0xFF, as the plain form stores
// them. The data is only ever read within [position, size) of the source.
#ifndef PELKIN_LZW_BIT_READER_H
#define PELKIN_LZW_BIT_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/compiler.h"
#include "core/decoder.h"

namespace pelkin {

// The accumulator is a register wide: 64 bits, or 32 on a 32-bit target,
// where 64-bit shifts take several instructions and two registers. Either
// holds a 12-bit code after one refill.
#if UINTPTR_MAX > 0xFFFFFFFFu
using BitWord = uint64_t;
#else
using BitWord = uint32_t;
#endif
const ptrdiff_t kWordBytes = sizeof(BitWord);
const uint32_t kWordBits = 8 * sizeof(BitWord);

struct BitReader {
    const uint8_t *next;  // next unread byte of the sub-block in hand
    const uint8_t *end;   // end of that sub-block's data
    BitWord bits;         // unread bits, least significant first
    uint32_t count;       // how many of them are valid
};

// kWordBytes bytes as a little-endian word, whatever the host's byte order.
inline BitWord loadLittleWord(const uint8_t *bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    BitWord word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
#else
    BitWord word = 0;
    for (ptrdiff_t i = kWordBytes - 1; i >= 0; --i) word = (word << 8) | bytes[i];
    return word;
#endif
}

// Enters the next sub-block. 0 when there is none: the size byte is
// missing, or is the block terminator, which is left to the caller (the
// position stays on it; the six exports' walker consumes it as the end of
// the data).
inline int32_t enterSubBlock(Decoder *decoder, BitReader *reader) {
    ByteSource *source = decoder->source;
    const int32_t left = bytesLeft(source);
    if (left == 0) return 0;
    const int32_t at = source->position;
    const int32_t size = source->data[at];
    if (size == 0) return 0;
    const int32_t available = left - 1;  // the data bytes after the size byte
    if (size <= available) {
        reader->next = source->data + at + 1;
        source->position = at + 1 + size;
    } else {
        std::memcpy(decoder->blockBuffer, source->data + at + 1, static_cast<size_t>(available));
        std::memset(decoder->blockBuffer + available, 0xFF, static_cast<size_t>(size - available));
        reader->next = decoder->blockBuffer;
        source->position = source->size;
    }
    reader->end = reader->next + size;
    return 1;
}

// The one refill from the sub-block in hand, for when a word or more of
// its bytes are left: as many whole bytes as the accumulator has room for. The
// bytes above the ones counted are the next ones of this sub-block, in
// order; the next refill ORs them in again at the same place.
inline void refillWord(BitReader &reader) {
    const uint32_t take = (kWordBits - 1 - reader.count) >> 3;
    reader.bits |= loadLittleWord(reader.next) << reader.count;
    reader.next += take;
    reader.count += take * 8;
}

// Makes at least `needed` (at most 25) bits valid, across sub-blocks. 0
// when the data ends first; the partial code is then dropped, as the plain
// reader drops it.
PELKIN_NOINLINE
inline int32_t fillBits(Decoder *decoder, BitReader *reader, uint32_t needed) {
    while (reader->count < needed) {
        if (reader->next == reader->end) {
            if (!enterSubBlock(decoder, reader)) return 0;
        } else if (reader->end - reader->next >= kWordBytes) {
            refillWord(*reader);
        } else {
            while (reader->next != reader->end && reader->count <= kWordBits - 8) {
                reader->bits |= static_cast<BitWord>(*reader->next++) << reader->count;
                reader->count += 8;
            }
        }
    }
    return 1;
}

// The next code of `width` bits, or -1 when the data ends before it.
// `mask` is the largest code of that width, which the callers' code space
// keeps beside the width (codeMask): building it from the width for every
// code cost 3 instructions of some 50 a code, and more on 32-bit x86.
//
// The decoding loops keep their reader in a local BitReader whose address
// is never taken, so that it stays in registers: output stores are byte
// stores, which the compiler must assume may change any memory, and a
// reader in memory would be reloaded after every one. The common refill is
// inline; the rare one that enters a sub-block works on a copy.
inline int32_t readCode(Decoder *decoder, BitReader &reader, uint32_t width, int32_t mask) {
    if (reader.count < width) {
        if (reader.end - reader.next >= kWordBytes) {
            refillWord(reader);
        } else {
            BitReader slow = reader;
            const int32_t filled = fillBits(decoder, &slow, width);
            reader = slow;
            if (!filled) return -1;
        }
    }
    // Codes have at most 12 bits: told so, the compiler knows a code read
    // is never negative, and the loops test for the end of the data (-1)
    // only where it can come from.
    PELKIN_ASSUME(mask >= 0 && mask <= 0xFFF);
    const int32_t code = static_cast<int32_t>(reader.bits) & mask;
    reader.bits >>= width;
    reader.count -= width;
    return code;
}

}  // namespace pelkin

#endif
