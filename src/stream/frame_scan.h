#ifndef PELKIN_FRAME_SCAN_H
#define PELKIN_FRAME_SCAN_H

#include "core/decoder.h"

namespace pelkin {

// Lists every image separator whose descriptor fits the canvas and takes the
// delay of the last Graphic Control Extension, looking at the stream byte by
// byte from wherever the source stands to its end.
void scanFrames(Decoder *decoder, ByteSource *source);

}  // namespace pelkin

#endif
