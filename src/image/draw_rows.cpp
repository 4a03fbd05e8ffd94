#include "image/draw_rows.h"

#include <cstring>

#include "core/compiler.h"
#include "core/cpu_features.h"

#if defined(PELKIN_X86)
#include <immintrin.h>
// SSE2 code in a build that may not assume it (32-bit x86): such functions
// run only where the processor has it.
#define PELKIN_ROWS_SSE2 __attribute__((target("sse2")))
#endif

namespace pelkin {

namespace {

// One row of an image in colours, with a 32-bit counter (a 64-bit one costs
// a register pair and extra instructions on 32-bit x86): three instructions
// a pixel, load the index, load its colour, store. Not vectorised: without
// a gather, the compiler's vector form packs four loaded colours into a
// register for one store, which costs more than the four stores it saves.
template <typename Colours>
PELKIN_SCALAR_LOOP void drawEach(const Colours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
#if defined(__clang__)
#pragma clang loop vectorize(disable) unroll_count(4)
#elif defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (int32_t x = 0; x < count; ++x) out[x] = colours(row[x]);
}

// The same over what the row holds, pixels of the transparent index left
// alone. The frames an optimiser makes are mostly runs of that index, so
// eight indices are tested at once (one 64-bit compare) and a run of them
// passed over eight at a time; a group without the index is drawn whole,
// the others pixel by pixel.
template <typename Colours>
PELKIN_SCALAR_LOOP void drawEachOver(const Colours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                                     uint8_t transparent) {
    const uint64_t eight = transparent * 0x0101010101010101ull;
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        uint64_t group;
        std::memcpy(&group, row + x, 8);
        const uint64_t same = group ^ eight;  // a zero byte where the index is transparent
        if (same == 0) continue;
        // No zero byte (the classic test, exact for whether a word has one):
        // none of the eight is transparent.
        if (((same - 0x0101010101010101ull) & ~same & 0x8080808080808080ull) == 0) {
            for (int32_t i = x; i < x + 8; ++i) out[i] = colours(row[i]);
            continue;
        }
        for (int32_t i = x; i < x + 8; ++i)
            if (row[i] != transparent) out[i] = colours(row[i]);
    }
    for (; x < count; ++x)
        if (row[x] != transparent) out[x] = colours(row[x]);
}

#if defined(PELKIN_X86)
// The word of an index, in a vector's low lane. (Lambdas would not take
// the function's SSE2 target with them.)
PELKIN_ROWS_SSE2 inline __m128i colourOf(const uint32_t *entries, uint8_t index) {
    return _mm_cvtsi32_si128(static_cast<int>(entries[index]));
}

// Pixels at `out` from `count` (4, 8 or 16) indices at `row`, under `same`:
// 0xFF in each byte whose index is the transparent one. Drawn four at a
// time, each word blended with what `out` holds under its byte's mask, so
// a transparent pixel's word is written back as it was (with `blend`
// false, none is transparent: the words are stored as they are).
template <int32_t count, bool blend>
PELKIN_ROWS_SSE2 inline void drawGroupOver(const uint32_t *entries, uint32_t *out, const uint8_t *row, __m128i same) {
    const __m128i low = _mm_unpacklo_epi8(same, same), high = _mm_unpackhi_epi8(same, same);
    const __m128i masks[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                              _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
    __m128i *const to = reinterpret_cast<__m128i *>(out);
    for (int32_t i = 0; i < count / 4; ++i) {
        const uint8_t *at = row + 4 * i;
        const __m128i words =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(colourOf(entries, at[0]), colourOf(entries, at[1])),
                               _mm_unpacklo_epi32(colourOf(entries, at[2]), colourOf(entries, at[3])));
        if (!blend) {
            _mm_storeu_si128(to + i, words);
            continue;
        }
        const __m128i kept = _mm_and_si128(masks[i], _mm_loadu_si128(to + i));
        _mm_storeu_si128(to + i, _mm_or_si128(kept, _mm_andnot_si128(masks[i], words)));
    }
}

// `count` (4, 8 or 16) indices at `row` in the low bytes of a vector.
template <int32_t count>
PELKIN_ROWS_SSE2 inline __m128i loadIndices(const uint8_t *row) {
    if (count == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
    if (count == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row));
    uint32_t four;
    std::memcpy(&four, row, 4);
    return _mm_cvtsi32_si128(static_cast<int>(four));
}

// `count` pixels: passed over when all are transparent, drawn straight when
// none is, blended otherwise.
template <int32_t count>
PELKIN_ROWS_SSE2 inline void drawGroupOver(const uint32_t *entries, uint32_t *out, const uint8_t *row, __m128i key) {
    const __m128i same = _mm_cmpeq_epi8(loadIndices<count>(row), key);
    const int clear = _mm_movemask_epi8(same) & ((1 << count) - 1);
    if (clear == (1 << count) - 1) return;
    if (clear == 0) drawGroupOver<count, false>(entries, out, row, same);
    else drawGroupOver<count, true>(entries, out, row, same);
}

// Over the transparent index with a converted table, with SSE2: sixteen
// indices are tested at once (one compare, one mask), so the runs of it an
// optimiser leaves cost a load and a compare per sixteen pixels. A group
// with some of it is blended with what `out` holds, without a branch per
// pixel: in such groups the pixels are transparent or not in no order a
// predictor learns. The rest of the row goes eight, then four at a time,
// and the last three or fewer one by one. (Groups that overlap the one
// before would be fewer, but a blend that loads words the group before has
// just stored in part waits for those stores: slower on short rows.)
PELKIN_ROWS_SSE2 inline void drawOneRowOverSse2(const uint32_t *entries, uint32_t *out, const uint8_t *row,
                                                int32_t count, uint8_t transparent, __m128i key) {
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) drawGroupOver<16>(entries, out + x, row + x, key);
    if (x + 8 <= count) {
        drawGroupOver<8>(entries, out + x, row + x, key);
        x += 8;
    }
    if (x + 4 <= count) {
        drawGroupOver<4>(entries, out + x, row + x, key);
        x += 4;
    }
    for (; x < count; ++x)
        if (row[x] != transparent) out[x] = entries[row[x]];
}

