/* libnsgif as a benchmark peer: its own composed frames, behind a small C
 * interface so that the same file builds into the Linux benchmark and into
 * a Windows DLL of its own (bench/windows). Never part of the library. */
#ifndef PELKIN_BENCH_NSGIF_PEER_H
#define PELKIN_BENCH_NSGIF_PEER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(NSGIF_PEER_BUILDING_DLL)
#define NSGIF_PEER_API __declspec(dllexport)
#else
#define NSGIF_PEER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NsgifPeerOutput {
    int64_t frames;        /* frames delivered */
    int64_t canvasPixels;  /* width * height */
    uint64_t checksum;     /* keeps the work observable */
} NsgifPeerOutput;

/* Scans the GIF at data and decodes its frames 0 .. maxFrames - 1 in order,
 * as a player drives libnsgif: each frame composed by libnsgif into the
 * bitmap it keeps (0xAARRGGBB words, disposal applied), which the player
 * shows as it is. When `copyTo` is not null (capacity words), each frame is
 * also copied there, for comparing pictures. Returns 1 when the scan found
 * a frame. */
NSGIF_PEER_API int nsgifPeerDecode(const uint8_t *data, size_t size, int64_t maxFrames, uint32_t *copyTo,
                                   size_t capacity, NsgifPeerOutput *out);

#ifdef __cplusplus
}
#endif

#endif
