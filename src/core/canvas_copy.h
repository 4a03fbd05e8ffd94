// Whole canvases copied: a frame handed to the caller, a canvas saved.
#ifndef PELKIN_CANVAS_COPY_H
#define PELKIN_CANVAS_COPY_H

#include <cstddef>
#include <cstring>

#include "core/cpu_features.h"

namespace pelkin {

// Below this, memcpy: the string move's start costs about as much as
// copying that many bytes.
const size_t kStringMoveMinimum = 2048;

// `bytes` bytes from `from` to `to`, which do not overlap. Where the
// processor has fast string moves, one `rep movsb`: on 32-bit x86 it copies
// a canvas that sits in the caches about 1.7 times as fast as the C
// runtime's memcpy (glibc's, and the one a Windows DLL takes from
// msvcrt), and on x86-64 as fast as glibc's, which takes that instruction
// for these sizes itself. A sanitizer build keeps memcpy, whose accesses
// the sanitizers see.
inline void copyCanvas(void *to, const void *from, size_t bytes) {
#if defined(PELKIN_X86) && !defined(PELKIN_SANITIZED)
    if (bytes >= kStringMoveMinimum && cpuHasFastStringMoves()) {
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

}  // namespace pelkin

#endif
