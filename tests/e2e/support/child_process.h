// Programs started by end-to-end tests: spawned with their own environment and output files,
// waited for with a deadline, and ended (with everything they started) when the test is done.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct SpawnOptions {
    std::map<std::string, std::string> env;  // set (or, with an empty value, removed) on top of ours
    std::string stdin_path = "/dev/null";
    std::string stdout_path = "/dev/null";
    std::string stderr_path = "/dev/null";
    std::vector<int> keep_fds;  // descriptors the child inherits as they are (e.g. -displayfd)
};

// One child process in a process group of its own. Ending the object ends the group (SIGTERM,
// then SIGKILL after a grace period) and reaps the child; should the test process end first,
// however it ends, a watcher ends the group (see group_reaper.h).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (searched in PATH); an object that is not running() when it failed.
    static ChildProcess spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

    bool running() const { return m_pid > 0 && !m_status; }
    pid_t pid() const { return m_pid; }
    // Waits until the child ends or the deadline passes; its wait status (see exit_code) or nothing.
    std::optional<int> wait_for_exit(Clock::duration timeout);
    // The exit code of a child that ended normally, -1 when killed by a signal, nothing while running.
    std::optional<int> exit_code() const;
    // Ends the process group now: SIGTERM, SIGKILL after `grace`. Idempotent.
    void stop(Clock::duration grace = 2s);
    // Forgets the process without ending it; returns its process group id (-1 for none).
    pid_t release()
    {
        m_status.reset();
        return std::exchange(m_pid, -1);
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct RunResult {
    std::optional<int> exit_code;  // nothing when it did not end in time (it was then killed)
    std::string out;               // what it wrote on stdout
    std::string err;               // what it wrote on stderr
    pid_t group = -1;              // its process group when something it forked may live on
};

// Runs a short-lived program to its end (at most `timeout`), with `input` on its stdin. Output
// goes through files, not pipes, so a program that leaves a child behind holding them (xclip
// serving the selection) does not keep the caller waiting.
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = {},
                      const std::map<std::string, std::string>& env = {}, Clock::duration timeout = 10s);

// The few milliseconds wait_until sleeps between checks.
void sleep_a_little();

// Waits until `condition` holds or the deadline passes, checking every few milliseconds; the
// last value of the condition.
template <class F> bool wait_until(F&& condition, Clock::duration timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return condition();
        sleep_a_little();
    }
}

// The folder for files of the running test: $RAVLET_TEST_OUTPUT (else the build's test-output
// folder) / e2e / <suite>.<test>; created if missing. Empty when it cannot be created.
std::string test_output_dir();

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Ravlet's stderr without the one line a build that wipes less prints at every start (the
// sanitizer build, the benchmarks' plain build): what the program said of the run itself.
std::string without_build_notice(std::string err);

}  // namespace e2e
