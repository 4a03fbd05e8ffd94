// raster.h - 8-bit RGB pictures: what the PNG writer takes and the contact
// sheet is drawn on.
#ifndef PELKIN_TOOLS_RASTER_H
#define PELKIN_TOOLS_RASTER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelkin_cli {

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;            // 3: R, G, B; 4: R, G, B, A (straight alpha)
    std::unique_ptr<uint8_t[]> rgb;  // rows top to bottom, `channels` bytes a pixel
};

// Allocates width * height pixels, all black (and, with alpha, all
// transparent); false without memory.
bool allocateRgb(RgbImage *image, int32_t width, int32_t height);
bool allocateRgba(RgbImage *image, int32_t width, int32_t height);

// Colours are 0xRRGGBB, for pictures of 3 channels. Both clip to the picture.
void putPixel(RgbImage *image, int32_t x, int32_t y, uint32_t colour);
void fillRect(RgbImage *image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

// Canvas words 0x00RRGGBB to R, G, B bytes; the top byte is dropped.
void canvasToRgb(const uint32_t *pixels, size_t count, uint8_t *rgb);

// Standard playback words 0xAARRGGBB to R, G, B, A bytes. Their alpha is
// 0 or 255 and a transparent word is 0, so straight and premultiplied
// alpha are the same bytes.
void animationToRgba(const uint32_t *pixels, size_t count, uint8_t *rgba);

}  // namespace pelkin_cli

#endif
