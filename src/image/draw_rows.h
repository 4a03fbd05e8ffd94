// The row drawers both compositions use: one image row of indices written
// as canvas words through a colour table, either whole or leaving the
// pixels of a transparent index as they are. A table is taken as words
// already in the canvas's pixel format, or as a colour table's entries
// converted pixel by pixel.
#ifndef PELKIN_DRAW_ROWS_H
#define PELKIN_DRAW_ROWS_H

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

// The same, except that out[x] is not written where row[x] is `transparent`.
void drawRowOver(const ConvertedColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent);
void drawRowOver(const TableColours &colours, uint32_t *out, const uint8_t *row, int32_t count,
                 uint8_t transparent);

// The drawers for a converted table by name, for the tests that hold the
// fast ones to the others and for the benchmark: kRowsBaseline, the loops
// every processor of the build runs, and kRowsAvx512 (what drawRow and
// drawRowOver use), which takes AVX-512 where the processor has it and the
// row is long enough to pay for loading the table (whole rows on x86-64
// only), else falls back to the baseline.
enum : int32_t { kRowsBaseline = 0, kRowsAvx512 = 1 };
void drawRowUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, const uint8_t *row,
                  int32_t count);
void drawRowOverUsing(int32_t drawer, const ConvertedColours &colours, uint32_t *out, const uint8_t *row,
                      int32_t count, uint8_t transparent);

}  // namespace pelkin

#endif
