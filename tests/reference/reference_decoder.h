// The decoding rules in their plain, literal form: a byte-by-byte frame
// scan, a bit-by-bit code reader, strings expanded through a stack, one
// index at a time through the interlace stepping, one pixel at a time
// into the canvas. Slow on purpose. The library's own code takes faster
// routes to the same results; the tests, fuzzers and benchmarks run both
// on the same Decoder record and compare everything a caller can see.
//
// Only what the library does faster is written again here. Stream opening,
// the walk between images and the seek have no faster form in the library,
// so the reference runs the library's own (openStream, walkToImageSeparator,
// seekFrame) and the comparison stays one of fast against plain.
#ifndef PELKIN_REFERENCE_DECODER_H
#define PELKIN_REFERENCE_DECODER_H

#include <cstdint>

#include "core/decoder.h"

namespace pelkin {
namespace reference {

// Lists image candidates and takes the delay, byte by byte to the end.
void referenceScanFrames(Decoder *decoder, ByteSource *source);

// openStream, with the frame list and delay made by referenceScanFrames
// instead of the library's scan: the decoder an open by buffer would give.
// 1 on success; on 0 the caller releases the decoder.
int32_t referenceOpenStream(Decoder *decoder, const uint8_t *data, int32_t size);

// The walk expands every string, stored or dropped, so hostile data costs
// it up to 4096 steps per code. Callers that must stay fast (the fuzz
// target) set a budget of indices walked; once it is spent the decoding
// stops short and walkBudgetExhausted() says so, and the run proves
// nothing. Until then every code is decoded the plain way.
void setWalkBudget(int64_t indices);
bool walkBudgetExhausted();

// The next code of codeSize bits, bit by bit, or -1 when the data ends.
int32_t referenceReadCode(Decoder *decoder, int32_t codeSize, int32_t codeMask);
void referencePutIndex(Decoder *decoder, int32_t index);
int32_t referenceDecodeImage(Decoder *decoder);

// The library's walk to the next image, with the image decoded by
// referenceDecodeImage.
void referenceWalkToNextImage(Decoder *decoder);

// Walks, decodes and composes one frame, as MorvanePelkinReadFrame does.
int32_t referenceComposeFrame(Decoder *decoder, uint32_t *frameBuffer);

}  // namespace reference
}  // namespace pelkin

#endif
