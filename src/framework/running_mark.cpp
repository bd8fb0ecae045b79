#include "framework/running_mark.h"

namespace kavrel {

ScopedHandle HoldRunningMark() {
    // Every copy opens the same mutex: it stays as long as any copy runs.
    return ScopedHandle(CreateMutexW(nullptr, FALSE, kRunningMutexName));
}

} // namespace kavrel
