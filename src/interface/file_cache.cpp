#include "interface/file_cache.h"

#include <cstring>

#include "core/memory.h"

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

// The whole file as a new entry with one reference, or null with nothing
// left allocated.
static CacheEntry *readEntry(FileHandle file, const char *fileName) {
    uint32_t low = 0, high = 0;
    // A file of 2 GiB or more cannot be reported in a 32-bit signed size,
    // and taking its low part would decode a silently truncated copy.
    if (!platformFileSize(file, &low, &high) || high != 0 || low > INT32_MAX) return nullptr;

    // One byte more than the file, never written: a zero-length file still
    // gets a real allocation.
    uint8_t *data = static_cast<uint8_t *>(allocateZeroed(static_cast<size_t>(low) + 1));
    if (!data) return nullptr;
    uint32_t delivered = 0;
    size_t nameBytes = std::strlen(fileName) + 1;
    char *name = nullptr;
    CacheEntry *entry = nullptr;
    if (!platformReadFile(file, data, low, &delivered) ||
        !(name = static_cast<char *>(allocateZeroed(nameBytes))) ||
        !(entry = static_cast<CacheEntry *>(allocateZeroed(sizeof(CacheEntry))))) {
        releaseMemory(name);
        releaseMemory(data);
        return nullptr;
    }
    std::memcpy(name, fileName, nameBytes);
    *entry = CacheEntry{name, data, static_cast<int32_t>(delivered), 1};
    return entry;
}

// The file is open only inside this call, on every path. The decoder holds
// the handle meanwhile, so that releasing a half-made decoder would close it.
static CacheEntry *loadFile(Decoder *decoder, const char *fileName) {
    decoder->fileHandle = platformOpenFile(fileName);
    if (decoder->fileHandle == kInvalidFileHandle) return nullptr;
    CacheEntry *entry = readEntry(decoder->fileHandle, fileName);
    platformCloseFile(decoder->fileHandle);
    decoder->fileHandle = kInvalidFileHandle;
    return entry;
}

// A hit takes another reference and never touches the file system; a miss
// loads the file into a new entry.
CacheEntry *bindFile(Decoder *decoder, const char *fileName) {
    if (fileCache.bindingCount >= kMaxBindings) return nullptr;
    CacheEntry *entry = findEntry(fileName);
    if (entry) {
        ++entry->refCount;
    } else {
        entry = loadFile(decoder, fileName);
        if (!entry) return nullptr;
    }
    addBinding(decoder, entry);
    return entry;
}

}  // namespace pelkin