// The rows of a placed image in one call: an optimised animation's
// rectangles are mostly narrow, and a call per row cost as much as a
// fifth of drawing a row of fifty pixels on 32-bit x86.
PELKIN_SCALAR_LOOP PELKIN_ROWS_SSE2 void drawRowsOverSse2(const uint32_t *entries, uint32_t *out, size_t outStride,
                                                          const uint8_t *indices, size_t indexStride,
                                                          int32_t count, int32_t rows, uint8_t transparent) {
    const __m128i key = _mm_set1_epi8(static_cast<char>(transparent));
    for (int32_t y = 0; y < rows; ++y, out += outStride, indices += indexStride) {
        drawOneRowOverSse2(entries, out, indices, count, transparent, key);
        if (y + 1 == rows) return;  // no pointer past the last row
    }
}

#endif

#if defined(PELKIN_X86)
// With AVX-512 on x86-64 the whole converted table sits in sixteen of the
// thirty-two vector registers, and sixteen colours are looked up at once
// with no load of their own: each two-table permute picks, by an index's
// low five bits, from one 32-colour part of the table, and the index's
// three high bits choose among the eight picks. That is about two
// instructions a pixel, where the scalar loop takes three and the loads
// bound it. 32-bit x86 has eight vector registers, so there a table of
// more than 64 colours goes to the stack and back for every row: whole
// rows were slower than the plain loop in a full decode, and only rows
// over the transparent index, whose runs it passes sixteen at a time, are
// drawn this way.
//
// Optimised animations and small images often use a small table: a call's
// indices that all lie below 32, 64 or 128 need one, two or four of the
// eight permutes and as few parts of the table loaded (on 32-bit x86, two
// or four registers, which stay in them). `parts` is the number of
// 32-colour parts a call's indices reach.
struct WideTable {
    __m512i part[16];
};

template <int32_t parts>
__attribute__((target("avx512f"))) inline void loadWideTable(WideTable &table, const uint32_t *entries) {
    for (int32_t i = 0; i < 2 * parts; ++i) table.part[i] = _mm512_loadu_si512(entries + 16 * i);
}

