// Keeping the process's memory to itself: no debugger attach, no reading of its memory by other
// programs of the same user, no core dump.
#pragma once

namespace pm {

// Makes the process non-dumpable (so /proc/PID/mem and ptrace are closed to the same user) and
// sets its core file limit to 0. Returns false when the system refused either; the process then
// runs on as it was.
bool keep_process_private();

}  // namespace pm
