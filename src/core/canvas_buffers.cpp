#include "core/canvas_buffers.h"

#include <cstring>

#include "core/memory.h"
#include "core/platform_lock.h"

namespace pelkin {
namespace {

struct KeptBuffer {
    void *block;
    size_t bytes;
};

const int kKeptBuffers = 2;

PlatformLock keptLock = PELKIN_PLATFORM_LOCK_INIT;
KeptBuffer kept[kKeptBuffers];  // kept[0] the older; a null block is an empty slot

// Empties every slot into `taken`; the lock is held.
void takeAll(KeptBuffer (&taken)[kKeptBuffers]) {
    for (int i = 0; i < kKeptBuffers; ++i) {
        taken[i] = kept[i];
        kept[i] = KeptBuffer{};
    }
}

// Frees blocks taken out of the slots, outside the lock: giving memory back
// to the system can take a while, and nothing else needs the lock for it.
void releaseAll(KeptBuffer (&taken)[kKeptBuffers]) {
    for (KeptBuffer &buffer : taken)
        if (buffer.block) releaseMemory(buffer.block);
}

}  // namespace

void *allocateCanvasBuffer(size_t bytes, CanvasFill fill) {
    void *block = nullptr;
    if (bytes >= kKeptBufferMinimum) {
        KeptBuffer stale[kKeptBuffers] = {};
        platformAcquire(&keptLock);
        for (KeptBuffer &buffer : kept) {
            if (buffer.block && buffer.bytes == bytes) {
                block = buffer.block;
                buffer = KeptBuffer{};
                break;
            }
        }
        // Nothing of this size: what is kept belongs to other canvases and
        // goes before this open claims more.
        if (!block) takeAll(stale);
        platformRelease(&keptLock);
        releaseAll(stale);
    }
    if (!block) return fill == kCanvasZeroed ? allocateZeroed(bytes) : allocateUninitialised(bytes);
    if (fill == kCanvasZeroed) std::memset(block, 0, bytes);
    return block;
}

void releaseCanvasBuffer(void *block, size_t bytes) {
    if (!block) return;
    if (bytes < kKeptBufferMinimum) {
        releaseMemory(block);
        return;
    }
    KeptBuffer evicted[kKeptBuffers] = {};
    platformAcquire(&keptLock);
    // Oldest first, without gaps; when full, the oldest goes.
    int count = 0;
    for (int i = 0; i < kKeptBuffers; ++i)
        if (kept[i].block) kept[count++] = kept[i];
    for (int i = count; i < kKeptBuffers; ++i) kept[i] = KeptBuffer{};
    if (count == kKeptBuffers) {
        evicted[0] = kept[0];
        for (int i = 1; i < kKeptBuffers; ++i) kept[i - 1] = kept[i];
        --count;
    }
    kept[count] = KeptBuffer{block, bytes};
    platformRelease(&keptLock);
    releaseAll(evicted);
}

void releaseKeptCanvasBuffers() {
    KeptBuffer taken[kKeptBuffers] = {};
    platformAcquire(&keptLock);
    takeAll(taken);
    platformRelease(&keptLock);
    releaseAll(taken);
}

#if !defined(_WIN32)
// A shared library unloaded while the process goes on must not leave the
// kept buffers behind (the DLL does this in its entry point).
__attribute__((destructor)) static void releaseKeptAtUnload() { releaseKeptCanvasBuffers(); }
#endif

}  // namespace pelkin
