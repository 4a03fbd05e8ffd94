#include "interface/file_cache.h"

#include <cstring>

#include "core/memory.h"
#include "core/platform_lock.h"

namespace pelkin {

FileCache fileCache;

// Taken by every open by file name and every close, for as long as they look
// at or change the table, and never while a frame is decoded or a stream is
// opened: those read only a live entry's bytes, which nothing writes.
//
// A miss keeps the lock while it reads the file. A second open of the same
// name then waits and finds the entry, so one name has one copy and nothing
// is freed under a reader; opens of other names and closes wait for that one
// read too, which for a GIF in the page cache is a copy of its bytes.
//
// Held for the scope it is made in.
static PlatformLock cacheLock = PELKIN_PLATFORM_LOCK_INIT;

struct CacheLockScope {
    CacheLockScope() { platformAcquire(&cacheLock); }
    ~CacheLockScope() { platformRelease(&cacheLock); }
    CacheLockScope(const CacheLockScope &) = delete;
    CacheLockScope &operator=(const CacheLockScope &) = delete;
};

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
    CacheLockScope locked;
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
// loads the file into a new entry. Called with the lock held.
static CacheEntry *bindLocked(Decoder *decoder, const char *fileName) {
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

Decoder *bindFile(const char *fileName, CacheEntry **outEntry) {
    Decoder *decoder = nullptr;
    CacheEntry *entry = nullptr;
    {
        // The slot check, the lookup, the load and the new binding are one
        // step, so two opens can neither both take the last slot nor load one
        // name twice.
        CacheLockScope locked;
        // No slot left: nothing is opened or allocated for an open that
        // cannot be served.
        if (fileCache.bindingCount >= kMaxBindings) return nullptr;
        decoder = createDecoder();
        if (!decoder) return nullptr;
        entry = bindLocked(decoder, fileName);
    }
    if (!entry) {
        releaseDecoder(decoder);
        return nullptr;
    }
    *outEntry = entry;
    return decoder;
}

}  // namespace pelkin
