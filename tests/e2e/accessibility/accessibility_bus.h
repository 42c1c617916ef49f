// A desktop's accessibility bus for one end-to-end test: a session bus of the test's own with
// at-spi2-core's bus launcher on it, which starts the accessibility bus and its registry. What
// an assistive technology and an accessible program need to meet; everything ends with it.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class AccessibilityBus {
public:
    struct Options {
        bool enabled = true;         // org.a11y.Status IsEnabled at the start
        bool screen_reader = false;  // and ScreenReaderEnabled
        // The X display the launcher and the registry run on (":N"); the registry takes the key
        // events that it hands to assistive technologies from there. Empty for none.
        std::string display;
    };

    // Starts the session bus and the launcher, and waits until the accessibility bus answers;
    // ok() tells whether that worked, error() why not.
    explicit AccessibilityBus(Options options);
    AccessibilityBus() : AccessibilityBus(Options{}) {}
    // Ends the launcher (with the accessibility bus and the registry) and the session bus.
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ok() const { return !m_accessibility_address.empty(); }
    const std::string& error() const { return m_error; }
    // The session bus, as DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }
    // The accessibility bus, as the launcher's GetAddress gives it.
    const std::string& accessibility_address() const { return m_accessibility_address; }
    // The environment of a program on this bus: DBUS_SESSION_BUS_ADDRESS, through which it finds
    // the accessibility bus, and nothing of the machine's own user that would lead it elsewhere
    // (another accessibility bus, the user's settings).
    std::map<std::string, std::string> environment() const;
    // A folder of this bus's own for a program's home and settings (HOME, XDG_*), removed with it.
    const std::string& folder() const { return m_folder; }

    // Sets org.a11y.Status IsEnabled (or ScreenReaderEnabled) as a desktop's settings do, through
    // the launcher's properties on the session bus; false when the call failed.
    bool set_enabled(bool enabled);
    bool set_screen_reader_enabled(bool enabled);
    // The launcher's IsEnabled and ScreenReaderEnabled; nothing when it did not answer.
    std::optional<bool> enabled() const;
    std::optional<bool> screen_reader_enabled() const;

    // The process groups of the session bus and the launcher (the accessibility bus and the
    // registry are in the launcher's).
    std::vector<pid_t> process_groups() const;

private:
    bool set_status(const char* property, bool value);
    std::optional<bool> status(const char* property) const;
    RunResult call(const std::vector<std::string>& args) const;

    std::string m_error;
    std::string m_folder;
    std::string m_address;
    std::string m_accessibility_address;
    ChildProcess m_daemon;
    ChildProcess m_launcher;
};

}  // namespace e2e
