// Every replaceable global allocation function: plain, array, nothrow and
// aligned news; plain, array, nothrow, sized and aligned deletes. All of
// them end in malloc/free (or the platform's aligned pair), which the
// sanitizers watch, so LeakSanitizer still sees whatever is not freed.
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace counting_allocator {
namespace {

const size_t kLoggedRequests = 64;
const size_t kTrackedBlocks = 8192;

struct Tracked {
    void *block;
    size_t size;
};

// Plain static storage: the state must exist before the first allocation
// of the process and must never allocate itself.
struct State {
    bool armed;
    int64_t failAt;
    Stats stats;
    size_t logged[kLoggedRequests];
    Tracked tracked[kTrackedBlocks];
    size_t trackedCount;
};
State state;

void track(void *block, size_t size) {
    if (state.trackedCount == kTrackedBlocks) std::abort();  // more than any test makes
    state.tracked[state.trackedCount++] = Tracked{block, size};
}

void untrack(void *block) {
    for (size_t i = 0; i < state.trackedCount; ++i) {
        if (state.tracked[i].block != block) continue;
        state.tracked[i] = state.tracked[--state.trackedCount];
        return;
    }
}

// False when this request is the one to fail.
bool count(size_t size) {
    if (!state.armed) return true;
    Stats &stats = state.stats;
    if (static_cast<size_t>(stats.allocations) < kLoggedRequests) state.logged[stats.allocations] = size;
    ++stats.allocations;
    stats.bytesRequested += static_cast<int64_t>(size);
    if (static_cast<int64_t>(size) > stats.largestRequest) stats.largestRequest = static_cast<int64_t>(size);
    if (stats.allocations == state.failAt) {
        ++stats.failed;
        return false;
    }
    return true;
}

// alignment 0: the plain forms, from malloc. The aligned forms always take
// the aligned pair, so that their deletes can tell which free to call.
void *rawAllocate(size_t size, size_t alignment) {
    // A request for 0 bytes still gets a block of its own.
    if (size == 0) size = 1;
    if (alignment == 0) return std::malloc(size);
    if (alignment < sizeof(void *)) alignment = sizeof(void *);
#ifdef _WIN32
    return _aligned_malloc(size, alignment);
#else
    void *block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
#endif
}

void rawRelease(void *block, bool aligned) {
#ifdef _WIN32
    if (aligned) {
        _aligned_free(block);
        return;
    }
#else
    (void)aligned;
#endif
    std::free(block);
}

// Set from any thread; read by every allocation, armed or not.
std::atomic<size_t> heldSize{0};
std::atomic<void (*)()> heldWait{nullptr};

void *allocate(size_t size, size_t alignment) {
    if (size != 0 && size == heldSize.load()) {
        if (void (*wait)() = heldWait.load()) wait();
    }
    if (!count(size)) return nullptr;
    void *block = rawAllocate(size, alignment);
    if (block && state.armed) track(block, size);
    return block;
}

void *allocateOrThrow(size_t size, size_t alignment) {
    void *block = allocate(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

void release(void *block, bool aligned) {
    if (!block) return;
    untrack(block);
    rawRelease(block, aligned);
}

}  // namespace

void arm(int64_t failAt) {
    state.stats = Stats();
    state.failAt = failAt;
    state.armed = true;
}

Stats disarm() {
    state.armed = false;
    state.failAt = 0;
    return state.stats;
}

void holdRequestsOf(size_t bytes, void (*wait)()) {
    heldWait.store(wait);
    heldSize.store(wait ? bytes : 0);
}

std::vector<size_t> requestSizes() {
    size_t kept = static_cast<size_t>(state.stats.allocations);
    if (kept > kLoggedRequests) kept = kLoggedRequests;
    return std::vector<size_t>(state.logged, state.logged + kept);
}

int64_t liveBlocks() { return static_cast<int64_t>(state.trackedCount); }

void forgetLiveBlocks() { state.trackedCount = 0; }

std::vector<size_t> liveSizes() {
    std::vector<size_t> sizes;
    for (size_t i = 0; i < state.trackedCount; ++i) sizes.push_back(state.tracked[i].size);
    return sizes;
}

int64_t liveBytes() {
    int64_t bytes = 0;
    for (size_t i = 0; i < state.trackedCount; ++i) bytes += static_cast<int64_t>(state.tracked[i].size);
    return bytes;
}

}  // namespace counting_allocator

using counting_allocator::allocate;
using counting_allocator::allocateOrThrow;
using counting_allocator::release;

static const size_t kPlain = 0;

void *operator new(size_t size) { return allocateOrThrow(size, kPlain); }
void *operator new[](size_t size) { return allocateOrThrow(size, kPlain); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return allocate(size, kPlain); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return allocate(size, kPlain); }
void *operator new(size_t size, std::align_val_t align) { return allocateOrThrow(size, static_cast<size_t>(align)); }
void *operator new[](size_t size, std::align_val_t align) { return allocateOrThrow(size, static_cast<size_t>(align)); }
void *operator new(size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<size_t>(align));
}
void *operator new[](size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<size_t>(align));
}

void operator delete(void *block) noexcept { release(block, false); }
void operator delete[](void *block) noexcept { release(block, false); }
void operator delete(void *block, const std::nothrow_t &) noexcept { release(block, false); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { release(block, false); }
void operator delete(void *block, size_t) noexcept { release(block, false); }
void operator delete[](void *block, size_t) noexcept { release(block, false); }
void operator delete(void *block, std::align_val_t) noexcept { release(block, true); }
void operator delete[](void *block, std::align_val_t) noexcept { release(block, true); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { release(block, true); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { release(block, true); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { release(block, true); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { release(block, true); }
