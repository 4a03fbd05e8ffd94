// open_buffer_harness.h - one hostile stream driven through every export of
// a handle opened by buffer, with the rules a caller relies on checked as it
// goes. Shared by the fuzz target and by the test that replays the crashers
// it found, so that both take exactly the same path through the library.
//
// Checked on every input:
//   - the open succeeds exactly when the header says it must (13 bytes or
//     more, "GIF", aspect byte 0, previousCanvas within 2^31 - 1 bytes);
//     a failed open leaves the out-parameters as they were;
//   - the reported size is the screen's rounded up to even, the frame
//     count at most 1024, the delay a multiple of 10;
//   - every read writes every word of the canvas (poisoned before, so a
//     word left unwritten shows) and nothing after it (guard words);
//   - the frame counter follows its rules: 0 after the open, +1 per read
//     (saturating), set by a seek to the clamped index, untouched by a read
//     with a null buffer;
//   - a second handle on the same bytes delivers the same first frame.
//
// Inputs whose screen holds more than kMaxPixels pixels are skipped, unless
// the screen is so large that the open must fail before it allocates; so
// one run stays in the millisecond range. Frame reads are bounded by a
// pixel budget (every pixel composed is several instrumented compares
// under the fuzzer, so large canvases cost most of the time otherwise).
#ifndef PELKIN_FUZZ_OPEN_BUFFER_HARNESS_H
#define PELKIN_FUZZ_OPEN_BUFFER_HARNESS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "guarded_frame.h"
#include "pelkin.h"

