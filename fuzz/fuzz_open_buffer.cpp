// Bytes from the fuzzer are opened as a GIF held in memory and played
// through every export; see open_buffer_harness.h for what is checked. A
// broken rule aborts, so the fuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "open_buffer_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (const char *fault = fuzz_harness::exerciseStream(data, size)) {
        std::fprintf(stderr, "pelkin rule broken: %s\n", fault);
        std::abort();
    }
    return 0;
}
