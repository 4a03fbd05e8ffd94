// One image of the six exports: its descriptor and local colour table, its
// data decoded in stream order by the LZW decoder, and an interlaced
// image's rows then put where they belong, by placeInterlacedRows alone.
#include "image/image_decoder.h"

#include <cstring>

#include "image/lzw_decoder.h"
#include "stream/colour_table.h"
#include "stream/frame_walker.h"

namespace pelkin {
namespace {

// ---------------------------------------------------------------- interlace

// The row after `row` in the interlaced order (rows 0, 8, 16..; 4, 12..;
// 2, 6..; 1, 3..), passes without a row inside the image skipped; `pass`
// and `step` are row's and become those of the row returned. After the
// last pass the rows go on below the image.
inline int64_t nextInterlacedRow(int64_t row, int32_t &pass, int32_t &step, int32_t height) {
    row += step;
    while (row >= height && pass < 3) {
        ++pass;
        row = kInterlacePassStart[pass];
        step = kInterlacePassStep[pass];
    }
    return row;
}

// Stores `count` indices of an interlaced image, given in stream order, in
// indexBuffer as storing them one at a time through the interlace stepping
// would: row after row of frameWidth (at least 1), each at its image row,
// up to the end of the buffer. Every index stored there lands on a byte no
// earlier one reached, and once one is dropped at the end so is every
// later one: the first canvasPixels indices are all that can be stored.
// writeCursor is left where that stepping leaves it. (There is no putIndex
// storing one index at a time: the LZW decoder copies whole strings, and
// this places whole rows, with the same result.)
void placeInterlacedRows(Decoder *decoder, const uint8_t *streamOrder, int64_t count) {
    const int64_t limit = canvasPixels(decoder);
    const int64_t width = decoder->frameWidth;
    uint8_t *const buffer = decoder->indexBuffer;
    int64_t row = 0;
    int32_t pass = 0;
    int32_t step = 8;
    int64_t done = 0;
    int64_t offset = 0;
    for (;;) {
        int64_t n = width;
        if (n > count - done) n = count - done;
        if (n > limit - offset) n = limit - offset;
        std::memcpy(buffer + offset, streamOrder + done, static_cast<size_t>(n));
        done += n;
        if (n < width) {
            // The data or the buffer ended inside the row.
            offset += n;
            break;
        }
        // The row is complete. The row number only grows while its offset
        // lies inside the buffer, so it cannot overflow.
        row = nextInterlacedRow(row, pass, step, decoder->frameHeight);
        offset = row * width < limit ? row * width : limit;
        if (done == count) break;
    }
    decoder->writeCursor = buffer + offset;
}

}  // namespace

// ---------------------------------------------------------------- the image

//  2C | left:u16 | top:u16 | width:u16 | height:u16 | packed |
//     [ local table: 3 << ((packed & 7) + 1) bytes ] | min code size | sub-blocks
//  packed: bit 7 local table, bit 6 interlaced
//
// An interlaced image's stream order goes to frameBuffer: the composition
// that follows rewrites it whole, so it is free until then, always there,
// four times as large as the canvasPixels bytes needed, and the caller's
// own memory, warm from the frame before. (previousCanvas is only free
// while no placed image is drawn, and a buffer of our own would cost a
// canvas of memory for every handle.)
int32_t decodeImage(Decoder *decoder, uint32_t *frameBuffer) {
    ByteSource *source = decoder->source;
    decoder->frameLeft = readU16(source);
    decoder->frameTop = readU16(source);
    decoder->frameWidth = readU16(source);
    decoder->frameHeight = readU16(source);
    int32_t packed = readByte(source);
    decoder->hasLocalColourTable = packed >= 128;  // -1: no local table
    decoder->interlaced = packed & 0x40;
    if (decoder->hasLocalColourTable) readColourTable(decoder, source, 1 << ((packed & 7) + 1));

    uint8_t *const indices = decoder->indexBuffer;
    const int64_t pixels = canvasPixels(decoder);
    if (!decoder->interlaced) {
        decoder->writeCursor = indices + decodeImageData(decoder, indices, pixels, kIndexBufferSpare).stored;
    } else if (decoder->frameWidth == 0) {
        // Without columns every index completes a row and the next row
        // starts at offset 0 again: only the last index stays.
        decodeLastIndices(decoder, indices, pixels);
        decoder->writeCursor = indices;
    } else {
        uint8_t *const streamOrder = reinterpret_cast<uint8_t *>(frameBuffer);
        // The frame buffer's words past the first canvasPixels bytes are
        // spare bytes too.
        placeInterlacedRows(decoder, streamOrder, decodeImageData(decoder, streamOrder, pixels, 3 * pixels).stored);
    }
    return 1;
}

void walkToNextImage(Decoder *decoder, uint32_t *frameBuffer) {
    if (!walkToImageSeparator(decoder)) return;
    decodeImage(decoder, frameBuffer);
    readByte(decoder->source);  // the block terminator, in a well-formed stream
}

}  // namespace pelkin