namespace fuzz_harness {

const int64_t kMaxPixels = int64_t(1) << 18;       // 256K pixels: 512 x 512, 65535 x 4
const int64_t kPixelBudget = int64_t(1) << 18;     // canvas words composed per input
const int64_t kMinReads = 2;                       // whatever the canvas size
const int32_t kPoisonParameter = 0x5A5A5A5A;
const int32_t kExtraReads = 3;                     // reads past the listed frames
const size_t kOptionBytes = 8;                     // taken from the input's end

inline int32_t headerU16(const uint8_t *data, size_t size, size_t at) {
    // Bytes past the end read as 0xFF, as the library reads them.
    uint32_t low = at < size ? data[at] : 0xFFu;
    uint32_t high = at + 1 < size ? data[at + 1] : 0xFFu;
    return static_cast<int32_t>(low | (high << 8));
}

inline int32_t roundUpToEven(int32_t value) { return (value + 1) / 2 * 2; }

// The frame counter as a caller must be able to predict it.
struct CounterModel {
    int32_t position = 0;
    void read() {
        if (position < INT32_MAX) ++position;
    }
    void seek(int32_t index, int32_t frameCount) {
        if (index >= frameCount) index = frameCount - 1;
        if (index < 0) index = 0;
        position = index;
    }
};

// Null when every canvas word holds a pixel and every guard is intact.
inline const char *frameFault(const pelkin_test::GuardedFrame &frame) {
    if (!frame.allPixels()) return "a canvas word was left unwritten or got a non-zero top byte";
    if (!frame.guardsIntact()) return "a guard word around the canvas was written";
    return nullptr;
}

class HandleGuard {
public:
    explicit HandleGuard(MorvanePelkinHandle handle) : handle_(handle) {}
    ~HandleGuard() { MorvanePelkinClose(handle_); }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;
    MorvanePelkinHandle get() const { return handle_; }

private:
    MorvanePelkinHandle handle_;
};

// Null when every rule held; otherwise what broke.
inline const char *exerciseStream(const uint8_t *data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    const int32_t bufferSize = static_cast<int32_t>(size);
    const bool signature = size >= 3 && std::memcmp(data, "GIF", 3) == 0;
    const int32_t width = roundUpToEven(headerU16(data, size, 6));
    const int32_t height = roundUpToEven(headerU16(data, size, 8));
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const bool fits = pixels * 4 <= INT32_MAX;
    const bool mustOpen = size >= 13 && signature && data[12] == 0 && fits;
    // The canvas buffers are allocated (and zeroed) before the rest of the
    // screen descriptor is checked, so a large screen costs its memory even
    // when the open then fails: too slow to fuzz, whatever follows.
    if (fits && pixels > kMaxPixels) return nullptr;

    int32_t frameCount = kPoisonParameter, delay = kPoisonParameter;
    int32_t outWidth = kPoisonParameter, outHeight = kPoisonParameter;
    HandleGuard handle(MorvanePelkinOpenByBuffer(data, bufferSize, &frameCount, &delay, &outWidth, &outHeight));
    if (!handle.get()) {
        if (mustOpen) return "an open that the header allows failed";
        if (frameCount != kPoisonParameter || delay != kPoisonParameter || outWidth != kPoisonParameter ||
            outHeight != kPoisonParameter)
            return "a failed open wrote an out-parameter";
        return nullptr;
    }
    if (!mustOpen) return "an open that the header forbids succeeded";
    if (outWidth != width || outHeight != height) return "the reported size is not the screen's rounded to even";
    if (frameCount < 0 || frameCount > 1024) return "frame count outside 0..1024";
    if (delay < 0 || delay > 655350 || delay % 10 != 0) return "delay is not 10 x a 16-bit value";

    CounterModel counter;
    if (MorvanePelkinGetPositon(handle.get()) != 0) return "the counter is not 0 after an open";
    pelkin_test::GuardedFrame frame(static_cast<size_t>(pixels));
    if (MorvanePelkinReadFrame(handle.get(), nullptr) != 0) return "a read into a null buffer did not return 0";
    if (MorvanePelkinReadFrame(nullptr, frame.data()) != 0) return "a read on a null handle did not return 0";
    if (MorvanePelkinGetPositon(handle.get()) != 0) return "a read into a null buffer moved the counter";

    int64_t budget = std::max(kMinReads, kPixelBudget / std::max<int64_t>(pixels, 1));
    std::vector<uint32_t> firstFrame;
    auto readOne = [&]() -> const char * {
        frame.poison();
        if (MorvanePelkinReadFrame(handle.get(), frame.data()) != 1) return "a read did not return 1";
        if (const char *fault = frameFault(frame)) return fault;
        if (firstFrame.empty() && pixels > 0) firstFrame = frame.pixels();
        counter.read();
        if (MorvanePelkinGetPositon(handle.get()) != counter.position) return "the counter after a read is wrong";
        --budget;
        return nullptr;
    };

    for (int32_t i = 0; i < frameCount + kExtraReads && budget > 0; ++i)
        if (const char *fault = readOne()) return fault;

    // Seeks and reads chosen by the input's last bytes.
    const size_t options = std::min(size, kOptionBytes);
    for (size_t k = size - options; k < size && budget > 0; ++k) {
        const uint8_t op = data[k];
        const int32_t arg = op >> 2;
        int32_t index = 0;
        switch (op & 3) {
            case 0:
                if (const char *fault = readOne()) return fault;
                continue;
            case 1: index = frameCount > 0 ? arg % frameCount : arg; break;  // in range
            case 2: index = frameCount + arg; break;                          // past the end
            default: index = arg == 63 ? INT32_MIN : arg == 62 ? INT32_MAX : -1 - arg; break;
        }
        MorvanePelkinSetPositon(handle.get(), index);
        counter.seek(index, frameCount);
        if (MorvanePelkinGetPositon(handle.get()) != counter.position) return "the counter after a seek is wrong";
        if (const char *fault = readOne()) return fault;
    }

    MorvanePelkinSetPositon(nullptr, 0);
    if (MorvanePelkinGetPositon(nullptr) != 0) return "the counter of a null handle is not 0";

    // A second handle on the same bytes is independent of the first and
    // starts from the same state, so its first frame is the same.
    if (!firstFrame.empty()) {
        HandleGuard second(MorvanePelkinOpenByBuffer(data, bufferSize, &frameCount, &delay, &outWidth, &outHeight));
        if (!second.get()) return "a second open of the same bytes failed";
        frame.poison();
        MorvanePelkinReadFrame(second.get(), frame.data());
        if (const char *fault = frameFault(frame)) return fault;
        if (frame.pixels() != firstFrame) return "two handles on the same bytes delivered different first frames";
        if (MorvanePelkinGetPositon(second.get()) != 1) return "the second handle's counter is wrong";
    }
    return nullptr;
}

}  // namespace fuzz_harness

#endif
