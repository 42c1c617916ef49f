// Driver events turned into the window system's messages: keys to the focus window, the mouse to
// the window under it (or the capture), focus changes to activation, the window manager's
// requests, and clipboard changes to the viewer. One small function per kind of event.
#include "platform/core/driver_install.h"
#include "platform/core/window_system.h"

#include <algorithm>
#include <optional>

namespace pm {

namespace {

using Kind = DriverEvent::Kind;

bool is_frame(const Window* w) { return w && w->class_name == WC_FRAME; }

// Queues an input message for `target`, stamped with the driver's clock.
void queue_input(WindowSystem& ws, HWND target, ULONG msg, MPARAM mp1, MPARAM mp2,
                 const OtherGroupChars& other_groups = {})
{
    QMSG q{};
    q.hwnd = target;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    q.time = static_cast<ULONG>(ws.driver().now_ms());
    ws.queue().push_input(q, other_groups);
}

// Mouse message for a button event; 0 for a button the API does not know.
ULONG button_message(const DriverEvent& e)
{
    if (e.button < 1 || e.button > 3)
        return 0;
    const ULONG base = WM_BUTTON1DOWN + static_cast<ULONG>(e.button - 1) * 3;
    if (e.kind == Kind::ButtonUp)
        return base + 1;
    return e.clicks == 2 ? base + 2 : base;
}

// Keys go to the focus window; when nothing has the focus, to the active frame, else to the
// window of the surface the display gave them to.
void on_key(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    HWND target = ws.focus().focus() ? ws.focus().focus() : ws.focus().active();
    if (!ws.window(target))
        target = top;
    if (!target || !ws.windows().takes_input(target))
        return;
    const USHORT flags = e.key_flags;
    const MPARAM mp1 = MPFROMSH2CH(flags, e.repeat, e.scancode);
    if ((flags & KC_CHAR) && e.ch > 0xFFFF && e.ch <= 0x10FFFF) {
        // Beyond the 16 bits of the parameter: the UTF-16 surrogates, high one first.
        const char32_t v = e.ch - 0x10000;
        const auto high = static_cast<USHORT>(0xD800 + (v >> 10));
        const auto low = static_cast<USHORT>(0xDC00 + (v & 0x3FF));
        queue_input(ws, target, WM_CHAR, mp1, MPFROM2SHORT(high, e.vkey));
        queue_input(ws, target, WM_CHAR, mp1, MPFROM2SHORT(low, e.vkey));
    } else {
        const auto ch = static_cast<USHORT>((flags & KC_CHAR) ? e.ch : (e.ch & 0xFFFF));
        queue_input(ws, target, WM_CHAR, mp1, MPFROM2SHORT(ch, e.vkey), e.other_groups);
    }
}

// The pointer over a top-level window: where it is on the screen and which window it is for
// (the capture, else the deepest window under it).
struct Pointer {
    HWND target = 0;
    LONG screen_x = 0;
    LONG screen_y = 0;
};

// The pointer of a mouse event; nothing when its surface has no window.
std::optional<Pointer> pointer_of(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    Window* t = ws.window(top);
    if (!t)
        return std::nullopt;
    Pointer p{ws.focus().capture(), t->x + e.x, t->y + e.y};
    if (!ws.window(p.target))
        p.target = ws.windows().window_at(top, e.x, e.y, true);
    return p;
}

// Queues mouse message `msg` for the pointer's target, at the pointer in the target's
// coordinates; nothing when the target takes no input or msg is 0.
void queue_mouse(WindowSystem& ws, const Pointer& p, ULONG msg, MPARAM mp2)
{
    if (!ws.windows().takes_input(p.target))
        return;
    const POINTL origin = ws.screen_origin(p.target);
    const auto x = static_cast<USHORT>(static_cast<SHORT>(p.screen_x - origin.x));
    const auto y = static_cast<USHORT>(static_cast<SHORT>(p.screen_y - origin.y));
    if (msg)
        queue_input(ws, p.target, msg, MPFROM2SHORT(x, y), mp2);
}

// A press in a frame that is not active activates it (or the dialog it owns) first.
void on_button_down(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    const std::optional<Pointer> p = pointer_of(ws, e, top);
    if (!p)
        return;
    if (!ws.focus().capture()) {
        const HWND target_top = ws.windows().top_level_of(p->target);
        if (is_frame(ws.window(target_top)) && target_top != ws.focus().active())
            ws.focus().activate(target_top, true);
    }
    queue_mouse(ws, *p, button_message(e), MPFROM2SHORT(0, e.shift_flags));
}

void on_button_up(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    if (const std::optional<Pointer> p = pointer_of(ws, e, top))
        queue_mouse(ws, *p, button_message(e), MPFROM2SHORT(0, e.shift_flags));
}

void on_motion(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    if (const std::optional<Pointer> p = pointer_of(ws, e, top))
        queue_mouse(ws, *p, WM_MOUSEMOVE, MPFROM2SHORT(0, e.shift_flags));
}

void on_wheel(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    const auto delta = static_cast<USHORT>(static_cast<SHORT>(e.delta));
    if (const std::optional<Pointer> p = pointer_of(ws, e, top))
        queue_mouse(ws, *p, WM_MOUSEWHEEL, MPFROM2SHORT(delta, e.shift_flags));
}

// The display gave the focus to a frame: it becomes active, or gets its focus window back.
void on_focus_gained(WindowSystem& ws, HWND top)
{
    Focus& focus = ws.focus();
    if (is_frame(ws.window(top)) && top != focus.active())
        focus.activate(top, false);
    else if (top && top == focus.active() && !focus.focus())
        focus.activate(top, false);
}

void on_focus_lost(WindowSystem& ws, HWND top)
{
    if (top && top == ws.focus().active())
        ws.focus().deactivate(top);
}

// The window manager's close button: WM_CLOSE, unless the window takes no input (a modal
// dialog is up).
void on_close_request(WindowSystem& ws, HWND top)
{
    if (top && ws.windows().takes_input(top))
        ws.post(top, WM_CLOSE, MPVOID, MPVOID);
}

// The window manager moved or sized a top-level window: it takes the new place and hears of it.
void on_configure(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    Window* t = ws.window(top);
    if (!t)
        return;
    const LONG old_cx = t->cx, old_cy = t->cy;
    const bool moved = t->x != e.rect.x || t->y != e.rect.y;
    t->x = e.rect.x;
    t->y = e.rect.y;
    t->cx = std::max(e.rect.cx, 0);
    t->cy = std::max(e.rect.cy, 0);
    if (old_cx != t->cx || old_cy != t->cy)
        ws.resized(top, old_cx, old_cy);
    if (moved)
        ws.send(top, WM_MOVE, MPVOID, MPVOID);
}

void on_state_changed(WindowSystem& ws, const DriverEvent& e, HWND top)
{
    Window* t = ws.window(top);
    if (!t)
        return;
    if (e.minimized)
        t->style |= WS_MINIMIZED;
    else
        t->style &= ~WS_MINIMIZED;
}

void on_exposed(WindowSystem& ws, HWND top)
{
    if (top)
        ws.painting().present(top, true);
}

// Another program took the clipboard: the store keeps its text, the viewer hears of it.
void on_clipboard_changed(WindowSystem& ws, DriverEvent& e)
{
    if (ws.clipboard().peer_changed(std::move(e.text)))
        ws.notify_clipboard_viewer();
}

// A second start asked to pause or resume reading the clipboard: the viewer decides.
void on_pause_request(WindowSystem& ws, const DriverEvent& e)
{
    const HWND viewer = ws.clipboard().viewer();
    if (ws.window(viewer))
        ws.send(viewer, WM_PAUSECLIPBOARD, MPFROMLONG(e.pause ? TRUE : FALSE), MPVOID);
}

// The user asked for the program from outside (a second start, its hotkey): its first shown
// frame of its own (owned by no other) comes back from the task list and becomes active, which
// hands the activation on to the editor or message box it owns while one is open.
void summon_main_frame(WindowSystem& ws)
{
    for (HWND hwnd : ws.windows().all()) {
        Window* w = ws.window(hwnd);
        if (!is_frame(w) || w->parent != HWND_DESKTOP || w->owner != NULLHANDLE || !w->visible_style())
            continue;
        const ULONG restore = (w->style & WS_MINIMIZED) ? SWP_RESTORE : 0;
        ws.set_window_pos(hwnd, HWND_TOP, 0, 0, 0, 0, restore | SWP_ACTIVATE);
        return;
    }
}

}  // namespace

void WindowSystem::handle_event(DriverEvent& e)
{
    CallScope scope(*this);
    const HWND top = window_of_surface(e.surface);
    note_for_pacing(e);
    switch (e.kind) {
    case Kind::Key: on_key(*this, e, top); return;
    case Kind::ButtonDown: on_button_down(*this, e, top); return;
    case Kind::ButtonUp: on_button_up(*this, e, top); return;
    case Kind::Motion: on_motion(*this, e, top); return;
    case Kind::Wheel: on_wheel(*this, e, top); return;
    case Kind::FocusGained: on_focus_gained(*this, top); return;
    case Kind::FocusLost: on_focus_lost(*this, top); return;
    case Kind::CloseRequest: on_close_request(*this, top); return;
    case Kind::Configure: on_configure(*this, e, top); return;
    case Kind::StateChanged: on_state_changed(*this, e, top); return;
    case Kind::Exposed: on_exposed(*this, top); return;
    case Kind::ClipboardChanged: on_clipboard_changed(*this, e); return;
    case Kind::DisplayLost: m_queue.set_display_lost(); return;
    case Kind::Summon: summon_main_frame(*this); return;
    case Kind::PauseRequest: on_pause_request(*this, e); return;
    case Kind::ScaleChanged: rescaled(top); return;
    case Kind::PasteDone: paste_ended(e.paste); return;
    case Kind::ColorSchemeChanged: follow_color_scheme(); return;
    }
}

void WindowSystem::note_for_pacing(const DriverEvent& e)
{
    switch (e.kind) {
    case Kind::Key:
    case Kind::ButtonDown:
    case Kind::ButtonUp:
    case Kind::Motion:
    case Kind::Wheel: m_pacing.note_input(driver().now_ms()); return;
    case Kind::ClipboardChanged: m_pacing.note_clipboard_change(driver().now_ms()); return;
    default: return;
    }
}

void WindowSystem::notify_clipboard_viewer()
{
    const HWND viewer = m_clipboard.viewer();
    if (window(viewer))
        send(viewer, WM_DRAWCLIPBOARD, MPVOID, MPVOID);
}

const OtherGroupChars& key_other_groups()
{
    static const OtherGroupChars none{};
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->queue().key_other_groups() : none;
}

}  // namespace pm
