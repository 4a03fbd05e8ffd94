// bitmap_font.h - a 3 x 5 pixel font of the digits 0-9 (and '-'), enough to
// number the frames of a contact sheet without a font library.
#ifndef PELKIN_TOOLS_BITMAP_FONT_H
#define PELKIN_TOOLS_BITMAP_FONT_H

#include <cstdint>
#include <string>

#include "raster.h"

namespace pelkin_cli {

constexpr int32_t kGlyphWidth = 3;
constexpr int32_t kGlyphHeight = 5;
constexpr int32_t kGlyphGap = 1;  // columns between two glyphs

// Five rows, top first; bit 2 of a row is its left pixel. Characters
// without a glyph come back blank (all rows 0).
const uint8_t *glyphRows(char c);

// Size of `text` drawn with every font pixel as a scale x scale block.
int32_t textWidth(const std::string &text, int32_t scale);
int32_t textHeight(int32_t scale);

// Draws `text` with its top left corner at (x, y), clipped to the picture.
void drawText(RgbImage *image, int32_t x, int32_t y, const std::string &text, int32_t scale,
              uint32_t colour);

}  // namespace pelkin_cli

#endif
