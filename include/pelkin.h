/*
 * pelkin.h - decode animated GIF images into 32-bit frames.
 *
 * Two interfaces, independent of each other:
 *   - the six calls (MorvanePelkinOpenByBuffer ... MorvanePelkinClose): a
 *     handle is opened on a whole GIF stream (a buffer the caller holds, or
 *     a file loaded once and shared between the handles opened on the same
 *     name), then frames are read one after another, each composed over
 *     the one before by this library's own rules, described at each call;
 *   - standard playback (MorvanePelkinOpenAnimation ..., at the end of this
 *     header): frames composed as web browsers show them, with per-frame
 *     delays, disposal, alpha, the loop count and exact seeks.
 *
 * The rules and pixel format below are those of the six calls; standard
 * playback states its own in its section.
 *
 * Rules every caller must follow:
 *   - Distinct handles may be used from different threads at the same time;
 *     one handle is used by one thread at a time. A handle may move to
 *     another thread when the caller orders the uses (a lock, a queue, a
 *     join). Opens and closes may run on any thread at once: the table of
 *     files shared by name, and the canvas buffers kept from closed handles
 *     (see MorvanePelkinClose), are locked inside the library, by opens and
 *     closes only, never while a frame is decoded or a file is read.
 *   - A buffer passed to MorvanePelkinOpenByBuffer stays alive and unchanged
 *     until its handle is closed; the library reads it in place.
 *   - The frame buffer passed to MorvanePelkinReadFrame holds at least
 *     width * height 32-bit words, with the width and height the open
 *     reported.
 *
 * Pixels are 0x00RRGGBB words, rows top to bottom, `width` words per row.
 * The six calls report errors only as a 0 result, with no error codes.
 *
 * Compiles as C89/C99 and as C++.
 *
 * Copyright (c) 2026 The Pelkin developers. MIT licence: see the LICENSE
 * file that comes with the library (LICENSE.txt in the Windows SDK).
 */
#ifndef PELKIN_H
#define PELKIN_H

#include <stdint.h>

/* The version of this header; MorvanePelkinGetVersion gives the library's. */
#define PELKIN_VERSION_MAJOR 1
#define PELKIN_VERSION_MINOR 0
#define PELKIN_VERSION_PATCH 0
/* One number for comparisons: 0x00MMmmpp (major, minor, patch). */
#define PELKIN_VERSION_NUMBER \
    (((uint32_t)PELKIN_VERSION_MAJOR << 16) | ((uint32_t)PELKIN_VERSION_MINOR << 8) | \
     (uint32_t)PELKIN_VERSION_PATCH)

#if defined(_WIN32) && !defined(_WIN64)
#define PELKIN_CALL __cdecl
#else
#define PELKIN_CALL
#endif

#if defined(PELKIN_STATIC)
#define PELKIN_API
#elif defined(_WIN32)
#if defined(PELKIN_BUILDING)
#define PELKIN_API __declspec(dllexport)
#else
#define PELKIN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PELKIN_API __attribute__((visibility("default")))
#else
#define PELKIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of an open GIF stream. Never 0 for a live handle. */
typedef struct MorvanePelkinDecoderTag *MorvanePelkinHandle;

/*
 * Open a GIF stream held in memory.
 * buffer/bufferSize: the whole stream from the "GIF" signature on; not
 *   copied. A bufferSize of 0 or less is an empty stream (the open fails).
 * outFrameCount: number of frames listed for seeking (at most 1024).
 * outDelay: frame delay in milliseconds, one for the whole animation.
 * Both come from one scan of every byte of the stream at open time, which
 *   looks at byte values rather than at the blocks of the format: a frame
 *   is listed for each 0x2C whose next eight bytes describe an image the
 *   size of the canvas or lying within it, and the delay is 10 times the
 *   delay time of the last 21 F9 04 (a Graphic Control Extension) found,
 *   or 0 if there is none. Bytes inside the header, a colour table, image
 *   data or another extension count too, so a false frame can be listed
 *   and a false extension's delay reported; an image that neither fills
 *   nor fits the canvas is not listed (it is still read in its turn).
 * outWidth/outHeight: canvas size, each rounded up to an even number.
 * Returns the handle, or 0 on failure (out-parameters are then untouched).
 * Fails on a null argument, a signature other than "GIF", a stream shorter
 * than 13 bytes, a non-zero pixel aspect byte, a canvas too large
 * (width * height * 4 above 2^31 - 1 bytes) or lack of memory.
 */
PELKIN_API MorvanePelkinHandle PELKIN_CALL MorvanePelkinOpenByBuffer(
    const uint8_t *buffer, int32_t bufferSize, int32_t *outFrameCount,
    int32_t *outDelay, int32_t *outWidth, int32_t *outHeight);

