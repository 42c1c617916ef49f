// Preloaded into the real program by a test: says, from a library's constructor, whether the
// process was already closed to other programs of its user when the libraries started.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

[[gnu::constructor]] void report_protection()
{
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    dprintf(2, "probe: dumpable %d, core limit %llu\n", prctl(PR_GET_DUMPABLE),
            static_cast<unsigned long long>(core.rlim_cur));
}

}  // namespace
