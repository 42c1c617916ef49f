// A watcher process that ends the process groups a test started once the test process has ended,
// however it ended: an abort, a signal, a kill by the test runner's timeout.
#pragma once

#include <sys/types.h>

namespace e2e {

// Hands `group` to the watcher (started on the first call), which ends it when this process ends;
// false when no watcher runs (it could not be started).
bool reap_group_at_exit(pid_t group);

// Tells the watcher that `group` has been ended here, so that it leaves that id alone.
void forget_group(pid_t group);

}  // namespace e2e