/*
 * Open a GIF file by name. Handles opened on the same name (compared
 * exactly, case-sensitively, no path normalisation) share one loaded copy;
 * only the first open of a name reads the file. The copy is freed when the
 * last handle on it is closed.
 * outData/outSize: the loaded bytes; read only, valid until this handle is
 *   closed. Written only on success, like the other out-parameters.
 * outFrameCount, outDelay, outWidth, outHeight: as for
 *   MorvanePelkinOpenByBuffer.
 * At most 1024 handles opened by file name can be open at once.
 * Returns the handle, or 0 on failure (out-parameters are then untouched).
 * Fails on a null argument (any of the seven), an empty name, a name that
 * is not a regular file (a directory; on POSIX systems also a FIFO or a
 * device, refused before anything is read), a file that is missing,
 * unreadable, empty, 2 GiB or larger, or not a GIF that opens as above,
 * when 1024 handles opened by file name are open, or for lack of memory.
 * The bytes loaded are those one read delivers: a file that holds less
 * than its reported size is loaded as far as it goes.
 */
PELKIN_API MorvanePelkinHandle PELKIN_CALL MorvanePelkinOpenByFileName(
    const uint8_t **outData, int32_t *outSize, const char *fileName,
    int32_t *outFrameCount, int32_t *outDelay, int32_t *outWidth,
    int32_t *outHeight);

/*
 * Decode the next image and write the composed frame to frameBuffer.
 * Returns 1 with a frame written, 0 if handle or frameBuffer is null.
 * At the end of the stream the last image is composed again: every call
 * with valid arguments delivers a frame.
 */
PELKIN_API int32_t PELKIN_CALL MorvanePelkinReadFrame(
    MorvanePelkinHandle handle, uint32_t *frameBuffer);

/*
 * Move to listed frame frameIndex (clamped to 0 .. frameCount - 1) and set
 * the frame counter to it. The next read decodes that frame, without the
 * transparency of the extension in front of it. Does nothing for a null
 * handle; with no frame listed it only sets the counter to 0.
 */
PELKIN_API void PELKIN_CALL MorvanePelkinSetPositon(
    MorvanePelkinHandle handle, int32_t frameIndex);

/* The frame counter: 0 after an open, +1 per frame read (past the end of
 * the stream too, up to 2147483647, where it stays), set by a seek.
 * 0 for a null handle. */
PELKIN_API int32_t PELKIN_CALL MorvanePelkinGetPositon(
    MorvanePelkinHandle handle);

/* Release the handle and, with its last handle, a file loaded by name.
 * Does nothing for a null handle.
 *
 * Its two canvas-sized buffers (width * height and 4 * width * height
 * bytes) may be kept for the next open of a screen of the same size, which
 * then need not fault in fresh pages. The rule: the library keeps only the
 * buffers of 256 KiB to 64 MiB of the handle closed last, and every open
 * frees the kept buffers it does not take before it allocates its own, as
 * unloading the library frees them all. */
PELKIN_API void PELKIN_CALL MorvanePelkinClose(MorvanePelkinHandle handle);

/* The version of the library that is loaded, packed as in
 * PELKIN_VERSION_NUMBER: a program built against one header may run with
 * a later library (the same major version keeps every call as it was). */
PELKIN_API uint32_t PELKIN_CALL MorvanePelkinGetVersion(void);

/* ------------------------------------------------------------------------
 * Standard playback
 *
 * A second interface, independent of the six calls above, for players that
 * show GIFs as web browsers do: every image that is there (no limit on the
 * number of frames), a delay and a disposal method per frame, transparency
 * on every frame, the loop count, the screen size as stored, and seeks that
 * deliver exactly what playing from the start shows. Pixels are 0xAARRGGBB:
 * alpha 255 where something was drawn and the whole word 0 where nothing
 * was, so a frame is valid as premultiplied and as straight alpha.
 * The thread rules are those of the six calls: distinct animations may be
 * used from different threads at once, one animation by one thread at a
 * time. docs/playback.md lists every choice made where browsers differ or
 * a stream is malformed.
 * ------------------------------------------------------------------------ */

typedef struct MorvanePelkinAnimationTag *MorvanePelkinAnimation;

/* Why an open failed (through its outError), or PELKIN_ERROR_NONE. */
enum {
    PELKIN_ERROR_NONE = 0,
    PELKIN_ERROR_BAD_ARGUMENT = 1,      /* a required pointer is null, or a size field too small */
    PELKIN_ERROR_NOT_A_GIF = 2,         /* no "GIF" signature, or shorter than a screen descriptor */
    PELKIN_ERROR_NO_IMAGE = 3,          /* the stream ends (or its trailer comes) before a first image */
    PELKIN_ERROR_TOO_LARGE = 4,         /* the screen has more pixels than the options allow */
    PELKIN_ERROR_FILE_MISSING = 5,      /* no file of that name */
    PELKIN_ERROR_FILE_UNREADABLE = 6,   /* it exists but cannot be opened or read, or is 2 GiB or larger */
    PELKIN_ERROR_NOT_A_FILE = 7,        /* a directory, a FIFO, a device: not a regular file */
    PELKIN_ERROR_OUT_OF_MEMORY = 8
};

/* The screen size an open accepts by default, in pixels (8192 x 8192). */
#define PELKIN_DEFAULT_MAX_SCREEN_PIXELS 67108864u

