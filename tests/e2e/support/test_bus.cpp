// A test's own session bus and settings portal.
#include "tests/e2e/support/test_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace e2e {

// The daemon picks its own address and prints it to descriptor 1, which goes to a file that is
// polled here. If no address turns up, m_address stays empty and ok() is false. With --nofork the
// daemon remains the very process that m_daemon holds.
TestBus::TestBus(std::map<std::string, std::string> env)
{
    SpawnOptions options;
    options.env = std::move(env);
    const std::string out = test_output_dir() + "/bus.address";
    options.stdout_path = out;
    m_daemon =
        ChildProcess::spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, options);
    wait_until([&] {
        const std::string text = read_file(out);
        // The file may be read while the line is still being written; only the newline shows that
        // the address is complete.
        if (text.find('\n') == std::string::npos)
            return false;
        m_address = text.substr(0, text.find('\n'));
        return true;
    });
}

// m_address is set last, once the socket listens, so an empty address means that some step failed.
SilentBus::SilentBus()
{
    // A socket's path is short (108 bytes): a folder of its own in /tmp, not the test's output.
    char folder[] = "/tmp/ravlet-silent-bus-XXXXXX";
    if (!mkdtemp(folder))
        return;
    m_path = std::string(folder) + "/bus";
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null too: with 108 bytes, 107 characters fit.
    if (m_fd < 0 || m_path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    // Nothing calls accept: the kernel completes connections into the backlog, so a client
    // connects and then waits for a reply.
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 16) == 0)
        m_address = "unix:path=" + m_path;
}

SilentBus::~SilentBus()
{
    if (m_fd >= 0)
        close(m_fd);
    // m_path is set before the socket is made, so the folder goes even after a failed start. The
    // socket file goes first, as rmdir takes only an empty folder.
    if (!m_path.empty()) {
        unlink(m_path.c_str());
        rmdir(m_path.substr(0, m_path.rfind('/')).c_str());
    }
}

TestSettingsPortal::TestSettingsPortal(const TestBus& bus, int version, const std::vector<std::string>& settings)
    : m_address(bus.address())
{
    SpawnOptions options;
    const std::string out = test_output_dir() + "/portal.out";
    options.stdout_path = out;
    options.stderr_path = test_output_dir() + "/portal.err";
    options.env["DBUS_SESSION_BUS_ADDRESS"] = m_address;
    std::vector<std::string> argv = {RAVLET_GTK_PYTHON, SETTINGS_PORTAL, std::to_string(version)};
    argv.insert(argv.end(), settings.begin(), settings.end());
    m_portal = ChildProcess::spawn(argv, options);
    m_ok = wait_until([&] { return read_file(out).find("ready") != std::string::npos; });
    if (!m_ok)
        m_error = "the settings portal did not start: " + read_file(options.stderr_path);
}

bool TestSettingsPortal::set(const std::string& name_space, const std::string& key, const std::string& value)
{
    // The brackets make the value a GVariant variant: "uint32 1" is sent as "<uint32 1>".
    const RunResult r = run_program({"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                                     "--object-path", "/org/freedesktop/portal/desktop", "--method",
                                     "org.ravlet.TestPortal.Set", name_space, key, "<" + value + ">"},
                                    {}, {{"DBUS_SESSION_BUS_ADDRESS", m_address}});
    return r.exit_code == 0;
}

}  // namespace e2e
