// Spawning, waiting for and ending the programs of an end-to-end test.
#include "tests/e2e/support/child_process.h"

#include "tests/e2e/support/group_reaper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// The environment of the child: ours with `changes` applied (an empty value removes a name).
std::vector<std::string> child_environment(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (!changes.contains(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty())
            env.push_back(name + "=" + value);
    }
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

void sleep_a_little() { std::this_thread::sleep_for(5ms); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_status(std::exchange(other.m_status, std::nullopt))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    ChildProcess child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // Its own process group, so that stop() also ends what the program forks (xclip's server),
    // and default signal handling whatever the test runner set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Descriptors handed down on purpose lose their close-on-exec flag; all others keep theirs.
    for (int fd : options.keep_fds)
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);

    auto args = argv;
    auto env = child_environment(options.env);
    auto c_args = c_strings(args);
    auto c_env = c_strings(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, c_args[0], &actions, &attr, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int fd : options.keep_fds)
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    if (rc == 0) {
        child.m_pid = pid;
        // Should this process end before it could stop the child (an abort, a signal), the
        // child's group must not outlive it.
        reap_group_at_exit(pid);
    }
    return child;
}

std::optional<int> ChildProcess::wait_for_exit(Clock::duration timeout)
{
    if (m_pid <= 0)
        return m_status;
    wait_until(
        [&] {
            if (m_status)
                return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            return m_status.has_value();
        },
        timeout);
    return m_status;
}

std::optional<int> ChildProcess::exit_code() const
{
    if (!m_status)
        return std::nullopt;
    return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
}

void ChildProcess::stop(Clock::duration grace)
{
    if (m_pid <= 0)
        return;
    // The group may outlive its leader (a forked server), so it is signalled in any case.
    kill(-m_pid, SIGTERM);
    if (!m_status && !wait_for_exit(grace)) {
        kill(-m_pid, SIGKILL);
        wait_for_exit(2s);
    }
    kill(-m_pid, SIGKILL);
    if (!m_status) {
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid)
            m_status = status;
    }
    forget_group(m_pid);
    m_pid = -1;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::map<std::string, std::string>& env, Clock::duration timeout)
{
    RunResult result;
    char dir_template[] = "/tmp/ravlet-run-XXXXXX";
    if (!mkdtemp(dir_template))
        return result;
    const std::filesystem::path dir = dir_template;
    SpawnOptions options;
    options.env = env;
    options.stdin_path = dir / "in";
    options.stdout_path = dir / "out";
    options.stderr_path = dir / "err";
    {
        std::ofstream in(options.stdin_path, std::ios::binary);
        in << input;
    }
    auto child = ChildProcess::spawn(argv, options);
    if (child.pid() > 0 && child.wait_for_exit(timeout))
        result.exit_code = child.exit_code();
    // Only the leader is waited for; what it forked keeps running in the group until the
    // session ends it, so the group is left alone here.
    if (!result.exit_code)
        child.stop();
    else
        result.group = child.release();
    result.out = read_file(options.stdout_path);
    result.err = read_file(options.stderr_path);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string without_build_notice(std::string err)
{
    for (const char* notice : {"ravlet: this build has no wiping heap", "ravlet: a benchmark build"}) {
        if (err.rfind(notice, 0) == 0) {
            const std::size_t end = err.find('\n');
            err.erase(0, end == std::string::npos ? err.size() : end + 1);
        }
    }
    return err;
}

std::string test_output_dir()
{
    const char* env = std::getenv("RAVLET_TEST_OUTPUT");
    std::filesystem::path dir = env && *env ? env : RAVLET_TEST_OUTPUT_DEFAULT;
    dir /= "e2e";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        dir /= std::string(info->test_suite_name()) + "." + info->name();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return ec ? std::string() : dir.string();
}

}  // namespace e2e
