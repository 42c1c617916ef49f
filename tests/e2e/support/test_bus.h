// A session bus of a test's own (dbus-daemon), and the desktop's settings portal on it
// (settings_portal.py), for the tests of what Ravlet takes from the session bus.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

class TestBus {
public:
    // Starts the bus; the services it starts (dconf's) get `env` on top of the test's own.
    explicit TestBus(std::map<std::string, std::string> env = {});
    bool ok() const { return !m_address.empty(); }
    // The address to give programs as DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

private:
    ChildProcess m_daemon;
    std::string m_address;
};

// A bus that never answers, as a daemon that hangs: its socket takes connections (they wait in
// its backlog), and nothing is ever read from or written to them.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;
    const std::string& address() const { return m_address; }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_address;
};

class TestSettingsPortal {
public:
    // Starts org.freedesktop.portal.Settings of `version` on `bus` with `settings`, each
    // "namespace.key=GVariant text" ("org.freedesktop.appearance.color-scheme=uint32 1").
    TestSettingsPortal(const TestBus& bus, int version, const std::vector<std::string>& settings);
    // True once it owns its name; error() says why not.
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // Changes a setting, which the portal announces with SettingChanged; false when the call failed.
    bool set(const std::string& name_space, const std::string& key, const std::string& value);

private:
    std::string m_address;
    ChildProcess m_portal;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace e2e
