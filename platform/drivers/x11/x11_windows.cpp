// Surface windows and their hints for the window manager.
#include "platform/drivers/x11/x11_windows.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/pm.h"
#include "platform/text/utf8.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pm::x11 {

namespace {

// _MOTIF_WM_HINTS: five CARD32 (flags, functions, decorations, input mode, status). Window
// managers read it to choose title-bar buttons and the allowed operations.
constexpr long k_mwm_hints_functions = 1L << 0;
constexpr long k_mwm_hints_decorations = 1L << 1;
constexpr long k_mwm_func_resize = 1L << 1;
constexpr long k_mwm_func_move = 1L << 2;
constexpr long k_mwm_func_minimize = 1L << 3;
constexpr long k_mwm_func_maximize = 1L << 4;
constexpr long k_mwm_func_close = 1L << 5;
constexpr long k_mwm_decor_border = 1L << 1;
constexpr long k_mwm_decor_resizeh = 1L << 2;
constexpr long k_mwm_decor_title = 1L << 3;
constexpr long k_mwm_decor_menu = 1L << 4;
constexpr long k_mwm_decor_minimize = 1L << 5;
constexpr long k_mwm_decor_maximize = 1L << 6;

// A frame can be resized only with a sizing border; without one it keeps the size it is given.
bool fixed_size(const SurfaceSpec& desc) { return !(desc.frame_flags & FCF_SIZEBORDER); }

void set_atoms(Connection& c, Window w, Atom property, const std::vector<Atom>& values)
{
    XChangeProperty(c.display, w, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void set_cardinal(Connection& c, Window w, Atom property, Atom type, unsigned long value)
{
    XChangeProperty(c.display, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value),
                    1);
}

// WM_NORMAL_HINTS: the position is the user's choice (so the window manager keeps it), and it
// is the position of the window itself, not of the decorations around it (static gravity): what
// the window system set is what it reads back.
void set_size_hints(Connection& c, Window w, const SurfaceSpec& desc, const ScreenRect& rect)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    hints->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints->x = rect.x;
    hints->y = windows_x11_y(c, rect);
    hints->width = std::max(rect.cx, 1);
    hints->height = std::max(rect.cy, 1);
    hints->win_gravity = StaticGravity;
    if (fixed_size(desc)) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = hints->width;
        hints->min_height = hints->max_height = hints->height;
    }
    XSetWMNormalHints(c.display, w, hints);
    XFree(hints);
}

