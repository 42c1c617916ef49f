// Per-window state of the controls and the frame-creation flags.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

namespace pm {

bool attach_control_data(HWND hwnd, std::unique_ptr<ControlData> data)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return false;
    // The old data may call back into the system as it goes: it leaves the window first.
    std::unique_ptr<ControlData> old = std::move(w->data);
    w->data = std::move(data);
    return true;
}

ControlData* find_control_data(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    return w ? w->data.get() : nullptr;
}

ULONG frame_flags(HWND frame)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(frame) : nullptr;
    return w ? w->frame_flags : 0;
}

}  // namespace pm
