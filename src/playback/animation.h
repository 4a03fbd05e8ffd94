// The whole state of one animation opened for standard playback: what the
// walk of the blocks found at open (one record per image), the buffers the
// reads compose with, and where playback stands. Every function of this
// layer works on this one record; the handle of the playback calls is its
// address.
#ifndef PELKIN_ANIMATION_H
#define PELKIN_ANIMATION_H

#include <cstdint>

#include "core/decoder.h"

namespace pelkin {

// Why an open failed; the interface hands these out as its error codes,
// with the same values.
enum : int32_t {
    kOpenOk = 0,
    kOpenBadArgument = 1,
    kOpenNotAGif = 2,
    kOpenNoImage = 3,
    kOpenTooLarge = 4,
    kOpenFileMissing = 5,
    kOpenFileUnreadable = 6,
    kOpenNotAFile = 7,
    kOpenOutOfMemory = 8,
};

// What a frame needs of the frames before it (the walk decides, a read may
// learn more: see kKeyCovers).
enum : uint8_t {
    kKeyNone = 0,    // drawn over what the frames before left
    kKeyBlank = 1,   // the screen is empty before it is drawn
    kKeyCovers = 2,  // covers the screen with opaque pixels, so nothing before shows; when a
                     // read finds its data too short to cover the screen it becomes kKeyNone
                     // (the first frame kKeyBlank)
};

struct AnimationFrame {
    int32_t dataOffset;     // the minimum code size byte of its image data
    int32_t tableOffset;    // its local colour table's first byte; tableEntries 0: none
    int32_t tableEntries;
    int32_t left, top, width, height;  // as stored
    int32_t delay;          // hundredths of a second, as stored
    int32_t transparent;    // the transparent index, or -1
    uint8_t disposal;       // as stored, 0-7
    uint8_t interlaced;
    uint8_t key;            // kKey*
    uint8_t cut;            // its data runs past the end of the stream
};

// A rectangle of the screen; width or height 0 is empty.
struct ScreenRect {
    int32_t left, top, width, height;
};

struct Animation {
    Decoder *decoder;         // owned: the byte source the image data is read through, its block buffer
    uint8_t *fileData;        // owned when the stream was loaded from a file, else null
    AnimationFrame *frames;   // owned, frameCount of them
    int32_t frameCount;
    int32_t width;            // the logical screen, as stored
    int32_t height;
    int32_t loopCount;        // repeats after the first play, -1 forever, 0 without the extension
    int32_t truncated;        // the blocks end before a trailer
    uint32_t flags;           // PELKIN_KEEP_FRAME_BUFFER or 0
    uint8_t *indices;         // owned, indexCapacity bytes: one image's indices in stream order, then
                              // kIndexBufferSpare that only the LZW decoder writes
    int64_t indexCapacity;
    uint32_t *canvas;         // owned, the frame delivered last; null when the caller keeps it, or
                              // for a single frame, which is composed in the caller's pixels
    uint32_t *saved;          // owned, what a restore-to-previous brings back; null when no frame needs it
    int32_t nextFrame;        // the frame the next read delivers
    int32_t shownFrame;       // the frame the screen (the canvas, or the caller's pixels when kept)
                              // holds, -1 for none
    int32_t shownComplete;    // whether that frame's data covered its screen part
    int32_t restart;          // the next read writes the whole screen (after an open or a seek)
    int32_t globalEntries;    // entries of the global colour table, 0 for none
    uint32_t globalColours[kColourTableEntries];  // 0xAARRGGBB, opaque black past the entries
    uint32_t frameColours[kColourTableEntries];   // the current image's, when it has a local table
};

// The screen part of a frame's rectangle.
ScreenRect visibleRect(const Animation *animation, const AnimationFrame *frame);

// Red, green, blue bytes to an opaque 0xAARRGGBB word for each of
// `entries` entries; the entries past those are opaque black.
void convertColours(const uint8_t *rgb, int32_t entries, uint32_t *out);

// Frees everything the animation owns and the record; null does nothing.
void releaseAnimation(Animation *animation);

}  // namespace pelkin

#endif
