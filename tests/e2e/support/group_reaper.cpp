// The watcher behind reap_group_at_exit: a child of the test process in a session of its own, fed
// the test's process groups through a socket whose end-of-file says that the test process is gone.
//
// PR_SET_PDEATHSIG in each child does not do: the signal follows the thread that spawned the
// child, not the process; a change of user (sway runs under setpriv) clears it; and it never
// reaches what the child forks (xclip's server). A process group reaches all of those, and only a
// process that outlives the test can end it when the test cannot.
#include "tests/e2e/support/group_reaper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace e2e {

namespace {

constexpr int k_max_groups = 4096;

// Sleeps `ms` milliseconds (nanosleep: safe in a forked child of a threaded process).
void pause_ms(long ms)
{
    timespec t{0, ms * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// True while any of the groups has a process left (or an unreaped zombie).
bool any_alive(const pid_t* groups, int count)
{
    for (int i = 0; i < count; ++i) {
        if (groups[i] > 0 && kill(-groups[i], 0) == 0)
            return true;
    }
    return false;
}

// The watcher's whole life. It runs in a child forked from a process that may have threads, so
// it makes system calls only: no allocation, no locks, no C++ library.
[[noreturn]] void watch(int fd)
{
    // 1. Collect the groups until the socket closes: a positive id is a new group, a negative one
    //    a group the test ended itself. Each record is one packet.
    pid_t groups[k_max_groups] = {};
    int count = 0;
    for (;;) {
        std::int32_t record = 0;
        const ssize_t n = read(fd, &record, sizeof record);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof record))
            break;
        if (record > 0 && count < k_max_groups) {
            groups[count++] = record;
        } else if (record < 0) {
            for (int i = 0; i < count; ++i) {
                if (groups[i] == -record)
                    groups[i] = 0;
            }
        }
    }
    // 2. The test process is gone. Ask politely first, so that Xvfb removes its lock file and
    //    socket; then end whatever is left.
    for (int i = 0; i < count; ++i) {
        if (groups[i] > 0)
            kill(-groups[i], SIGTERM);
    }
    for (int waited = 0; waited < 1000 && any_alive(groups, count); waited += 20)
        pause_ms(20);
    for (int i = 0; i < count; ++i) {
        if (groups[i] > 0)
            kill(-groups[i], SIGKILL);
    }
    _exit(0);
}

// Starts the watcher; the socket to it, or -1.
int start_watcher()
{
    // A packet socket, not a pipe: records arrive whole, and a write to a watcher that has gone
    // fails with EPIPE instead of raising SIGPIPE in the test.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // Its own session, so that a signal to the test's process group or terminal spares it,
        // and no descriptor but its end of the socket: a test runner waiting for the end of the
        // test's output must not wait for the watcher.
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int keep = fds[0];
        if (keep > 0)
            close_range(0, static_cast<unsigned>(keep) - 1, 0);
        close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
        watch(keep);
    }
    close(fds[0]);
    return fds[1];
}

int watcher()
{
    static const int fd = start_watcher();
    return fd;
}

bool tell(std::int32_t record)
{
    const int fd = watcher();
    return fd >= 0 && send(fd, &record, sizeof record, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
}

}  // namespace

bool reap_group_at_exit(pid_t group) { return group > 0 && tell(group); }

void forget_group(pid_t group)
{
    if (group > 0)
        tell(-group);
}

}  // namespace e2e
