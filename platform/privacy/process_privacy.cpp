// Closing the process to debuggers and core dumps at the start of the window system.
#include "platform/privacy/process_privacy.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace pm {

bool keep_process_private()
{
    // 1. Not dumpable: the kernel refuses ptrace attach and /proc/PID/mem to anyone but root,
    // and writes no core file.
    const bool undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // 2. No core file either should the process become dumpable again (a setuid exec).
    const rlimit no_core{0, 0};
    const bool no_core_file = setrlimit(RLIMIT_CORE, &no_core) == 0;
    return undumpable && no_core_file;
}

}  // namespace pm
