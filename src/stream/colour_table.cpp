#include "stream/colour_table.h"

#include "core/memory.h"

namespace pelkin {

//  +-----+-------+------+
//  | red | green | blue |   three bytes per entry, count entries
//  +-----+-------+------+
void readColourTable(Decoder *decoder, ByteSource *source, int32_t count) {
    if (count <= 0) return;  // no entry to read: no table is allocated either
    decoder->canvasColoursOf = nullptr;  // whichever table is filled, its conversion is stale
    ColourTable *table = decoder->globalColourTable;
    if (decoder->hasLocalColourTable) {
        if (!decoder->localColourTable)
            decoder->localColourTable =
                static_cast<ColourTable *>(allocateZeroed(sizeof(ColourTable)));
        table = decoder->localColourTable;
    }
    if (count > kColourTableEntries) count = kColourTableEntries;
    // Every byte there: read straight from the data, as readByte would
    // read them one by one (a table read byte by byte costs more than a
    // small image's whole decode).
    if (bytesLeft(source) >= 3 * count) {
        const uint8_t *bytes = source->data + source->position;
        source->position += 3 * count;
        if (!table) return;
        // Each entry but the last read with the byte after it, which is
        // then dropped: the compiler makes one load of the four, where
        // three bytes cost three loads and their shifts. The last entry's
        // fourth byte may lie past the data.
        int32_t i = 0;
        for (; i + 1 < count; ++i, bytes += 3)
            table->entries[i] = (static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24) &
                                0xFFFFFFu;
        table->entries[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                            static_cast<uint32_t>(bytes[2]) << 16;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A byte missing at the end reads as -1: it sets its own byte of the
        // entry and every byte above it to 0xFF.
        uint32_t red = static_cast<uint32_t>(readByte(source));
        uint32_t green = static_cast<uint32_t>(readByte(source));
        uint32_t blue = static_cast<uint32_t>(readByte(source));
        // Without a table (no memory) the bytes are still consumed, so the
        // stream position stays where the image data begins.
        if (table) table->entries[i] = (((blue << 8) | green) << 8) | red;
    }
}

}  // namespace pelkin
