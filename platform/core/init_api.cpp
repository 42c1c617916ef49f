// Starting and ending the window system: WinInitialize, message queues, WinTerminate, and the
// driver a test installs.
#include "platform/controls/standard_controls.h"
#include "platform/core/driver_install.h"
#include "platform/core/window_system.h"
#include "platform/privacy/process_privacy.h"

#include <algorithm>

namespace pm {

namespace {

// The process's window system and the driver waiting for the next WinInitialize. The serial
// makes handles of an ended instance stale in the next one.
struct Instance {
    std::unique_ptr<Driver> installed;
    std::unique_ptr<WindowSystem> running;
    std::uint32_t serial = 0;
};

Instance& instance()
{
    static Instance the_instance;
    return the_instance;
}

constexpr HAB k_hab_base = 0x100;

void load_font(WindowSystem& ws)
{
    std::string name = ws.driver().ui_font_name();
    if (name.empty())
        name = "DejaVu Sans 10";
    ws.m_font.reset(pango_font_description_from_string(name.c_str()));
    if (pango_font_description_get_size(ws.m_font.get()) == 0)
        pango_font_description_set_size(ws.m_font.get(), 10 * PANGO_SCALE);
}

}  // namespace

WindowSystem* WindowSystem::get() { return instance().running.get(); }

WindowSystem* start_window_system(std::unique_ptr<Driver> driver)
{
    Instance& in = instance();
    ++in.serial;
    const HAB hab = k_hab_base + (in.serial & 0xFFFF);
    const auto seed = static_cast<std::uint16_t>(1 + (in.serial * 7919u) % 0xFFFEu);
    in.running = std::make_unique<WindowSystem>(std::move(driver), hab, seed);
    load_font(*in.running);
    return in.running.get();
}

void end_window_system()
{
    Instance& in = instance();
    WindowSystem* ws = in.running.get();
    if (!ws)
        return;
    {
        WindowSystem::CallScope scope(*ws);
        // Top-level windows first (they take their children and owned windows along).
        for (HWND hwnd : ws->all_windows())
            if (Window* w = ws->window(hwnd); w && (w->parent == HWND_DESKTOP || w->parent == HWND_OBJECT))
                ws->destroy_window(hwnd);
        for (HWND hwnd : ws->all_windows())
            ws->destroy_window(hwnd);
    }
    in.running.reset();
}

void install_driver(std::unique_ptr<Driver> driver) { instance().installed = std::move(driver); }

Driver* current_driver()
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? &ws->driver() : nullptr;
}

}  // namespace pm

using pm::WindowSystem;

HAB WinInitialize(ULONG)
{
    if (WindowSystem::get())
        return 0;
    std::unique_ptr<pm::Driver> driver = std::move(pm::instance().installed);
    if (!driver)
        driver = pm::make_default_driver();
    if (!driver)
        return 0;
    pm::keep_process_private();
    WindowSystem* ws = pm::start_window_system(std::move(driver));
    pm::register_standard_controls(ws->hab());
    return ws->hab();
}

BOOL WinTerminate(HAB hab)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab))
        return FALSE;
    pm::end_window_system();
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab) || ws->m_hmq)
        return 0;
    ws->m_hmq = hab;
    return ws->m_hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || hmq == 0 || hmq != ws->m_hmq)
        return FALSE;
    // The queue's windows go with it, as on the original system.
    WindowSystem::CallScope scope(*ws);
    for (HWND hwnd : ws->all_windows())
        if (pm::Window* w = ws->window(hwnd); w && (w->parent == HWND_DESKTOP || w->parent == HWND_OBJECT))
            ws->destroy_window(hwnd);
    ws->m_posted.clear();
    ws->m_input.clear();
    ws->m_hmq = 0;
    return TRUE;
}
