// Closing the process to debuggers and core dumps, and saying what a build does not wipe.
#include "platform/privacy/process_privacy.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>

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

void say_what_this_build_does_not_wipe()
{
#if defined(RAVLET_PLAIN_TEXT_MEMORY)
    std::fputs("ravlet: a benchmark build: texts are kept on the ordinary heap, not locked and not wiped\n", stderr);
#elif defined(RAVLET_NO_WIPING_HEAP)
    std::fputs("ravlet: this build has no wiping heap (a sanitizer build, or RAVLET_WIPE_HEAP off): blocks the "
               "libraries free are not "
               "wiped\n",
               stderr);
#endif
}

}  // namespace pm
