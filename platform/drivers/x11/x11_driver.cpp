// X11Driver: surfaces, presenting, the event pump and the clipboard bridge over one connection.
#include "platform/drivers/x11/x11_driver.h"

#include "platform/drivers/x11/clipboard/x11_early_start.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_settings.h"
#include "platform/drivers/x11/x11_windows.h"

#include "platform/drivers/x11/clipboard/clipboard_bridge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pm::x11 {

namespace {

// How long a refused pointer or keyboard grab is asked for again.
constexpr int k_grab_patience_ms = 200;

}  // namespace

std::unique_ptr<X11Driver> X11Driver::open(bool say_why, std::unique_ptr<EarlyRead> early_read, bool clipboard_paused)
{
    // The program's front may have opened the display and read the clipboard already (a paused
    // start's front read nothing).
    std::unique_ptr<EarlyStart> start = early_start_take(early_read);
    if (!start)
        start = early_start_open(say_why, clipboard_paused);
    if (!start)
        return nullptr;
    std::unique_ptr<X11Driver> driver(new X11Driver(std::move(*start)));
    if (!connection_prepare(*driver->m_connection))
        return nullptr;
    driver->m_paste.paste_follow();
    driver->follow_settings();
    return driver;
}

X11Driver::X11Driver(EarlyStart start)
    : m_connection(std::move(start.connection)), m_bridge(std::move(start.bridge)),
      m_paste(*m_connection, [this](Window w) { return surface_of(w) != 0; })
{
    Connection& c = *m_connection;
    // 1. The clipboard was read first (early_start_open): what came meanwhile is ours now, in
    //    the order it came, and the read's change waits for the window system.
    for (XEvent& e : start.held)
        dispatch(e);
    take_clipboard_changes();
    // 2. Then what surfaces need: atoms (connection_prepare, called by open()), presenting.
    //    The input method waits for the first key: Xlib's own parses the locale's whole compose
    //    table (some 400 KiB of heap) for a program that mostly sits in the background.
    input_start(c);
    present_open(c, m_presenter);
}

void X11Driver::open_input_method()
{
    Connection& c = *m_connection;
    input_open(c, m_input);
    for (auto& [id, s] : m_surfaces) {
        if (s.gone || s.desc.kind == SurfaceKind::Popup)
            continue;
        s.ic = input_create_context(c, m_input, s.window);
        // The focus came before the context: the method must know where keys go now.
        if (id == m_focus && s.ic && !m_input.im_server_stalled)
            XSetICFocus(s.ic);
    }
}

X11Driver::~X11Driver()
{
    Connection& c = *m_connection;
    // The bridge may hand the clipboard to a manager: it goes while the connection is whole.
    m_bridge.reset();
    // Without the display the input method's calls could wait for an answer that never comes
    // (input_* leave them out then): the server forgets our windows by itself.
    const bool lost = display_lost();
    for (auto& [id, s] : m_surfaces) {
        input_destroy_context(c, m_input, s.ic);
        if (s.backing && !lost)
            XFreePixmap(c.display, s.backing);
        if (!s.gone && !lost)
            XDestroyWindow(c.display, s.window);
    }
    m_surfaces.clear();
    input_close(c, m_input);
    if (!lost)
        XDestroyWindow(c.display, c.utility);
    present_close(c, m_presenter);
    XCloseDisplay(c.display);
}

// --- Screen --------------------------------------------------------------------------------

int X11Driver::screen_width() const { return DisplayWidth(m_connection->display, m_connection->screen) / m_scale; }

int X11Driver::screen_height() const { return DisplayHeight(m_connection->display, m_connection->screen) / m_scale; }

ScreenRect X11Driver::to_device(const ScreenRect& r) const
{
    return {r.x * m_scale, r.y * m_scale, r.cx * m_scale, r.cy * m_scale};
}

namespace {

// `v` / `scale`, rounded towards minus infinity or plus infinity.
int divide_down(int v, int scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }
int divide_up(int v, int scale) { return v >= 0 ? (v + scale - 1) / scale : -(-v / scale); }

ScreenRect divided(const ScreenRect& r, int scale)
{
    const int x = divide_down(r.x, scale), y = divide_down(r.y, scale);
    return {x, y, divide_up(r.x + r.cx, scale) - x, divide_up(r.y + r.cy, scale) - y};
}

}  // namespace

