#include "core/canvas_buffers.h"

#include <cstring>

#include "core/memory.h"
#include "core/platform_lock.h"

namespace pelkin {
namespace {

// One closed handle's buffers; a null pointer is one not kept.
struct KeptBuffers {
    size_t indexBytes;
    size_t canvasBytes;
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

int32_t allocateCanvasBuffers(size_t indexBytes, size_t canvasBytes, uint8_t **indexBuffer, uint32_t **canvas) {
    // Everything kept comes out, whatever this open's sizes: what it cannot
    // use goes before it claims anything, so that the kept buffers of one
    // size never stay beside the open handles of another.
    KeptBuffers taken = exchangeKept(KeptBuffers{});
    uint8_t *index = nullptr;
    uint32_t *words = nullptr;
    if (taken.indexBuffer && taken.indexBytes == indexBytes) {
        index = taken.indexBuffer;
        taken.indexBuffer = nullptr;
    }
    if (canvas && taken.previousCanvas && taken.canvasBytes == canvasBytes) {
        words = taken.previousCanvas;
        taken.previousCanvas = nullptr;
    }
    releaseAll(taken);

    if (index) std::memset(index, 0, indexBytes);
    else index = static_cast<uint8_t *>(allocateZeroed(indexBytes));
    *indexBuffer = index;
    if (!canvas) return index ? 1 : 0;
    if (index && !words) words = static_cast<uint32_t *>(allocateUninitialised(canvasBytes));
    *canvas = words;
    return index && words ? 1 : 0;
}

void releaseCanvasBuffers(size_t indexBytes, size_t canvasBytes, uint8_t *indexBuffer, uint32_t *canvas) {
    if (!indexBuffer && !canvas) return;
    KeptBuffers next{indexBytes, canvasBytes, nullptr, nullptr};
    if (indexBuffer && keepable(indexBytes)) next.indexBuffer = indexBuffer;
    else if (indexBuffer) releaseMemory(indexBuffer);
    if (canvas && keepable(canvasBytes)) next.previousCanvas = canvas;
    else if (canvas) releaseMemory(canvas);
    releaseAll(exchangeKept(next));
}

void releaseKeptCanvasBuffers() { releaseAll(exchangeKept(KeptBuffers{})); }

#if !defined(_WIN32)
// A shared library unloaded while the process goes on must not leave the
// kept buffers behind (the DLL does this in its entry point).
__attribute__((destructor)) static void releaseKeptAtUnload() { releaseKeptCanvasBuffers(); }
#endif

}  // namespace pelkin
