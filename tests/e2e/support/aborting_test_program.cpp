// A stand-in for a test that aborts halfway (a failed assertion in the code under test): it starts
// a display with its window manager, a busy peer and a program that forks a server of its own,
// prints their process groups, one a line, and aborts without ending any of them.
#include "tests/e2e/support/x_session.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    e2e::XSession session;
    if (!session.ok()) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 1;
    }
    // A peer that spins as the flood peers did, and xclip, whose forked server holds the selection
    // in its group after the program itself has ended.
    e2e::ChildProcess busy = session.spawn({"sh", "-c", "while :; do :; done"});
    const e2e::RunResult copy = session.run({"xclip", "-selection", "clipboard", "-i"}, "text held by a server");
    if (!busy.running() || copy.group <= 0) {
        std::fprintf(stderr, "the peers did not start\n");
        return 1;
    }
    for (const pid_t group : session.process_groups())
        std::printf("%d\n", static_cast<int>(group));
    std::printf("%d\n%d\n", static_cast<int>(busy.pid()), static_cast<int>(copy.group));
    std::fflush(stdout);
    std::abort();
}