// The colours of sixteen indices, one to a 32-bit lane, each index below
// 32 * parts.
template <int32_t parts>
__attribute__((target("avx512f"))) inline __m512i lookUpSixteen(const WideTable &table, __m512i indices) {
    const __m512i *t = table.part;
    __m512i p0 = _mm512_permutex2var_epi32(t[0], indices, t[1]);
    if (parts == 1) return p0;
    const __mmask16 bit5 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(32));
    p0 = _mm512_mask_blend_epi32(bit5, p0, _mm512_permutex2var_epi32(t[2], indices, t[3]));
    if (parts == 2) return p0;
    const __mmask16 bit6 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(64));
    __m512i p2 = _mm512_permutex2var_epi32(t[4], indices, t[5]);
    p2 = _mm512_mask_blend_epi32(bit5, p2, _mm512_permutex2var_epi32(t[6], indices, t[7]));
    p0 = _mm512_mask_blend_epi32(bit6, p0, p2);
    if (parts == 4) return p0;
    __m512i p4 = _mm512_permutex2var_epi32(t[8], indices, t[9]);
    p4 = _mm512_mask_blend_epi32(bit5, p4, _mm512_permutex2var_epi32(t[10], indices, t[11]));
    __m512i p6 = _mm512_permutex2var_epi32(t[12], indices, t[13]);
    p6 = _mm512_mask_blend_epi32(bit5, p6, _mm512_permutex2var_epi32(t[14], indices, t[15]));
    p4 = _mm512_mask_blend_epi32(bit6, p4, p6);
    const __mmask16 bit7 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(128));
    return _mm512_mask_blend_epi32(bit7, p0, p4);
}

// The parts of the table that a call's indices reach, from the bits any of
// them has: a pass over them at sixteen a step (the last sixteen of a row
// read again where its width is not a multiple of sixteen), which stops at
// the first row that reaches the last part (a 256-colour image's first
// row, mostly). `count` is at least 16.
__attribute__((target("avx512f"))) inline int32_t partsReached(const uint8_t *indices, size_t indexStride,
                                                              int32_t count, int32_t rows) {
    __m128i any = _mm_setzero_si128();
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = indices + y * indexStride;
        for (int32_t x = 0; x + 16 <= count; x += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x)));
        if (count % 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + count - 16)));
        if (_mm_movemask_epi8(any) != 0) return 8;
    }
    any = _mm_or_si128(any, _mm_srli_si128(any, 8));
    any = _mm_or_si128(any, _mm_srli_si128(any, 4));
    any = _mm_or_si128(any, _mm_srli_si128(any, 2));
    any = _mm_or_si128(any, _mm_srli_si128(any, 1));
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(any)) & 0xFFu;
    return bits < 32 ? 1 : bits < 64 ? 2 : 4;
}

// (The zero-masked widening: the plain one is written in g++ 12's header
// with an undefined value that its own warnings then flag.)
__attribute__((target("avx512f"))) inline __m512i sixteenIndices(const uint8_t *row) {
    return _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row)));
}

// Rows shorter than this are left to the other drawers: loading the table
// costs about as much as drawing them.
const int32_t kWideRowMinimum = 32;

// Byte planes pay where a call's indices reach beyond 64 colours (four
// parts), and on 32-bit x86 only for whole rows: there, over the
// transparent index, the word permutes' cheaper pass over a run of it
// (sixteen indices a compare, not sixty-four) outweighs their lookups.
const int32_t kPlanePartsMinimum = 4;
// And where a call draws enough pixels to pay for making the planes: an
// interlaced image's rows, drawn a call each, ran 6-10 % slower with them
// on small images.
const int64_t kPlanePixelsMinimum = 256;
#if defined(__x86_64__)
const bool kPlanesOver = true;
#else
const bool kPlanesOver = false;
#endif

