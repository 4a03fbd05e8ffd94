#include "core/decoder.h"

#include <new>

#include "core/canvas_buffers.h"
#include "core/memory.h"

namespace pelkin {

Decoder *createDecoder() {
    void *block = allocateUninitialised(sizeof(Decoder));
    if (!block) return nullptr;
    // Value-initialised: every field and the padding zeroed, once.
    Decoder *decoder = new (block) Decoder();
    decoder->fileHandle = kInvalidFileHandle;
    return decoder;
}

template <typename T>
static void releaseOwned(T *&pointer) {
    if (pointer) releaseMemory(pointer);
    pointer = nullptr;
}

void releaseDecoder(Decoder *decoder) {
    if (!decoder) return;
    if (decoder->fileHandle != kInvalidFileHandle) {
        platformCloseFile(decoder->fileHandle);
        decoder->fileHandle = kInvalidFileHandle;
    }
    releaseOwned(decoder->globalColourTable);
    releaseOwned(decoder->localColourTable);
    // The canvas sizes are set before either buffer is allocated.
    const size_t pixels = static_cast<size_t>(canvasPixels(decoder));
    releaseCanvasBuffers(pixels + kIndexBufferSpare, pixels * 4, decoder->indexBuffer, decoder->previousCanvas);
    decoder->indexBuffer = nullptr;
    decoder->previousCanvas = nullptr;
    releaseOwned(decoder->source);  // the record only; the bytes are not ours
    decoder->writeCursor = nullptr;
    releaseMemory(decoder);
}

}  // namespace pelkin
