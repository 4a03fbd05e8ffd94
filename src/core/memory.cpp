#include "core/memory.h"

#include <cstring>
#include <new>

namespace pelkin {

void *allocateUninitialised(size_t bytes) {
    // operator new(0) still hands out a unique block, which keeps a canvas
    // of width 0 an ordinary (empty) allocation.
    return ::operator new(bytes, std::nothrow);
}

void *allocateZeroed(size_t bytes) {
    void *block = allocateUninitialised(bytes);
    if (block && bytes) std::memset(block, 0, bytes);
    return block;
}

void releaseMemory(void *block) { ::operator delete(block); }

}  // namespace pelkin
