#include "stream/frame_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define PELKIN_SCAN_X86 1
#endif

namespace pelkin {

// The scan does not follow the block structure: a 0x2C or a 21 F9 04 counts
// wherever it stands, inside colour tables and image data too. The frame
// count, the seek table and the reported delay are what this pass finds, so
// it is kept exactly as it is, false candidates and all.
//
//   2C  left:u16 top:u16 width:u16 height:u16     candidate image
//   21 F9 04  packed  delay:u16  index  00         Graphic Control Extension
//
// Only a 0x2C or a 0x21 makes the scan do anything but read on, so it goes
// straight to the next of them (a search, below) and handles it exactly as
// if it had read every byte before it one at a time.

namespace {

// Without SIMD: memchr for each byte, the fastest search the platform has
// without it. The place of the next 0x2C and of the next 0x21 are kept: the
// scan only moves forward, so a search is repeated only once the scan has
// passed what it found.
struct TwoSearches {
    int32_t nextSeparator = -1;
    int32_t nextIntroducer = -1;

    static int32_t nextOf(const uint8_t *data, int32_t from, int32_t size, uint8_t value) {
        const void *hit = std::memchr(data + from, value, static_cast<size_t>(size - from));
        if (!hit) return size;
        return static_cast<int32_t>(static_cast<const uint8_t *>(hit) - data);
    }
    int32_t operator()(const uint8_t *data, int32_t from, int32_t size) {
        if (nextSeparator < from) nextSeparator = nextOf(data, from, size, 0x2C);
        if (nextIntroducer < from) nextIntroducer = nextOf(data, from, size, 0x21);
        return nextSeparator < nextIntroducer ? nextSeparator : nextIntroducer;
    }
};

inline uint32_t u16At(const uint8_t *at) { return at[0] | static_cast<uint32_t>(at[1]) << 8; }

void listCandidate(Decoder *decoder, int32_t left, int32_t top, int32_t width, int32_t height,
                   int32_t offset) {
    bool wholeCanvas = width == decoder->canvasWidth && height == decoder->canvasHeight;
    bool inside = left + width <= decoder->canvasWidth && top + height <= decoder->canvasHeight;
    // Past 1024 candidates the scan goes on without listing, so a later
    // extension still sets the delay.
    if ((wholeCanvas || inside) && decoder->frameCount < kMaxFrames)
        decoder->frameOffsets[decoder->frameCount++] = offset;
}

// A 0x2C at `at` with its eight bytes all inside the data.
inline void testCandidate(Decoder *decoder, const uint8_t *bytes, int32_t at) {
    listCandidate(decoder, static_cast<int32_t>(u16At(bytes + 1)), static_cast<int32_t>(u16At(bytes + 3)),
                  static_cast<int32_t>(u16At(bytes + 5)), static_cast<int32_t>(u16At(bytes + 7)), at);
}

template <typename Search>
void scanWith(Decoder *decoder, ByteSource *source, Search search) {
    for (;;) {
        // What readByte would say at the end of the data.
        if (source->kind == kSourceNone || source->position < 0 || source->position >= source->size)
            return;
        const int32_t at = search(source->data, source->position, source->size);
        // at is at most size: every byte before it has been read.
        const uint8_t *bytes = source->data + at;
        if (at <= source->size - 9 && bytes[0] == 0x2C) {
            // The descriptor's eight bytes are all there: read them at once.
            testCandidate(decoder, bytes, at);
            source->position = at + 9;
            continue;
        }
        if (at <= source->size - 2 && bytes[0] == 0x21 && bytes[1] != 0xF9) {
            source->position = at + 2;  // the label is not looked at again
            continue;
        }
        // Near the end of the data, and every Graphic Control Extension:
        // byte by byte, as the rules are written.
        source->position = at;
        int32_t byte = readByte(source);
        if (byte < 0) return;
        if (byte == 0x2C) {
            int32_t left = readU16(source);
            int32_t top = readU16(source);
            int32_t width = readU16(source);
            int32_t height = readU16(source);
            listCandidate(decoder, left, top, width, height, source->position - 9);
        } else {
            if (readByte(source) != 0xF9) continue;
            if (readByte(source) != 4) continue;
            skipBytes(source, 1);  // packed fields
            decoder->delay = readU16(source);
            skipBytes(source, 2);  // transparent index, terminator
        }
    }
}

#ifdef PELKIN_SCAN_X86
inline bool isMarker(uint8_t byte) { return byte == 0x2C || byte == 0x21; }

// The rules applied to every marker from `position`, where the scan's state
// is exact, until the scan stands past `through`; the new position. Every
// byte read lies within 9 of `through`, inside the data.
inline int32_t walkExactly(Decoder *decoder, const uint8_t *data, int32_t position, int32_t through) {
    while (position <= through) {
        const uint8_t *bytes = data + position;
        if (!isMarker(bytes[0])) {
            ++position;
            continue;
        }
        const int32_t at = position;
        if (bytes[0] == 0x2C) {
            testCandidate(decoder, bytes, at);
            position = at + 9;
        } else if (bytes[1] != 0xF9) {
            position = at + 2;  // the label is not looked at again
        } else if (bytes[2] != 4) {
            position = at + 3;  // nor is the size byte
        } else {
            decoder->delay = static_cast<int32_t>(u16At(bytes + 4));  // after the packed fields
            position = at + 8;  // past the index and the terminator
        }
    }
    return position;
}

// A place from which the rules can be applied afresh to reach `at`: the
// latest place at or before it, `at` itself or a marker, with no marker
// among the eight bytes before it (a marker consumes at most the eight
// bytes after it, so the scan reaches that place wherever it came from),
// or `exact`, where the scan's state is known, whichever is later.
inline int32_t restartBefore(const uint8_t *data, int32_t exact, int32_t at) {
    int32_t restart = at;
    for (int32_t q = at - 1; q >= exact; --q) {
        if (q < restart - 8) return restart;
        if (isMarker(data[q])) restart = q;
    }
    return exact;
}

// An event starts at a 21 F9, or at a 0x2C whose width or height high byte
// (at +6 or +8: the bytes at `sides`) has no bit in `above`. The tests work
// on 16 bytes at a time, the first of them 16-aligned at `p`, and leave a
// byte nonzero where it fails, so the two of an event join with an or, and
// a min takes an event in: eight operations for 16 bytes, and few registers
// held at once (the 32-bit build has eight, four of them the constants).
// The byte itself is loaded once, xored with 0x2C; less 0x0D it is zero
// where it is 0x21 (a xor there would be folded into a second load).
__attribute__((target("sse2"))) inline __m128i separatorXor(const uint8_t *p) {
    return _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8(0x2C));
}
__attribute__((target("sse2"))) inline __m128i descriptorTest(__m128i x, const uint8_t *sides, __m128i above) {
    return _mm_or_si128(x, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sides)), above));
}
__attribute__((target("sse2"))) inline __m128i extensionTest(__m128i x, const uint8_t *p) {
    return _mm_or_si128(_mm_sub_epi8(x, _mm_set1_epi8(0x2C ^ 0x21)),
                        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)),
                                      _mm_set1_epi8(static_cast<char>(0xF9))));
}
// Zero where an event may start.
__attribute__((target("sse2"))) inline __m128i eventBytes(const uint8_t *p, const uint8_t *sides, __m128i above) {
    const __m128i x = separatorXor(p);
    return _mm_min_epu8(descriptorTest(x, sides, above), extensionTest(x, p));
}
// Those bytes folded into `any`, one test at a time (one register fewer).
__attribute__((target("sse2"))) inline __m128i foldEvents(__m128i any, const uint8_t *p, const uint8_t *sides,
                                                         __m128i above) {
    const __m128i x = separatorXor(p);
    any = _mm_min_epu8(any, descriptorTest(x, sides, above));
    return _mm_min_epu8(any, extensionTest(x, p));
}

