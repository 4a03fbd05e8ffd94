// The two canvas-sized buffers of a handle come from here: indexBuffer and
// previousCanvas of the six calls, the index buffer and the screen of a
// standard playback animation. When a handle is closed its large ones are
// kept for the next open that asks for the same sizes, instead of going back to the system:
// allocators hand blocks of this size straight to the system (glibc above
// 512 KiB in a 32-bit process, the Windows heap above about 512 KiB), so
// every open would otherwise get fresh pages and fault in each of them
// again, which costs more than decoding a single image does.
//
// What is kept is always one closed handle's buffers, or nothing: a close
// replaces whatever is kept with its own keepable buffers, and an open takes
// everything kept out, uses what has its size and frees the rest before it
// allocates. So after the last close the library holds at most the buffers
// of the handle closed last, and keeping never raises the memory a process
// needs above what its open handles need. Only opens and closes take the
// lock that guards them, never a frame read.
#ifndef PELKIN_CANVAS_BUFFERS_H
#define PELKIN_CANVAS_BUFFERS_H

#include <cstddef>
#include <cstdint>

namespace pelkin {

// A buffer is kept when it is of kKeptBufferMinimum to kKeptBufferMaximum
// bytes. Smaller ones come from the allocator's own free lists, where a
// fresh block costs no page faults. The faults a kept buffer saves cost
// about the same share of a decode at every size (a one-image open and
// read is some 15 % faster on 32-bit x86 with them kept, at 2048 x 2048 as
// at 6144 x 6144), so the maximum is a bound on memory, not on speed: the
// buffers of a 4096 x 4096 screen are kept whole, and what stays held
// between handles is never more than 80 MiB, in a 32-bit process too.
const size_t kKeptBufferMinimum = 256 * 1024;
const size_t kKeptBufferMaximum = 64 * 1024 * 1024;

// An index buffer of `indexBytes` (zeroed) and, unless `canvas` is null, a
// canvas of `canvasBytes` (not initialised; the six calls' previousCanvas,
// or a standard playback screen), each from the kept buffers when one of
// its size is there. 0 when either cannot be had; what was had is then
// already in place, for releaseCanvasBuffers.
int32_t allocateCanvasBuffers(size_t indexBytes, size_t canvasBytes, uint8_t **indexBuffer, uint32_t **canvas);

// Gives back a handle's buffers (either may be null) of those sizes: those
// the bounds above allow are kept in place of whatever was kept before, the
// rest freed. Does nothing when both are null.
void releaseCanvasBuffers(size_t indexBytes, size_t canvasBytes, uint8_t *indexBuffer, uint32_t *canvas);

// Frees every kept buffer: at unload, and for tests.
void releaseKeptCanvasBuffers();

}  // namespace pelkin

#endif
