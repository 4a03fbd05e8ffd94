#include "core/canvas_buffers.h"

#include <cstring>

#include "core/decoder.h"
#include "core/memory.h"
#include "core/platform_lock.h"

namespace pelkin {
namespace {

// One closed handle's buffers; a null pointer is one not kept.
struct KeptBuffers {
    size_t pixels;
    uint8_t *indexBuffer;
    uint32_t *previousCanvas;
};

PlatformLock keptLock = PELKIN_PLATFORM_LOCK_INIT;
KeptBuffers kept;

// Puts `next` in place of what is kept and returns what was. Only the swap
// is done under the lock: freeing memory can take a while, and nothing else
// needs the lock for it.
KeptBuffers exchangeKept(KeptBuffers next) {
    platformAcquire(&keptLock);
    KeptBuffers previous = kept;
    kept = next;
    platformRelease(&keptLock);
    return previous;
}

bool keepable(size_t bytes) { return bytes >= kKeptBufferMinimum && bytes <= kKeptBufferMaximum; }

void releaseAll(const KeptBuffers &buffers) {
    if (buffers.indexBuffer) releaseMemory(buffers.indexBuffer);
    if (buffers.previousCanvas) releaseMemory(buffers.previousCanvas);
}

}  // namespace

int32_t allocateCanvasBuffers(size_t pixels, uint8_t **indexBuffer, uint32_t **previousCanvas) {
    // Everything kept comes out, whatever this open's size: what it cannot
    // use goes before it claims anything, so that the kept buffers of one
    // size never stay beside the open handles of another.
    KeptBuffers taken = exchangeKept(KeptBuffers{});
    uint8_t *index = nullptr;
    uint32_t *canvas = nullptr;
    if (taken.pixels == pixels) {
        index = taken.indexBuffer;
        canvas = taken.previousCanvas;
        taken.indexBuffer = nullptr;
        taken.previousCanvas = nullptr;
    }
    releaseAll(taken);

    const size_t indexBytes = pixels + kIndexBufferSpare;
    if (index) std::memset(index, 0, indexBytes);
    else index = static_cast<uint8_t *>(allocateZeroed(indexBytes));
    *indexBuffer = index;
    if (index && !canvas) canvas = static_cast<uint32_t *>(allocateUninitialised(pixels * 4));
    *previousCanvas = canvas;
    return index && canvas ? 1 : 0;
}

void releaseCanvasBuffers(size_t pixels, uint8_t *indexBuffer, uint32_t *previousCanvas) {
    if (!indexBuffer && !previousCanvas) return;
    KeptBuffers next{pixels, nullptr, nullptr};
    if (indexBuffer && keepable(pixels + kIndexBufferSpare)) next.indexBuffer = indexBuffer;
    else if (indexBuffer) releaseMemory(indexBuffer);
    if (previousCanvas && keepable(pixels * 4)) next.previousCanvas = previousCanvas;
    else if (previousCanvas) releaseMemory(previousCanvas);
    releaseAll(exchangeKept(next));
}

void releaseKeptCanvasBuffers() { releaseAll(exchangeKept(KeptBuffers{})); }

#if !defined(_WIN32)
// A shared library unloaded while the process goes on must not leave the
// kept buffers behind (the DLL does this in its entry point).
__attribute__((destructor)) static void releaseKeptAtUnload() { releaseKeptCanvasBuffers(); }
#endif

}  // namespace pelkin
