// The X connection: opening, atoms, window-manager support, timestamps, and the wait in poll().
#include "platform/drivers/x11/connection/x11_connection.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/Xatom.h>

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pm::x11 {

namespace {

// Xlib calls this after the I/O error handler; returning (instead of exiting, Xlib's default)
// leaves the display dead, so the driver can report the loss and the program end cleanly.
void keep_running_after_io_error(Display*, void*) {}

}  // namespace

std::unique_ptr<Connection> connection_open(bool say_why)
{
    // 1. The connection, with the handlers in place before the first request. The locale waits
    //    for input_start(): the clipboard bridge needs none, and Xlib's locale tables take a
    //    millisecond to load.
    install_error_handlers();
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        if (!say_why)
            return nullptr;
        if (name && *name)
            std::fprintf(stderr, "ravlet: cannot open display \"%s\"\n", name);
        else
            std::fprintf(stderr, "ravlet: cannot open display (DISPLAY is not set)\n");
        return nullptr;
    }
    XSetIOErrorExitHandler(display, keep_running_after_io_error, nullptr);

    auto c = std::make_unique<Connection>();
    c->display = display;
    c->screen = DefaultScreen(display);
    c->root = RootWindow(display, c->screen);
    c->visual = DefaultVisual(display, c->screen);
    c->depth = DefaultDepth(display, c->screen);
    c->colormap = DefaultColormap(display, c->screen);

    // 2. The utility window: never mapped; its property changes give us server timestamps and
    //    carry selection transfers.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    c->utility = XCreateWindow(display, c->root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                               CWEventMask, &attributes);
    return c;
}

bool connection_prepare(Connection& c)
{
    // Names and fields in the same order.
    static const char* const names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "WM_STATE",
        "WM_CLIENT_LEADER",
        "UTF8_STRING",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_WM_PID",
        "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_STATE",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_HIDDEN",
        "_NET_ACTIVE_WINDOW",
        "_NET_SUPPORTED",
        "_NET_SUPPORTING_WM_CHECK",
        "_MOTIF_WM_HINTS",
        nullptr /* _XSETTINGS_S<n> */,
        "_XSETTINGS_SETTINGS",
        "_RAVLET_TIMESTAMP",
    };
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(count * sizeof(Atom) == sizeof(Atoms), "one name per atom");

    const std::string xsettings = "_XSETTINGS_S" + std::to_string(c.screen);
    char* list[count];
    for (int i = 0; i < count; ++i)
        list[i] = const_cast<char*>(names[i] ? names[i] : xsettings.c_str());
    Atom atoms[count];
    XInternAtoms(c.display, list, count, False, atoms);
    auto* field = reinterpret_cast<Atom*>(&c.atoms);
    for (int i = 0; i < count; ++i)
        field[i] = atoms[i];

    // The presenting code copies cairo's 32-bit pixels; it needs a true-colour visual with
    // 8 bits per channel, in any channel order.
    if (c.visual->c_class != TrueColor || (c.depth != 24 && c.depth != 32) || c.visual->bits_per_rgb != 8) {
        std::fprintf(stderr,
                     "ravlet: the display's default visual (depth %d) is not 24- or 32-bit "
                     "TrueColor, which Ravlet needs\n",
                     c.depth);
        return false;
    }
    return true;
}

bool connection_wm_supports(Connection& c, Atom hint)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(c.display, c.root, c.atoms.net_supported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = list[i] == hint;
    }
    if (data)
        XFree(data);
    return found;
}

Time connection_timestamp(Connection& c)
{
    if (c.last_time != CurrentTime)
        return c.last_time;
    // ICCCM's way to learn the server's time: a zero-length append to a property of ours
    // produces a PropertyNotify stamped with it. After XSync the event is already queued.
    XChangeProperty(c.display, c.utility, c.atoms.ravlet_timestamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(c.display, False);
    XEvent event;
    struct Wanted {
        Window window;
        Atom atom;
    } wanted{c.utility, c.atoms.ravlet_timestamp};
    auto match = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == w->window && e->xproperty.atom == w->atom;
    };
    if (XCheckIfEvent(c.display, &event, match, reinterpret_cast<XPointer>(&wanted))) {
        c.last_time = event.xproperty.time;
        return c.last_time;
    }
    return CurrentTime;
}

bool connection_wait(Connection& c, int timeout_ms, std::vector<pollfd>& also)
{
    XFlush(c.display);
    if (XEventsQueued(c.display, QueuedAlready) > 0)
        return true;
    also.insert(also.begin(), pollfd{ConnectionNumber(c.display), POLLIN, 0});
    int n = 0;
    do
        n = poll(also.data(), also.size(), timeout_ms);
    while (n < 0 && errno == EINTR);
    // A failed poll: the next read finds out what is wrong with the connection.
    const bool display = n < 0 || also.front().revents != 0;
    also.erase(also.begin());
    return display;
}

void connection_note_time(Connection& c, const XEvent& e)
{
    Time t = CurrentTime;
    switch (e.type) {
    case KeyPress:
    case KeyRelease: t = e.xkey.time; break;
    case ButtonPress:
    case ButtonRelease: t = e.xbutton.time; break;
    case MotionNotify: t = e.xmotion.time; break;
    case EnterNotify:
    case LeaveNotify: t = e.xcrossing.time; break;
    case PropertyNotify: t = e.xproperty.time; break;
    default: break;
    }
    if (t != CurrentTime)
        c.last_time = t;
}

}  // namespace pm::x11
