// Orca on a test's accessibility bus, its speech read from its debug log.
#include "tests/e2e/accessibility/orca_session.h"

#include "tests/e2e/support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>

namespace e2e {

namespace {

// What Orca logs for each utterance: "SPEECH OUTPUT: 'text'" and then, for most, the voice.
constexpr std::string_view k_speech = "SPEECH OUTPUT: '";

std::string utterance(const std::string& line)
{
    const std::size_t begin = line.find(k_speech) + k_speech.size();
    std::size_t end = std::string::npos;
    for (const char* after : {"'{", "' {", "' voice="})
        end = std::min(end, line.find(after, begin));
    if (end == std::string::npos)
        end = line.rfind('\'');
    return end == std::string::npos || end < begin ? line.substr(begin) : line.substr(begin, end - begin);
}

}  // namespace

OrcaSession::OrcaSession(const AccessibilityBus& bus, XSession& session)
{
    // 1. The pseudo-terminal for the debug log, raw: no echo, no line endings changed.
    m_terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_terminal < 0 || grantpt(m_terminal) != 0 || unlockpt(m_terminal) != 0) {
        m_error = "no pseudo-terminal for Orca's log";
        return;
    }
    const std::string terminal = ptsname(m_terminal);
    m_terminal_user = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (m_terminal_user < 0 || tcgetattr(m_terminal_user, &mode) != 0) {
        m_error = "cannot open " + terminal;
        return;
    }
    cfmakeraw(&mode);
    tcsetattr(m_terminal_user, TCSANOW, &mode);
    m_drain = std::thread([this] { drain(); });

    // 2. Orca with the bus's environment: its settings in the bus's folder, no speech server.
    const std::string prefs = bus.folder() + "/orca";
    mkdir(prefs.c_str(), 0700);
    SpawnOptions options;
    options.env = bus.environment();
    // Its own words untranslated, as the log is read for them.
    options.env["LC_ALL"] = "C.UTF-8";
    options.env["LANGUAGE"] = "";
    options.stdout_path = test_output_dir() + "/orca.out";
    options.stderr_path = test_output_dir() + "/orca.err";
    m_orca = session.spawn({"orca", "--disable", "speech", "--user-prefs", prefs, "--debug-file", terminal}, options);

    // 3. Ready once it said it is on (to braille, as speech is off) and before it ends.
    m_ok = wait_until(
               [&] {
                   return log().find("Screen reader on.") != std::string::npos ||
                          m_orca.wait_for_exit(Clock::duration::zero());
               },
               30s) &&
           m_orca.running();
    if (!m_ok) {
        const std::string said = read_file(options.stdout_path);
        m_another_orca = said.find("Another screen reader process is already running") != std::string::npos;
        m_error = "Orca did not start: " + said + read_file(options.stderr_path);
    }
}

OrcaSession::~OrcaSession()
{
    m_orca.stop();
    m_stop = true;
    if (m_drain.joinable())
        m_drain.join();
    // Kept for the one who reads a failure: all that Orca logged, what it would have said with it.
    std::ofstream(test_output_dir() + "/orca.log", std::ios::binary) << m_log;
    for (int fd : {m_terminal_user, m_terminal}) {
        if (fd >= 0)
            close(fd);
    }
}

void OrcaSession::drain()
{
    char buffer[65536];
    while (!m_stop) {
        pollfd p{m_terminal, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = read(m_terminal, buffer, sizeof buffer);
        if (n > 0) {
            std::lock_guard lock(m_mutex);
            m_log.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

std::string OrcaSession::log()
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> OrcaSession::spoken()
{
    std::vector<std::string> said;
    const std::string text = log();
    for (std::size_t at = text.find(k_speech); at != std::string::npos; at = text.find(k_speech, at + 1)) {
        const std::size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;  // a line not yet complete
        said.push_back(utterance(text.substr(begin, end - begin)));
    }
    return said;
}

std::optional<std::string> OrcaSession::wait_for_speech(std::size_t after,
                                                        const std::function<bool(const std::string&)>& matches,
                                                        Clock::duration timeout)
{
    std::optional<std::string> found;
    wait_until(
        [&] {
            const auto said = spoken();
            for (std::size_t i = after; i < said.size(); ++i) {
                if (matches(said[i])) {
                    found = said[i];
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

}  // namespace e2e