void set_motif_hints(Connection& c, Window w, std::uint32_t flags)
{
    long functions = k_mwm_func_move;
    long decorations = 0;
    if (flags & (FCF_BORDER | FCF_DLGBORDER | FCF_SIZEBORDER))
        decorations |= k_mwm_decor_border;
    if (flags & FCF_TITLEBAR)
        decorations |= k_mwm_decor_title;
    if (flags & FCF_SIZEBORDER) {
        functions |= k_mwm_func_resize;
        decorations |= k_mwm_decor_resizeh;
    }
    if (flags & FCF_SYSMENU) {
        functions |= k_mwm_func_close;
        decorations |= k_mwm_decor_menu;
    }
    if (flags & FCF_MINBUTTON) {
        functions |= k_mwm_func_minimize;
        decorations |= k_mwm_decor_minimize;
    }
    if (flags & FCF_MAXBUTTON) {
        functions |= k_mwm_func_maximize;
        decorations |= k_mwm_decor_maximize;
    }
    const long hints[5] = {k_mwm_hints_functions | k_mwm_hints_decorations, functions, decorations, 0, 0};
    XChangeProperty(c.display, w, c.atoms.motif_wm_hints, c.atoms.motif_wm_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// WM_CLASS, WM_CLIENT_MACHINE, WM_HINTS and the size hints in one call; then the EWMH ones.
void set_managed_hints(Connection& c, Window w, const SurfaceSpec& desc, Window owner)
{
    XWMHints* wm = XAllocWMHints();
    XClassHint* cls = XAllocClassHint();
    if (wm && cls) {
        wm->flags = InputHint | StateHint | WindowGroupHint;
        wm->input = True;
        wm->initial_state = NormalState;
        wm->window_group = c.utility;
        std::string name = "ravlet";
        std::string klass = "Ravlet";
        cls->res_name = name.data();
        cls->res_class = klass.data();
        XSetWMProperties(c.display, w, nullptr, nullptr, nullptr, 0, nullptr, wm, cls);
    }
    if (wm)
        XFree(wm);
    if (cls)
        XFree(cls);
    set_size_hints(c, w, desc, desc.rect);

    Atom protocols[] = {c.atoms.wm_delete_window, c.atoms.net_wm_ping};
    XSetWMProtocols(c.display, w, protocols, 2);
    set_cardinal(c, w, c.atoms.net_wm_pid, XA_CARDINAL, static_cast<unsigned long>(getpid()));
    set_cardinal(c, w, c.atoms.wm_client_leader, XA_WINDOW, c.utility);
    set_motif_hints(c, w, desc.frame_flags);

    const bool dialog = desc.kind == SurfaceKind::Dialog && owner != 0;
    set_atoms(c, w, c.atoms.net_wm_window_type,
              {dialog ? c.atoms.net_wm_window_type_dialog : c.atoms.net_wm_window_type_normal});
    if (owner)
        XSetTransientForHint(c.display, w, owner);
    // Read by the window manager when the window is mapped: the initial state.
    if (!(desc.frame_flags & FCF_TASKLIST))
        set_atoms(c, w, c.atoms.net_wm_state, {c.atoms.net_wm_state_skip_taskbar});
}

}  // namespace

int windows_x11_y(const Connection& c, const ScreenRect& rect)
{
    return DisplayHeight(c.display, c.screen) - rect.y - rect.cy;
}

Window windows_create(Connection& c, const SurfaceSpec& desc, Window owner)
{
    // 1. The window: no background, so that neither exposure nor resizing clears what is shown
    //    before the window system's image is put there (no flicker); the contents stay at the
    //    top-left corner when the window grows.
    const bool popup = desc.kind == SurfaceKind::Popup;
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.colormap = c.colormap;
    a.event_mask = k_surface_events;
    a.override_redirect = popup ? True : False;
    a.save_under = popup ? True : False;
    unsigned long mask =
        CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask | CWOverrideRedirect | CWSaveUnder;

    ErrorTrap trap(c.display);
    const Window w = XCreateWindow(
        c.display, c.root, desc.rect.x, windows_x11_y(c, desc.rect), static_cast<unsigned>(std::max(desc.rect.cx, 1)),
        static_cast<unsigned>(std::max(desc.rect.cy, 1)), 0, c.depth, InputOutput, c.visual, mask, &a);
    if (!w)
        return 0;

    // 2. Hints: a pop-up bypasses the window manager and only says what it is; a frame or
    //    dialog tells it everything it decorates and arranges by.
    if (popup) {
        set_atoms(c, w, c.atoms.net_wm_window_type, {c.atoms.net_wm_window_type_dropdown_menu});
        if (owner)
            XSetTransientForHint(c.display, w, owner);
    } else {
        set_managed_hints(c, w, desc, owner);
    }
    windows_set_title(c, w, desc.title);
    if (trap.failed()) {
        XDestroyWindow(c.display, w);
        return 0;
    }
    return w;
}

void windows_set_title(Connection& c, Window w, std::string_view utf8)
{
    const std::string title(utf8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    XChangeProperty(c.display, w, c.atoms.net_wm_name, c.atoms.utf8_string, 8, PropModeReplace, bytes, length);
    XChangeProperty(c.display, w, c.atoms.net_wm_icon_name, c.atoms.utf8_string, 8, PropModeReplace, bytes, length);
    // Older readers get STRING (Latin-1) when the title fits it, else COMPOUND_TEXT, which
    // takes Xlib's locale tables: a Latin-1 title is converted here without them.
    if (utf8_fits_latin1(title)) {
        std::string latin1;
        utf8_for_each_char(title, [&](char32_t ch) { latin1 += static_cast<char>(ch); });
        const auto* text = reinterpret_cast<const unsigned char*>(latin1.data());
        const int size = static_cast<int>(latin1.size());
        XChangeProperty(c.display, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, text, size);
        XChangeProperty(c.display, w, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, text, size);
        return;
    }
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(c.display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(c.display, w, &property);
        XSetWMIconName(c.display, w, &property);
        XFree(property.value);
    }
}

void windows_place(Connection& c, Window w, const SurfaceSpec& desc, const ScreenRect& rect)
{
    if (desc.kind != SurfaceKind::Popup)
        set_size_hints(c, w, desc, rect);
    XMoveResizeWindow(c.display, w, rect.x, windows_x11_y(c, rect), static_cast<unsigned>(std::max(rect.cx, 1)),
                      static_cast<unsigned>(std::max(rect.cy, 1)));
}

void windows_show(Connection& c, Window w, SurfaceKind kind, bool visible)
{
    if (visible) {
        XMapRaised(c.display, w);
    } else if (kind == SurfaceKind::Popup) {
        XUnmapWindow(c.display, w);
    } else {
        // ICCCM: a managed window is withdrawn (unmapped, and the window manager told so even
        // when it was iconic), so that showing it again maps it afresh.
        XWithdrawWindow(c.display, w, c.screen);
    }
}

void windows_minimize(Connection& c, Window w) { XIconifyWindow(c.display, w, c.screen); }

bool windows_request_active(Connection& c, Window w, ActivationSource source, Time time, Window current)
{
    if (!connection_wm_supports(c, c.atoms.net_active_window))
        return false;
    // EWMH: who asks, the time of the user's action that led here, and the window of ours that
    // is active now, so the window manager need not suspect theft.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = c.atoms.net_active_window;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = static_cast<long>(time);
    e.xclient.data.l[2] = static_cast<long>(current);
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    return true;
}

void windows_activate(Connection& c, Window w, Window current)
{
    const Time time = connection_timestamp(c);
    if (windows_request_active(c, w, ActivationSource::Application, time, current))
        return;
    // No window manager to ask: raise and focus it ourselves (fails harmlessly when unmapped).
    ErrorTrap trap(c.display);
    XRaiseWindow(c.display, w);
    XSetInputFocus(c.display, w, RevertToParent, time);
}

std::optional<ScreenRect> windows_screen_rect(Connection& c, Window w)
{
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    ErrorTrap trap(c.display);
    if (!XGetGeometry(c.display, w, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    // Reparented into the window manager's frame, the window's own x and y are relative to
    // that frame; only the server knows where it is on the screen.
    if (!XTranslateCoordinates(c.display, w, c.root, 0, 0, &x, &y, &child))
        return std::nullopt;
    ScreenRect rect{x, 0, static_cast<int>(width), static_cast<int>(height)};
    rect.y = DisplayHeight(c.display, c.screen) - y - rect.cy;
    return rect;
}

std::optional<bool> windows_iconic(Connection& c, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<bool> iconic;
    ErrorTrap trap(c.display);
    if (XGetWindowProperty(c.display, w, c.atoms.wm_state, 0, 2, False, c.atoms.wm_state, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count >= 1)
        iconic = reinterpret_cast<const unsigned long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    return iconic;
}

void windows_answer_ping(Connection& c, const XClientMessageEvent& ping)
{
    XEvent reply{};
    reply.xclient = ping;
    reply.xclient.window = c.root;
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
}

}  // namespace pm::x11
