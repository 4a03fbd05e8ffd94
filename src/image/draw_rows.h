// The row drawers both compositions use: one image row of indices written
// as canvas words through a colour table, either whole or leaving the
// pixels of a transparent index as they are. A table is taken as words
// already in the canvas's pixel format, or as a colour table's entries
// converted pixel by pixel.
#ifndef PELKIN_DRAW_ROWS_H
#define PELKIN_DRAW_ROWS_H

#include <cstddef>
#include <cstdint>

namespace pelkin {

// Table word (red in the low byte) to canvas pixel 0x00RRGGBB.
inline uint32_t canvasColour(uint32_t entry) {
    return ((entry & 0xFFu) << 16) | (entry & 0xFF00u) | ((entry >> 16) & 0xFFu);
}

// The colour of an index: from a table converted to the canvas's pixel
// format, or from a colour table's entries converted on the way.
struct ConvertedColours {
    const uint32_t *entries;
    uint32_t operator()(uint8_t index) const { return entries[index]; }
};
struct TableColours {
    const uint32_t *entries;
    uint32_t operator()(uint8_t index) const { return canvasColour(entries[index]); }
};

// out[x] = colours(row[x]) for x below count.
void drawRow(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count);
void drawRow(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count);

// The same, except that out[x] keeps its word where row[x] is `transparent`
// (a word may be read and written back as it was: the buffer must not be
// changed by anyone else meanwhile).
void drawRowOver(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent);
void drawRowOver(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent);

// `rows` rows of `count` pixels each, as the calls above draw one: row y
// from indices + y * indexStride to out + y * outStride.
void drawRows(const ConvertedColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
              size_t indexStride, int32_t count, int32_t rows);
void drawRowsOver(const ConvertedColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
                  size_t indexStride, int32_t count, int32_t rows, uint8_t transparent);
void drawRows(const TableColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
              size_t indexStride, int32_t count, int32_t rows);
void drawRowsOver(const TableColours &colours, uint32_t *out, size_t outStride, const uint8_t *indices,
                  size_t indexStride, int32_t count, int32_t rows, uint8_t transparent);

// The same by drawer, for the tests that hold each to the plain loops and
// for the benchmark. kRowsPlain: the loops any processor runs. kRowsSse2:
// with SSE2 where the processor has it (every x86-64 one), rows over the
// transparent index sixteen at a time, and on x86-64 whole rows with paired
// stores. kRowsAvx512: with AVX-512 where the processor has it, for rows
// long enough to pay for loading the table (on 32-bit x86, whole rows only
// where their indices lie below 64), sixteen pixels at a time; else as
// kRowsSse2. kRowsVbmi, what the calls above use: where a call of at least
// 256 pixels reaches beyond 64 colours and the processor has AVX-512 with
// byte permutes, sixty-four pixels at a time from a table split into byte
// planes (on 32-bit x86, whole rows only); else as kRowsAvx512.
enum : int32_t { kRowsPlain = 0, kRowsSse2 = 1, kRowsAvx512 = 2, kRowsVbmi = 3 };
void drawRowsUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, size_t outStride,
                   const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows);
void drawRowsOverUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, size_t outStride,
                       const uint8_t *indices, size_t indexStride, int32_t count, int32_t rows,
                       uint8_t transparent);

}  // namespace pelkin

#endif
