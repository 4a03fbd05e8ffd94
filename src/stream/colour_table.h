// Colour tables: read from the stream into the decoder's global or local
// table, and the one an image is drawn with.
#ifndef PELKIN_COLOUR_TABLE_H
#define PELKIN_COLOUR_TABLE_H

#include <cstdint>

#include "core/decoder.h"

namespace pelkin {

// Reads `count` RGB entries into the local table while hasLocalColourTable
// is set (allocating it on first need), else into the global table.
void readColourTable(Decoder *decoder, ByteSource *source, int32_t count);

// The table composition draws with for the current image.
inline const ColourTable *activeColourTable(const Decoder *decoder) {
    // A local table that could not be allocated had its bytes read and
    // dropped; the image then falls back to the global table.
    if (decoder->hasLocalColourTable && decoder->localColourTable) return decoder->localColourTable;
    return decoder->globalColourTable;
}

}  // namespace pelkin

#endif
