/* The Wuffs GIF decoder as a benchmark peer, behind a small C interface so
 * that the same file builds into the Linux benchmark and into a Windows DLL
 * of its own (bench/windows). Never part of the library. */
#ifndef PELKIN_BENCH_WUFFS_PEER_H
#define PELKIN_BENCH_WUFFS_PEER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(WUFFS_PEER_BUILDING_DLL)
#define WUFFS_PEER_API __declspec(dllexport)
#else
#define WUFFS_PEER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WuffsPeerOutput {
    int64_t frames;        /* frames delivered */
    int64_t canvasPixels;  /* width * height */
    uint64_t checksum;     /* keeps the work observable */
} WuffsPeerOutput;

/* Decodes up to maxFrames frames of the GIF at data into `frame`, a buffer
 * of frameCapacity 32-bit pixels (0xAARRGGBB), each frame drawn over the one
 * before, as a player sees them. withCopy 0: straight into `frame` ("in
 * place"); 1: into a canvas of the decoder's own, allocated for the run and
 * copied whole into `frame` after every frame ("with copy", the work shape
 * of a decoder that keeps the previous frame itself). Returns 1 when at
 * least the image header was read; the canvas size is in `out` even when
 * frameCapacity was too small (then nothing is decoded). */
WUFFS_PEER_API int wuffsPeerDecode(const uint8_t *data, size_t size, uint32_t *frame,
                                   size_t frameCapacity, int64_t maxFrames, int withCopy,
                                   WuffsPeerOutput *out);

/* As wuffsPeerDecode in place, with the compositing a player must add to
 * Wuffs to show GIFs as browsers do: before each frame, the frame before is
 * disposed of as it asked, its rectangle cleared to transparent (restore
 * to background) or put back as it was before it was drawn (restore to
 * previous, from a copy the player takes of that rectangle before drawing
 * such a frame). The canvas starts transparent. */
WUFFS_PEER_API int wuffsPeerCompose(const uint8_t *data, size_t size, uint32_t *frame, size_t frameCapacity,
                                    int64_t maxFrames, WuffsPeerOutput *out);

/* Number of frames (images) in the file, by decoding frame configs only. */
WUFFS_PEER_API int64_t wuffsPeerFrameCount(const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
