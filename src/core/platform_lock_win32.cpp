// The lock as a slim reader/writer lock, only ever taken exclusively. An
// SRWLOCK needs no initialisation call (SRWLOCK_INIT is all zero bits) and
// no deletion, unlike a critical section, so a static one is ready before
// any code of the library has run. It needs Windows Vista or later.
#include "core/platform_lock.h"

#include <windows.h>

namespace pelkin {

static_assert(sizeof(SRWLOCK) == sizeof(PlatformLock), "an SRWLOCK is one pointer-sized word");

static PSRWLOCK toSrwLock(PlatformLock *lock) { return reinterpret_cast<PSRWLOCK>(&lock->word); }

void platformAcquire(PlatformLock *lock) { AcquireSRWLockExclusive(toSrwLock(lock)); }

void platformRelease(PlatformLock *lock) { ReleaseSRWLockExclusive(toSrwLock(lock)); }

}  // namespace pelkin
