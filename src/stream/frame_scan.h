#ifndef PELKIN_FRAME_SCAN_H
#define PELKIN_FRAME_SCAN_H

#include "core/decoder.h"

namespace pelkin {

// Lists every image separator whose descriptor fits the canvas and takes the
// delay of the last Graphic Control Extension, looking at the stream byte by
// byte from wherever the source stands to its end.
void scanFrames(Decoder *decoder, ByteSource *source);

// The same scan with a chosen search for the next 0x2C or 0x21: AVX2 or
// SSE2 (each taken only where the processor has it, else the next one down)
// or memchr for each byte. The results never differ; the tests run all.
enum : int32_t { kScanPlain = 0, kScanSse2 = 1, kScanAvx2 = 2 };
void scanFramesUsing(Decoder *decoder, ByteSource *source, int32_t search);

}  // namespace pelkin

#endif
