// The real program's process: closed to other programs before any library's code runs, alive
// under a preloaded allocator, and saying at start when its build wipes nothing.
#include "tests/e2e/support/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sanitizers' runtime refuses to start when a library is preloaded in front of it.
const std::map<std::string, std::string> k_preload_env = {{"ASAN_OPTIONS", "verify_asan_link_order=0"}};

int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

e2e::RunResult run_version(std::map<std::string, std::string> env = {})
{
    return e2e::run_program({RAVLET_PROGRAM_BINARY, "--version"}, {}, env);
}

// exec makes a process dumpable again, and a same-user process that opens /proc/PID/mem before
// the protection is set keeps reading through that descriptor. So the protection comes before
// any library's constructor: a library preloaded in front of all others finds it in place.
TEST(ProgramProcess, IsClosedBeforeAnyLibraryStarts)
{
    auto env = k_preload_env;
    env["LD_PRELOAD"] = PROTECTION_PROBE;
    const e2e::RunResult run = run_version(env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("probe: dumpable 0, core limit 0\n"), std::string::npos) << run.err;
}

#ifdef RAVLET_WIPE_HEAP
// A preloaded allocator (jemalloc here) comes before glibc in every lookup but the program's own:
// the heap must not hand glibc's functions the allocator's blocks, nor the reverse.
TEST(ProgramProcess, RunsUnderAPreloadedAllocatorAndSaysOnceThatFreedMemoryIsNotWiped)
{
    auto env = k_preload_env;
    env["LD_PRELOAD"] = JEMALLOC_LIBRARY;
    const e2e::RunResult run = run_version(env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("ravlet ", 0), 0u) << run.out;
    EXPECT_EQ(occurrences(run.err, "freed memory is not wiped"), 1) << run.err;
}
#endif

TEST(ProgramProcess, SaysAtStartWhenItsBuildWipesNothing)
{
    const e2e::RunResult run = run_version();
    EXPECT_EQ(run.exit_code, 0) << run.err;
#ifdef RAVLET_WIPE_HEAP
    EXPECT_EQ(run.err, "");
#else
    EXPECT_EQ(occurrences(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("not wiped"), std::string::npos) << run.err;
#endif
}

}  // namespace
