/*
 * Allocates pictures, draws clipped rectangles on them and unpacks 32-bit pixel words into
 * separate bytes. Rows are stored without padding, so a pixel's offset is (y * width + x) times
 * the bytes per pixel. The drawing calls assume 3 channels, while the two converters write to
 * plain buffers whose size the caller must provide.
 */
#include "raster.h"

#include <algorithm>
#include <new>

namespace pelkin_cli {

namespace {

bool allocatePicture(RgbImage *image, int32_t width, int32_t height, int32_t channels) {
    const size_t bytes = static_cast<size_t>(std::max(width, 0)) *
                         static_cast<size_t>(std::max(height, 0)) * static_cast<size_t>(channels);
    // At least one byte is requested, so a picture without pixels still gets a non-null buffer and
    // null means only that memory ran out. The trailing () zeroes the bytes.
    image->rgb.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]());
    image->width = width;
    image->height = height;
    image->channels = channels;
    return image->rgb != nullptr;
}

}  // namespace

bool allocateRgb(RgbImage *image, int32_t width, int32_t height) {
    return allocatePicture(image, width, height, 3);
}

bool allocateRgba(RgbImage *image, int32_t width, int32_t height) {
    return allocatePicture(image, width, height, 4);
}

void putPixel(RgbImage *image, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    // The cast makes the offset size_t arithmetic, so a large picture does not overflow 32 bits.
    uint8_t *p = image->rgb.get() + (static_cast<size_t>(y) * image->width + x) * 3;
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
}

void fillRect(RgbImage *image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    // Clipping first keeps the loops short: x = -2 with width 5 fills columns 0 to 2.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, image->width), y1 = std::min(y + height, image->height);
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t col = x0; col < x1; ++col) putPixel(image, col, row, colour);
}

void canvasToRgb(const uint32_t *pixels, size_t count, uint8_t *rgb) {
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
}

void animationToRgba(const uint32_t *pixels, size_t count, uint8_t *rgba) {
    for (size_t i = 0; i < count; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
        // Alpha moves from the top byte to the last: 0x80102030 would become 10 20 30 80.
        rgba[i * 4 + 3] = static_cast<uint8_t>(pixels[i] >> 24);
    }
}

}  // namespace pelkin_cli
