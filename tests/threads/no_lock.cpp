// The platform lock replaced by one that does nothing, for the thread
// stress test's copy of the library built without locks: the races the
// real lock prevents are then there for ThreadSanitizer to report.
#include "core/platform_lock.h"

namespace pelkin {

void platformAcquire(PlatformLock *) {}
void platformRelease(PlatformLock *) {}

}  // namespace pelkin