ScreenRect X11Driver::to_logical(const ScreenRect& r) const { return divided(r, m_scale); }

void X11Driver::to_logical(DriverEvent& e) const
{
    if (m_scale == 1)
        return;
    switch (e.kind) {
    case DriverEvent::Kind::ButtonDown:
    case DriverEvent::Kind::ButtonUp:
    case DriverEvent::Kind::Motion:
    case DriverEvent::Kind::Wheel:
        e.x = divide_down(e.x, m_scale);
        e.y = divide_down(e.y, m_scale);
        return;
    case DriverEvent::Kind::Configure:
    case DriverEvent::Kind::Exposed: e.rect = to_logical(e.rect); return;
    default: return;
    }
}

void X11Driver::update_scale()
{
    const int scale = m_settings ? m_settings->window_scale() : 1;
    const double text_scale = m_settings ? m_settings->text_scale() : 1.0;
    if (scale == m_scale && text_scale == m_text_scale)
        return;
    m_text_scale = text_scale;
    // Each window keeps its size and place in the window system's pixels: the server's grow or
    // shrink with the scale, and the window system paints every image anew at it.
    const int old_scale = std::exchange(m_scale, scale);
    ErrorTrap trap(m_connection->display);
    for (auto& [id, s] : m_surfaces) {
        s.desc.rect = to_device(divided(s.desc.rect, old_scale));
        if (!s.gone)
            windows_place(*m_connection, s.window, s.desc, s.desc.rect);
    }
    for (auto& [id, s] : m_surfaces) {
        DriverEvent e;
        e.kind = DriverEvent::Kind::ScaleChanged;
        e.surface = id;
        push(std::move(e));
    }
}

std::uint64_t X11Driver::now_ms() const
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string X11Driver::ui_font_name() const { return m_settings ? m_settings->settings().font_name : std::string(); }

void X11Driver::follow_settings()
{
    m_settings.emplace(*m_connection);
    m_appearance = DesktopAppearance::open([this] { update_color_scheme(); });
    // The first scheme and scale are the ones the window system starts in: no change to report.
    m_color_scheme = desktop_color_scheme();
    m_scale = m_settings->window_scale();
    m_text_scale = m_settings->text_scale();
}

ColorScheme X11Driver::desktop_color_scheme() const
{
    const std::optional<bool> xsettings_dark = m_settings ? m_settings->settings().prefers_dark : std::nullopt;
    return m_appearance ? m_appearance->color_scheme(xsettings_dark)
                        : resolve_color_scheme(false, std::nullopt, xsettings_dark);
}

void X11Driver::update_color_scheme()
{
    if (auto e = color_scheme_event(m_color_scheme, desktop_color_scheme()))
        push(std::move(*e));
}

// --- Surfaces ------------------------------------------------------------------------------
//
// Another client may destroy one of our windows at any moment (the driver learns it from
// DestroyNotify, later): requests on them run under an ErrorTrap, whose errors are expected.

X11Driver::Surface* X11Driver::find(SurfaceId id)
{
    auto it = m_surfaces.find(id);
    return it == m_surfaces.end() || it->second.gone ? nullptr : &it->second;
}

SurfaceId X11Driver::surface_of(Window w) const
{
    auto it = m_by_window.find(w);
    return it == m_by_window.end() ? 0 : it->second;
}

SurfaceId X11Driver::create_surface(const SurfaceSpec& desc)
{
    Connection& c = *m_connection;
    const Surface* owner = find(desc.owner);
    // The driver keeps each surface's place in the server's pixels.
    SurfaceSpec device = desc;
    device.rect = to_device(desc.rect);
    const Window w = windows_create(c, device, owner ? owner->window : 0);
    if (!w)
        return 0;
    const SurfaceId id = m_next_id++;
    Surface& s = m_surfaces[id];
    s.desc = std::move(device);
    s.window = w;
    // A pop-up takes keys only through a grab; it needs no input context of its own.
    if (desc.kind != SurfaceKind::Popup && m_input.opened)
        s.ic = input_create_context(c, m_input, w);
    m_by_window[w] = id;
    return id;
}

