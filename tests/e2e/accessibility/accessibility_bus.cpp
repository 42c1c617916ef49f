// A test's own accessibility bus: dbus-daemon with at-spi-bus-launcher on it.
#include "tests/e2e/accessibility/accessibility_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace {

// A session bus that starts nothing by itself: without service folders, a name that nobody owns
// is an error, never a program from the machine's services (a second bus launcher, a dconf
// that writes the user's settings) started behind the test's back.
std::string bus_config(const std::string& socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// The text of gdbus's answer "('unix:path=...',)" or "(<true>,)" between its first quotes.
std::string quoted(const std::string& text)
{
    const auto begin = text.find('\'');
    const auto end = begin == std::string::npos ? begin : text.find('\'', begin + 1);
    return end == std::string::npos ? std::string() : text.substr(begin + 1, end - begin - 1);
}

}  // namespace

AccessibilityBus::AccessibilityBus(Options options)
{
    // 1. A folder of its own, short enough for the sockets in it (108 bytes at most): the session
    //    bus, and the runtime folder in which the launcher puts the accessibility bus.
    char folder[] = "/tmp/ravlet-a11y-XXXXXX";
    if (!mkdtemp(folder)) {
        m_error = "no folder for the bus";
        return;
    }
    m_folder = folder;
    for (const char* sub : {"runtime", "home", "config", "data", "cache"})
        mkdir((m_folder + "/" + sub).c_str(), 0700);
    {
        std::ofstream config(m_folder + "/session.conf");
        config << bus_config(m_folder + "/session-bus");
    }

    // 2. The session bus.
    SpawnOptions bus_options;
    bus_options.env = environment();
    bus_options.stdout_path = m_folder + "/session-bus.address";
    bus_options.stderr_path = test_output_dir() + "/session-bus.err";
    m_daemon = ChildProcess::spawn(
        {"dbus-daemon", "--config-file=" + m_folder + "/session.conf", "--nofork", "--nopidfile", "--print-address=1"},
        bus_options);
    wait_until([&] {
        const std::string text = read_file(bus_options.stdout_path);
        if (text.find('\n') == std::string::npos)
            return false;
        m_address = text.substr(0, text.find('\n'));
        return true;
    });
    if (m_address.empty()) {
        m_error = "the session bus did not start: " + read_file(bus_options.stderr_path);
        return;
    }

    // 3. The launcher, with the state asked for; it starts the accessibility bus at once. Its
    //    settings (toolkit-accessibility, screen-reader-enabled) stay in its memory.
    SpawnOptions launcher_options;
    launcher_options.env = environment();
    launcher_options.env["DISPLAY"] = options.display;
    launcher_options.env["WAYLAND_DISPLAY"] = "";
    launcher_options.stderr_path = test_output_dir() + "/bus-launcher.err";
    m_launcher = ChildProcess::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                      std::string("--a11y=") + (options.enabled ? "1" : "0"),
                                      std::string("--screen-reader=") + (options.screen_reader ? "1" : "0")},
                                     launcher_options);

    // 4. Ready once it owns org.a11y.Bus and gives the accessibility bus's address. Asking
    //    GetAddress before would fail (no activation), never start a launcher of its own.
    wait_until([&] {
        if (!m_launcher.running())
            return true;
        const RunResult owner = call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                      "--method", "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus"});
        if (owner.out.find("true") == std::string::npos)
            return false;
        m_accessibility_address = quoted(
            call({"--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"})
                .out);
        return !m_accessibility_address.empty();
    });
    if (m_accessibility_address.empty())
        m_error = "the accessibility bus did not start: " + read_file(launcher_options.stderr_path);
}

AccessibilityBus::~AccessibilityBus()
{
    // The launcher ends its accessibility bus; the registry, which that bus started, is in the
    // launcher's process group and ends with it.
    m_launcher.stop();
    m_daemon.stop();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

std::map<std::string, std::string> AccessibilityBus::environment() const
{
    return {
        {"DBUS_SESSION_BUS_ADDRESS", m_address},
        // Removed: each would point a program past the launcher (or keep GTK off the bus).
        {"AT_SPI_BUS_ADDRESS", ""},
        {"NO_AT_BRIDGE", ""},
        {"XDG_RUNTIME_DIR", m_folder + "/runtime"},
        {"HOME", m_folder + "/home"},
        {"XDG_CONFIG_HOME", m_folder + "/config"},
        {"XDG_DATA_HOME", m_folder + "/data"},
        {"XDG_CACHE_HOME", m_folder + "/cache"},
        {"GSETTINGS_BACKEND", "memory"},
    };
}

RunResult AccessibilityBus::call(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {"gdbus", "call", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {}, environment());
}

bool AccessibilityBus::set_status(const char* property, bool value)
{
    const RunResult r =
        call({"--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
              "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", property, value ? "<true>" : "<false>"});
    return r.exit_code == 0;
}

std::optional<bool> AccessibilityBus::status(const char* property) const
{
    const RunResult r = call({"--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                              "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", property});
    if (r.exit_code != 0)
        return std::nullopt;
    if (r.out.find("<true>") != std::string::npos)
        return true;
    if (r.out.find("<false>") != std::string::npos)
        return false;
    return std::nullopt;
}

bool AccessibilityBus::set_enabled(bool enabled) { return set_status("IsEnabled", enabled); }
bool AccessibilityBus::set_screen_reader_enabled(bool enabled) { return set_status("ScreenReaderEnabled", enabled); }
std::optional<bool> AccessibilityBus::enabled() const { return status("IsEnabled"); }
std::optional<bool> AccessibilityBus::screen_reader_enabled() const { return status("ScreenReaderEnabled"); }

std::vector<pid_t> AccessibilityBus::process_groups() const
{
    std::vector<pid_t> groups;
    for (const ChildProcess* child : {&m_daemon, &m_launcher}) {
        if (child->pid() > 0)
            groups.push_back(child->pid());
    }
    return groups;
}

}  // namespace e2e
