/*
 * Works out the geometry of a grid of thumbnails and paints them into one RGB image. planSheet
 * comes first and fixes every size in a SheetLayout; startSheet allocates and clears the image
 * from it, and drawSheetCell then fills one cell per call. The layout is only read after planning,
 * and a cell's place follows from its index alone, so cells can be drawn in any order. Scaling is
 * integer box averaging, with a checkerboard mixed in for frames that carry alpha.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "bitmap_font.h"

namespace pelkin_cli {

namespace {

// Keeps the proportions: 640 x 480 in a cell of 160 becomes 160 x 120. The floor of 1 stops a very
// thin frame from vanishing when shrunk.
void thumbnailSize(int32_t width, int32_t height, int32_t cell, int32_t *tw, int32_t *th) {
    const int32_t longer = std::max(width, height);
    if (width <= 0 || height <= 0) {
        *tw = 0;  // nothing to draw: the cell is its border and number
        *th = 0;
    } else if (longer > cell) {
        *tw = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(width) * cell / longer));
        *th = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(height) * cell / longer));
    } else {
        // With a cell of 100, a longer side of 30 gives factor 3, while 60 stays at 1.
        const int32_t factor = longer * 2 <= cell ? cell / longer : 1;
        *tw = width * factor;
        *th = height * factor;
    }
}

}  // namespace

// Ten frames with columns 0 give ceil(sqrt(10)) = 4 columns and (10 + 3) / 4 = 3 rows. Frames and
// cell are raised to at least 1, so no division here meets a zero.
SheetLayout planSheet(int32_t frameWidth, int32_t frameHeight, int32_t frames, int32_t cell,
                      int32_t columns, const std::string &widestLabel) {
    SheetLayout layout;
    frames = std::max(frames, 1);
    layout.columns = columns > 0 ? columns
                                 : static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(frames))));
    // Asking for 8 columns with 3 frames gives 3, so no column is left empty.
    layout.columns = std::min(layout.columns, frames);
    layout.rows = (frames + layout.columns - 1) / layout.columns;
    thumbnailSize(frameWidth, frameHeight, std::max(cell, 1), &layout.thumbWidth, &layout.thumbHeight);
    layout.cellWidth = std::max(layout.thumbWidth + 2, textWidth(widestLabel, kLabelScale));
    layout.cellHeight = layout.thumbHeight + 2 + kLabelGap + textHeight(kLabelScale);
    // Computed in 64 bits so that an oversized sheet can be measured and turned down. startSheet
    // narrows these to int32_t, so the size has to be checked before it runs.
    layout.sheetWidth = kSheetPadding + static_cast<int64_t>(layout.columns) * (layout.cellWidth + kSheetPadding);
    layout.sheetHeight = kSheetPadding + static_cast<int64_t>(layout.rows) * (layout.cellHeight + kSheetPadding);
    return layout;
}

// Cells run left to right, then down: with 4 columns, index 5 is column 1, row 1.
static void cellOrigin(const SheetLayout &layout, int32_t index, int32_t *x, int32_t *y) {
    const int32_t column = index % layout.columns, row = index / layout.columns;
    *x = kSheetPadding + column * (layout.cellWidth + kSheetPadding);
    *y = kSheetPadding + row * (layout.cellHeight + kSheetPadding);
}

// Centres the bordered thumbnail in its cell, then steps over the border. A 30-pixel thumbnail in
// a 40-pixel cell starts (40 - 32) / 2 + 1 = 5 pixels in.
void thumbnailOrigin(const SheetLayout &layout, int32_t index, int32_t *x, int32_t *y) {
    cellOrigin(layout, index, x, y);
    *x += (layout.cellWidth - (layout.thumbWidth + 2)) / 2 + 1;
    *y += 1;
}

bool startSheet(const SheetLayout &layout, RgbImage *sheet) {
    if (!allocateRgb(sheet, static_cast<int32_t>(layout.sheetWidth), static_cast<int32_t>(layout.sheetHeight)))
        return false;
    fillRect(sheet, 0, 0, sheet->width, sheet->height, kSheetBackground);
    return true;
}

// The parity of the square numbers picks the shade: (8, 0) is dark, (0, 0) and (8, 8) are light.
uint32_t checkerAt(int32_t x, int32_t y) {
    return ((x / kCheckerSquare + y / kCheckerSquare) % 2) ? kCheckerDark : kCheckerLight;
}

void drawScaled(RgbImage *out, int32_t x, int32_t y, int32_t tw, int32_t th, const uint32_t *frame,
                int32_t frameWidth, int32_t frameHeight, FramePixels kind) {
    if (tw <= 0 || th <= 0 || frameWidth <= 0 || frameHeight <= 0) return;
    for (int32_t ty = 0; ty < th; ++ty) {
        // Rows sy0 up to but not including sy1 feed this target row. Shrinking 10 rows to 4, row 1
        // takes rows 2 to 4; enlarging 2 rows to 6, it would get 0 to 0, and the max widens that
        // to row 0.
        const int32_t sy0 = static_cast<int32_t>(static_cast<int64_t>(ty) * frameHeight / th);
        const int32_t sy1 = std::max(sy0 + 1, static_cast<int32_t>(static_cast<int64_t>(ty + 1) * frameHeight / th));
        for (int32_t tx = 0; tx < tw; ++tx) {
            const int32_t sx0 = static_cast<int32_t>(static_cast<int64_t>(tx) * frameWidth / tw);
            const int32_t sx1 = std::max(sx0 + 1, static_cast<int32_t>(static_cast<int64_t>(tx + 1) * frameWidth / tw));
            uint64_t sums[4] = {0, 0, 0, 0};  // red, green, blue, alpha
            for (int32_t sy = sy0; sy < sy1; ++sy) {
                const uint32_t *row = frame + static_cast<size_t>(sy) * frameWidth;
                for (int32_t sx = sx0; sx < sx1; ++sx) {
                    sums[0] += (row[sx] >> 16) & 0xFF;
                    sums[1] += (row[sx] >> 8) & 0xFF;
                    sums[2] += row[sx] & 0xFF;
                    sums[3] += row[sx] >> 24;
                }
            }
            const uint64_t area = static_cast<uint64_t>(sy1 - sy0) * static_cast<uint64_t>(sx1 - sx0);
            // The alpha the box lacks, summed over its pixels. Two opaque and two transparent
            // pixels give 4 * 255 - 510 = 510, so half the checker shows through. Opaque frames
            // have 0 in the top byte, so they must skip this.
            const uint64_t uncovered = kind == FramePixels::kAlpha ? area * 255 - sums[3] : 0;
            const uint32_t checker = checkerAt(tx, ty);
            uint32_t colour = 0;
            for (int c = 0; c < 3; ++c) {
                // The colours are premultiplied, so the checker's share is simply added to the sum
                // before dividing by the area.
                const uint64_t behind = ((checker >> (16 - 8 * c)) & 0xFF) * uncovered / 255;
                // Rounded to nearest, so a box of one colour keeps that colour.
                colour = colour << 8 | static_cast<uint32_t>((sums[c] + behind + area / 2) / area);
            }
            putPixel(out, x + tx, y + ty, colour);
        }
    }
}

void drawSheetCell(RgbImage *sheet, const SheetLayout &layout, int32_t index, const uint32_t *frame,
                   int32_t frameWidth, int32_t frameHeight, const std::string &label, FramePixels kind) {
    int32_t x = 0, y = 0;
    thumbnailOrigin(layout, index, &x, &y);
    // The border is a filled rectangle one pixel larger on each side; the fill and the frame then
    // cover its middle, so this order matters.
    fillRect(sheet, x - 1, y - 1, layout.thumbWidth + 2, layout.thumbHeight + 2, kThumbBorder);
    fillRect(sheet, x, y, layout.thumbWidth, layout.thumbHeight, 0);
    drawScaled(sheet, x, y, layout.thumbWidth, layout.thumbHeight, frame, frameWidth, frameHeight, kind);
    int32_t cellX = 0, cellY = 0;
    cellOrigin(layout, index, &cellX, &cellY);
    // Centred by this label's own width. It stays inside the cell as long as it is no wider than
    // the widestLabel given to planSheet.
    const int32_t labelX = cellX + (layout.cellWidth - textWidth(label, kLabelScale)) / 2;
    const int32_t labelY = y + layout.thumbHeight + 1 + kLabelGap;
    drawText(sheet, labelX, labelY, label, kLabelScale, kLabelColour);
}

}  // namespace pelkin_cli
