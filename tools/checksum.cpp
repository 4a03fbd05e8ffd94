/*
 * Hashes 32-bit pixels byte by byte and formats the result as fixed-width hex text.
 */
#include "checksum.h"

#include <cstdio>

namespace pelkin_cli {

uint32_t frameChecksum(const uint32_t *pixels, size_t count) {
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < count; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixels[i] >> shift) & 0xFFu;
            hash *= 0x01000193u;
        }
    }
    return hash;
}

std::string checksumText(uint32_t checksum) {
    // Eight digits plus the closing NUL that snprintf writes.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", checksum);
    return text;
}

}  // namespace pelkin_cli
