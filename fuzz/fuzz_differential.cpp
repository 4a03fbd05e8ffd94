// Bytes from the fuzzer go through the library and through the plain
// reference side by side (tests/reference/differential.h compares every
// result a caller can see, after every call). Any difference aborts, so
// the fuzzer keeps the input.
//
// The reference spells out every string, stored or dropped, so hostile LZW
// data costs it up to 4096 steps a code where the library pays one; it
// gives up after a budget of walked indices (the run then compares the
// frames before), so one input stays well inside the stage's timeout: 2^22
// indices take the instrumented reference about half a second.
//
// The seeks come from the input's last two bytes, so the fuzzer steers
// them along with the stream: frame indices -2 to 13, below, inside and
// past the list.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<int32_t> seeks;
    if (size >= 2) {
        seeks.push_back(static_cast<int32_t>(data[size - 1] & 15) - 2);
        seeks.push_back(static_cast<int32_t>(data[size - 2] & 15) - 2);
    }
    differential::Limits limits;
    limits.maxCanvasPixels = int64_t(1) << 18;
    limits.pixelBudget = int64_t(1) << 21;
    limits.walkBudget = int64_t(1) << 22;
    std::string failure = differential::compare(data, size, seeks, limits);
    if (!failure.empty()) {
        std::fprintf(stderr, "fast path and reference differ: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
