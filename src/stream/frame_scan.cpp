#include "frame_scan.h"

namespace pelkin {

// The scan does not follow the block structure: a 0x2C or a 21 F9 04 counts
// wherever it stands, inside colour tables and image data too. The frame
// count, the seek table and the reported delay are what this pass finds, so
// it is kept exactly as it is, false candidates and all.
//
//   2C  left:u16 top:u16 width:u16 height:u16     candidate image
//   21 F9 04  packed  delay:u16  index  00         Graphic Control Extension
void scanFrames(Decoder *decoder, ByteSource *source) {
    for (;;) {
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
        } else if (byte == 0x21) {
            if (readByte(source) != 0xF9) continue;
            if (readByte(source) != 4) continue;
            skipBytes(source, 1);  // packed fields
            decoder->delay = readU16(source);
            skipBytes(source, 2);  // transparent index, terminator
        }
    }
}

}  // namespace pelkin
