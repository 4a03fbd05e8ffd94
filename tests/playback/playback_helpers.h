// Tools for the standard playback tests: an animation opened on bytes the
// object owns, every frame played, files of the suites found.
#ifndef PELKIN_TESTS_PLAYBACK_HELPERS_H
#define PELKIN_TESTS_PLAYBACK_HELPERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pelkin.h"

namespace pelkin_test {

using Frame = std::vector<uint32_t>;

// An animation on bytes this object owns, closed on destruction.
class Playback {
public:
    explicit Playback(std::vector<uint8_t> bytes, uint32_t flags = 0, uint32_t maxScreenPixels = 0);
    ~Playback();
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    bool ok() const { return animation_ != nullptr; }
    int32_t error() const { return error_; }
    const MorvanePelkinAnimationInfo &info() const { return info_; }
    MorvanePelkinAnimation get() const { return animation_; }
    size_t words() const { return static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height); }

    // One read into `pixels` (resized to the screen when smaller); the
    // read's result.
    int32_t read(Frame &pixels, MorvanePelkinFrameInfo *frame = nullptr);
    // Every frame from the start, each into a fresh buffer full of poison,
    // so a word a whole-screen read leaves unwritten shows.
    std::vector<Frame> playAll(std::vector<MorvanePelkinFrameInfo> *frames = nullptr);

private:
    std::vector<uint8_t> bytes_;
    MorvanePelkinAnimation animation_ = nullptr;
    MorvanePelkinAnimationInfo info_{};
    int32_t error_ = -1;
};

const uint32_t kPoison = 0xDEADBEEFu;

}  // namespace pelkin_test

#endif
