#include "stream/frame_scan.h"

#include <cstdint>
#include <cstring>

#include "core/compiler.h"
#include "core/cpu_features.h"

#if defined(PELKIN_X86)
#include <emmintrin.h>
#include <immintrin.h>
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

// What the marker at `at` (a 0x2C or a 0x21) does and the place after the
// bytes it consumes, when the nine bytes from it lie inside the data: the
// rules of the byte-by-byte form below, which only ever read within them.
// Shared by every search.
inline int32_t consumeMarker(Decoder *decoder, const uint8_t *bytes, int32_t at) {
    if (bytes[0] == 0x2C) {
        listCandidate(decoder, static_cast<int32_t>(u16At(bytes + 1)), static_cast<int32_t>(u16At(bytes + 3)),
                      static_cast<int32_t>(u16At(bytes + 5)), static_cast<int32_t>(u16At(bytes + 7)), at);
        return at + 9;
    }
    if (bytes[1] != 0xF9) return at + 2;  // the label is not looked at again
    if (bytes[2] != 4) return at + 3;     // nor is the size byte
    decoder->delay = static_cast<int32_t>(u16At(bytes + 4));  // after the packed fields
    return at + 8;                                            // past the index and the terminator
}

template <typename Search>
void scanWith(Decoder *decoder, ByteSource *source, Search search) {
    for (;;) {
        if (bytesLeft(source) == 0) return;
        const int32_t at = search(source->data, source->position, source->size);
        // at is at most size: every byte before it has been read.
        if (at <= source->size - 9) {
            source->position = consumeMarker(decoder, source->data + at, at);
            continue;
        }
        // Near the end of the data: byte by byte, as the rules are written.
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

#ifdef PELKIN_X86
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
        position = consumeMarker(decoder, bytes, position);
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
__attribute__((target("sse2"))) inline int32_t eventsOfBlock(Decoder *decoder, const uint8_t *data, int32_t block,
                                                            int32_t side, __m128i above, int32_t exact) {
    for (int32_t part = block; part < block + 64; part += 16) {
        for (uint32_t mask = zeroBytes(eventBytes(data + part, data + part + side, above)); mask; mask &= mask - 1) {
            const int32_t at = part + __builtin_ctz(mask);
            if (at >= exact) exact = walkExactly(decoder, data, restartBefore(data, exact, at), at);
        }
    }
    return exact;
}
PELKIN_NOINLINE __attribute__((target("sse2"))) int32_t takeEvents(Decoder *decoder, const uint8_t *data,
                                                                   int32_t block, int32_t side, __m128i above,
                                                                   int32_t exact) {
    return eventsOfBlock(decoder, data, block, side, above, exact);
}

// How a block loop runs: the side of a 0x2C's descriptor it tests, the bits
// of that side's high byte that rule a candidate out, where its first block
// starts and where the scan's state is known.
struct BlockScan {
    int32_t side;
    uint8_t above;
    int32_t block;
    int32_t exact;
};

// A candidate must fit the canvas, wholly or as the whole canvas: its width
// and height are at most the canvas's, in their high bytes too (a side of
// 65536 lets every high byte through). Of the two the side with the smaller
// limit lets fewer through; the limit is rounded up to one below a power of
// two, so that a byte is at most it where it has no bit in `above`. The
// blocks start `alignment`-aligned, so the first load of each is aligned,
// and the rules take the bytes before the first one. Every byte a block
// loop reads lies before block + 72. False when there is no block: then the
// plain way has done it all.
bool startBlocks(Decoder *decoder, ByteSource *source, int32_t alignment, BlockScan *scan) {
    if (bytesLeft(source) == 0) return false;
    const int32_t widthHigh = decoder->canvasWidth >> 8 > 255 ? 255 : decoder->canvasWidth >> 8;
    const int32_t heightHigh = decoder->canvasHeight >> 8 > 255 ? 255 : decoder->canvasHeight >> 8;
    scan->side = widthHigh < heightHigh ? 6 : 8;
    int32_t limit = widthHigh < heightHigh ? widthHigh : heightHigh;
    limit |= limit >> 1;
    limit |= limit >> 2;
    limit |= limit >> 4;
    scan->above = static_cast<uint8_t>(~limit);
    const int32_t exact = source->position;
    const int32_t toAligned =
        static_cast<int32_t>(-reinterpret_cast<uintptr_t>(source->data + exact) & static_cast<uintptr_t>(alignment - 1));
    if (source->size - exact <= 72 + toAligned) {
        scanWith(decoder, source, TwoSearches());
        return false;
    }
    scan->block = exact + toAligned;
    scan->exact = walkExactly(decoder, source->data, exact, scan->block - 1);
    return true;
}

// After the last block: from a place the rules can start afresh, the plain
// way to the end.
void finishBlocks(Decoder *decoder, ByteSource *source, const BlockScan &scan) {
    const int32_t tail = scan.block > scan.exact ? scan.block : scan.exact;
    source->position = tail < source->size ? restartBefore(source->data, scan.exact, tail) : tail;
    scanWith(decoder, source, TwoSearches());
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
// does.
__attribute__((target("sse2"))) void scanSse2(Decoder *decoder, ByteSource *source) {
    BlockScan scan;
    if (!startBlocks(decoder, source, 16, &scan)) return;
    const uint8_t *const data = source->data;
    const int32_t end = source->size - 72;
    const int32_t side = scan.side;
    const __m128i above = _mm_set1_epi8(static_cast<char>(scan.above));
    int32_t block = scan.block, exact = scan.exact;
    do {
        const uint8_t *p = data + block, *sides = p + side;
        __m128i any = eventBytes(p, sides, above);
        any = foldEvents(any, p + 16, sides + 16, above);
        any = foldEvents(any, p + 32, sides + 32, above);
        any = foldEvents(any, p + 48, sides + 48, above);
        if (zeroBytes(any)) exact = takeEvents(decoder, data, block, side, above, exact);
        block += 64;
    } while (block < end);
    scan.block = block;
    scan.exact = exact;
    finishBlocks(decoder, source, scan);
}

// The same tests 32 bytes at a time, where the processor has AVX2: twice
// the bytes for each operation, so the large files of a long animation are
// scanned nearer the speed they are read from memory. Blocks of 64 bytes,
// 32-aligned; their events taken as above.
__attribute__((target("avx2"))) inline __m256i eventBytes32(const uint8_t *p, const uint8_t *sides, __m256i above) {
    const __m256i x =
        _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i *>(p)), _mm256_set1_epi8(0x2C));
    const __m256i descriptor =
        _mm256_or_si256(x, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sides)), above));
    const __m256i extension =
        _mm256_or_si256(_mm256_sub_epi8(x, _mm256_set1_epi8(0x2C ^ 0x21)),
                        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1)),
                                         _mm256_set1_epi8(static_cast<char>(0xF9))));
    return _mm256_min_epu8(descriptor, extension);
}

