/*
 * Opens an animation on bytes it keeps, and reads it frame by frame or to the end.
 */
#include "playback_helpers.h"


namespace pelkin_test {

Playback::Playback(std::vector<uint8_t> bytes, uint32_t flags, uint32_t maxScreenPixels) : bytes_(std::move(bytes)) {
    info_.size = sizeof info_;
    MorvanePelkinAnimationOptions options = {sizeof options, flags, maxScreenPixels};
    animation_ = MorvanePelkinOpenAnimation(bytes_.data(), static_cast<int32_t>(bytes_.size()), &options, &info_,
                                            &error_);
}

// Runs before the members are destroyed, so the bytes the animation was opened on are still there
// when it is closed.
Playback::~Playback() { MorvanePelkinCloseAnimation(animation_); }

int32_t Playback::read(Frame &pixels, MorvanePelkinFrameInfo *frame) {
    // Only ever grows the buffer; words it already held keep their values.
    if (pixels.size() < words()) pixels.resize(words(), kPoison);
    if (frame) frame->size = sizeof *frame;
    // A screen of no pixels still needs a pointer that is not null.
    uint32_t spare = 0;
    return MorvanePelkinReadAnimationFrame(animation_, pixels.empty() ? &spare : pixels.data(), frame);
}

// Stops at the first read that returns 0, whatever the reason, so a caller has to compare the
// number of frames with info().frameCount.
std::vector<Frame> Playback::playAll(std::vector<MorvanePelkinFrameInfo> *frames) {
    std::vector<Frame> result;
    for (;;) {
        Frame pixels(words(), kPoison);
        MorvanePelkinFrameInfo frame{};
        if (!read(pixels, &frame)) break;
        result.push_back(std::move(pixels));
        if (frames) frames->push_back(frame);
    }
    return result;
}

}  // namespace pelkin_test
