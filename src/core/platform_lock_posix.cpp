// The lock as a default (non-recursive) pthread mutex, statically
// initialised. Locking a valid, unowned-by-this-thread default mutex cannot
// fail, so the results are not looked at.
#include "core/platform_lock.h"

namespace pelkin {

void platformAcquire(PlatformLock *lock) { pthread_mutex_lock(&lock->mutex); }

void platformRelease(PlatformLock *lock) { pthread_mutex_unlock(&lock->mutex); }

}  // namespace pelkin
