// The whole state of one open handle. Every part of the decoder reads and
// writes this one record; the handle the exports hand out is its address.
#ifndef PELKIN_DECODER_H
#define PELKIN_DECODER_H

#include <cstddef>
#include <cstdint>

#include "core/platform_file.h"
#include "core/byte_source.h"

namespace pelkin {

enum : int32_t {
    kMaxFrames = 1024,
    kColourTableEntries = 256,
    kBlockBufferSize = 256,
    // Bytes after an index buffer's capacity (indexBuffer's canvasWidth *
    // canvasHeight, a standard playback animation's indexCapacity) that
    // only the LZW decoder writes: two of its windows, so that its word
    // moves run up to the end, and the roots' indices of codes of up to 8
    // bits, which it copies there to find every string in the one buffer.
    kIndexBufferSpare = 1024,
};

// Red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are 0xFF for an entry
// cut short by the end of the data.
struct ColourTable {
    uint32_t entries[kColourTableEntries];
};

// previousCanvas is written only when a placed image is about to be drawn
// over it; until then it stands for the frame delivered last without
// holding it, and its words are not read:
enum : int32_t {
    kPreviousZero = 0,     // a canvas of zeros: nothing delivered yet
    kPreviousWritten = 1,  // the words themselves
    kPreviousOrigin = 2,   // the current image composed at the origin
};

struct Decoder {
    ByteSource *source;          // owned
    uint8_t *indexBuffer;        // owned, canvasWidth * canvasHeight bytes and kIndexBufferSpare
    uint8_t *writeCursor;        // into indexBuffer, never past its end
    uint32_t *previousCanvas;    // owned, canvasWidth * canvasHeight words
    int32_t canvasWidth;         // rounded up to even
    int32_t canvasHeight;        // rounded up to even
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t frameLeft;
    int32_t frameTop;
    int32_t frameCount;
    int32_t delay;               // hundredths of a second
    int32_t frameOffsets[kMaxFrames];
    int32_t framePosition;
    ColourTable *globalColourTable;  // owned
    ColourTable *localColourTable;   // owned, allocated on first need
    uint8_t blockBuffer[kBlockBufferSize];
    int32_t hasGlobalColourTable;
    int32_t globalColourTableSize;
    int32_t interlaced;
    bool hasLocalColourTable;
    // The rules' bit-by-bit reader, code width and interlace stepping
    // (tests/reference) use these; the library's LZW decoder and
    // placeInterlacedRows keep their state in locals.
    int32_t bitPosition;
    int32_t blockBits;
    int32_t initialCodeSize;
    int32_t rowColumn;
    int32_t row;
    int32_t pass;
    int32_t rowStep;
    int32_t transparentEnabled;
    int32_t transparentIndex;
    FileHandle fileHandle;       // valid only while a file is being loaded
    int32_t previousCanvasHolds; // kPrevious*: what previousCanvas stands for
    // A colour table converted to canvas pixels, kept for the images after
    // (readColourTable clears canvasColoursOf whenever it fills a table).
    const ColourTable *canvasColoursOf;  // the table canvasColours holds, or null
    uint32_t canvasColours[kColourTableEntries];
};

// Every field zero, fileHandle invalid; null when memory runs out.
Decoder *createDecoder();

// Closes fileHandle if still open, frees the owned buffers and the record.
// Safe on a decoder that failed halfway through an open.
void releaseDecoder(Decoder *decoder);

// Number of canvas pixels; the open guarantees this fits the buffers.
inline int64_t canvasPixels(const Decoder *decoder) {
    return static_cast<int64_t>(decoder->canvasWidth) * decoder->canvasHeight;
}

}  // namespace pelkin

#endif
