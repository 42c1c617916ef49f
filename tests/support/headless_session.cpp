// The headless test session: start and end of the window system, input at window coordinates.
#include "tests/support/headless_session.h"

#include "platform/core/driver_install.h"

#include <cstdlib>
#include <filesystem>

#ifndef RAVLET_TEST_OUTPUT_DEFAULT
// A relative path, so it resolves against the directory the test runs in.
#define RAVLET_TEST_OUTPUT_DEFAULT "test-output"
#endif

namespace ravlet_test {

HeadlessSession::HeadlessSession(std::unique_ptr<pm::HeadlessDriver> driver)
{
    if (!driver)
        driver = std::make_unique<pm::HeadlessDriver>();
    // Taken before the move below, which leaves `driver` null; the session keeps using this
    // pointer to inject input.
    m_driver = driver.get();
    pm::install_driver(std::move(driver));
    m_hab = WinInitialize(0);
    // When only the queue fails, m_hab stays set, so ok() is false and the destructor still ends
    // the window system.
    if (m_hab)
        m_hmq = WinCreateMsgQueue(m_hab, 0);
    else
        pm::install_driver(nullptr);
}

HeadlessSession::~HeadlessSession()
{
    // Reverse order of the constructor; each handle is tested because the start may have stopped
    // halfway.
    if (m_hmq)
        WinDestroyMsgQueue(m_hmq);
    if (m_hab)
        WinTerminate(m_hab);
}

int HeadlessSession::pump()
{
    int count = 0;
    QMSG q{};
    // The zero window and message range filter nothing out. Messages that a handler posts during
    // dispatch are taken by the same loop and counted too.
    while (WinPeekMsg(m_hab, &q, 0, 0, 0, PM_REMOVE)) {
        // The quit message is neither dispatched nor counted, and messages behind it stay queued
        // for the next pump(). The flag is not cleared again.
        if (q.msg == WM_QUIT) {
            m_quit_seen = true;
            break;
        }
        WinDispatchMsg(m_hab, &q);
        ++count;
    }
    return count;
}

// Climbs the parents until one hangs directly under the desktop: for a button in a client in a
// frame it returns the frame. HWND_DESKTOP itself gives 0.
HWND top_level_of(HWND hwnd)
{
    for (HWND h = hwnd; h && h != HWND_DESKTOP; h = WinQueryWindow(h, QW_PARENT))
        if (WinQueryWindow(h, QW_PARENT) == HWND_DESKTOP)
            return h;
    return 0;
}

pm::SurfaceId HeadlessSession::surface_of(HWND hwnd) const { return pm::surface_of_window(top_level_of(hwnd)); }

// Rewrites x and y in place, and only on success. With `hwnd` at (10, 20) inside its top-level
// window, the point (5, 5) becomes (15, 25).
bool HeadlessSession::to_surface(HWND hwnd, int& x, int& y, pm::SurfaceId& surface) const
{
    const HWND top = top_level_of(hwnd);
    surface = pm::surface_of_window(top);
    if (!surface)
        return false;
    POINTL p{x, y};
    if (!WinMapWindowPoints(hwnd, top, &p, 1))
        return false;
    x = p.x;
    y = p.y;
    return true;
}

// x and y are this call's own copies; to_surface() turns them into the top-level coordinates that
// the driver is given. The other mouse helpers work the same way.
bool HeadlessSession::click(HWND hwnd, int x, int y, int button, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->click(s, x, y, button, shift_flags);
    return true;
}

bool HeadlessSession::double_click(HWND hwnd, int x, int y, int button, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->double_click(s, x, y, button, shift_flags);
    return true;
}

bool HeadlessSession::press(HWND hwnd, int x, int y, int button, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->press(s, x, y, button, shift_flags);
    return true;
}

bool HeadlessSession::release(HWND hwnd, int x, int y, int button, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->release(s, x, y, button, shift_flags);
    return true;
}

bool HeadlessSession::move(HWND hwnd, int x, int y, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->move(s, x, y, shift_flags);
    return true;
}

bool HeadlessSession::wheel(HWND hwnd, int x, int y, int delta, USHORT shift_flags)
{
    pm::SurfaceId s = 0;
    if (!to_surface(hwnd, x, y, s))
        return false;
    m_driver->wheel(s, x, y, delta, shift_flags);
    return true;
}

std::string output_dir()
{
    const char* env = std::getenv("RAVLET_TEST_OUTPUT");
    // A variable set to an empty string counts as unset.
    std::string dir = env && *env ? env : RAVLET_TEST_OUTPUT_DEFAULT;
    std::error_code ec;
    // The error_code overload reports failure without throwing, and the code is dropped: the path
    // is returned even if the folder could not be made.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// The name goes into the path unchanged, so saving twice under one name targets the same file.
std::string HeadlessSession::save_png(HWND hwnd, std::string_view name) const
{
    const std::string path = output_dir() + "/" + std::string(name) + ".png";
    return pm::write_window_png(top_level_of(hwnd), path.c_str()) ? path : std::string();
}

}  // namespace ravlet_test