void X11Driver::destroy_surface(SurfaceId id)
{
    ErrorTrap trap(m_connection->display);
    auto it = m_surfaces.find(id);
    if (it == m_surfaces.end())
        return;
    Surface* s = &it->second;
    if (m_grab == id)
        grab_input(0);
    if (m_focus == id)
        m_focus = 0;
    input_destroy_context(*m_connection, m_input, s->ic);
    if (s->backing && !display_lost())
        XFreePixmap(m_connection->display, s->backing);
    if (!s->gone && !display_lost())
        XDestroyWindow(m_connection->display, s->window);
    m_by_window.erase(s->window);
    m_surfaces.erase(id);
    std::erase_if(m_pending,
                  [id](const DriverEvent& e) { return e.surface == id && e.kind != DriverEvent::Kind::Key; });
}

void X11Driver::set_title(SurfaceId id, std::string_view utf8)
{
    ErrorTrap trap(m_connection->display);
    if (Surface* s = find(id)) {
        s->desc.title = std::string(utf8);
        if (s->desc.kind != SurfaceKind::Popup)
            windows_set_title(*m_connection, s->window, utf8);
    }
}

void X11Driver::place_surface(SurfaceId id, const ScreenRect& rect)
{
    ErrorTrap trap(m_connection->display);
    if (Surface* s = find(id)) {
        s->desc.rect = to_device(rect);
        windows_place(*m_connection, s->window, s->desc, s->desc.rect);
    }
}

void X11Driver::show_surface(SurfaceId id, bool visible)
{
    ErrorTrap trap(m_connection->display);
    Surface* s = find(id);
    if (!s || s->shown == visible)
        return;
    s->shown = visible;
    if (!visible)
        s->activate_on_map = false;
    if (visible && s->desc.kind == SurfaceKind::Frame && std::exchange(m_start_iconic, false))
        instance_start_iconic(*m_connection, s->window);
    windows_show(*m_connection, s->window, s->desc.kind, visible);
}

void X11Driver::minimize_surface(SurfaceId id)
{
    ErrorTrap trap(m_connection->display);
    Surface* s = find(id);
    if (!s || s->desc.kind == SurfaceKind::Popup)
        return;
    // Known at once: the window manager's WM_STATE that follows is then no news.
    s->minimized = true;
    windows_minimize(*m_connection, s->window);
}

void X11Driver::restore_surface(SurfaceId id)
{
    ErrorTrap trap(m_connection->display);
    Surface* s = find(id);
    if (!s)
        return;
    s->minimized = false;
    // ICCCM: mapping an iconic window asks the window manager to show it normally again.
    if (s->shown)
        XMapRaised(m_connection->display, s->window);
}

void X11Driver::activate_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || s->desc.kind == SurfaceKind::Popup)
        return;
    // A window the window manager has not taken over yet cannot be activated through it; ask
    // once it is mapped.
    if (!s->mapped) {
        s->activate_on_map = true;
        return;
    }
    // The user asked for us from elsewhere (a second start, the hotkey): activate as a pager,
    // which the window manager's focus-stealing prevention lets through.
    if (std::exchange(m_summoned, false)) {
        instance_activate(*m_connection, s->window, m_summon_time);
        return;
    }
    const Surface* current = find(m_focus);
    windows_activate(*m_connection, s->window, current ? current->window : 0);
}

void X11Driver::grab_input(SurfaceId id)
{
    ErrorTrap trap(m_connection->display);
    Connection& c = *m_connection;
    const Time time = connection_timestamp(c);
    if (id == 0 || !find(id)) {
        if (m_grab) {
            XUngrabPointer(c.display, time);
            XUngrabKeyboard(c.display, time);
        }
        m_grab = 0;
        return;
    }
    // 1. owner_events False: every pointer event, wherever it happens, comes to the pop-up with
    //    a position relative to it, so a click outside can close it. A refusal is mostly brief
    //    (another program's grab not yet released): ask again for a short while.
    const Window w = find(id)->window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_grab_patience_ms);
    bool pointer = false, keyboard = false;
    for (;;) {
        if (!pointer)
            pointer = XGrabPointer(c.display, w, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, None, time) == GrabSuccess;
        if (!keyboard)
            keyboard = XGrabKeyboard(c.display, w, False, GrabModeAsync, GrabModeAsync, time) == GrabSuccess;
        if ((pointer && keyboard) || display_lost() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pointer && keyboard) {
        m_grab = id;
        return;
    }
    // 2. Still refused: a pop-up without the input would stay open with no way to close it.
    //    What was granted goes back, and the active window hears it lost the focus, which closes
    //    its pop-ups.
    if (pointer)
        XUngrabPointer(c.display, time);
    if (keyboard)
        XUngrabKeyboard(c.display, time);
    m_grab = 0;
    if (const SurfaceId active = std::exchange(m_focus, 0)) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::FocusLost;
        ev.surface = active;
        push(ev);
    }
}

