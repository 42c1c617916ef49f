// Focus, activation and capture: which window takes the keys, which frame is active, which
// window has the mouse, and the display's input grab for a pop-up that captures it.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/pm.h"

namespace pm {

class WindowSystem;

class Focus {
public:
    explicit Focus(WindowSystem& ws) : m_ws(ws) {}
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

    // The focus window, 0 when none (the handle may have gone stale).
    HWND focus() const { return m_focus; }
    // The active frame, 0 when none (the handle may have gone stale).
    HWND active() const { return m_active; }
    // The window capturing the mouse, 0 when none (the handle may have gone stale).
    HWND capture() const { return m_capture; }

    // WinSetFocus (0: nobody); false for a bad handle or a window that takes no input.
    bool set_focus(HWND hwnd);
    // Activates the frame containing hwnd (or the enabled dialog it owns when it is disabled)
    // and gives the focus back inside it. False when nothing can be activated.
    bool activate(HWND hwnd, bool tell_driver);
    // The active frame `top` stops being active (the display gave the focus elsewhere).
    void deactivate(HWND top);
    // The focus, activation and capture leave a window that goes away or is hidden.
    void forget_window(HWND hwnd);
    // WinSetCapture (0 releases); false for a bad handle.
    bool set_capture(HWND hwnd);
    // A surface that goes away gives up the display's grab it holds.
    void drop_surface(SurfaceId surface);

private:
    // Makes `top` the active frame and tells the old and the new one.
    void switch_active(HWND top);
    // Where the focus goes when frame `top` is activated: the window that last held it there,
    // else the client, else the frame itself.
    HWND focus_inside(HWND top);

    WindowSystem& m_ws;
    HWND m_focus = 0;
    HWND m_active = 0;
    HWND m_capture = 0;
    SurfaceId m_grab = 0;
};

}  // namespace pm
