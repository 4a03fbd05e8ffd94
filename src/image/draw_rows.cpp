#include "image/draw_rows.h"

#include <cstring>

#include "core/compiler.h"
#include "core/cpu_features.h"

#if defined(PELKIN_X86)
#include <immintrin.h>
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
// With AVX-512 on x86-64 the whole converted table sits in sixteen of the
// thirty-two vector registers, and sixteen colours are looked up at once
// with no load of their own: each two-table permute picks, by an index's
// low five bits, from one 32-colour part of the table, and the index's
// three high bits choose among the eight picks. That is about two
// instructions a pixel, where the scalar loop takes three and the loads
// bound it. 32-bit x86 has eight vector registers, so there the table goes
// to the stack and back for every row: whole rows were slower than the
// plain loop in a full decode, and only rows over the transparent index,
// whose runs it passes sixteen at a time, are drawn this way.
struct WideTable {
    __m512i part[16];
};

__attribute__((target("avx512f"))) inline void loadWideTable(WideTable &table, const uint32_t *entries) {
    for (int32_t i = 0; i < 16; ++i) table.part[i] = _mm512_loadu_si512(entries + 16 * i);
}

// The colours of sixteen indices, one to a 32-bit lane.
__attribute__((target("avx512f"))) inline __m512i lookUpSixteen(const WideTable &table, __m512i indices) {
    const __m512i *t = table.part;
    __m512i p0 = _mm512_permutex2var_epi32(t[0], indices, t[1]);
    __m512i p1 = _mm512_permutex2var_epi32(t[2], indices, t[3]);
    __m512i p2 = _mm512_permutex2var_epi32(t[4], indices, t[5]);
    __m512i p3 = _mm512_permutex2var_epi32(t[6], indices, t[7]);
    __m512i p4 = _mm512_permutex2var_epi32(t[8], indices, t[9]);
    __m512i p5 = _mm512_permutex2var_epi32(t[10], indices, t[11]);
    __m512i p6 = _mm512_permutex2var_epi32(t[12], indices, t[13]);
    __m512i p7 = _mm512_permutex2var_epi32(t[14], indices, t[15]);
    const __mmask16 bit5 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(32));
    const __mmask16 bit6 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(64));
    const __mmask16 bit7 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(128));
    p0 = _mm512_mask_blend_epi32(bit5, p0, p1);
    p2 = _mm512_mask_blend_epi32(bit5, p2, p3);
    p4 = _mm512_mask_blend_epi32(bit5, p4, p5);
    p6 = _mm512_mask_blend_epi32(bit5, p6, p7);
    p0 = _mm512_mask_blend_epi32(bit6, p0, p2);
    p4 = _mm512_mask_blend_epi32(bit6, p4, p6);
    return _mm512_mask_blend_epi32(bit7, p0, p4);
}

// (The zero-masked widening: the plain one is written in g++ 12's header
// with an undefined value that its own warnings then flag.)
__attribute__((target("avx512f"))) inline __m512i sixteenIndices(const uint8_t *row) {
    return _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row)));
}

// Rows shorter than this are left to the plain loops: loading the table
// costs about as much as drawing them.
const int32_t kWideRowMinimum = 32;

#if defined(__x86_64__)
PELKIN_NOINLINE __attribute__((target("avx512f"))) void drawWide(const uint32_t *entries, uint32_t *out,
                                                                 const uint8_t *row, int32_t count) {
    WideTable table;
    loadWideTable(table, entries);
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) _mm512_storeu_si512(out + x, lookUpSixteen(table, sixteenIndices(row + x)));
    for (; x < count; ++x) out[x] = entries[row[x]];
}
#endif

// Over the transparent index: the lanes that hold it are masked out of the
// store, and a group of sixteen that is all of it costs one compare.
PELKIN_NOINLINE __attribute__((target("avx512f"))) void drawWideOver(const uint32_t *entries, uint32_t *out,
                                                                     const uint8_t *row, int32_t count,
                                                                     uint8_t transparent) {
    WideTable table;
    loadWideTable(table, entries);
    const __m512i skip = _mm512_set1_epi32(transparent);
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i indices = sixteenIndices(row + x);
        const __mmask16 drawn = _mm512_cmpneq_epi32_mask(indices, skip);
        if (drawn) _mm512_mask_storeu_epi32(out + x, drawn, lookUpSixteen(table, indices));
    }
    for (; x < count; ++x)
        if (row[x] != transparent) out[x] = entries[row[x]];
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
// drawWide.)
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

}  // namespace

void drawRowUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, const uint8_t *row,
                  int32_t count) {
#if defined(PELKIN_X86) && defined(__x86_64__)
    if (drawer == kRowsAvx512 && count >= kWideRowMinimum && cpuHasAvx512()) {
        drawWide(colours.entries, out, row, count);
        return;
    }
#endif
    (void)drawer;
#if defined(__SSE2__) && defined(__x86_64__)
    drawPaired(colours, out, row, count);
#else
    drawEach(colours, out, row, count);
#endif
}

void drawRow(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
    drawRowUsing(kRowsAvx512, colours, out, row, count);
}

void drawRow(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count) {
    drawEach(colours, out, row, count);
}

void drawRowOverUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, const uint8_t *row,
                      int32_t count, uint8_t transparent) {
#if defined(PELKIN_X86)
    if (drawer == kRowsAvx512 && count >= kWideRowMinimum && cpuHasAvx512()) {
        drawWideOver(colours.entries, out, row, count, transparent);
        return;
    }
#endif
    (void)drawer;
    drawEachOver(colours, out, row, count, transparent);
}

void drawRowOver(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent) {
    drawRowOverUsing(kRowsAvx512, colours, out, row, count, transparent);
}

void drawRowOver(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent) {
    drawEachOver(colours, out, row, count, transparent);
}

}  // namespace pelkin
