// A clipboard_peer started on a test's display, with its progress lines read back from a file.
#pragma once

#include "tests/e2e/support/x_session.h"

#include <string>
#include <vector>

namespace e2e {

// Text of `size` bytes that starts with `seed`, so that texts of one size differ.
std::string sized_text(const std::string& seed, std::size_t size);

class PeerProcess {
public:
    // Starts `clipboard_peer args...` on the session's display; `name` names its output file.
    PeerProcess(XSession& session, const std::string& name, const std::vector<std::string>& args);
    // True when the peer has printed `line` as a whole line (or a line starting with it and a space).
    bool said(const std::string& line) const;
    // Waits (without running anything else) until said(line); false when the time ran out.
    bool wait_said(const std::string& line, Clock::duration timeout = 10s) const;
    // Every line it printed.
    std::vector<std::string> lines() const;
    bool running() const { return m_process.running(); }
    // Ends it now.
    void stop() { m_process.stop(); }
    ChildProcess& process() { return m_process; }

private:
    std::string m_out;
    ChildProcess m_process;
};

// Writes `bytes` to a file of the running test's output folder and returns its path.
std::string write_test_file(const std::string& name, const std::string& bytes);

}  // namespace e2e
