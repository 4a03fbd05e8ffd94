#include "stream/frame_scan.h"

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
// Bit i set where byte i of the 32 at `at` is a 0x2C or a 0x21. Machine
// words on both builds: 32 bits.
__attribute__((target("sse2"))) inline uint32_t markersAt(const uint8_t *at) {
    const __m128i separator = _mm_set1_epi8(0x2C);
    const __m128i introducer = _mm_set1_epi8(0x21);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16));
    const uint32_t low = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, separator), _mm_cmpeq_epi8(a, introducer))));
    const uint32_t high = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, separator), _mm_cmpeq_epi8(b, introducer))));
    return low | high << 16;
}

// 32 bytes at a time while a whole candidate or extension after any byte
// of the block is still inside the data (40 bytes on), every marker of a
// block taken from its mask in order; the markers inside the bytes a
// candidate consumes are cleared from the mask, as the byte-by-byte rules
// pass over them. Most blocks hold no marker at all and cost one test. The
// last bytes go the plain way.
__attribute__((target("sse2"))) void scanSse2(Decoder *decoder, ByteSource *source) {
    if (source->kind == kSourceNone || source->position < 0) return;
    const uint8_t *data = source->data;
    const int32_t size = source->size;
    int32_t position = source->position;
    while (position < size - 40) {
        const int32_t block = position;
        uint32_t mask = markersAt(data + block);
        position = block + 32;
        while (mask) {
            const int32_t at = block + __builtin_ctz(mask);
            const uint8_t *bytes = data + at;
            int32_t end;
            if (bytes[0] == 0x2C) {
                testCandidate(decoder, bytes, at);
                end = at + 9;
            } else if (bytes[1] != 0xF9) {
                end = at + 2;  // the label is not looked at again
            } else if (bytes[2] != 4) {
                end = at + 3;  // nor is the size byte
            } else {
                decoder->delay = static_cast<int32_t>(u16At(bytes + 4));  // after the packed fields
                end = at + 8;  // past the index and the terminator
            }
            const int32_t passed = end - block;
            if (passed >= 32) {
                position = end;
                break;
            }
            mask &= ~uint32_t(0) << passed;
        }
    }
    source->position = position;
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