// --- Presenting ----------------------------------------------------------------------------

cairo_surface_t* X11Driver::make_backing(SurfaceId id, int width, int height)
{
    ErrorTrap trap(m_connection->display);
    Surface* s = find(id);
    if (!s || display_lost())
        return nullptr;
    // The image kept for exposures may be the old pixmap's: it goes with it.
    s->image.reset();
    if (s->backing)
        XFreePixmap(m_connection->display, s->backing);
    s->backing = 0;
    return present_make_backing(*m_connection, s->window, width, height, s->backing);
}

void X11Driver::present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty)
{
    ErrorTrap trap(m_connection->display);
    Surface* s = find(id);
    if (!s || !image)
        return;
    // Kept so that an exposure can be answered here, without the window system painting.
    if (s->image.get() != image)
        s->image.reset(cairo_surface_reference(image));
    present_area(*m_connection, m_presenter, s->window, s->desc.rect.cx, s->desc.rect.cy, image, to_device(dirty));
}

// A frame of a 60 Hz screen: what a user sees of painting faster is nothing.
int X11Driver::frame_interval_ms() const { return 16; }

// --- Events --------------------------------------------------------------------------------

void X11Driver::push(DriverEvent event)
{
    to_logical(event);
    m_pending.push_back(std::move(event));
}

void X11Driver::take_clipboard_changes()
{
    while (auto change = m_bridge->take_change()) {
        m_heap_trim.note_change(HeapTrim::Clock::now());
        DriverEvent e;
        e.kind = DriverEvent::Kind::ClipboardChanged;
        e.text = std::move(change->text);
        push(std::move(e));
    }
}

std::optional<DriverEvent> X11Driver::wait_event(int timeout_ms)
{
    Connection& c = *m_connection;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        if (!m_pending.empty()) {
            DriverEvent e = std::move(m_pending.front());
            m_pending.pop_front();
            return e;
        }
        if (display_lost()) {
            DriverEvent e;
            e.kind = DriverEvent::Kind::DisplayLost;
            return e;
        }

        // 1. What the server has sent, until something comes out of it, and no more than a
        //    budget per pass: in a flood the deadlines below still get their turn. Events
        //    already queued are taken without asking the socket (XPending reads it each time,
        //    and one change of the clipboard brings half a dozen events at once).
        constexpr int k_events_per_pass = 256;
        for (int budget = k_events_per_pass; budget > 0 && m_pending.empty() && !display_lost() &&
                                             (XEventsQueued(c.display, QueuedAlready) > 0 || XPending(c.display) > 0);
             --budget) {
            XEvent e;
            XNextEvent(c.display, &e);
            dispatch(e);
        }
        // 2. The bridge's deadlines (a peer that stopped answering).
        if (m_bridge->next_timeout_ms() == 0)
            m_bridge->handle_timeouts();
        // 3. A paste waiting for its target to become active.
        if (auto outcome = m_paste.paste_step())
            paste_done(*outcome);
        take_clipboard_changes();
        if (!m_pending.empty() || display_lost())
            continue;
        // Still events waiting (the budget ran out): no sleep before the next pass.
        if (XEventsQueued(c.display, QueuedAlready) > 0)
            continue;

        // 4. Sleep in poll() until the server speaks, the caller's time is up or the bridge's or
        //    the paste's next deadline comes: an idle program makes no wake-ups (but one after a
        //    burst of changes, to give back what it left free).
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            wait = static_cast<int>(left);
        }
        const int bridge = m_bridge->next_timeout_ms();
        if (bridge >= 0 && (wait < 0 || bridge < wait))
            wait = bridge;
        const int paste = m_paste.paste_timeout_ms();
        if (paste >= 0 && (wait < 0 || paste < wait))
            wait = paste;
        const int trim = m_heap_trim.wait_ms(Clock::now());
        if (trim >= 0 && (wait < 0 || trim < wait))
            wait = trim;
        if (!wait_for_input(wait))
            m_heap_trim.on_idle(Clock::now());
        if (std::exchange(m_woken, false) && m_pending.empty())
            return std::nullopt;
    }
}

