// contact_sheet.h - frames laid out in a grid, each with its number under
// it, so a whole animation can be seen at a glance.
//
//   +-pad-+----cell----+-pad-+----cell----+-pad-+
//   |     | +--------+ |     | +--------+ |     |   each thumbnail has a
//   |     | | frame  | |     | | frame  | |     |   1-pixel border, so a
//   |     | +--------+ |     | +--------+ |     |   black frame still shows
//   |     |     12     |     |     13     |     |   its edges
//   +-----+------------+-----+------------+-----+
//
// Thumbnails: a frame whose longer side is above `cell` pixels is shrunk to
// fit with a box filter (each thumbnail pixel the mean of the frame pixels
// it covers); one at most half of `cell` is enlarged by the largest whole
// factor that fits, every frame pixel becoming a square block, so tiny
// animations stay readable; anything between is drawn 1:1.
//
// Frames of the standard playback calls carry alpha: they are drawn over
// a checkerboard of kCheckerSquare-pixel squares, laid out on the
// thumbnail (not on the frame), so transparency shows at every scale.
#ifndef PELKIN_TOOLS_CONTACT_SHEET_H
#define PELKIN_TOOLS_CONTACT_SHEET_H

#include <cstdint>
#include <string>

#include "raster.h"

namespace pelkin_cli {

struct SheetLayout {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t thumbWidth = 0;   // the frame as drawn, without its border
    int32_t thumbHeight = 0;
    int32_t cellWidth = 0;    // thumbnail with border, or the label if wider
    int32_t cellHeight = 0;   // thumbnail with border, gap, label
    int64_t sheetWidth = 0;
    int64_t sheetHeight = 0;
};

constexpr int32_t kSheetPadding = 8;
constexpr int32_t kLabelScale = 2;
constexpr int32_t kLabelGap = 3;  // between a thumbnail's border and its number
constexpr uint32_t kSheetBackground = 0x202020;
constexpr uint32_t kThumbBorder = 0x707070;
constexpr uint32_t kLabelColour = 0xE8E8E8;
constexpr int32_t kCheckerSquare = 8;
constexpr uint32_t kCheckerLight = 0xC8C8C8;
constexpr uint32_t kCheckerDark = 0x989898;

// The checkerboard behind pixel (x, y) of a thumbnail.
uint32_t checkerAt(int32_t x, int32_t y);

// How frame words are read: the six calls' 0x00RRGGBB, or the standard
// calls' 0xAARRGGBB with alpha.
enum class FramePixels { kOpaque, kAlpha };

// columns 0: about square, ceil(sqrt(frames)). widestLabel: the longest
// frame number that will be drawn.
SheetLayout planSheet(int32_t frameWidth, int32_t frameHeight, int32_t frames, int32_t cell,
                      int32_t columns, const std::string &widestLabel);

// Top left pixel of thumbnail `index` (inside its border), cells filled
// row by row.
void thumbnailOrigin(const SheetLayout &layout, int32_t index, int32_t *x, int32_t *y);

// Allocates the sheet and paints the background; false without memory.
bool startSheet(const SheetLayout &layout, RgbImage *sheet);

// Draws frame `index` with its border and label.
void drawSheetCell(RgbImage *sheet, const SheetLayout &layout, int32_t index, const uint32_t *frame,
                   int32_t frameWidth, int32_t frameHeight, const std::string &label,
                   FramePixels kind = FramePixels::kOpaque);

// Resamples a frame to tw x th at (x, y) of `out` as described above: the
// mean of the source box each target pixel covers, never an empty box.
// With alpha the box's mean colour (the words are premultiplied: a
// transparent word is 0) covers the checkerboard by the box's mean alpha.
void drawScaled(RgbImage *out, int32_t x, int32_t y, int32_t tw, int32_t th, const uint32_t *frame,
                int32_t frameWidth, int32_t frameHeight, FramePixels kind = FramePixels::kOpaque);

}  // namespace pelkin_cli

#endif
