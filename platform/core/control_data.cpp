// Per-window state of the controls and the frame-creation flags.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

namespace pm {

bool attach_control_data(HWND hwnd, std::unique_ptr<ControlData> data)
{
    WindowCall call(hwnd);
    if (!call)
        return false;
    // The old data may call back into the system as it goes: it leaves the window first.
    std::unique_ptr<ControlData> old = std::move(call.window().data);
    call.window().data = std::move(data);
    return true;
}

ControlData* find_control_data(HWND hwnd)
{
    WindowCall call(hwnd);
    return call ? call.window().data.get() : nullptr;
}

ULONG frame_flags(HWND frame)
{
    WindowCall call(frame);
    return call ? call.window().frame_flags : 0;
}

bool accessibility_listening()
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->accessibility().listening();
}

void tell_accessibility(const AccessibleChange& change)
{
    if (WindowSystem* ws = WindowSystem::get())
        ws->accessibility().tell(change);
}

}  // namespace pm
