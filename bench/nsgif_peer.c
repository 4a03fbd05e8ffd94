/* The libnsgif peer (nsgif_peer.h), built from the sources in
 * PELKIN_NSGIF_DIR. */
#include "nsgif_peer.h"

#include <stdlib.h>
#include <string.h>

#include "nsgif.h"

/* libnsgif composes into this block through the callbacks below; size and pixels share one
   allocation, so a single free releases both, and the decode loop reads the size back from the
   opaque pointer. */
typedef struct Bitmap {
    int width, height;
    uint32_t pixels[]; /* width * height, as libnsgif asks */
} Bitmap;

static nsgif_bitmap_t *createBitmap(int width, int height) {
    const size_t words = (size_t)width * (size_t)height;
    /* Zeroed, so a new canvas starts as transparent black; a canvas of no area still gets one
       word. */
    Bitmap *bitmap = (Bitmap *)calloc(1, sizeof(Bitmap) + (words ? words : 1) * 4);
    if (!bitmap) return NULL;
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

static void destroyBitmap(nsgif_bitmap_t *bitmap) { free(bitmap); }

static uint8_t *bitmapBuffer(nsgif_bitmap_t *bitmap) { return (uint8_t *)((Bitmap *)bitmap)->pixels; }

int nsgifPeerDecode(const uint8_t *data, size_t size, int64_t maxFrames, uint32_t *copyTo, size_t capacity,
                    NsgifPeerOutput *out) {
    static const nsgif_bitmap_cb_vt callbacks = {createBitmap, destroyBitmap, bitmapBuffer, NULL, NULL, NULL, NULL};
    nsgif_t *gif = NULL;
    const nsgif_info_t *info;
    int64_t frame;
    memset(out, 0, sizeof *out);
    if (nsgif_create(&callbacks, NSGIF_BITMAP_FMT_ARGB8888, &gif) != NSGIF_OK) return 0;
    /* The scan's result is not checked: the frame count below decides whether there is anything to
       play. */
    nsgif_data_scan(gif, size, data);
    nsgif_data_complete(gif);
    info = nsgif_get_info(gif);
    if (!info || info->frame_count == 0) {
        nsgif_destroy(gif);
        return 0;
    }
    out->canvasPixels = (int64_t)info->width * info->height;
    for (frame = 0; frame < maxFrames && frame < (int64_t)info->frame_count; ++frame) {
        nsgif_bitmap_t *bitmap = NULL;
        const Bitmap *b;
        size_t words;
        /* A frame that fails ends the loop, yet the call still returns 1 with the frames counted
           so far. */
        if (nsgif_frame_decode(gif, (uint32_t)frame, &bitmap) != NSGIF_OK || !bitmap) break;
        b = (const Bitmap *)bitmap;
        words = (size_t)b->width * (size_t)b->height;
        /* The sampled pixel moves with the frame: frame 5 on a 2x2 canvas reads word 5 % 4 = 1. */
        if (words) out->checksum += b->pixels[(size_t)frame % words];
        if (copyTo && words <= capacity) memcpy(copyTo, b->pixels, words * 4);
        ++out->frames;
    }
    nsgif_destroy(gif);
    return 1;
}
