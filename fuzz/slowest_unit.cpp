// Every fuzz target is linked with -Wl,--wrap=LLVMFuzzerTestOneInput, so
// that libFuzzer's calls of a target's entry come through here first: each
// unit is timed, and at exit the slowest one's time goes to stderr, where
// the fuzz stage shows it beside the timeout it runs under. libFuzzer's own
// report of slow units counts whole seconds only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

struct Slowest {
    double seconds = 0;
    size_t size = 0;
    long long units = 0;
    ~Slowest() {
        if (units)
            std::fprintf(stderr, "slowest unit: %.1f ms (%zu bytes) of %lld units\n", seconds * 1e3, size, units);
    }
};
Slowest slowest;

}  // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto start = std::chrono::steady_clock::now();
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ++slowest.units;
    if (took.count() > slowest.seconds) {
        slowest.seconds = took.count();
        slowest.size = size;
    }
    return result;
}