/* Options flag: the caller passes the same pixel buffer to every read of
 * the animation and leaves it as the last read wrote it. A read then writes
 * only what changes from the frame before (the first read after an open or
 * a seek still writes the whole screen). Without it every read writes the
 * whole screen. */
#define PELKIN_KEEP_FRAME_BUFFER 1u

typedef struct MorvanePelkinAnimationOptions {
    uint32_t size;             /* sizeof(MorvanePelkinAnimationOptions) */
    uint32_t flags;            /* PELKIN_KEEP_FRAME_BUFFER or 0 */
    uint32_t maxScreenPixels;  /* width * height allowed; 0: PELKIN_DEFAULT_MAX_SCREEN_PIXELS. It also
                                  bounds the indices kept of one image, whatever its rectangle says */
} MorvanePelkinAnimationOptions;

/* Filled by an open. The caller sets `size` to sizeof(MorvanePelkinAnimationInfo)
 * first; later versions only add fields at the end. */
typedef struct MorvanePelkinAnimationInfo {
    uint32_t size;
    int32_t width;        /* logical screen width as stored (not rounded) */
    int32_t height;       /* logical screen height as stored */
    int32_t frameCount;   /* every image in the stream, 1 or more (an image cut off before a byte of
                             its data is not one, unless it has no pixels) */
    int32_t loopCount;    /* repeats after the first play: -1 forever, 0 when the stream has no looping extension */
    int32_t truncated;    /* 1: the stream ends before its trailer */
} MorvanePelkinAnimationInfo;

/* Filled by each read that writes a frame. The caller sets `size` to
 * sizeof(MorvanePelkinFrameInfo) first. */
typedef struct MorvanePelkinFrameInfo {
    uint32_t size;
    int32_t index;        /* 0 .. frameCount - 1 */
    int32_t delayMs;      /* the frame's delay as stored, in milliseconds (10 x the stored value) */
    int32_t disposal;     /* the disposal method as stored: 0-1 keep, 2 restore to transparent, 3 restore to previous */
    int32_t dirtyLeft;    /* the rectangle that differs from the frame delivered before */
    int32_t dirtyTop;     /*   (the whole screen for the first frame after an open or a seek); */
    int32_t dirtyWidth;   /*   width or height 0 when nothing changed */
    int32_t dirtyHeight;
    int32_t complete;     /* 1: the image's data gave every pixel of its part of the screen; 0: cut short
                             or stopped, the rest of its rectangle as before */
} MorvanePelkinFrameInfo;

/*
 * Open a GIF held in memory for standard playback. The buffer is read in
 * place: it stays alive and unchanged until the animation is closed.
 * options may be null (defaults); outInfo is required; outError may be
 * null and receives PELKIN_ERROR_NONE or why the open failed.
 * Returns the animation, or 0 (outInfo is then untouched). The open walks
 * the blocks of the whole stream once and allocates everything the reads
 * need: the reads allocate nothing.
 */
PELKIN_API MorvanePelkinAnimation PELKIN_CALL MorvanePelkinOpenAnimation(
    const uint8_t *buffer, int32_t bufferSize,
    const MorvanePelkinAnimationOptions *options,
    MorvanePelkinAnimationInfo *outInfo, int32_t *outError);

/*
 * Open a GIF file for standard playback. The name is UTF-8 on every
 * platform. The file is loaded whole, for this animation alone.
 */
PELKIN_API MorvanePelkinAnimation PELKIN_CALL MorvanePelkinOpenAnimationFile(
    const char *utf8FileName, const MorvanePelkinAnimationOptions *options,
    MorvanePelkinAnimationInfo *outInfo, int32_t *outError);

/*
 * Compose the next frame into pixels (width * height words, the screen size
 * of the info) and describe it in outFrame (may be null).
 * Returns 1 with a frame written; 0 when there is none (past the last
 * frame: seek to 0 to play again) or for a null animation or pixels.
 */
PELKIN_API int32_t PELKIN_CALL MorvanePelkinReadAnimationFrame(
    MorvanePelkinAnimation animation, uint32_t *pixels,
    MorvanePelkinFrameInfo *outFrame);

/*
 * Make frameIndex (0 .. frameCount - 1) the next frame read: that read
 * delivers exactly what playing from the start shows at that index. Its
 * cost is bounded by the frames since the last keyframe before it (a frame
 * that does not depend on what came before). Returns 1, or 0 for a null
 * animation or an index out of range (nothing changes then).
 */
PELKIN_API int32_t PELKIN_CALL MorvanePelkinSeekAnimation(
    MorvanePelkinAnimation animation, int32_t frameIndex);

/* Release the animation and the file it loaded. Does nothing for null. */
PELKIN_API void PELKIN_CALL MorvanePelkinCloseAnimation(
    MorvanePelkinAnimation animation);

/* A short English sentence for an error code (never null; an unknown code
 * has a text of its own). */
PELKIN_API const char *PELKIN_CALL MorvanePelkinErrorText(int32_t error);

#ifdef __cplusplus
}
#endif

#endif /* PELKIN_H */
