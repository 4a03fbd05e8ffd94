// A mutual-exclusion lock that is ready without being set up: one in static
// storage, initialised with PELKIN_PLATFORM_LOCK_INIT, can be taken by the
// very first call into the library, whichever thread makes it. Nothing runs
// at load time for it (no constructor, nothing in DllMain) and nothing has
// to be torn down at unload. Windows uses an SRWLOCK, elsewhere a pthread
// mutex.
#ifndef PELKIN_PLATFORM_LOCK_H
#define PELKIN_PLATFORM_LOCK_H

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace pelkin {

struct PlatformLock {
#if defined(_WIN32)
    // An SRWLOCK, which is one pointer-sized word, free while it is zero;
    // held as a plain word so that this header needs no <windows.h>.
    void *word;
#else
    pthread_mutex_t mutex;
#endif
};

#if defined(_WIN32)
#define PELKIN_PLATFORM_LOCK_INIT {nullptr}
#else
#define PELKIN_PLATFORM_LOCK_INIT {PTHREAD_MUTEX_INITIALIZER}
#endif

// Not recursive: a thread that holds the lock must not take it again.
void platformAcquire(PlatformLock *lock);
void platformRelease(PlatformLock *lock);

}  // namespace pelkin

#endif