bool X11Driver::display_failed() const { return display_lost(); }

void X11Driver::dispatch(XEvent& e)
{
    connection_note_time(*m_connection, e);
    // 0. The settings manager's own traffic (a new manager, new settings) says nothing else.
    if (m_settings && m_settings->handle_event(e)) {
        update_color_scheme();
        update_scale();
        return;
    }
    // 1. Selection traffic is the bridge's; 2. the input method sees everything next (it may
    //    swallow keys of a dead key or compose sequence).
    if (m_bridge->handle_event(e)) {
        take_clipboard_changes();
        return;
    }
    const bool key = e.type == KeyPress || e.type == KeyRelease;
    if (e.type == KeyPress && !m_input.opened && find(surface_of(e.xkey.window)))
        open_input_method();
    if ((!key || input_keys_to_method(*m_connection, m_input)) && XFilterEvent(&e, None))
        return;

    switch (e.type) {
    case KeyPress:
    case KeyRelease: on_key(e.xkey); break;
    case ButtonPress:
    case ButtonRelease: on_button(e.xbutton); break;
    case MotionNotify: on_motion(e.xmotion); break;
    case FocusIn:
    case FocusOut: on_focus(e.xfocus); break;
    case Expose: on_expose(e.xexpose); break;
    case ConfigureNotify: on_configure(e.xconfigure); break;
    case MapNotify: on_map(e.xmap.window, true); break;
    case UnmapNotify: on_map(e.xunmap.window, false); break;
    case PropertyNotify: on_property(e.xproperty); break;
    case ClientMessage: on_client_message(e.xclient); break;
    case DestroyNotify: on_destroyed(e.xdestroywindow.window); break;
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
    default: break;
    }
}

void X11Driver::on_key(XKeyEvent& e)
{
    if (e.window == m_connection->root) {
        if (m_hotkey && hotkey_matches(*m_hotkey, e))
            summon(e.time);
        return;
    }
    // A window another client destroyed may still be named by an event that was on its way
    // (an input method's commit, a sent event).
    const SurfaceId id = surface_of(e.window);
    const Surface* s = find(id);
    if (!s)
        return;
    std::vector<DriverEvent> events;
    input_key(m_input, s->ic, e, id, events);
    for (auto& ev : events)
        push(std::move(ev));
}

void X11Driver::on_button(const XButtonEvent& e)
{
    const SurfaceId id = surface_of(e.window);
    const Surface* s = find(id);
    if (!s)
        return;
    if (auto ev = input_button(m_input, e, id, s->desc.rect.cy))
        push(std::move(*ev));
}

void X11Driver::on_motion(XMotionEvent e)
{
    // Only the newest position of a run of motions matters; the rest would be stale work. The
    // run ends at the first other event, so a press never overtakes a motion before it.
    Display* display = m_connection->display;
    XEvent next;
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.window)
            break;
        XNextEvent(display, &next);
        e = next.xmotion;
    }
    connection_note_time(*m_connection, reinterpret_cast<XEvent&>(e));
    const SurfaceId id = surface_of(e.window);
    if (const Surface* s = find(id))
        push(input_motion(e, id, s->desc.rect.cy));
}

