// Starting and ending the window system: WinInitialize, message queues, WinTerminate, and the
// driver a test installs.
#include "platform/core/driver_install.h"
#include "platform/core/predefined_classes.h"
#include "platform/core/window_system.h"
#include "platform/privacy/process_privacy.h"

#include <algorithm>

namespace pm {

namespace {

// The process's window system and the driver waiting for the next WinInitialize. The serial
// makes handles of an ended instance stale in the next one.
struct Instance {
    std::unique_ptr<Driver> installed;
    StartHandOver hand_over;
    std::unique_ptr<WindowSystem> running;
    std::uint32_t serial = 0;
};

Instance& instance()
{
    static Instance the_instance;
    return the_instance;
}

constexpr HAB k_hab_base = 0x100;

}  // namespace

WindowSystem* WindowSystem::get() { return instance().running.get(); }

WindowSystem* start_window_system(std::unique_ptr<Driver> driver)
{
    Instance& in = instance();
    ++in.serial;
    const HAB hab = k_hab_base + (in.serial & 0xFFFF);
    const auto seed = static_cast<std::uint16_t>(1 + (in.serial * 7919u) % 0xFFFEu);
    in.running = std::make_unique<WindowSystem>(std::move(driver), hab, seed);
    in.running->load_font();
    in.running->follow_color_scheme();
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
        ws->destroy_top_levels();
        for (HWND hwnd : ws->windows().all())
            ws->destroy_window(hwnd);
    }
    in.running.reset();
}

void install_driver(std::unique_ptr<Driver> driver) { instance().installed = std::move(driver); }

void install_start_hand_over(StartHandOver hand_over) { instance().hand_over = std::move(hand_over); }

Driver* current_driver()
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? &ws->driver() : nullptr;
}

}  // namespace pm

using pm::WindowSystem;

ULONG WinStartDesktop(const DESKTOPSTART* pStart)
{
    if (WindowSystem::get())
        return DSR_RUN;
    pm::DesktopOptions options;
    if (pStart) {
        options.start_minimized = pStart->fMinimized != FALSE;
        options.hotkey = pStart->pszHotkey ? pStart->pszHotkey : "";
        options.backend = pStart->pszBackend ? pStart->pszBackend : "";
        options.ask =
            pm::instance_start_verb(options.start_minimized, pStart->fPause != FALSE, pStart->fResume != FALSE);
        options.start_paused = pStart->fPause != FALSE;
    }
    options.hand_over = std::move(pm::instance().hand_over);
    // Closed before the driver opens: it starts reading the clipboard at once.
    pm::keep_process_private();
    switch (pm::desktop_start(std::move(options))) {
    case pm::DesktopStart::AlreadyRunning: return DSR_ALREADYRUNNING;
    case pm::DesktopStart::NoDisplay: return DSR_NODISPLAY;
    case pm::DesktopStart::Run: break;
    }
    return DSR_RUN;
}

HAB WinInitialize(ULONG)
{
    if (WindowSystem::get())
        return 0;
    // Closed before a driver opens: a display driver starts reading the clipboard at once.
    pm::keep_process_private();
    std::unique_ptr<pm::Driver> driver = std::move(pm::instance().installed);
    if (!driver)
        driver = pm::open_display_driver();
    if (!driver)
        return 0;
    WindowSystem* ws = pm::start_window_system(std::move(driver));
    pm::register_standard_controls(ws->hab());
    return ws->hab();
}

BOOL WinTerminate(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws)
        return FALSE;
    // Everything is torn down either way; a display lost under the program makes it a failure.
    const bool failed = ws->driver().display_failed();
    pm::end_window_system();
    return failed ? FALSE : TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || ws->queue().handle())
        return 0;
    ws->queue().set_handle(hab);
    return hab;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || hmq == 0 || hmq != ws->queue().handle())
        return FALSE;
    // The queue's windows go with it, and what still waits in it.
    WindowSystem::CallScope scope(*ws);
    ws->destroy_top_levels();
    ws->queue().clear();
    ws->queue().set_handle(0);
    return TRUE;
}
