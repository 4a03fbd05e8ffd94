#include "nsgif_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "nsgif.h"
}

namespace pelkin_test {

namespace {

struct Bitmap {
    int width, height;
    std::vector<uint32_t> pixels;
};

// libnsgif makes one bitmap per decoder and hands it back only from a
// decode that succeeded; a frame that ends in an error is still drawn as
// far as it went, so the bitmap is taken from here.
thread_local Bitmap *gCreated = nullptr;

nsgif_bitmap_t *createBitmap(int width, int height) {
    // It grows its screen to the first frame, up to 65535 x 65535: such a
    // bitmap is refused as memory it cannot have.
    if (static_cast<int64_t>(width) * height > (int64_t{1} << 26)) return nullptr;
    Bitmap *bitmap = new Bitmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    gCreated = bitmap;
    return bitmap;
}
void destroyBitmap(nsgif_bitmap_t *bitmap) { delete static_cast<Bitmap *>(bitmap); }
uint8_t *bitmapBuffer(nsgif_bitmap_t *bitmap) {
    return reinterpret_cast<uint8_t *>(static_cast<Bitmap *>(bitmap)->pixels.data());
}

}  // namespace

NsgifResult nsgifDecode(const std::vector<uint8_t> &gif, int64_t maxPixels) {
    NsgifResult result;
    nsgif_bitmap_cb_vt callbacks = {};
    callbacks.create = createBitmap;
    callbacks.destroy = destroyBitmap;
    callbacks.get_buffer = bitmapBuffer;
    nsgif_t *decoder = nullptr;
    gCreated = nullptr;
    // B8G8R8A8 bytes are 0xAARRGGBB words on a little-endian machine.
    if (nsgif_create(&callbacks, NSGIF_BITMAP_FMT_B8G8R8A8, &decoder) != NSGIF_OK) return result;
    nsgif_error scanned = nsgif_data_scan(decoder, gif.size(), gif.data());
    nsgif_data_complete(decoder);
    const nsgif_info_t *info = nsgif_get_info(decoder);
    if ((scanned == NSGIF_OK || scanned == NSGIF_ERR_END_OF_DATA || info->frame_count > 0) && info->frame_count > 0) {
        result.opened = true;
        result.width = info->width;
        result.height = info->height;
        result.loopMax = info->loop_max;
        result.background = info->background;
        const int64_t screen = static_cast<int64_t>(info->width) * info->height;
        if (screen > maxPixels || screen * info->frame_count > 4 * maxPixels) {
            result.screenRefused = true;
            nsgif_destroy(decoder);
            return result;
        }
        for (uint32_t f = 0; f < info->frame_count; ++f) {
            nsgif_bitmap_t *bitmap = nullptr;
            // An error still leaves the bitmap as far as the frame decoded.
            result.errors.push_back(nsgif_frame_decode(decoder, f, &bitmap));
            const nsgif_frame_info_t *frame = nsgif_get_frame_info(decoder, f);
            (void)bitmap;
            Bitmap *image = gCreated;
            if (!image) {
                // Nothing decoded yet: libnsgif makes its bitmap on first need.
                result.frames.emplace_back(static_cast<size_t>(info->width) * info->height, 0);
            } else {
                result.frames.push_back(image->pixels);
            }
            result.delays.push_back(frame ? frame->delay : 0);
            result.disposals.push_back(frame ? frame->disposal : 0);
        }
    }
    nsgif_destroy(decoder);
    return result;
}

}  // namespace pelkin_test
