// The code reader of the LZW decoder: a bit position in the sub-block in
// hand, each code read by one unaligned 4-byte load at its byte, straight
// from the stream's memory.
//
// A position is the one value a code changes (it grows by the width), so a
// decoding loop keeps a single register for its reader where an
// accumulator, its count and a byte pointer took three, each on the path
// from one code to the next: 32-bit x86 has seven registers for
// everything a code keeps live, and the loops' spilled accumulator cost a
// store and a reload per code there.
//
// What a caller can see of a reader is which bytes it consumed, so this one
// consumes exactly what the bit-by-bit form does: a sub-block is entered
// (its size byte read, its data taken) only when a code needs bits that the
// sub-blocks before it no longer hold. A sub-block that reaches past the
// end of the stream is staged in blockBuffer with its missing bytes as
// 0xFF, as the plain form stores them. The data is only ever read within
// [position, size) of the source (or blockBuffer): the 4-byte load may run
// past the sub-block into the bytes after it, the next size byte among
// them, but the code it keeps lies inside the sub-block.
#ifndef PELKIN_LZW_BIT_READER_H
#define PELKIN_LZW_BIT_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/compiler.h"
#include "core/decoder.h"

namespace pelkin {

struct BitReader {
    const uint8_t *block;  // the data of the sub-block in hand
    uint32_t position;     // bits of it read, least significant bit of a byte first
    uint32_t quickEnd;     // below this position the quick read may take a code
    uint32_t size;         // its bits
};

// 4 bytes as a little-endian word, whatever the host's byte order.
inline uint32_t loadLittle32(const uint8_t *bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
#else
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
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
    int32_t readable = available;        // bytes the 4-byte load may reach from the block on
    if (size <= available) {
        reader->block = source->data + at + 1;
        source->position = at + 1 + size;
    } else {
        std::memcpy(decoder->blockBuffer, source->data + at + 1, static_cast<size_t>(available));
        std::memset(decoder->blockBuffer + available, 0xFF, static_cast<size_t>(size - available));
        reader->block = decoder->blockBuffer;
        source->position = source->size;
        readable = kBlockBufferSize;
    }
    reader->position = 0;
    reader->size = 8 * static_cast<uint32_t>(size);
    // A code read below quickEnd ends inside the sub-block whatever its
    // width (up to 12 bits), and its 4-byte load inside what is readable.
    // Only the code that crosses into the next sub-block, and one or two
    // before it, take the slow read: at the block's last 3 bytes, as a
    // bound by the sub-block alone would have it, they were 2-3 codes of
    // each block and measurably slower on small images.
    const int32_t byBits = 8 * size - 11;
    const int32_t byLoad = 8 * (readable - 3);
    const int32_t quickEnd = byBits < byLoad ? byBits : byLoad;
    reader->quickEnd = quickEnd > 0 ? static_cast<uint32_t>(quickEnd) : 0;
    return 1;
}

// A code of `width` bits from where the quick read may not go: the last
// bytes of a sub-block, and across sub-blocks. -1 when the data ends
// first; the partial code is then dropped, as the plain reader drops it.
PELKIN_NOINLINE
inline int32_t readCodeAcross(Decoder *decoder, BitReader *reader, uint32_t width) {
    uint32_t code = 0;
    uint32_t got = 0;
    while (got < width) {
        if (reader->position == reader->size) {
            if (!enterSubBlock(decoder, reader)) return -1;
            continue;
        }
        const uint32_t at = reader->position;
        const uint32_t inByte = 8 - (at & 7);
        const uint32_t take = width - got < inByte ? width - got : inByte;
        const uint32_t bits = (static_cast<uint32_t>(reader->block[at >> 3]) >> (at & 7)) & ((1u << take) - 1);
        code |= bits << got;
        got += take;
        reader->position = at + take;
    }
    return static_cast<int32_t>(code);
}

// The next code of `width` bits, or -1 when the data ends before it.
// `mask` is the largest code of that width, which the callers' code space
// keeps beside the width (codeMask): building it from the width for every
// code cost 3 instructions of some 50 a code, and more on 32-bit x86.
//
// The decoding loops keep their reader in a local BitReader whose address
// is never taken, so that it stays in registers: output stores are byte
// stores, which the compiler must assume may change any memory, and a
// reader in memory would be reloaded after every one. The rare read near
// the end of a sub-block works on a copy.
inline int32_t readCode(Decoder *decoder, BitReader &reader, uint32_t width, int32_t mask) {
    // Codes have at most 12 bits: told so, the compiler knows a code read
    // is never negative, and the loops test for the end of the data (-1)
    // only where it can come from.
    PELKIN_ASSUME(mask >= 0 && mask <= 0xFFF);
    if (reader.position < reader.quickEnd) {
        // A code starts at most 7 bits into its byte and has at most 12
        // bits: the 4 bytes from that byte on hold it.
        const uint32_t word = loadLittle32(reader.block + (reader.position >> 3));
        const int32_t code = static_cast<int32_t>(word >> (reader.position & 7)) & mask;
        reader.position += width;
        return code;
    }
    BitReader slow = reader;
    const int32_t code = readCodeAcross(decoder, &slow, width);
    reader = slow;
    return code;
}

}  // namespace pelkin

#endif
