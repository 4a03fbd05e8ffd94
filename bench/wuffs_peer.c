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

/* A session on the file whose canvas fits frameCapacity pixels; null with
 * *result set to what the decode returns when there is none: 0 when the
 * file does not open, 1 when only the canvas size (in `out`) was read. */
static Session *startCanvas(const uint8_t *data, size_t size, size_t frameCapacity, WuffsPeerOutput *out,
                            int *result) {
    /* The decoder record is some tens of kilobytes: on the heap, as a player
     * would keep it, and allocated per file, as our open allocates. */
    Session *s = (Session *)malloc(sizeof(Session));
    memset(out, 0, sizeof *out);
    *result = 0;
    if (!s) return NULL;
    if (!startSession(s, data, size)) {
        free(s);
        return NULL;
    }
    out->canvasPixels = (int64_t)wuffs_base__pixel_config__width(&s->config.pixcfg) *
                        wuffs_base__pixel_config__height(&s->config.pixcfg);
    if ((uint64_t)out->canvasPixels > frameCapacity) {
        free(s);
        *result = 1;
        return NULL;
    }
    return s;
}

/* The pixel buffer over `canvas`, 0xAARRGGBB words of the image's size. */
static wuffs_base__status bindCanvas(Session *s, uint32_t *canvas, wuffs_base__pixel_buffer *buffer) {
    const uint32_t width = wuffs_base__pixel_config__width(&s->config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&s->config.pixcfg);
    wuffs_base__pixel_config__set(&s->config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__BGRA_NONPREMUL,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    return wuffs_base__pixel_buffer__set_from_slice(
        buffer, &s->config.pixcfg, wuffs_base__make_slice_u8((uint8_t *)canvas, (size_t)width * height * 4));
}

/* The next frame's configuration; false at the end or on an error. */
static int nextFrameConfig(Session *s, wuffs_base__frame_config *frameConfig, wuffs_base__status *status) {
    memset(frameConfig, 0, sizeof *frameConfig);
    *status = wuffs_gif__decoder__decode_frame_config(&s->decoder, frameConfig, &s->source);
    return wuffs_base__status__is_ok(status);
}

/* Decodes the frame over the canvas, its transparent pixels showing
 * what is there, unless Wuffs says they need not. */
static wuffs_base__status drawFrame(Session *s, const wuffs_base__frame_config *frameConfig,
                                    wuffs_base__pixel_buffer *buffer) {
    const wuffs_base__pixel_blend blend = wuffs_base__frame_config__overwrite_instead_of_blend(frameConfig) ||
                                                  wuffs_base__frame_config__opaque_within_bounds(frameConfig)
                                              ? WUFFS_BASE__PIXEL_BLEND__SRC
                                              : WUFFS_BASE__PIXEL_BLEND__SRC_OVER;
    return wuffs_gif__decoder__decode_frame(&s->decoder, buffer, &s->source, blend, wuffs_base__empty_slice_u8(),
                                            NULL);
}

int wuffsPeerDecode(const uint8_t *data, size_t size, uint32_t *frame, size_t frameCapacity,
                    int64_t maxFrames, int withCopy, WuffsPeerOutput *out) {
    int result;
    Session *s = startCanvas(data, size, frameCapacity, out, &result);
    if (!s) return result;
    const uint32_t width = wuffs_base__pixel_config__width(&s->config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&s->config.pixcfg);
    const size_t pixels = (size_t)width * height;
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
    wuffs_base__pixel_buffer buffer;
    wuffs_base__status status = bindCanvas(s, canvas, &buffer);
    /* The GIF decoder needs no work buffer (its workbuf_len is 0). */
    while (wuffs_base__status__is_ok(&status) && out->frames < maxFrames) {
        wuffs_base__frame_config frameConfig;
        if (!nextFrameConfig(s, &frameConfig, &status)) break;
        status = drawFrame(s, &frameConfig, &buffer);
        /* A frame cut short still shows what was decoded of it. */
        if (withCopy) memcpy(frame, canvas, pixels * 4);
        if (pixels) out->checksum += frame[(size_t)out->frames % pixels];
        ++out->frames;
    }
    if (withCopy) free(canvas);
    free(s);
    return 1;
}

/* The frame's rectangle, cut to the canvas. */
typedef struct Rect {
    uint32_t x0, y0, x1, y1;
} Rect;

static Rect frameRect(const wuffs_base__frame_config *config, uint32_t width, uint32_t height) {
    const wuffs_base__rect_ie_u32 bounds = wuffs_base__frame_config__bounds(config);
    Rect r;
    r.x0 = bounds.min_incl_x < width ? bounds.min_incl_x : width;
    r.y0 = bounds.min_incl_y < height ? bounds.min_incl_y : height;
    r.x1 = bounds.max_excl_x < width ? bounds.max_excl_x : width;
    r.y1 = bounds.max_excl_y < height ? bounds.max_excl_y : height;
    if (r.x1 < r.x0) r.x1 = r.x0;
    if (r.y1 < r.y0) r.y1 = r.y0;
    return r;
}

/* Copies rectangle r between two canvases of `width` words a row. */
static void copyRect(uint32_t *to, const uint32_t *from, uint32_t width, Rect r) {
    uint32_t y;
    for (y = r.y0; y < r.y1; ++y)
        memcpy(to + (size_t)y * width + r.x0, from + (size_t)y * width + r.x0, (size_t)(r.x1 - r.x0) * 4);
}

int wuffsPeerCompose(const uint8_t *data, size_t size, uint32_t *frame, size_t frameCapacity, int64_t maxFrames,
                     WuffsPeerOutput *out) {
    uint32_t *saved = NULL; /* the canvas under a restore-to-previous frame */
    wuffs_base__animation_disposal previousDisposal = WUFFS_BASE__ANIMATION_DISPOSAL__NONE;
    Rect previous = {0, 0, 0, 0};
    int result;
    Session *s = startCanvas(data, size, frameCapacity, out, &result);
    if (!s) return result;
    const uint32_t width = wuffs_base__pixel_config__width(&s->config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&s->config.pixcfg);
    const size_t pixels = (size_t)width * height;
    memset(frame, 0, pixels * 4);
    wuffs_base__pixel_buffer buffer;
    wuffs_base__status status = bindCanvas(s, frame, &buffer);
    while (wuffs_base__status__is_ok(&status) && out->frames < maxFrames) {
        wuffs_base__frame_config frameConfig;
        if (!nextFrameConfig(s, &frameConfig, &status)) break;
        const Rect rect = frameRect(&frameConfig, width, height);
        const wuffs_base__animation_disposal disposal = wuffs_base__frame_config__disposal(&frameConfig);
        if (previousDisposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_BACKGROUND) {
            uint32_t y;
            for (y = previous.y0; y < previous.y1; ++y)
                memset(frame + (size_t)y * width + previous.x0, 0, (size_t)(previous.x1 - previous.x0) * 4);
        } else if (previousDisposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
            copyRect(frame, saved, width, previous);
        }
        if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
            if (!saved && !(saved = (uint32_t *)malloc(pixels * 4))) break;
            copyRect(saved, frame, width, rect);
        }
        status = drawFrame(s, &frameConfig, &buffer);
        previousDisposal = disposal;
        previous = rect;
        if (pixels) out->checksum += frame[(size_t)out->frames % pixels];
        ++out->frames;
    }
    free(saved);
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
