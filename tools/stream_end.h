// stream_end.h - whether a GIF's data runs out before its trailer.
//
// The library reads a cut stream without complaint (past the end every
// read delivers the last image again), so a person looking at a file
// through the tool would not know that frames are missing; the tool walks
// the blocks itself to say so.
#ifndef PELKIN_TOOLS_STREAM_END_H
#define PELKIN_TOOLS_STREAM_END_H

#include <cstddef>
#include <cstdint>

namespace pelkin_cli {

// True when the data ends before the walk reaches the trailer (3B) at the
// start of a block: inside the header, a colour table, an extension, an
// image descriptor or its data, or between blocks. Blocks are walked as
// the format lays them out; a stray byte where a block should begin is
// passed over with the sub-block chain after it, as the library does.
// Bytes after the trailer do not count.
bool endsBeforeTrailer(const uint8_t *data, size_t size);

}  // namespace pelkin_cli

#endif
