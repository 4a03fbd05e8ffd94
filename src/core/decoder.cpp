#include "core/decoder.h"

#include <new>

#include "core/memory.h"

namespace pelkin {

Decoder *createDecoder() {
    void *block = allocateZeroed(sizeof(Decoder));
    if (!block) return nullptr;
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
    releaseOwned(decoder->indexBuffer);
    releaseOwned(decoder->previousCanvas);
    releaseOwned(decoder->source);  // the record only; the bytes are not ours
    decoder->writeCursor = nullptr;
    releaseMemory(decoder);
}

}  // namespace pelkin
