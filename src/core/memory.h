// All memory of the library comes through here: the global allocation
// operators in their non-throwing form, so that running out of memory shows
// as null. Every buffer starts zeroed so that nothing the stream has not
// supplied is ever read uninitialised, except previousCanvas, which is
// written whole before it is first read (the decoder record says what it
// stands for until then).
#ifndef PELKIN_MEMORY_H
#define PELKIN_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace pelkin {

// Zero-filled block of `bytes` bytes, or null.
void *allocateZeroed(size_t bytes);
// The same without the zeroing: the system's pages are then not touched at
// all until they are written.
void *allocateUninitialised(size_t bytes);
void releaseMemory(void *block);

}  // namespace pelkin

#endif
