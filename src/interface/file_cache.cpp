#include "interface/file_cache.h"

#include <cstring>

#include "core/memory.h"
#include "core/platform_lock.h"

namespace pelkin {

FileCache fileCache;

// Taken by every open by file name and every close, for as long as they look
// at or change the table, and never while a file is read, a frame is decoded
// or a stream is opened: those read only a live entry's bytes, which nothing
// writes, or bytes no other thread can see yet.
//
// A miss reads the file with the lock given back, so that opens and closes
// on other threads never wait for a load, and takes it again to enter what
// it read. Should another open of the same name have entered its copy in
// the meantime, the later one takes a reference on that copy and frees its
// own: one name still has one copy, and every entry in the table holds a
// whole file. Waiting for the first load instead would need an entry that
// stands for a file not read yet, which every lookup and close would have
// to tell apart, a way to wake its waiters, and a hand-over when the load
// fails; the cost of not waiting is a second read when two first opens of
// one name overlap.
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

// The entry whose last binding goes is out of the table before the lock is
// given back, and freed after: nothing else can reach it by then.
static CacheEntry *dropLocked(Decoder *decoder) {
    int32_t slot = 0;
    while (slot < fileCache.bindingCount && fileCache.bindings[slot].decoder != decoder) ++slot;
    if (slot == fileCache.bindingCount) return nullptr;
    CacheEntry *entry = fileCache.bindings[slot].entry;
    // Later bindings move down one slot, so the open order is kept.
    for (int32_t i = slot + 1; i < fileCache.bindingCount; ++i)
        fileCache.bindings[i - 1] = fileCache.bindings[i];
    --fileCache.bindingCount;
    fileCache.bindings[fileCache.bindingCount].decoder = nullptr;
    fileCache.bindings[fileCache.bindingCount].entry = nullptr;
    return --entry->refCount == 0 ? entry : nullptr;
}

void dropBinding(Decoder *decoder) {
    CacheEntry *unused = nullptr;
    {
        CacheLockScope locked;
        unused = dropLocked(decoder);
    }
    if (unused) freeEntry(unused);
}

// The whole file as a new entry with one reference, or null with nothing
// left allocated. Runs without the lock: the entry is no other thread's
// until it is entered in the table.
static CacheEntry *readEntry(FileHandle file, const char *fileName) {
    uint32_t low = 0, high = 0;
    // A file of 2 GiB or more cannot be reported in a 32-bit signed size,
    // and taking its low part would decode a silently truncated copy.
    if (!platformFileSize(file, &low, &high) || high != 0 || low > INT32_MAX) return nullptr;

    // One byte more than the file, never written by the read: a zero-length
    // file still gets a real allocation. Only what the read leaves is zeroed,
    // so that no byte of the block is ever uninitialised.
    uint8_t *data = static_cast<uint8_t *>(allocateUninitialised(static_cast<size_t>(low) + 1));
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
    std::memset(data + delivered, 0, static_cast<size_t>(low - delivered) + 1);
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

static bool tableFull() { return fileCache.bindingCount >= kMaxBindings; }

// With the lock held: binds the decoder to the name's entry, taking another
// reference, when there is one and a slot for it. False when the name has
// no entry; *full tells whether a slot was missing.
static bool bindExisting(Decoder *decoder, const char *fileName, CacheEntry **outEntry, bool *full) {
    *full = tableFull();
    if (*full) return false;
    CacheEntry *entry = findEntry(fileName);
    if (!entry) return false;
    ++entry->refCount;
    addBinding(decoder, entry);
    *outEntry = entry;
    return true;
}

Decoder *bindFile(const char *fileName, CacheEntry **outEntry) {
    bool full = false;
    {
        // No slot left: nothing is opened or allocated for an open that
        // cannot be served.
        CacheLockScope locked;
        full = tableFull();
    }
    if (full) return nullptr;
    Decoder *decoder = createDecoder();
    if (!decoder) return nullptr;

    // A hit takes another reference and never touches the file system. The
    // slots are counted again under the lock at every step that takes one,
    // so two opens cannot both take the last.
    CacheEntry *entry = nullptr;
    bool bound = false;
    {
        CacheLockScope locked;
        bound = bindExisting(decoder, fileName, &entry, &full);
    }
    if (!bound && !full) {
        CacheEntry *loaded = loadFile(decoder, fileName);
        if (loaded) {
            CacheLockScope locked;
            bound = bindExisting(decoder, fileName, &entry, &full);
            if (!bound && !full) {
                addBinding(decoder, loaded);
                entry = loaded;
                bound = true;
            }
        }
        // Not entered: another open's copy is used, or there is no slot.
        if (loaded && entry != loaded) freeEntry(loaded);
    }
    if (!bound) {
        releaseDecoder(decoder);
        return nullptr;
    }
    *outEntry = entry;
    return decoder;
}

}  // namespace pelkin
