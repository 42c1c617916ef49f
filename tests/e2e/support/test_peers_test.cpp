// The programs a test starts end with the test process, however it ends: a test that aborts
// halfway must not leave its display and peers running (and spinning) for minutes.
#include "tests/e2e/support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The names of the processes of process group `group` that have not ended (zombies count as
// ended: whoever inherited them may not reap them at once).
std::vector<std::string> live_members(pid_t group)
{
    std::vector<std::string> members;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{})
            continue;
        // /proc/PID/stat: "pid (comm) state ppid pgrp ...", comm may hold spaces and parentheses.
        const std::string stat = read_file(entry.path() / "stat");
        const auto after_comm = stat.rfind(')');
        if (after_comm == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(after_comm + 1));
        char state = 0;
        pid_t parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X')
            members.push_back(stat.substr(0, after_comm + 1));
    }
    return members;
}

TEST(TestPeers, EndWithATestProcessThatAborts)
{
    const RunResult aborted = run_program({ABORTING_TEST_PROGRAM}, {}, {}, 60s);
    ASSERT_EQ(aborted.exit_code, -1) << "it should have aborted: " << aborted.err;

    std::vector<pid_t> groups;
    std::istringstream lines(aborted.out);
    for (long group = 0; lines >> group;)
        groups.push_back(static_cast<pid_t>(group));
    // The display, its window manager, the busy peer, xclip's server.
    ASSERT_EQ(groups.size(), 4u) << aborted.out;

    for (const pid_t group : groups) {
        std::vector<std::string> left;
        EXPECT_TRUE(wait_until([&] { return (left = live_members(group)).empty(); }))
            << "process group " << group << " outlived the test that started it: " << ::testing::PrintToString(left);
        // Whatever outlived it ends here, so that a failure costs no CPU afterwards.
        kill(-group, SIGKILL);
    }
}

}  // namespace
}  // namespace e2e