__attribute__((target("sse2"))) inline uint32_t zeroBytes(__m128i bytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
}

// The events of the 64 bytes at `block`, where there may be some: the rules
// applied at each the scan has not passed, from where they can start afresh
// (restartBefore: usually the event itself); the place the scan's state is
// known. Rare, so out of line: the loop keeps its registers.
__attribute__((target("sse2"), noinline)) int32_t takeEvents(Decoder *decoder, const uint8_t *data, int32_t block,
                                                            int32_t side, __m128i above, int32_t exact) {
    for (int32_t part = block; part < block + 64; part += 16) {
        for (uint32_t mask = zeroBytes(eventBytes(data + part, data + part + side, above)); mask; mask &= mask - 1) {
            const int32_t at = part + __builtin_ctz(mask);
            if (at >= exact) exact = walkExactly(decoder, data, restartBefore(data, exact, at), at);
        }
    }
    return exact;
}

// Only a candidate that fits the canvas or a Graphic Control Extension
// changes what the scan finds; every other 0x2C or 0x21 only moves the
// scan on past the bytes it consumes. So the scan looks for those events
// alone, 64 bytes at a time (a 0x2C with a side too large for the canvas
// is no event: in image data, where a 0x2C or a 0x21 comes every hundred
// bytes or so, events are rare; a 0x2C passed as one only costs time). At
// each it finds where the rules can be applied afresh (restartBefore:
// usually the event itself) and applies them from there, which tells
// whether the event is consumed by a marker before it and, if not, what it
// does. The last bytes, from such a place before them, go the plain way.
__attribute__((target("sse2"))) void scanSse2(Decoder *decoder, ByteSource *source) {
    if (source->kind == kSourceNone || source->position < 0) return;
    const uint8_t *data = source->data;
    const int32_t size = source->size;
    // A candidate must fit the canvas, wholly or as the whole canvas: its
    // width and height are at most the canvas's, in their high bytes too (a
    // side of 65536 lets every high byte through). Of the two the side with
    // the smaller limit lets fewer through.
    const int32_t widthHigh = decoder->canvasWidth >> 8 > 255 ? 255 : decoder->canvasWidth >> 8;
    const int32_t heightHigh = decoder->canvasHeight >> 8 > 255 ? 255 : decoder->canvasHeight >> 8;
    const int32_t side = widthHigh < heightHigh ? 6 : 8;
    // The limit rounded up to one below a power of two, so that a byte is at
    // most it where it has no bit in `above`.
    int32_t limit = widthHigh < heightHigh ? widthHigh : heightHigh;
    limit |= limit >> 1;
    limit |= limit >> 2;
    limit |= limit >> 4;
    const __m128i above = _mm_set1_epi8(static_cast<char>(~limit));
    int32_t exact = source->position;  // the scan's state is known here
    // The blocks start 16-aligned, so the first load of each 16 is aligned,
    // and the rules take the bytes before the first one. Every byte read
    // lies before block + 72.
    if (exact >= size) return;
    const int32_t toAligned = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(data + exact) & 15);
    if (size - exact <= 72 + toAligned) {
        scanWith(decoder, source, TwoSearches());  // no block: all of it the plain way
        return;
    }
    int32_t block = exact + toAligned;
    exact = walkExactly(decoder, data, exact, block - 1);
    do {
        const uint8_t *p = data + block, *sides = p + side;
        __m128i any = eventBytes(p, sides, above);
        any = foldEvents(any, p + 16, sides + 16, above);
        any = foldEvents(any, p + 32, sides + 32, above);
        any = foldEvents(any, p + 48, sides + 48, above);
        if (zeroBytes(any)) exact = takeEvents(decoder, data, block, side, above, exact);
        block += 64;
    } while (block < size - 72);
    // From a place the rules can start afresh, the plain way to the end.
    const int32_t tail = block > exact ? block : exact;
    source->position = tail < size ? restartBefore(data, exact, tail) : tail;
    scanWith(decoder, source, TwoSearches());
}
#endif

bool cpuHasSse2() {
#if defined(__SSE2__)
    return true;  // every x86-64 processor, and 32-bit builds for them
#elif defined(PELKIN_SCAN_X86)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

}  // namespace

void scanFramesUsing(Decoder *decoder, ByteSource *source, int32_t search) {
#ifdef PELKIN_SCAN_X86
    if (search == kScanSse2 && cpuHasSse2()) {
        scanSse2(decoder, source);
        return;
    }
#endif
    (void)search;
    scanWith(decoder, source, TwoSearches());
}

void scanFrames(Decoder *decoder, ByteSource *source) { scanFramesUsing(decoder, source, kScanSse2); }

}  // namespace pelkin
