// The program's first code: the process closed to other programs before any library's code runs.
//
// exec makes a process dumpable again, and a program of the same user that opens /proc/PID/mem
// while it is keeps reading through that descriptor for good. The dynamic loader runs the
// executable's DT_PREINIT_ARRAY before the constructors of every library, the program's first
// code; only the loader itself runs before it. Only an executable may have one, so this file is
// linked into the program, not into a library.
#include "platform/privacy/process_privacy.h"

namespace {

void keep_private_from_the_start(int, char**, char**) { pm::keep_process_private(); }

[[gnu::used,
  gnu::section(".preinit_array")]] void (*g_keep_private_from_the_start)(int, char**,
                                                                         char**) = keep_private_from_the_start;

}  // namespace
