// The process-wide table that lets handles opened on the same file name share
// one loaded copy. One lock guards the table and every entry's reference
// count, and is held for nothing else: files are read, and entries made and
// freed, without it. The bytes of an entry never change while it lives, so
// decoders read them without it too.
#ifndef PELKIN_FILE_CACHE_H
#define PELKIN_FILE_CACHE_H

#include <cstdint>

#include "core/decoder.h"

namespace pelkin {

enum : int32_t { kMaxBindings = 1024 };

struct CacheEntry {
    char *fileName;    // owned copy, exactly as the caller passed it
    uint8_t *data;     // owned file contents
    int32_t size;      // bytes the read delivered
    int32_t refCount;  // bindings that point here
};

struct Binding {
    Decoder *decoder;  // not owned
    CacheEntry *entry;
};

// Slots 0 .. bindingCount - 1 are in use, in the order their opens
// succeeded; every other slot is null.
struct FileCache {
    Binding bindings[kMaxBindings];
    int32_t bindingCount;
};

// The one cache of the process; tests read it to check its invariants, at
// moments when no other thread is inside the library.
extern FileCache fileCache;

// A new decoder bound to the entry for fileName, the file loaded on a miss
// (file_cache.cpp says what two first opens of one name at once do), with
// the entry in *outEntry. Null when every slot is in use (nothing is
// then allocated or opened), or when the decoder cannot be made or the file
// not loaded (nothing is then left behind).
Decoder *bindFile(const char *fileName, CacheEntry **outEntry);

// Removes the decoder's binding, if any, freeing the entry with its last one.
void dropBinding(Decoder *decoder);

}  // namespace pelkin

#endif
