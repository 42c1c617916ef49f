// A headless window system for one test: installs a HeadlessDriver, starts the window system and
// its message queue, and ends both when it goes out of scope; with helpers that inject mouse
// input at window coordinates, pump messages and save window images.
#pragma once

#include "platform/drivers/headless/headless_driver.h"
#include "platform/pm.h"

#include <string>
#include <string_view>

namespace ravlet_test {

class HeadlessSession {
public:
    // Installs `driver` (a new HeadlessDriver when null), then WinInitialize and
    // WinCreateMsgQueue. ok() is false when either failed.
    explicit HeadlessSession(std::unique_ptr<pm::HeadlessDriver> driver = nullptr);
    // WinDestroyMsgQueue and WinTerminate.
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    bool ok() const { return m_hab != 0 && m_hmq != 0; }
    HAB hab() const { return m_hab; }
    HMQ hmq() const { return m_hmq; }
    // The driver, owned by the window system while the session lives.
    pm::HeadlessDriver& driver() const { return *m_driver; }

    // Dispatches every message waiting (posted, injected input, timers due, paints) without
    // blocking and without running script steps. Returns how many were dispatched; stops at a
    // WM_QUIT, which it takes (quit_seen() then tells).
    int pump();
    // True once pump() took a WM_QUIT.
    bool quit_seen() const { return m_quit_seen; }

    // Mouse input at window coordinates of `hwnd` (lower-left origin), injected into the
    // driver for the window's top-level surface. They only queue the events: pump() or the
    // running loop delivers them. False when the window has no surface (not shown yet).
    bool click(HWND hwnd, int x, int y, int button = 1, USHORT shift_flags = 0);
    bool double_click(HWND hwnd, int x, int y, int button = 1, USHORT shift_flags = 0);
    bool press(HWND hwnd, int x, int y, int button = 1, USHORT shift_flags = 0);
    bool release(HWND hwnd, int x, int y, int button = 1, USHORT shift_flags = 0);
    bool move(HWND hwnd, int x, int y, USHORT shift_flags = 0);
    bool wheel(HWND hwnd, int x, int y, int delta, USHORT shift_flags = 0);

    // The surface of the top-level window that contains `hwnd`, 0 when none.
    pm::SurfaceId surface_of(HWND hwnd) const;

    // Writes the image of the top-level window containing `hwnd` (as painted now) into
    // output_dir()/<name>.png; returns the path, empty on failure.
    std::string save_png(HWND hwnd, std::string_view name) const;

private:
    bool to_surface(HWND hwnd, int& x, int& y, pm::SurfaceId& surface) const;

    pm::HeadlessDriver* m_driver = nullptr;  // owned by the window system
    HAB m_hab = 0;
    HMQ m_hmq = 0;
    bool m_quit_seen = false;
};

// The top-level window (child of HWND_DESKTOP) that contains `hwnd`, 0 for a bad handle.
HWND top_level_of(HWND hwnd);

// Folder for test images: $RAVLET_TEST_OUTPUT, else <build dir>/test-output; created if missing.
std::string output_dir();

}  // namespace ravlet_test