// A call's rows share one load of the table (and, on 32-bit x86, one trip
// of it to the stack).
template <int32_t parts>
__attribute__((target("avx512f"))) void drawWideRowsOf(const uint32_t *entries, uint32_t *out, size_t outStride,
                                                       const uint8_t *indices, size_t indexStride, int32_t count,
                                                       int32_t rows) {
    WideTable table;
    loadWideTable<parts>(table, entries);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = indices + y * indexStride;
        uint32_t *to = out + y * outStride;
        int32_t x = 0;
        for (; x + 16 <= count; x += 16)
            _mm512_storeu_si512(to + x, lookUpSixteen<parts>(table, sixteenIndices(row + x)));
        for (; x < count; ++x) to[x] = entries[row[x]];
    }
}

// Over the transparent index: the lanes that hold it are masked out of the
// store, and a group of sixteen that is all of it costs one compare.
template <int32_t parts>
__attribute__((target("avx512f"))) void drawWideRowsOverOf(const uint32_t *entries, uint32_t *out, size_t outStride,
                                                           const uint8_t *indices, size_t indexStride,
                                                           int32_t count, int32_t rows, uint8_t transparent) {
    WideTable table;
    loadWideTable<parts>(table, entries);
    const __m512i skip = _mm512_set1_epi32(transparent);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = indices + y * indexStride;
        uint32_t *to = out + y * outStride;
        int32_t x = 0;
        for (; x + 16 <= count; x += 16) {
            const __m512i sixteen = sixteenIndices(row + x);
            const __mmask16 drawn = _mm512_cmpneq_epi32_mask(sixteen, skip);
            if (drawn) _mm512_mask_storeu_epi32(to + x, drawn, lookUpSixteen<parts>(table, sixteen));
        }
        for (; x < count; ++x)
            if (row[x] != transparent) to[x] = entries[row[x]];
    }
}

// With byte permutes (VBMI), a table of more than 64 colours is looked up
// sixty-four indices at a time: each of a colour's four bytes has a table
// of its own (a byte plane, four registers for 256 colours), a two-table
// byte permute picks from 128 entries of one by an index's low seven bits,
// and the four picks are interleaved into the colours' words. About half
// an instruction a pixel where the word permutes take two, and on 32-bit
// x86 the planes are read as whole operands of the permutes, where the
// word permutes' table went to the stack and back for every row.
#define PELKIN_ROWS_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// (The zero-masked shuffles, as for the widening above: g++ 12's plain ones
// are written with an undefined value its own warnings flag.)
//
// The byte orders the planes are made and used with. `low` and `high` pick
// from 32 words bytes 0 and 1, or 2 and 3: 32 entries of two planes.
// `pixels` puts sixty-four indices in the order that makes the in-lane
// interleave come out as four registers of sixteen consecutive words: the
// interleave's word m of lane L in register j comes from byte
// 16 * L + 4 * j + m, which must be pixel 16 * j + 4 * L + m.
struct PlaneOrders {
    uint8_t low[64], high[64], pixels[64];
};
constexpr PlaneOrders planeOrders() {
    PlaneOrders orders{};
    for (int i = 0; i < 64; ++i) {
        orders.low[i] = static_cast<uint8_t>(i < 32 ? 4 * i : 4 * (i - 32) + 1);
        orders.high[i] = static_cast<uint8_t>(orders.low[i] + 2);
        orders.pixels[i] = static_cast<uint8_t>(16 * ((i >> 2) & 3) + 4 * (i >> 4) + (i & 3));
    }
    return orders;
}
alignas(64) constexpr PlaneOrders kPlaneOrders = planeOrders();

// plane[b][q]: byte b of entries 64 * q to 64 * q + 63.
struct PlaneTable {
    __m512i plane[4][4];
};

