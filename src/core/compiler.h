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

#endif
