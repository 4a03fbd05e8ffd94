// Standard playback against libnsgif on one stream: every frame, the frame
// count, the loop count, each frame's delay and disposal, after format
// conversion. Where the stream holds a situation in which the two
// knowingly differ (docs/playback.md lists each, and a test of its own
// shows it on a small fixture), only what that difference leaves alike is
// compared, and the difference is named in the result.
#ifndef PELKIN_TESTS_ORACLE_COMPARE_H
#define PELKIN_TESTS_ORACLE_COMPARE_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pelkin_test {

// The documented differences, by the names the result uses.
extern const char *const kDiffScreenSize;     // libnsgif replaces some screen sizes and grows to the first frame
extern const char *const kDiffBackground;     // a disposal 2 frame without transparency: libnsgif fills its background colour
extern const char *const kDiffShortTable;     // indices past the colour table: ours opaque black, libnsgif what its table held
extern const char *const kDiffImageData;      // LZW data libnsgif or we stop on (missing end code, bad codes, code sizes)
extern const char *const kDiffCodeSize;       // a minimum code size of 12 or more: libnsgif lists no frame from there on
extern const char *const kDiffTrailerInData;  // a trailer byte where image data begins: libnsgif lists no frame from there on
extern const char *const kDiffControl;        // Graphic Control sub-blocks under 4 bytes, or two for one image
extern const char *const kDiffEmptyExtension; // an extension whose first sub-block is empty: libnsgif reads on past it
extern const char *const kDiffLoopBlock;      // a looping extension laid out other than 03 01 loops
extern const char *const kDiffInterlacedCut;  // an interlaced image past the screen's bottom: libnsgif places its rows as if it ended there
extern const char *const kDiffCutData;       // a stream cut inside a sub-block: ours decodes its bytes, libnsgif drops it
extern const char *const kDiffNoDelay;        // no Graphic Control: ours 0 as stored, libnsgif 10

struct OracleResult {
    bool opened = false;              // our open succeeded
    bool theirsOpened = false;        // libnsgif listed a frame
    int32_t frames = 0;               // frames we played
    std::vector<std::string> faults;  // differences no documented one explains; empty: equal
    std::set<std::string> applied;    // the documented differences the stream holds
};

// Plays the stream through the standard playback calls (every frame, whole
// screen writes) and through libnsgif and compares. `maxPixels` bounds the
// work: a stream whose screen or frames x screen pass it is not compared.
OracleResult compareWithNsgif(const std::vector<uint8_t> &gif, int64_t maxPixels = int64_t{1} << 26);

}  // namespace pelkin_test

#endif
