/*
 * Settles where reading starts and how many frames follow, provides the buffer and reads frames
 * into it. The position lives in the library's handle, so startSequence must run before the first
 * readNextFrame.
 */
#include "frame_sequence.h"

#include <algorithm>
#include <new>

namespace pelkin_cli {

FrameSequence startSequence(const GifInput &input, const CliOptions &options) {
    if (options.hasSeek) MorvanePelkinSetPositon(input.handle, options.seek);
    FrameSequence sequence;
    // The library clamps the seek; its counter says where it landed.
    sequence.firstCounter = MorvanePelkinGetPositon(input.handle);
    // With 10 frames and the counter at 7 this gives 3; at 10 it still gives 1.
    sequence.count = options.hasCount ? options.count
                                      : std::max(1, input.frameCount - sequence.firstCounter);
    return sequence;
}

bool allocateCanvas(const GifInput &input, Canvas *canvas) {
    const size_t words =
        std::max<size_t>(1, static_cast<size_t>(input.width) * static_cast<size_t>(input.height));
    // Zeroed, and null instead of an exception when memory runs out.
    canvas->pixels.reset(new (std::nothrow) uint32_t[words]());
    canvas->width = input.width;
    canvas->height = input.height;
    return canvas->pixels != nullptr;
}

FrameRead readNextFrame(const GifInput &input, Canvas *canvas) {
    FrameRead read;
    // Taken before the read, which may move the counter.
    read.counterBefore = MorvanePelkinGetPositon(input.handle);
    MorvanePelkinReadFrame(input.handle, canvas->pixels.get());
    read.counterAfter = MorvanePelkinGetPositon(input.handle);
    return read;
}

}  // namespace pelkin_cli
