// The process-wide table that lets handles opened on the same file name share
// one loaded copy. Not locked: callers never overlap calls into the library.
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

// The one cache of the process; tests read it to check its invariants.
extern FileCache fileCache;

// Binds the decoder to the entry for fileName, loading the file on a miss.
// Null when every slot is in use or the file cannot be loaded; nothing is
// then left behind but what releasing the decoder frees.
CacheEntry *bindFile(Decoder *decoder, const char *fileName);

// Removes the decoder's binding, if any, freeing the entry with its last one.
void dropBinding(Decoder *decoder);

}  // namespace pelkin

#endif
