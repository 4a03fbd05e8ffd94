/*
 * Draws short labels as blocks of colour, using built-in 3 x 5 bit patterns. drawText looks up
 * each character through glyphRows and fills one square per set bit, while textWidth and
 * textHeight give the size of that same layout, so a caller can reserve room first.
 */
#include "bitmap_font.h"

namespace pelkin_cli {

namespace {

//  ###  .#.  ###  ###  #.#  ###  ###  ###  ###  ###
//  #.#  ##.  ..#  ..#  #.#  #..  #..  ..#  #.#  #.#
//  #.#  .#.  ###  ###  ###  ###  ###  .#.  ###  ###
//  #.#  .#.  #..  ..#  ..#  ..#  #.#  .#.  #.#  ..#
//  ###  ###  ###  ###  ..#  ###  ###  .#.  ###  ###
const uint8_t kDigits[10][kGlyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
const uint8_t kMinus[kGlyphHeight] = {0, 0, 7, 0, 0};
const uint8_t kBlank[kGlyphHeight] = {0, 0, 0, 0, 0};

}  // namespace

const uint8_t *glyphRows(char c) {
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == '-') return kMinus;
    return kBlank;
}

int32_t textWidth(const std::string &text, int32_t scale) {
    if (text.empty()) return 0;
    const int32_t glyphs = static_cast<int32_t>(text.size());
    // n glyphs have n - 1 gaps: two characters at scale 3 take (2 * 3 + 1) * 3 = 21 pixels.
    return (glyphs * kGlyphWidth + (glyphs - 1) * kGlyphGap) * scale;
}

int32_t textHeight(int32_t scale) { return kGlyphHeight * scale; }

void drawText(RgbImage *image, int32_t x, int32_t y, const std::string &text, int32_t scale,
              uint32_t colour) {
    int32_t left = x;
    for (char c : text) {
        const uint8_t *rows = glyphRows(c);
        // The mask 4 >> col goes from left to right: row value 6 (binary 110) fills columns 0 and
        // 1.
        for (int32_t row = 0; row < kGlyphHeight; ++row)
            for (int32_t col = 0; col < kGlyphWidth; ++col)
                if (rows[row] & (4 >> col))
                    fillRect(image, left + col * scale, y + row * scale, scale, scale, colour);
        left += (kGlyphWidth + kGlyphGap) * scale;
    }
}

}  // namespace pelkin_cli
