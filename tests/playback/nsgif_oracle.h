// libnsgif, a browser's GIF library, as the oracle the standard playback
// is compared with: every frame it composes, in 0xAARRGGBB words.
#ifndef PELKIN_TESTS_NSGIF_ORACLE_H
#define PELKIN_TESTS_NSGIF_ORACLE_H

#include <cstdint>
#include <vector>

namespace pelkin_test {

struct NsgifResult {
    bool opened = false;       // its scan found at least one frame
    uint32_t width = 0;        // its screen, which may differ from the stored one
    uint32_t height = 0;
    bool screenRefused = false;  // its screen, or screen x frames, past the bound: no frame decoded
    int loopMax = 0;           // plays in all, 0 forever
    std::vector<std::vector<uint32_t>> frames;  // one per displayable frame, as far as it decoded
    std::vector<uint32_t> delays;               // hundredths of a second
    std::vector<uint8_t> disposals;             // after its own mapping of 4 to 3
    std::vector<int> errors;                    // what its decode of each frame returned (0: fine)
    uint32_t background = 0;                    // what it clears to without transparency
};

// Scans the whole stream, marks the data complete and decodes every frame
// in turn, unless its screen has more than maxPixels pixels or its frames
// more than 4 x maxPixels in all.
NsgifResult nsgifDecode(const std::vector<uint8_t> &gif, int64_t maxPixels = int64_t{1} << 26);

}  // namespace pelkin_test

#endif