// The AVX2 loop's own copy: code of one encoding throughout, as switching
// between the two costs on some processors (measured: a file dense in
// frames scanned three times slower with the SSE2 copy).
PELKIN_NOINLINE __attribute__((target("avx2"))) int32_t takeEventsAvx2(Decoder *decoder, const uint8_t *data,
                                                                       int32_t block, int32_t side, __m128i above,
                                                                       int32_t exact) {
    return eventsOfBlock(decoder, data, block, side, above, exact);
}

__attribute__((target("avx2"))) void scanAvx2(Decoder *decoder, ByteSource *source) {
    BlockScan scan;
    if (!startBlocks(decoder, source, 32, &scan)) return;
    const uint8_t *const data = source->data;
    const int32_t end = source->size - 72;
    const int32_t side = scan.side;
    const __m256i above = _mm256_set1_epi8(static_cast<char>(scan.above));
    const __m128i above16 = _mm_set1_epi8(static_cast<char>(scan.above));
    int32_t block = scan.block, exact = scan.exact;
    do {
        const uint8_t *p = data + block, *sides = p + side;
        const __m256i any = _mm256_min_epu8(eventBytes32(p, sides, above), eventBytes32(p + 32, sides + 32, above));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256())))
            exact = takeEventsAvx2(decoder, data, block, side, above16, exact);
        block += 64;
    } while (block < end);
    scan.block = block;
    scan.exact = exact;
    finishBlocks(decoder, source, scan);
}
#endif

}  // namespace

void scanFramesUsing(Decoder *decoder, ByteSource *source, int32_t search) {
#ifdef PELKIN_X86
    if (search == kScanAvx2 && cpuHasAvx2()) {
        scanAvx2(decoder, source);
        return;
    }
    if ((search == kScanSse2 || search == kScanAvx2) && cpuHasSse2()) {
        scanSse2(decoder, source);
        return;
    }
#endif
    (void)search;
    scanWith(decoder, source, TwoSearches());
}

void scanFrames(Decoder *decoder, ByteSource *source) { scanFramesUsing(decoder, source, kScanAvx2); }

}  // namespace pelkin
