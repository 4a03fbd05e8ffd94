#include "stream/stream_open.h"

#include "core/canvas_buffers.h"
#include "core/memory.h"
#include "stream/colour_table.h"
#include "stream/frame_scan.h"

namespace pelkin {

static int32_t roundUpToEven(int32_t value) { return (value + 1) / 2 * 2; }

//  offset  0   3    6      8      10      11          12
//         +---+----+------+------+------+-----------+--------+
//         |GIF|vers| width|height|packed|background |aspect=0|  then the
//         +---+----+------+------+------+-----------+--------+  global table
//  packed: bit 7 global table present, bits 0-2 size (2 << n entries)
int32_t openStream(Decoder *decoder, const uint8_t *data, int32_t size) {
    decoder->indexBuffer = nullptr;
    decoder->globalColourTable = nullptr;
    decoder->localColourTable = nullptr;
    decoder->canvasWidth = 0;
    decoder->canvasHeight = 0;
    decoder->hasLocalColourTable = false;

    decoder->source = static_cast<ByteSource *>(allocateZeroed(sizeof(ByteSource)));
    if (!decoder->source) return 0;
    ByteSource *source = decoder->source;
    *source = ByteSource{data, kSourceMemory, size, 0};

    static const uint8_t kSignature[3] = {'G', 'I', 'F'};
    for (uint8_t expected : kSignature)
        if (readByte(source) != expected) return 0;
    skipBytes(source, 3);  // any version is accepted

    decoder->canvasWidth = roundUpToEven(readU16(source));
    decoder->frameWidth = decoder->canvasWidth;
    decoder->canvasHeight = roundUpToEven(readU16(source));
    decoder->frameHeight = decoder->canvasHeight;

    // Sizes in 64 bits: 65536 x 65536 x 4 does not fit 32. A canvas whose
    // previousCanvas would pass 2^31 - 1 bytes is refused on every platform.
    int64_t pixels = canvasPixels(decoder);
    if (pixels * 4 > kMaxCanvasBytes) return 0;

    int32_t packed = readByte(source);
    decoder->hasGlobalColourTable = packed & 0x80;
    decoder->globalColourTableSize = 1 << ((packed & 7) + 1);
    readByte(source);  // background colour index: not used
    // Only 0 is accepted, and a missing byte (-1) fails too: every stream
    // shorter than 13 bytes ends here. Checked before the canvas buffers are
    // allocated, so that 13 hostile bytes cannot make an open that fails
    // anyway claim and clear gigabytes first; the result is the same.
    if (readByte(source) != 0) return 0;

    // previousCanvas is written before it is first read (decoder.h): a new
    // decoder's kPreviousZero says it stands for zeros.
    if (!allocateCanvasBuffers(static_cast<size_t>(pixels) + kIndexBufferSpare,
                               static_cast<size_t>(pixels) * 4, &decoder->indexBuffer, &decoder->previousCanvas))
        return 0;
    decoder->writeCursor = decoder->indexBuffer;

    decoder->globalColourTable = static_cast<ColourTable *>(allocateZeroed(sizeof(ColourTable)));
    if (!decoder->globalColourTable) return 0;
    if (decoder->hasGlobalColourTable)
        readColourTable(decoder, source, decoder->globalColourTableSize);

    // The scan looks at the whole stream from its first byte; the first
    // frame read must still begin right after the global table.
    int32_t resume = source->position;
    seekTo(source, 0);
    scanFrames(decoder, source);
    seekTo(source, resume);
    return 1;
}

}  // namespace pelkin
