// counting_allocator.h - this executable's replacement of every global
// operator new and delete, which counts what the code under test asks for
// and can be told to fail one allocation.
//
// Counting is off until arm(); only allocations made while armed are
// counted, logged and tracked as live, so GoogleTest's own memory does not
// show. A block allocated while armed stays tracked until it is freed,
// armed or not. Nothing here allocates through the operators it replaces.
#ifndef PELKIN_TESTS_COUNTING_ALLOCATOR_H
#define PELKIN_TESTS_COUNTING_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace counting_allocator {

struct Stats {
    int64_t allocations = 0;       // requests made while armed, failed ones included
    int64_t bytesRequested = 0;    // their sizes summed
    int64_t largestRequest = 0;
    int64_t failed = 0;            // requests refused by the injected failure
};

// From now on every request of exactly `bytes` bytes, armed or not and on
// whatever thread, first calls `wait` on that thread; a null `wait` stops
// it. Nothing else here may be used from several threads at once, and
// nothing at all while armed.
void holdRequestsOf(size_t bytes, void (*wait)());

// Starts counting from zero. With failAt = N > 0 the Nth request from now
// gets null (or std::bad_alloc from a throwing form); 0 fails none.
void arm(int64_t failAt = 0);
// Stops counting and returns what was counted since arm().
Stats disarm();

// The sizes of the first requests since arm(), in order (at most 64 kept).
std::vector<size_t> requestSizes();

// Blocks allocated while armed and not freed yet, and their bytes.
int64_t liveBlocks();
int64_t liveBytes();
// The sizes of those blocks, in no particular order.
std::vector<size_t> liveSizes();
// Stops tracking the blocks still live (they stay allocated).
void forgetLiveBlocks();

// Runs `body` armed and returns the counts.
template <typename Body>
Stats measure(Body body, int64_t failAt = 0) {
    arm(failAt);
    body();
    return disarm();
}

}  // namespace counting_allocator

#endif
