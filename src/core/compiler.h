// What the library asks of the compiler beyond standard C++. Every build
// (g++, clang, mingw-w64) is a GNU compiler; elsewhere these are no-ops.
#ifndef PELKIN_COMPILER_H
#define PELKIN_COMPILER_H

// A function kept out of line: rare work whose inlined copy would cost its
// caller's hot loop registers, or big stack frames kept apart.
#if defined(__GNUC__)
#define PELKIN_NOINLINE __attribute__((noinline))
#else
#define PELKIN_NOINLINE
#endif

// A fact the compiler cannot see that lets it drop a test: it must hold, or
// the behaviour is undefined (the sanitizer builds trap it).
#if defined(__GNUC__)
#define PELKIN_ASSUME(condition)                   \
    do {                                           \
        if (!(condition)) __builtin_unreachable(); \
    } while (0)
#else
#define PELKIN_ASSUME(condition) ((void)0)
#endif

// A branch the compiler is told which way goes nearly always, so that the
// hot path is laid out straight, without taken jumps.
#if defined(__GNUC__)
#define PELKIN_LIKELY(condition) __builtin_expect(!!(condition), 1)
#else
#define PELKIN_LIKELY(condition) (condition)
#endif

// A hot loop's function placed at the start of a cache line, so that where
// the loop falls in the processor's fetch blocks does not move with every
// change elsewhere in the library: the in-order LZW loop ran 3-7 % slower on
// small images when an unrelated change moved it by 16 bytes.
#if defined(__GNUC__)
#define PELKIN_HOT_ALIGNED __attribute__((aligned(64)))
#else
#define PELKIN_HOT_ALIGNED
#endif

// A row loop kept scalar and out of line: without a gather, g++'s vector
// form of a table lookup packs four loaded colours into a register for one
// store, which costs more than the four stores it saves (clang is told so
// in the loop itself).
#if defined(__GNUC__) && !defined(__clang__)
#define PELKIN_SCALAR_LOOP PELKIN_NOINLINE __attribute__((optimize("no-tree-vectorize")))
#else
#define PELKIN_SCALAR_LOOP PELKIN_NOINLINE
#endif

#endif
