// One Ravlet per display, the running one's side: showing itself when a second start asks.
#include "platform/drivers/x11/x11_instance.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_windows.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace pm::x11 {

Time instance_user_time(const std::string& token)
{
    // A startup-notification id ends in "_TIME<n>", the server time of the user's action.
    const auto at = token.rfind("_TIME");
    if (at == std::string::npos)
        return CurrentTime;
    return static_cast<Time>(std::strtoul(token.c_str() + at + 5, nullptr, 10));
}

void instance_activate(Connection& c, Window w, Time user_time)
{
    const Time time = user_time != CurrentTime ? user_time : connection_timestamp(c);
    // The user asked for the window directly (a second start, the hotkey), as from a pager.
    if (windows_request_active(c, w, ActivationSource::Pager, time, 0))
        return;
    ErrorTrap trap(c.display);
    XMapRaised(c.display, w);
    XSetInputFocus(c.display, w, RevertToParent, time);
}

void instance_start_iconic(Connection& c, Window w)
{
    XWMHints* hints = XGetWMHints(c.display, w);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= StateHint;
    h->initial_state = IconicState;
    XSetWMHints(c.display, w, h);
    if (hints)
        XFree(hints);
}

}  // namespace pm::x11
