// checksum.h - the short frame checksum that `info --frames` prints.
//
// FNV-1a, 32 bits (offset basis 0x811C9DC5, prime 0x01000193), over the
// frame's pixel words in canvas order, each word taken as four bytes from
// the least significant up: blue, green, red, then the 0 top byte. Fixing
// the byte order keeps the value the same on every platform.
#ifndef PELKIN_TOOLS_CHECKSUM_H
#define PELKIN_TOOLS_CHECKSUM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelkin_cli {

uint32_t frameChecksum(const uint32_t *pixels, size_t count);

// Eight lower-case hex digits.
std::string checksumText(uint32_t checksum);

}  // namespace pelkin_cli

#endif