void X11Driver::on_focus(const XFocusChangeEvent& e)
{
    // Grabs (a pop-up's, the window manager's during a move) and moves of the focus inside the
    // window do not change which window is active.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyInferior || e.detail == NotifyPointer ||
        e.detail == NotifyPointerRoot || e.detail == NotifyDetailNone)
        return;
    const SurfaceId id = surface_of(e.window);
    Surface* s = find(id);
    if (!s)
        return;
    const bool method_answers = !m_input.im_server_stalled;
    if (e.type == FocusIn) {
        if (s->ic && method_answers)
            XSetICFocus(s->ic);
        if (m_focus != id) {
            m_focus = id;
            DriverEvent ev;
            ev.kind = DriverEvent::Kind::FocusGained;
            ev.surface = id;
            push(ev);
        }
        return;
    }
    if (s->ic && method_answers)
        XUnsetICFocus(s->ic);
    if (m_focus != id)
        return;
    m_focus = 0;
    // When the focus moves to another window of ours, its FocusIn is already queued (both come
    // from one request): then this is no loss of focus for the window system, only a change.
    struct Peek {
        const X11Driver* driver;
        bool ours = false;
    } peek{this};
    auto look = [](Display*, XEvent* q, XPointer arg) -> Bool {
        auto* p = reinterpret_cast<Peek*>(arg);
        if (q->type == FocusIn && q->xfocus.mode != NotifyGrab && q->xfocus.mode != NotifyUngrab &&
            q->xfocus.detail != NotifyInferior && p->driver->surface_of(q->xfocus.window))
            p->ours = true;
        return False;  // only looking
    };
    XEvent unused;
    XCheckIfEvent(m_connection->display, &unused, look, reinterpret_cast<XPointer>(&peek));
    if (peek.ours)
        return;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::FocusLost;
    ev.surface = id;
    push(ev);
}

void X11Driver::on_expose(const XExposeEvent& e)
{
    ErrorTrap trap(m_connection->display);
    const SurfaceId id = surface_of(e.window);
    Surface* s = find(id);
    if (!s)
        return;
    if (s->image) {
        // The last image answers the exposure by itself, area by area.
        const int image_height = present_image_height(s->image.get());
        const ScreenRect area{e.x, image_height - (e.y + e.height), e.width, e.height};
        present_area(*m_connection, m_presenter, s->window, s->desc.rect.cx, s->desc.rect.cy, s->image.get(), area);
        return;
    }
    // Nothing presented yet: the window system presents once the last area of a run arrives.
    if (e.count == 0) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::Exposed;
        ev.surface = id;
        ev.rect = {0, 0, s->desc.rect.cx, s->desc.rect.cy};
        push(ev);
    }
}

void X11Driver::on_configure(XConfigureEvent e)
{
    // A run of configurations (a window being dragged) ends where the last one says.
    XEvent next;
    while (XCheckTypedWindowEvent(m_connection->display, e.window, ConfigureNotify, &next))
        e = next.xconfigure;
    const SurfaceId id = surface_of(e.window);
    if (id)
        update_place(id);
}

void X11Driver::update_place(SurfaceId id)
{
    Surface* s = find(id);
    if (!s)
        return;
    const auto rect = windows_screen_rect(*m_connection, s->window);
    if (!rect)
        return;
    const ScreenRect& known = s->desc.rect;
    if (rect->x == known.x && rect->y == known.y && rect->cx == known.cx && rect->cy == known.cy)
        return;
    s->desc.rect = *rect;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::Configure;
    ev.surface = id;
    ev.rect = *rect;
    push(ev);
}

void X11Driver::on_map(Window w, bool mapped)
{
    const SurfaceId id = surface_of(w);
    Surface* s = find(id);
    if (!s)
        return;
    s->mapped = mapped;
    if (!mapped)
        return;
    // The window manager may have placed it otherwise than asked (kept on screen, say).
    update_place(id);
    if (s->activate_on_map) {
        s->activate_on_map = false;
        activate_surface(id);
    }
}

void X11Driver::on_property(const XPropertyEvent& e)
{
    if (m_paste.paste_property(e) || e.atom != m_connection->atoms.wm_state)
        return;
    const SurfaceId id = surface_of(e.window);
    Surface* s = find(id);
    if (!s)
        return;
    // ICCCM WM_STATE: the window manager's word on iconic or normal.
    const auto iconic = windows_iconic(*m_connection, s->window);
    if (!iconic || *iconic == s->minimized)
        return;
    s->minimized = *iconic;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::StateChanged;
    ev.surface = id;
    ev.minimized = *iconic;
    push(ev);
}

void X11Driver::on_client_message(const XClientMessageEvent& e)
{
    const Atoms& atoms = m_connection->atoms;
    if (e.message_type != atoms.wm_protocols || e.format != 32)
        return;
    const auto protocol = static_cast<Atom>(e.data.l[0]);
    if (protocol == atoms.net_wm_ping) {
        // The ping names the window it asks about: only ours answer, so a window manager never
        // takes another client's hung window for a live one.
        if (find(surface_of(static_cast<Window>(e.data.l[2]))))
            windows_answer_ping(*m_connection, e);
        return;
    }
    const SurfaceId id = surface_of(e.window);
    if (protocol == atoms.wm_delete_window && id) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::CloseRequest;
        ev.surface = id;
        push(ev);
    }
}