template <int32_t quarters>
PELKIN_ROWS_VBMI inline void loadPlaneTable(PlaneTable &table, const uint32_t *entries) {
    const __m512i low = _mm512_load_si512(kPlaneOrders.low), high = _mm512_load_si512(kPlaneOrders.high);
    for (int32_t q = 0; q < quarters; ++q) {
        const uint32_t *at = entries + 64 * q;
        const __m512i w0 = _mm512_loadu_si512(at), w1 = _mm512_loadu_si512(at + 16);
        const __m512i w2 = _mm512_loadu_si512(at + 32), w3 = _mm512_loadu_si512(at + 48);
        const __m512i first01 = _mm512_permutex2var_epi8(w0, low, w1), first23 = _mm512_permutex2var_epi8(w0, high, w1);
        const __m512i last01 = _mm512_permutex2var_epi8(w2, low, w3), last23 = _mm512_permutex2var_epi8(w2, high, w3);
        table.plane[0][q] = _mm512_maskz_shuffle_i64x2(0xFF, first01, last01, 0x44);
        table.plane[1][q] = _mm512_maskz_shuffle_i64x2(0xFF, first01, last01, 0xEE);
        table.plane[2][q] = _mm512_maskz_shuffle_i64x2(0xFF, first23, last23, 0x44);
        table.plane[3][q] = _mm512_maskz_shuffle_i64x2(0xFF, first23, last23, 0xEE);
    }
}

// Byte b of the colours of sixty-four indices (in `pixels` order), each
// below 64 * quarters (2 or 4).
template <int32_t quarters>
PELKIN_ROWS_VBMI inline __m512i lookUpPlane(const PlaneTable &table, int32_t b, __m512i indices, __mmask64 high) {
    const __m512i *t = table.plane[b];
    const __m512i low = _mm512_permutex2var_epi8(t[0], indices, t[1]);
    if (quarters == 2) return low;
    return _mm512_mask_blend_epi8(high, low, _mm512_permutex2var_epi8(t[2], indices, t[3]));
}

// Sixty-four pixels at `out` from as many indices, drawn where `drawn` has
// their bit (all of them with `masked` false).
template <int32_t quarters, bool masked>
PELKIN_ROWS_VBMI inline void drawSixtyFour(const PlaneTable &table, __m512i pixels, uint32_t *out, __m512i indices,
                                           __mmask64 drawn) {
    const __m512i ordered = _mm512_maskz_permutexvar_epi8(~0ull, pixels, indices);
    const __mmask64 high = quarters == 4 ? _mm512_movepi8_mask(ordered) : 0;
    const __m512i b0 = lookUpPlane<quarters>(table, 0, ordered, high);
    const __m512i b1 = lookUpPlane<quarters>(table, 1, ordered, high);
    const __m512i b2 = lookUpPlane<quarters>(table, 2, ordered, high);
    const __m512i b3 = lookUpPlane<quarters>(table, 3, ordered, high);
    const __m512i low01 = _mm512_unpacklo_epi8(b0, b1), high01 = _mm512_unpackhi_epi8(b0, b1);
    const __m512i low23 = _mm512_unpacklo_epi8(b2, b3), high23 = _mm512_unpackhi_epi8(b2, b3);
    const __m512i words[4] = {_mm512_unpacklo_epi16(low01, low23), _mm512_unpackhi_epi16(low01, low23),
                              _mm512_unpacklo_epi16(high01, high23), _mm512_unpackhi_epi16(high01, high23)};
    for (int32_t j = 0; j < 4; ++j) {
        if (!masked) {
            _mm512_storeu_si512(out + 16 * j, words[j]);
            continue;
        }
        const __mmask16 part = static_cast<__mmask16>(drawn >> (16 * j));
        if (part) _mm512_mask_storeu_epi32(out + 16 * j, part, words[j]);
    }
}

