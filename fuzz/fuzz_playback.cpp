// The standard playback calls against libnsgif on the fuzzer's bytes
// (tests/playback/oracle_compare.h: every frame, the counts, delays and
// disposals, except where the stream holds a documented difference), then
// the calls' own rules on the same stream: a seek to any frame delivers
// what sequential play delivered there, and with the keep-buffer option
// every read leaves the buffer equal to a whole-screen read. Any broken
// rule aborts, so the fuzzer keeps the input.
//
// The seek targets come from the input's last byte. Screens are bounded so
// that one input stays far inside the stage's timeout.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "oracle_compare.h"
#include "playback_helpers.h"

namespace {

const int64_t kMaxPixels = int64_t{1} << 18;

[[noreturn]] void broken(const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (size_t{1} << 20)) return 0;
    const std::vector<uint8_t> gif(data, data + size);
    const pelkin_test::OracleResult oracle = pelkin_test::compareWithNsgif(gif, kMaxPixels);
    for (const std::string &fault : oracle.faults) broken("against libnsgif: " + fault);

    pelkin_test::Playback whole(gif);
    if (!whole.ok()) return 0;
    const MorvanePelkinAnimationInfo info = whole.info();
    const int64_t screen = static_cast<int64_t>(info.width) * info.height;
    if (screen > kMaxPixels || screen * info.frameCount > kMaxPixels * 4) return 0;
    const std::vector<pelkin_test::Frame> frames = whole.playAll();
    if (static_cast<int32_t>(frames.size()) != info.frameCount) broken("fewer frames played than listed");

    pelkin_test::Playback kept(gif, PELKIN_KEEP_FRAME_BUFFER);
    if (!kept.ok()) broken("the keep-buffer open failed where the other did not");
    pelkin_test::Frame pixels(kept.words(), pelkin_test::kPoison);
    uint32_t steer = size ? data[size - 1] : 0;
    for (int step = 0; step < 16; ++step, steer = steer * 1103515245u + 12345u) {
        if (step % 3 == 1) {
            const int32_t index = static_cast<int32_t>((steer >> 8) % static_cast<uint32_t>(info.frameCount));
            if (!MorvanePelkinSeekAnimation(kept.get(), index)) broken("a seek inside the frames refused");
        }
        MorvanePelkinFrameInfo frame{};
        if (!kept.read(pixels, &frame)) {
            MorvanePelkinSeekAnimation(kept.get(), 0);
            continue;
        }
        if (pixels != frames[static_cast<size_t>(frame.index)])
            broken("frame " + std::to_string(frame.index) + " after seeks, in the kept buffer, differs from sequential play");
    }
    return 0;
}
