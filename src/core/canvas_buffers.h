// The two canvas-sized buffers of a handle, indexBuffer and previousCanvas,
// come from here. When a handle is closed its large ones are kept for the
// next open that asks for exactly the same sizes, instead of going back to
// the system: allocators hand blocks of this size straight to the system
// (glibc above 512 KiB in a 32-bit process, the Windows heap above about
// 512 KiB), so every open would otherwise get fresh pages and fault in
// each of them again, which costs more than decoding a single image does.
//
// At most the last two such buffers given back are kept, so the library
// holds at most one closed handle's canvas buffers beyond what its open
// handles need. An open that finds kept buffers of other sizes frees them
// before it allocates, so they are never held beside new buffers of
// another size. Only opens and closes take the lock that guards them,
// never a frame read.
#ifndef PELKIN_CANVAS_BUFFERS_H
#define PELKIN_CANVAS_BUFFERS_H

#include <cstddef>

namespace pelkin {

// Buffers of at least this many bytes are kept when given back.
const size_t kKeptBufferMinimum = 256 * 1024;

enum CanvasFill { kCanvasUninitialised, kCanvasZeroed };

// A block of `bytes` bytes, zeroed or not as asked, or null.
void *allocateCanvasBuffer(size_t bytes, CanvasFill fill);
// `bytes` is the size it was allocated with.
void releaseCanvasBuffer(void *block, size_t bytes);
// Frees every kept buffer: at unload, and for tests.
void releaseKeptCanvasBuffers();

}  // namespace pelkin

#endif
