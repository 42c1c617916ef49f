// The window system's accessibility: a watcher of the desktop's switch (org.a11y.Status on the
// session bus), and the bridge module it loads the first time the switch is on. Until then the
// watcher is all there is: no library of the bridge is loaded and nothing goes to any bus but the
// watcher's questions.
#pragma once

#include "platform/core/accessibility_seam.h"
#include "platform/core/accessible_host.h"

#include <memory>

namespace pm {

class WindowSystem;

class Accessibility {
public:
    explicit Accessibility(WindowSystem& ws);
    ~Accessibility();
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;

    // A window was painted: the first time, the watcher starts (after the first paint, so that
    // the start costs nothing of it). Nothing when no session bus runs.
    void painted();
    // True while the bridge is registered: only then are changes worth telling.
    bool listening() const { return m_registered; }
    // Tells the bridge of a change, when it is registered.
    void tell(const AccessibleChange& change);

    // The watcher's word: the desktop's accessibility is on or off.
    void switched(bool on);

    struct Watch;

private:
    WindowSystem& m_ws;
    WindowSystemAccessibleHost m_host;
    bool m_watching = false;
    std::shared_ptr<Watch> m_watch;
    // The bridge's module, once loaded, stays: the types it registers with GLib cannot go.
    void* m_module = nullptr;
    std::unique_ptr<AccessibleBridge> m_bridge;
    bool m_registered = false;
    bool m_failed = false;  // the module could not be loaded or registered: said once
};

}  // namespace pm
