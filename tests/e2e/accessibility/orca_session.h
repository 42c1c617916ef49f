// A real screen reader for end-to-end tests: Debian's Orca on an AccessibilityBus and an X
// display, its speech turned off and what it would have said read from its debug log.
//
// Orca runs once per user: a second one refuses to start, and `orca --replace` ends every other
// Orca of the user, a real user's screen reader included, so it is never used here. Tests that
// start Orca hold ctest's RESOURCE_LOCK "orca".
#pragma once

#include "tests/e2e/accessibility/accessibility_bus.h"
#include "tests/e2e/support/child_process.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class XSession;

class OrcaSession {
public:
    // Starts Orca on the bus and the session's display; ok() once it runs and says it is on.
    OrcaSession(const AccessibilityBus& bus, XSession& session);
    // Ends Orca.
    ~OrcaSession();
    OrcaSession(const OrcaSession&) = delete;
    OrcaSession& operator=(const OrcaSession&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // True when it could not start because another Orca of this user runs.
    bool another_orca_runs() const { return m_another_orca; }

    // Each utterance it would have spoken, in order.
    std::vector<std::string> spoken();
    // Waits for an utterance after the first `after` ones that `matches`; the first such, or
    // nothing by the deadline.
    std::optional<std::string> wait_for_speech(std::size_t after,
                                               const std::function<bool(const std::string&)>& matches,
                                               Clock::duration timeout = 10s);

private:
    void drain();
    std::string log();

    // Orca's debug log is a file Python buffers in blocks: the last lines would wait for more.
    // A pseudo-terminal as the file makes Python flush each line; a thread keeps reading it, so
    // that Orca never waits on a full terminal.
    int m_terminal = -1;       // the pseudo-terminal's master, read here
    int m_terminal_user = -1;  // its terminal, which Orca writes; held open so reads never end early
    std::thread m_drain;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_log;

    ChildProcess m_orca;
    bool m_ok = false;
    bool m_another_orca = false;
    std::string m_error;
};

}  // namespace e2e
