// What the processor offers beyond what the build may assume, asked at run
// time, for the fast paths that need it (each keeps a plain form beside it
// for every other processor). The compiler's runtime reads the processor
// and the system's support for its registers once, at load; each question
// is then a load and a test.
#ifndef PELKIN_CPU_FEATURES_H
#define PELKIN_CPU_FEATURES_H

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define PELKIN_X86 1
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

}  // namespace pelkin

#endif
