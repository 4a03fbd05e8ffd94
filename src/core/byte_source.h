// The one way in for every byte of a stream: a read cursor over memory.
//
// Reading past the end is not an error: readByte yields -1 and the parsers
// carry on with that value. Much of the behaviour on truncated streams
// follows from the exact rules here. The other readers of the data (the
// frame scan, the LZW bit reader and the colour tables) index it directly
// for speed; each asks bytesLeft how far it may read, reads within
// [position, position + bytesLeft), and leaves the position exactly where
// these functions would.
#ifndef PELKIN_BYTE_SOURCE_H
#define PELKIN_BYTE_SOURCE_H

#include <cstdint>

namespace pelkin {

enum : int32_t { kSourceNone = 0, kSourceMemory = 1 };

struct ByteSource {
    const uint8_t *data;  // not owned
    int32_t kind;         // kSourceNone: every read yields -1
    int32_t size;         // zero or negative: no bytes at all
    int32_t position;     // may pass size only through skipBytes
};

// The bytes from the position to the end of the data: 0 at the end or
// past it, without data, and (bounded on both sides, though no caller moves
// it there) before the start.
inline int32_t bytesLeft(const ByteSource *source) {
    if (source->kind == kSourceNone || source->position < 0 || source->position >= source->size) return 0;
    return source->size - source->position;
}

// 0..255, or -1 at the end of the data (position then stays put).
inline int32_t readByte(ByteSource *source) {
    if (bytesLeft(source) == 0) return -1;
    return source->data[source->position++];
}

// Little-endian. A missing byte reads as -1, whose bits are all set, so it
// shows as 0xFF in the result: 0xFF00 + low when only the high byte is
// missing, 0xFFFF when both are.
inline int32_t readU16(ByteSource *source) {
    uint32_t low = static_cast<uint32_t>(readByte(source));
    uint32_t high = static_cast<uint32_t>(readByte(source));
    return static_cast<int32_t>(((high << 8) | low) & 0xFFFFu);
}

// Moves without reading or checking; the position may pass the end, after
// which every read yields -1 until a seekTo. Saturates rather than wrap.
inline void skipBytes(ByteSource *source, int32_t count) {
    int64_t next = static_cast<int64_t>(source->position) + count;
    if (next > INT32_MAX) next = INT32_MAX;
    if (next < INT32_MIN) next = INT32_MIN;
    source->position = static_cast<int32_t>(next);
}

// An offset equal to size is accepted (the end); beyond it, nothing moves.
inline void seekTo(ByteSource *source, int32_t offset) {
    if (offset <= source->size) source->position = offset;
}

}  // namespace pelkin

#endif
