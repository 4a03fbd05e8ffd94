// All memory of the library comes through here: the global allocation
// operators in their non-throwing form, so that running out of memory shows
// as null, and every buffer starts zeroed so that nothing the stream has not
// supplied is ever read uninitialised.
#ifndef PELKIN_MEMORY_H
#define PELKIN_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace pelkin {

// Zero-filled block of `bytes` bytes, or null.
void *allocateZeroed(size_t bytes);
void releaseMemory(void *block);

}  // namespace pelkin

#endif
