// The six exports: argument checks, then the layers below. A handle is the
// Decoder's address.
#include "pelkin.h"

#include "core/decoder.h"
#include "interface/file_cache.h"
#include "image/compose.h"
#include "stream/frame_seek.h"
#include "stream/stream_open.h"

using namespace pelkin;

static Decoder *toDecoder(MorvanePelkinHandle handle) { return reinterpret_cast<Decoder *>(handle); }

extern "C" {

MorvanePelkinHandle PELKIN_CALL MorvanePelkinOpenByBuffer(const uint8_t *buffer, int32_t bufferSize,
                                                          int32_t *outFrameCount, int32_t *outDelay,
                                                          int32_t *outWidth, int32_t *outHeight) {
    if (!buffer || !outFrameCount || !outDelay || !outWidth || !outHeight) return nullptr;
    Decoder *decoder = createDecoder();
    if (!decoder) return nullptr;
    if (!openStream(decoder, buffer, bufferSize)) {
        releaseDecoder(decoder);
        return nullptr;
    }
    *outFrameCount = decoder->frameCount;
    *outDelay = decoder->delay * 10;
    *outWidth = decoder->canvasWidth;
    *outHeight = decoder->canvasHeight;
    return reinterpret_cast<MorvanePelkinHandle>(decoder);
}

MorvanePelkinHandle PELKIN_CALL MorvanePelkinOpenByFileName(const uint8_t **outData, int32_t *outSize,
                                                            const char *fileName, int32_t *outFrameCount,
                                                            int32_t *outDelay, int32_t *outWidth,
                                                            int32_t *outHeight) {
    if (!outData || !outSize || !fileName || !outFrameCount || !outDelay || !outWidth || !outHeight)
        return nullptr;
    if (fileName[0] == '\0') return nullptr;
    CacheEntry *entry = nullptr;
    Decoder *decoder = bindFile(fileName, &entry);
    if (!decoder) return nullptr;
    // The binding keeps the entry's bytes alive and unchanged, so the stream
    // is opened without holding up other threads.
    if (!openStream(decoder, entry->data, entry->size)) {
        dropBinding(decoder);
        releaseDecoder(decoder);
        return nullptr;
    }
    // Every out-parameter is written only now that the open has succeeded:
    // after a failure the loaded bytes may already be gone again.
    *outData = entry->data;
    *outSize = entry->size;
    *outFrameCount = decoder->frameCount;
    *outDelay = decoder->delay * 10;
    *outWidth = decoder->canvasWidth;
    *outHeight = decoder->canvasHeight;
    return reinterpret_cast<MorvanePelkinHandle>(decoder);
}

int32_t PELKIN_CALL MorvanePelkinReadFrame(MorvanePelkinHandle handle, uint32_t *frameBuffer) {
    if (!handle || !frameBuffer) return 0;
    return composeFrame(toDecoder(handle), frameBuffer);
}

void PELKIN_CALL MorvanePelkinSetPositon(MorvanePelkinHandle handle, int32_t frameIndex) {
    if (!handle) return;
    seekFrame(toDecoder(handle), frameIndex);
}

int32_t PELKIN_CALL MorvanePelkinGetPositon(MorvanePelkinHandle handle) {
    if (!handle) return 0;
    return toDecoder(handle)->framePosition;
}

void PELKIN_CALL MorvanePelkinClose(MorvanePelkinHandle handle) {
    if (!handle) return;
    Decoder *decoder = toDecoder(handle);
    dropBinding(decoder);  // a handle opened by buffer has none
    releaseDecoder(decoder);
}

}  // extern "C"
