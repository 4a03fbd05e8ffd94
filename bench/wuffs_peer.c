/* The Wuffs peer (wuffs_peer.h). The single-file release is compiled here,
 * GIF module only, from the folder the build names (PELKIN_WUFFS_DIR). */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#include "wuffs-v0.4.c"

#include "wuffs_peer.h"

#include <stdlib.h>
#include <string.h>

typedef struct Session {
    wuffs_gif__decoder decoder;
    wuffs_base__io_buffer source;
    wuffs_base__image_config config;
} Session;

static int startSession(Session *s, const uint8_t *data, size_t size) {
    wuffs_base__status status =
        wuffs_gif__decoder__initialize(&s->decoder, sizeof s->decoder, WUFFS_VERSION, 0);
    if (!wuffs_base__status__is_ok(&status)) return 0;
    s->source = wuffs_base__ptr_u8__reader((uint8_t *)data, size, true);
    memset(&s->config, 0, sizeof s->config);
    status = wuffs_gif__decoder__decode_image_config(&s->decoder, &s->config, &s->source);
    return wuffs_base__status__is_ok(&status);
}

int wuffsPeerDecode(const uint8_t *data, size_t size, uint32_t *frame, size_t frameCapacity,
                    int64_t maxFrames, int withCopy, WuffsPeerOutput *out) {
    /* The decoder record is some tens of kilobytes: on the heap, as a player
     * would keep it, and allocated per file, as our open allocates. */
    Session *s = (Session *)malloc(sizeof(Session));
    memset(out, 0, sizeof *out);
    if (!s) return 0;
    if (!startSession(s, data, size)) {
        free(s);
        return 0;
    }
    const uint32_t width = wuffs_base__pixel_config__width(&s->config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&s->config.pixcfg);
    const size_t pixels = (size_t)width * height;
    out->canvasPixels = (int64_t)pixels;
    if (pixels > frameCapacity) {
        free(s);
        return 1;
    }
    /* The canvas starts transparent black; a decoder of its own starts from
     * memory the system hands out zeroed. */
    uint32_t *canvas = frame;
    if (withCopy) {
        canvas = (uint32_t *)calloc(pixels ? pixels : 1, 4);
        if (!canvas) {
            free(s);
            return 0;
        }
    } else {
        memset(frame, 0, pixels * 4);
    }
    wuffs_base__pixel_config__set(&s->config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__BGRA_NONPREMUL,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    wuffs_base__pixel_buffer buffer;
    wuffs_base__status status = wuffs_base__pixel_buffer__set_from_slice(
        &buffer, &s->config.pixcfg, wuffs_base__make_slice_u8((uint8_t *)canvas, pixels * 4));
    /* The GIF decoder needs no work buffer (its workbuf_len is 0). */
    while (wuffs_base__status__is_ok(&status) && out->frames < maxFrames) {
        wuffs_base__frame_config frameConfig;
        memset(&frameConfig, 0, sizeof frameConfig);
        status = wuffs_gif__decoder__decode_frame_config(&s->decoder, &frameConfig, &s->source);
        if (!wuffs_base__status__is_ok(&status)) break;
        const wuffs_base__pixel_blend blend =
            wuffs_base__frame_config__overwrite_instead_of_blend(&frameConfig) ||
                    wuffs_base__frame_config__opaque_within_bounds(&frameConfig)
                ? WUFFS_BASE__PIXEL_BLEND__SRC
                : WUFFS_BASE__PIXEL_BLEND__SRC_OVER;
        status = wuffs_gif__decoder__decode_frame(&s->decoder, &buffer, &s->source, blend,
                                                  wuffs_base__empty_slice_u8(), NULL);
        /* A frame cut short still shows what was decoded of it. */
        if (withCopy) memcpy(frame, canvas, pixels * 4);
        if (pixels) out->checksum += frame[(size_t)out->frames % pixels];
        ++out->frames;
    }
    if (withCopy) free(canvas);
    free(s);
    return 1;
}

int64_t wuffsPeerFrameCount(const uint8_t *data, size_t size) {
    Session *s = (Session *)malloc(sizeof(Session));
    int64_t count = 0;
    if (!s) return 0;
    if (startSession(s, data, size)) {
        for (;;) {
            wuffs_base__frame_config frameConfig;
            memset(&frameConfig, 0, sizeof frameConfig);
            wuffs_base__status status =
                wuffs_gif__decoder__decode_frame_config(&s->decoder, &frameConfig, &s->source);
            if (!wuffs_base__status__is_ok(&status)) break;
            ++count;
        }
    }
    free(s);
    return count;
}