// A call's rows, whole or over the transparent index. The last pixels of a
// row, fewer than sixty-four, take a masked load and masked stores (the
// masked-off bytes are neither read nor written).
template <int32_t quarters, bool over>
PELKIN_ROWS_VBMI void drawPlaneRowsOf(const uint32_t *entries, uint32_t *out, size_t outStride,
                                      const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows,
                                      uint8_t transparent) {
    PlaneTable table;
    loadPlaneTable<quarters>(table, entries);
    const __m512i pixels = _mm512_load_si512(kPlaneOrders.pixels);
    const __m512i key = _mm512_set1_epi8(static_cast<char>(transparent));
    const int32_t tail = count % 64;
    const __mmask64 inTail = tail ? ~0ull >> (64 - tail) : 0;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = indices + y * indexStride;
        uint32_t *to = out + y * outStride;
        int32_t x = 0;
        for (; x + 64 <= count; x += 64) {
            const __m512i sixtyFour = _mm512_loadu_si512(row + x);
            if (!over) {
                drawSixtyFour<quarters, false>(table, pixels, to + x, sixtyFour, ~0ull);
                continue;
            }
            const __mmask64 drawn = _mm512_cmpneq_epi8_mask(sixtyFour, key);
            if (drawn) drawSixtyFour<quarters, true>(table, pixels, to + x, sixtyFour, drawn);
        }
        if (!tail) continue;
        const __m512i last = _mm512_maskz_loadu_epi8(inTail, row + x);
        const __mmask64 drawn = over ? _mm512_mask_cmpneq_epi8_mask(inTail, last, key) : inTail;
        if (drawn) drawSixtyFour<quarters, true>(table, pixels, to + x, last, drawn);
    }
}

template <bool over>
PELKIN_ROWS_VBMI void drawPlaneRows(int32_t parts, const uint32_t *entries, uint32_t *out, size_t outStride,
                                    const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows,
                                    uint8_t transparent) {
    if (parts == 4) drawPlaneRowsOf<2, over>(entries, out, outStride, indices, indexStride, count, rows, transparent);
    else drawPlaneRowsOf<4, over>(entries, out, outStride, indices, indexStride, count, rows, transparent);
}

// The AVX-512 forms of a call, by drawer (with byte planes where the
// processor has VBMI and the table reached is large enough for them).
// False, with nothing drawn, where none takes the call: whole rows on
// 32-bit x86 without VBMI that reach more of the table than stays in
// registers there (more than two parts, 64 colours).
PELKIN_NOINLINE __attribute__((target("avx512f"))) bool drawWide(int32_t drawer, bool over,
                                                                 const uint32_t *entries, uint32_t *out,
                                                                 size_t outStride, const uint8_t *indices,
                                                                 size_t indexStride, int32_t count, int32_t rows,
                                                                 uint8_t transparent) {
    const int32_t parts = partsReached(indices, indexStride, count, rows);
    if (drawer >= kRowsVbmi && parts >= kPlanePartsMinimum && (kPlanesOver || !over) &&
        static_cast<int64_t>(count) * rows >= kPlanePixelsMinimum && cpuHasAvx512Vbmi()) {
        if (over) drawPlaneRows<true>(parts, entries, out, outStride, indices, indexStride, count, rows, transparent);
        else drawPlaneRows<false>(parts, entries, out, outStride, indices, indexStride, count, rows, transparent);
        return true;
    }
    if (over) {
        switch (parts) {
        case 1: drawWideRowsOverOf<1>(entries, out, outStride, indices, indexStride, count, rows, transparent); break;
        case 2: drawWideRowsOverOf<2>(entries, out, outStride, indices, indexStride, count, rows, transparent); break;
        case 4: drawWideRowsOverOf<4>(entries, out, outStride, indices, indexStride, count, rows, transparent); break;
        default: drawWideRowsOverOf<8>(entries, out, outStride, indices, indexStride, count, rows, transparent); break;
        }
        return true;
    }
    switch (parts) {
    case 1: drawWideRowsOf<1>(entries, out, outStride, indices, indexStride, count, rows); return true;
    case 2: drawWideRowsOf<2>(entries, out, outStride, indices, indexStride, count, rows); return true;
#if defined(__x86_64__)
    case 4: drawWideRowsOf<4>(entries, out, outStride, indices, indexStride, count, rows); return true;
    default: drawWideRowsOf<8>(entries, out, outStride, indices, indexStride, count, rows); return true;
#else
    default: return false;
#endif
    }
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
// With a converted table on x86-64, eight colours are loaded straight into
// vector registers, paired and stored 16 bytes at a time: the loads and
// stores, not the arithmetic, bound this loop, and two stores for eight
// pixels in place of eight leave the load ports to the indices and the
// colours. (Gathers are slower than scalar loads on the processors
// measured, and on 32-bit x86 the pairing pays too little for its
// registers; there the plain loop serves. Processors with AVX-512 take
// drawWideRows.)
PELKIN_SCALAR_LOOP void drawPaired(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
    const uint32_t *const entries = colours.entries;
    auto colour = [entries](uint8_t index) { return _mm_cvtsi32_si128(static_cast<int>(entries[index])); };
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(colour(row[x]), colour(row[x + 1])),
                                               _mm_unpacklo_epi32(colour(row[x + 2]), colour(row[x + 3])));
        const __m128i high = _mm_unpacklo_epi64(_mm_unpacklo_epi32(colour(row[x + 4]), colour(row[x + 5])),
                                                _mm_unpacklo_epi32(colour(row[x + 6]), colour(row[x + 7])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4), high);
    }
    for (; x < count; ++x) out[x] = entries[row[x]];
}
#endif

