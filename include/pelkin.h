/*
 * pelkin.h - decode animated GIF images into 32-bit frames.
 *
 * A handle is opened on a whole GIF stream (a buffer the caller holds, or a
 * file loaded once and shared between the handles opened on the same name),
 * then frames are read one after another, each composed over the one before.
 *
 * Rules every caller must follow:
 *   - Distinct handles may be used from different threads at the same time;
 *     one handle is used by one thread at a time. A handle may move to
 *     another thread when the caller orders the uses (a lock, a queue, a
 *     join). Opens and closes may run on any thread at once: the table of
 *     files shared by name, and the canvas buffers kept from closed handles
 *     (see MorvanePelkinClose), are locked inside the library, by opens and
 *     closes only, never while a frame is decoded.
 *   - A buffer passed to MorvanePelkinOpenByBuffer stays alive and unchanged
 *     until its handle is closed; the library reads it in place.
 *   - The frame buffer passed to MorvanePelkinReadFrame holds at least
 *     width * height 32-bit words, with the width and height the open
 *     reported.
 *
 * Pixels are 0x00RRGGBB words, rows top to bottom, `width` words per row.
 * Errors are reported only as a 0 result; there are no error codes.
 *
 * Compiles as C89/C99 and as C++.
 */
#ifndef PELKIN_H
#define PELKIN_H

#include <stdint.h>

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
 * bytes), when they are of 256 KiB or more, are kept for the next open of a
 * screen of the same size, which then need not fault in fresh pages: the
 * library keeps at most two such buffers, one closed handle's. An open of
 * another size frees them before it allocates; so does unloading the
 * library. */
PELKIN_API void PELKIN_CALL MorvanePelkinClose(MorvanePelkinHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* PELKIN_H */