void X11Driver::on_destroyed(Window w)
{
    // Our own destructions forget the window first; this one came from another client
    // (xkill-like tools, `xdotool windowclose`). The window is lost to the program, which
    // is told as if its close button had been pressed.
    const SurfaceId id = surface_of(w);
    Surface* s = find(id);
    if (!s)
        return;
    s->gone = true;
    if (m_focus == id)
        m_focus = 0;
    if (m_grab == id)
        m_grab = 0;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::CloseRequest;
    ev.surface = id;
    push(ev);
}

// --- Clipboard -----------------------------------------------------------------------------

bool X11Driver::clipboard_publish(std::string_view text) { return m_bridge->publish(text); }

bool X11Driver::clipboard_forget(std::string_view text) { return m_bridge->forget(text); }

void X11Driver::clipboard_pause(bool paused) { m_bridge->pause(paused); }

// --- Pasting into the window the user came from ---------------------------------------------

PasteOutcome X11Driver::paste_check() { return m_paste.paste_check(); }

bool X11Driver::paste_start(std::string_view text)
{
    // PRIMARY first: the key may follow at the first look.
    if (!text.empty())
        m_bridge->publish_primary(text);
    if (m_paste.paste_start())
        return true;
    m_bridge->withdraw_primary();
    return false;
}

void X11Driver::paste_done(PasteOutcome outcome)
{
    if (outcome != PasteOutcome::Pasted) {
        m_bridge->withdraw_primary();
        // The frame shown again is the user's business, as a summon is.
        m_summoned = true;
        m_summon_time = connection_timestamp(*m_connection);
    }
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::PasteDone;
    ev.paste = outcome;
    push(std::move(ev));
}

}  // namespace pm::x11

namespace pm::x11 {

bool X11Driver::claim_instance(pid_t hung)
{
    m_instance = InstanceServer::listen_at(instance_socket_path(), hung);
    return m_instance != nullptr;
}

bool X11Driver::wait_for_input(int timeout_ms)
{
    std::vector<pollfd> fds;
    // A second start's request: it is answered at once, and its Summon is the next event.
    if (m_instance) {
        if (const auto deadline = m_instance->instance_deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - InstanceServer::Clock::now());
            const int until = static_cast<int>(std::max<long long>(left.count(), 0));
            if (timeout_ms < 0 || until < timeout_ms)
                timeout_ms = until;
        }
        m_instance->instance_poll_fds(fds);
    }
    // GDBus's replies and signals (the desktop's settings) come through GLib's main context;
    // without a session bus nothing does, and the wait leaves it out.
    const bool main_context = m_appearance || m_main_context;
    if (main_context)
        m_glib.prepare(fds, timeout_ms);
    const bool display = connection_wait(*m_connection, timeout_ms, fds);
    if (main_context)
        m_glib.dispatch(fds);
    if (!m_instance)
        return display || !m_pending.empty();
    for (const InstanceServer::Request& r : m_instance->instance_ready(fds)) {
        if (r.verb == InstanceVerb::Show)
            summon(instance_user_time(r.argument));
        else if (auto pause = instance_pause_event(r.verb))
            push(std::move(*pause));
    }
    m_instance->instance_timeouts(InstanceServer::Clock::now());
    return display || !m_pending.empty();
}

bool X11Driver::grab_hotkey(std::string_view key)
{
    const std::string text(key);
    auto hotkey = hotkey_parse(m_connection->display, text);
    if (!hotkey) {
        std::fprintf(stderr, "ravlet: %s names no key of this keyboard; running without a hotkey\n", text.c_str());
        return false;
    }
    if (!hotkey_grab(*m_connection, *hotkey)) {
        std::fprintf(stderr, "ravlet: another program holds %s; running without a hotkey\n", text.c_str());
        return false;
    }
    m_hotkey = hotkey;
    return true;
}

void X11Driver::summon(Time user_time)
{
    m_summoned = true;
    m_summon_time = user_time;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::Summon;
    push(std::move(ev));
}

}  // namespace pm::x11
