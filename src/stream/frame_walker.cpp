#include "stream/frame_walker.h"

namespace pelkin {

int32_t walkToImageSeparator(Decoder *decoder) {
    ByteSource *source = decoder->source;
    // Transparency belongs only to the image whose extension is met on this
    // same walk; the index itself is never cleared.
    decoder->transparentEnabled = 0;
    for (;;) {
        int32_t byte = readByte(source);
        if (byte < 0) return 0;
        if (byte == 0x21) {
            if (readByte(source) == 0xF9)
                readGraphicControl(decoder);
            else
                skipSubBlocks(decoder);  // any other label, or the end of data
        } else if (byte == 0x2C) {
            return 1;
        } else if (byte == 0x3B) {
            return 0;  // trailer; the next walk reads on after it
        } else {
            // A stray byte where a block should begin: the byte after it is
            // taken as the first size of a chain, and the chain is skipped.
            skipSubBlocks(decoder);
        }
    }
}

void skipSubBlocks(Decoder *decoder) {
    ByteSource *source = decoder->source;
    for (int32_t size = readByte(source); size > 0; size = readByte(source))
        skipBytes(source, size);
}

//  21 F9 | 04 | packed | delay:u16 | index | 00
//  The flag is taken from the byte with four bytes of its sub-block left
//  (itself included) and the index from the last byte, whatever the size,
//  so odd sub-blocks act as the format's 4-byte one would.
void readGraphicControl(Decoder *decoder) {
    ByteSource *source = decoder->source;
    for (int32_t size = readByte(source); size > 0; size = readByte(source)) {
        for (int32_t left = size; left >= 1; --left) {
            int32_t byte = readByte(source);
            // A byte missing at the end is -1: as the flag it enables
            // transparency, as the index it matches no colour.
            if (left == 4)
                decoder->transparentEnabled = byte & 1;
            else if (left == 1)
                decoder->transparentIndex = byte;
        }
    }
}

}  // namespace pelkin
