// Keeping the process's memory to itself: no debugger attach, no reading of its memory by other
// programs of the same user, no core dump.
#pragma once

namespace pm {

// Makes the process non-dumpable (so /proc/PID/mem and ptrace are closed to the same user) and
// sets its core file limit to 0. Returns false when the system refused either; the process then
// runs on as it was. The program calls it from its first code (process_privacy_preinit.cpp).
bool keep_process_private();

// Says in one line on stderr what this build leaves unwiped when it was built to wipe less (the
// benchmarks' plain build, a build without the wiping heap such as the sanitizer build); says
// nothing for an ordinary build.
void say_what_this_build_does_not_wipe();

}  // namespace pm