#if defined(PELKIN_X86)
// The drawers a call may take: kRowsAvx512 falls back to kRowsSse2, and
// kRowsSse2 to kRowsPlain, where the processor lacks what they need.
bool mayUseSse2(int32_t drawer) { return drawer >= kRowsSse2 && cpuHasSse2(); }
bool mayUseAvx512(int32_t drawer, int32_t count) {
    return drawer >= kRowsAvx512 && count >= kWideRowMinimum && cpuHasAvx512();
}
#endif

}  // namespace

void drawRowsUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, size_t outStride,
                   const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows) {
    (void)drawer;  // one drawer on builds that have no other
#if defined(PELKIN_X86)
    if (mayUseAvx512(drawer, count) &&
        drawWide(drawer, false, colours.entries, out, outStride, indices, indexStride, count, rows, 0))
        return;
#endif
    for (int32_t y = 0; y < rows; ++y) {
#if defined(__SSE2__) && defined(__x86_64__)
        if (mayUseSse2(drawer)) drawPaired(colours, out, indices, count);
        else drawEach(colours, out, indices, count);
#else
        drawEach(colours, out, indices, count);
#endif
        if (y + 1 == rows) return;  // no pointer past the last row
        out += outStride;
        indices += indexStride;
    }
}

void drawRowsOverUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, size_t outStride,
                       const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows,
                       uint8_t transparent) {
#if defined(PELKIN_X86)
    if (mayUseAvx512(drawer, count) &&
        drawWide(drawer, true, colours.entries, out, outStride, indices, indexStride, count, rows, transparent))
        return;
    if (mayUseSse2(drawer)) {
        drawRowsOverSse2(colours.entries, out, outStride, indices, indexStride, count, rows, transparent);
        return;
    }
#endif
    (void)drawer;
    for (int32_t y = 0; y < rows; ++y) {
        drawEachOver(colours, out, indices, count, transparent);
        if (y + 1 == rows) return;
        out += outStride;
        indices += indexStride;
    }
}

void drawRows(const ConvertedColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
              size_t indexStride, int32_t count, int32_t rows) {
    drawRowsUsing(kRowsVbmi, colours, out, outStride, indices, indexStride, count, rows);
}

void drawRowsOver(const ConvertedColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
                  size_t indexStride, int32_t count, int32_t rows, uint8_t transparent) {
    drawRowsOverUsing(kRowsVbmi, colours, out, outStride, indices, indexStride, count, rows, transparent);
}

void drawRow(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
    drawRows(colours, out, 0, row, 0, count, 1);
}

void drawRowOver(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent) {
    drawRowsOver(colours, out, 0, row, 0, count, 1, transparent);
}

void drawRow(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
    drawEach(colours, out, row, count);
}

void drawRowOver(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent) {
    drawEachOver(colours, out, row, count, transparent);
}

// A table read entry by entry is a small image's own: its rows go one by
// one through the plain loops.
void drawRows(const TableColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
              size_t indexStride, int32_t count, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y) drawEach(colours, out + y * outStride, indices + y * indexStride, count);
}

void drawRowsOver(const TableColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
                  size_t indexStride, int32_t count, int32_t rows, uint8_t transparent) {
    for (int32_t y = 0; y < rows; ++y)
        drawEachOver(colours, out + y * outStride, indices + y * indexStride, count, transparent);
}

}  // namespace pelkin
