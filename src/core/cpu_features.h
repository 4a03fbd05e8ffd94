// What the processor offers beyond what the build may assume, asked at run
// time, for the fast paths that need it (each keeps a plain form beside it
// for every other processor). The compiler's runtime reads the processor
// and the system's support for its registers once, at load; each question
// is then a load and a test.
#ifndef PELKIN_CPU_FEATURES_H
#define PELKIN_CPU_FEATURES_H

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define PELKIN_X86 1
#include <cpuid.h>
#endif

namespace pelkin {

inline bool cpuHasSse2() {
#if defined(__SSE2__)
    return true;  // every x86-64 processor, and 32-bit builds for them
#elif defined(PELKIN_X86)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

inline bool cpuHasAvx2() {
#if defined(PELKIN_X86)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

inline bool cpuHasAvx512() {
#if defined(PELKIN_X86)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

// AVX-512 with byte permutes (VBMI, with BW's byte operations).
inline bool cpuHasAvx512Vbmi() {
#if defined(PELKIN_X86)
    return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

// Fast string moves (ERMS): `rep movsb` copies at the cache's bandwidth.
// Not among what the compiler's runtime reads, so asked of the processor
// once, at the first question (the instruction that asks is slow, and
// slower still in a virtual machine).
inline bool cpuHasFastStringMoves() {
#if defined(PELKIN_X86)
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace pelkin

#endif
