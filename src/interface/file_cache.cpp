#include "file_cache.h"

#include <cstring>

#include "memory.h"
#include "pelkin.h"
#include "../stream/stream_open.h"

namespace pelkin {

FileCache fileCache;

static CacheEntry *findEntry(const char *fileName) {
    for (int32_t i = 0; i < fileCache.bindingCount; ++i)
        if (platformSameFileName(fileCache.bindings[i].entry->fileName, fileName))
            return fileCache.bindings[i].entry;
    return nullptr;
}

static void addBinding(Decoder *decoder, CacheEntry *entry) {
    fileCache.bindings[fileCache.bindingCount].decoder = decoder;
    fileCache.bindings[fileCache.bindingCount].entry = entry;
    ++fileCache.bindingCount;
}

static void freeEntry(CacheEntry *entry) {
    releaseMemory(entry->fileName);
    releaseMemory(entry->data);
    releaseMemory(entry);
}

void dropBinding(Decoder *decoder) {
    int32_t slot = 0;
    while (slot < fileCache.bindingCount && fileCache.bindings[slot].decoder != decoder) ++slot;
    if (slot == fileCache.bindingCount) return;
    CacheEntry *entry = fileCache.bindings[slot].entry;
    if (--entry->refCount == 0) freeEntry(entry);
    // Later bindings move down one slot, so the open order is kept.
    for (int32_t i = slot + 1; i < fileCache.bindingCount; ++i)
        fileCache.bindings[i - 1] = fileCache.bindings[i];
    --fileCache.bindingCount;
    fileCache.bindings[fileCache.bindingCount].decoder = nullptr;
    fileCache.bindings[fileCache.bindingCount].entry = nullptr;
}

// Reads the whole file into a new entry. The file is open only inside this
// call; on failure nothing is left allocated, and the caller's decoder holds
// the file handle only so that releasing it closes the file on any path.
static CacheEntry *loadFile(Decoder *decoder, const char *fileName) {
    decoder->fileHandle = platformOpenFile(fileName);
    if (decoder->fileHandle == kInvalidFileHandle) return nullptr;
    uint32_t low = 0, high = 0;
    // A file of 2 GiB or more cannot be reported in a 32-bit signed size,
    // and taking its low part would decode a silently truncated copy.
    if (!platformFileSize(decoder->fileHandle, &low, &high) || high != 0 || low > INT32_MAX)
        return nullptr;

    // One byte more than the file, never written: a zero-length file still
    // gets a real allocation.
    uint8_t *data = static_cast<uint8_t *>(allocateZeroed(static_cast<size_t>(low) + 1));
    if (!data) return nullptr;
    uint32_t delivered = 0;
    size_t nameBytes = std::strlen(fileName) + 1;
    char *name = nullptr;
    CacheEntry *entry = nullptr;
    if (!platformReadFile(decoder->fileHandle, data, low, &delivered) ||
        !(name = static_cast<char *>(allocateZeroed(nameBytes))) ||
        !(entry = static_cast<CacheEntry *>(allocateZeroed(sizeof(CacheEntry))))) {
        releaseMemory(name);
        releaseMemory(data);
        return nullptr;
    }
    std::memcpy(name, fileName, nameBytes);
    *entry = CacheEntry{name, data, static_cast<int32_t>(delivered), 1};

    platformCloseFile(decoder->fileHandle);
    decoder->fileHandle = kInvalidFileHandle;
    return entry;
}

}  // namespace pelkin

using namespace pelkin;

extern "C" MorvanePelkinHandle PELKIN_CALL MorvanePelkinOpenByFileName(
    const uint8_t **outData, int32_t *outSize, const char *fileName, int32_t *outFrameCount,
    int32_t *outDelay, int32_t *outWidth, int32_t *outHeight) {
    if (!outData || !outSize || !fileName || !outFrameCount || !outDelay || !outWidth || !outHeight)
        return nullptr;
    // No slot left: the table is never written past its end, and nothing is
    // opened or allocated for an open that cannot be served.
    if (fileName[0] == '\0' || fileCache.bindingCount >= kMaxBindings) return nullptr;
    Decoder *decoder = createDecoder();
    if (!decoder) return nullptr;

    CacheEntry *entry = findEntry(fileName);
    if (entry) {
        ++entry->refCount;  // a hit never touches the file system
    } else {
        entry = loadFile(decoder, fileName);
        if (!entry) {
            releaseDecoder(decoder);
            return nullptr;
        }
    }
    addBinding(decoder, entry);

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
