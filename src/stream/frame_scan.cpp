#include "stream/frame_scan.h"

#include <cstring>

namespace pelkin {

// Where the next byte of value `value` stands at or after `from`, or `size`
// when there is none; memchr is the fastest search the platform has.
static int32_t nextOf(const ByteSource *source, int32_t from, uint8_t value) {
    const void *hit = std::memchr(source->data + from, value, static_cast<size_t>(source->size - from));
    if (!hit) return source->size;
    return static_cast<int32_t>(static_cast<const uint8_t *>(hit) - source->data);
}

// The scan does not follow the block structure: a 0x2C or a 21 F9 04 counts
// wherever it stands, inside colour tables and image data too. The frame
// count, the seek table and the reported delay are what this pass finds, so
// it is kept exactly as it is, false candidates and all.
//
//   2C  left:u16 top:u16 width:u16 height:u16     candidate image
//   21 F9 04  packed  delay:u16  index  00         Graphic Control Extension
//
// Only a 0x2C or a 0x21 makes the scan do anything but read on, so it goes
// straight to the next of them and handles it byte by byte, exactly as if
// it had read every byte before it. The place of the next 0x2C and of the
// next 0x21 are remembered: the scan only moves forward, so a search is
// repeated only once the scan has passed what it found, and no byte is
// searched twice for the same value.
void scanFrames(Decoder *decoder, ByteSource *source) {
    int32_t nextSeparator = -1;
    int32_t nextIntroducer = -1;
    for (;;) {
        // What readByte would say at the end of the data.
        if (source->kind == kSourceNone || source->position < 0 || source->position >= source->size)
            return;
        const int32_t from = source->position;
        if (nextSeparator < from) nextSeparator = nextOf(source, from, 0x2C);
        if (nextIntroducer < from) nextIntroducer = nextOf(source, from, 0x21);
        const int32_t at = nextSeparator < nextIntroducer ? nextSeparator : nextIntroducer;
        source->position = at;  // at most size: every byte before it read
        int32_t byte = readByte(source);
        if (byte < 0) return;
        if (byte == 0x2C) {
            int32_t left = readU16(source);
            int32_t top = readU16(source);
            int32_t width = readU16(source);
            int32_t height = readU16(source);
            bool wholeCanvas = width == decoder->canvasWidth && height == decoder->canvasHeight;
            bool inside = left + width <= decoder->canvasWidth && top + height <= decoder->canvasHeight;
            // Past 1024 candidates the scan goes on without listing, so a
            // later extension still sets the delay.
            if ((wholeCanvas || inside) && decoder->frameCount < kMaxFrames)
                decoder->frameOffsets[decoder->frameCount++] = source->position - 9;
        } else {
            if (readByte(source) != 0xF9) continue;
            if (readByte(source) != 4) continue;
            skipBytes(source, 1);  // packed fields
            decoder->delay = readU16(source);
            skipBytes(source, 2);  // transparent index, terminator
        }
    }
}

}  // namespace pelkin
