// The spare bytes after the index buffer: the LZW decoder's word moves run
// up to a frame's last index and may read and write past it into them, but
// never past them, and a frame shows only the indices its data stored. The
// animation's own buffer is swapped for the reads for one that ends where
// the spare bytes do, then given back: on Linux the page after it is
// inaccessible, so that any access past it faults; elsewhere guard bytes
// after it show a write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/decoder.h"
#include "playback/animation.h"
#include "playback_fixtures.h"
#include "playback_helpers.h"

using namespace pelkin_test;

namespace {

const uint8_t kGuardPoison = 0xDD;  // no index of these frames
const size_t kGuard = 64;

// `bytes` ending at an inaccessible page where the system has them, else
// followed by kGuard poisoned bytes.
class EndGuardedBuffer {
public:
    explicit EndGuardedBuffer(size_t bytes) : bytes_(bytes) {
#if defined(__linux__)
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        mapped_ = (bytes + page - 1) / page * page + page;
        void *at = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED && ::mprotect(static_cast<uint8_t *>(at) + mapped_ - page, page, PROT_NONE) == 0) {
            base_ = static_cast<uint8_t *>(at);
            data_ = base_ + mapped_ - page - bytes;
            return;
        }
        if (at != MAP_FAILED) ::munmap(at, mapped_);
#endif
        heap_.assign(bytes + kGuard, kGuardPoison);
        data_ = heap_.data();
    }
    ~EndGuardedBuffer() {
#if defined(__linux__)
        if (base_) ::munmap(base_, mapped_);
#endif
    }
    EndGuardedBuffer(const EndGuardedBuffer &) = delete;
    EndGuardedBuffer &operator=(const EndGuardedBuffer &) = delete;

    uint8_t *data() { return data_; }
    bool guardIntact() const {
        for (size_t i = bytes_; i < heap_.size(); ++i)
            if (heap_[i] != kGuardPoison) return false;
        return true;
    }

private:
    size_t bytes_;
    uint8_t *data_ = nullptr;
    uint8_t *base_ = nullptr;
    size_t mapped_ = 0;
    std::vector<uint8_t> heap_;
};

// Every frame of `gif`, read through an index buffer of the animation's
// capacity and the spare bytes; false when a byte past them was written.
bool playGuarded(const gifw::Bytes &gif, uint32_t flags, std::vector<Frame> *frames) {
    Playback played(gif, flags);
    EXPECT_TRUE(played.ok());
    if (!played.ok()) return false;
    pelkin::Animation *animation = reinterpret_cast<pelkin::Animation *>(played.get());
    EndGuardedBuffer guarded(static_cast<size_t>(animation->indexCapacity) + pelkin::kIndexBufferSpare);
    uint8_t *const own = animation->indices;
    animation->indices = guarded.data();
    Frame pixels(played.words(), kPoison);
    while (played.read(pixels)) frames->push_back(pixels);
    animation->indices = own;
    return guarded.guardIntact();
}

}  // namespace

// An image of one index is coded as strings of 1, 2, 3, ... indices, so at
// some sizes a long string ends in the last bytes of the buffer: at every
// size that ends a window, as the largest image (the buffer's capacity)
// and as a smaller one after it. The second frame, placed over the first
// with its data cut short of its rectangle, shows only what it stored.
TEST(PlaybackIndexSpare, StringsEndingAtTheCapacityWriteNothingPastTheSpareBytes) {
    for (int rows = 1; rows <= 128; ++rows) {
        SCOPED_TRACE(rows);
        const int width = 64, height = rows;
        FrameSpec whole = solidFrame(0, 0, width, height, 1);
        FrameSpec placed = solidFrame(1, 0, width - 1, height, 2);
        const size_t stored = static_cast<size_t>((width - 1) * height) - 3;
        placed.indices.resize(stored);
        const gifw::Bytes gif = animationOf(width, height, kPalette, {whole, placed});
        for (uint32_t flags : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
            SCOPED_TRACE(flags);
            std::vector<Frame> frames;
            ASSERT_TRUE(playGuarded(gif, flags, &frames)) << "a byte past the spare bytes was written";
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0], Frame(static_cast<size_t>(width * height), kColours[1]));
            Frame expected = frames[0];
            for (size_t i = 0; i < stored; ++i) {
                const size_t y = i / static_cast<size_t>(width - 1), x = 1 + i % static_cast<size_t>(width - 1);
                expected[y * static_cast<size_t>(width) + x] = kColours[2];
            }
            EXPECT_EQ(frames[1], expected);
        }
    }
}
