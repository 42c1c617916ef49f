// WaylandDriver: the connection, input, the event loop, activation and the clipboard's glue.
#include "platform/drivers/wayland/wayland_driver.h"

#include "platform/drivers/wayland/wayland_clipboard.h"
#include "platform/session/instance_socket.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace pm::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// Screen size when the compositor names no output mode.
constexpr int k_default_width = 1024;
constexpr int k_default_height = 768;

WaylandDriver* driver_of(void* data) { return static_cast<WaylandDriver*>(data); }

// --- Keyboard listener ---------------------------------------------------------------------

void on_keymap(void* data, wl_keyboard*, std::uint32_t format, int32_t fd, std::uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    driver_of(data)->keyboard().keyboard_keymap(fd, size);
}
void on_keyboard_enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*)
{
    driver_of(data)->on_keyboard_enter(surface, serial);
}
void on_keyboard_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    driver_of(data)->on_keyboard_leave(surface);
}
void on_key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    driver_of(data)->on_key(serial, key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}
void on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group)
{
    driver_of(data)->keyboard().keyboard_modifiers(depressed, latched, locked, group);
}
void on_repeat_info(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    driver_of(data)->keyboard().keyboard_repeat_info(rate, delay);
}

const wl_keyboard_listener k_keyboard_listener = {on_keymap, on_keyboard_enter, on_keyboard_leave,
                                                  on_key,    on_modifiers,      on_repeat_info};

// --- Pointer listener ----------------------------------------------------------------------

void on_pointer_enter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y)
{
    WaylandDriver& d = *driver_of(data);
    d.connection().last_serial = serial;
    d.pointer().pointer_enter(pointer, serial, d.surface_of(surface), wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void on_pointer_leave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    driver_of(data)->pointer().pointer_leave();
}
void on_pointer_motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    WaylandDriver& d = *driver_of(data);
    const auto* s = d.find(d.pointer().pointer_surface());
    if (!s)
        return;
    d.on_pointer_event(d.pointer().pointer_motion(wl_fixed_to_double(x), wl_fixed_to_double(y), s->desc.rect.cy,
                                                  d.keyboard().keyboard_shift_flags()));
}
void on_pointer_button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                       std::uint32_t state)
{
    WaylandDriver& d = *driver_of(data);
    d.connection().last_serial = serial;
    const auto* s = d.find(d.pointer().pointer_surface());
    if (!s)
        return;
    if (auto ev = d.pointer().pointer_button(time, button, state == WL_POINTER_BUTTON_STATE_PRESSED, s->desc.rect.cy,
                                             d.keyboard().keyboard_shift_flags()))
        d.on_pointer_event(*ev);
}
void on_pointer_axis(void* data, wl_pointer* pointer, std::uint32_t, std::uint32_t axis, wl_fixed_t value)
{
    // Pointers of seat version 5 and later report notches (axis_discrete) before this event; an
    // older seat gives only the distance, one notch per event.
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(pointer)) >= 5)
        return;
    WaylandDriver& d = *driver_of(data);
    const auto* s = d.find(d.pointer().pointer_surface());
    const double v = wl_fixed_to_double(value);
    if (s && v != 0)
        d.on_pointer_event(
            d.pointer().pointer_wheel(v > 0 ? 1 : -1, s->desc.rect.cy, d.keyboard().keyboard_shift_flags()));
}
void on_pointer_frame(void*, wl_pointer*) {}
void on_pointer_axis_source(void*, wl_pointer*, std::uint32_t) {}
void on_pointer_axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void on_pointer_axis_value120(void*, wl_pointer*, std::uint32_t, int32_t) {}
void on_pointer_axis_discrete(void* data, wl_pointer*, std::uint32_t axis, int32_t discrete)
{
    WaylandDriver& d = *driver_of(data);
    const auto* s = d.find(d.pointer().pointer_surface());
    if (s && axis == WL_POINTER_AXIS_VERTICAL_SCROLL && discrete != 0)
        d.on_pointer_event(d.pointer().pointer_wheel(discrete, s->desc.rect.cy, d.keyboard().keyboard_shift_flags()));
}

const wl_pointer_listener k_pointer_listener = {
    on_pointer_enter, on_pointer_leave,       on_pointer_motion,    on_pointer_button,        on_pointer_axis,
    on_pointer_frame, on_pointer_axis_source, on_pointer_axis_stop, on_pointer_axis_discrete, on_pointer_axis_value120};

// --- Seat listener -------------------------------------------------------------------------

void on_capabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    driver_of(data)->on_seat_capabilities(capabilities);
}
void on_seat_name(void*, wl_seat*, const char*) {}

const wl_seat_listener k_seat_listener = {on_capabilities, on_seat_name};

// --- Activation token ----------------------------------------------------------------------

struct TokenRequest {
    WaylandDriver* driver;
    SurfaceId id;
};

}  // namespace

std::unique_ptr<WaylandDriver> WaylandDriver::open(std::string& why)
{
    auto connection = connection_open(why);
    if (!connection)
        return nullptr;
    return std::unique_ptr<WaylandDriver>(new WaylandDriver(std::move(connection)));
}

WaylandDriver::WaylandDriver(std::unique_ptr<Connection> connection) : m_connection(std::move(connection))
{
    // A reader of our clipboard that goes away mid-transfer must cost a failed write, not the
    // process: pipes raise SIGPIPE, and no part of this program wants it.
    signal(SIGPIPE, SIG_IGN);
    // 1. The clipboard first: the compositor reports what it holds as soon as the device exists.
    //    One round trip brings that report, and the read of the text starts before anything
    //    slow (the fonts of the first text laid out take tens of milliseconds); the main loop
    //    finishes it.
    m_clipboard = std::make_unique<Clipboard>(*m_connection);
    connection_flush(*m_connection);
    if (wl_display_roundtrip(m_connection->display.get()) < 0) {
        lose("the Wayland compositor closed the connection");
    } else {
        m_clipboard->clipboard_events_dispatched();
        connection_flush(*m_connection);
    }
    // 2. Input.
    start_input();
}

void WaylandDriver::start_input()
{
    Connection& c = *m_connection;
    m_pointer = std::make_unique<Pointer>(c);
    wl_seat_add_listener(c.seat.get(), &k_seat_listener, this);
    if (c.text_input_manager)
        m_text_input = std::make_unique<TextInput>(
            c, [this](wl_surface* surface, std::string_view utf8) { on_text_committed(surface, utf8); });
}

void WaylandDriver::on_seat_capabilities(std::uint32_t capabilities)
{
    // A keyboard or a pointer may come and go at any time (a virtual keyboard program starts, a
    // mouse is unplugged): their objects follow the seat's word.
    Connection& c = *m_connection;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !m_wl_keyboard) {
        m_wl_keyboard = wl_seat_get_keyboard(c.seat.get());
        wl_keyboard_add_listener(m_wl_keyboard, &k_keyboard_listener, this);
    } else if (!keyboard && m_wl_keyboard) {
        release_keyboard();
    }
    if (pointer && !m_wl_pointer) {
        m_wl_pointer = wl_seat_get_pointer(c.seat.get());
        wl_pointer_add_listener(m_wl_pointer, &k_pointer_listener, this);
    } else if (!pointer && m_wl_pointer) {
        release_pointer();
    }
}

void WaylandDriver::release_keyboard()
{
    if (!m_wl_keyboard)
        return;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(m_wl_keyboard)) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(m_wl_keyboard);
    else
        wl_keyboard_destroy(m_wl_keyboard);
    m_wl_keyboard = nullptr;
    m_keyboard.keyboard_reset();
}

void WaylandDriver::release_pointer()
{
    if (!m_wl_pointer)
        return;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(m_wl_pointer)) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(m_wl_pointer);
    else
        wl_pointer_destroy(m_wl_pointer);
    m_wl_pointer = nullptr;
    m_pointer->pointer_leave();
}

WaylandDriver::~WaylandDriver()
{
    // The clipboard goes while the connection is whole; then the surfaces, then input.
    m_clipboard.reset();
    std::vector<SurfaceId> ids;
    for (const auto& [id, s] : m_surfaces)
        ids.push_back(id);
    for (SurfaceId id : ids)
        destroy_surface(id);
    m_text_input.reset();
    release_keyboard();
    release_pointer();
    m_pointer.reset();
    m_instance.reset();
    if (!m_lost)
        wl_display_flush(m_connection->display.get());
}

// --- Screen --------------------------------------------------------------------------------

// The output's mode is in device pixels; the window system's screen is in its own, the scale
// times fewer.
int WaylandDriver::screen_width() const
{
    const Connection& c = *m_connection;
    return c.output_width > 0 ? c.output_width / c.output_scale : k_default_width;
}

int WaylandDriver::screen_height() const
{
    const Connection& c = *m_connection;
    return c.output_height > 0 ? c.output_height / c.output_scale : k_default_height;
}

int WaylandDriver::surface_scale(SurfaceId) const { return m_connection->output_scale; }

void WaylandDriver::take_scale_change()
{
    if (!m_connection->output_scale_new)
        return;
    m_connection->output_scale_new = false;
    for (const auto& entry : m_surfaces) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::ScaleChanged;
        ev.surface = entry.first;
        push(ev);
    }
}

std::uint64_t WaylandDriver::now_ms() const
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// --- Input ---------------------------------------------------------------------------------

void WaylandDriver::on_keyboard_enter(wl_surface* surface, std::uint32_t serial)
{
    m_connection->last_serial = serial;
    const SurfaceId id = surface_of(surface);
    const Surface* s = find(id);
    // A pop-up takes the keyboard through its grab: the window that opened it stays active.
    if (!s || s->popup || m_focus == id)
        return;
    m_keyboard.keyboard_reset();
    m_focus = id;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::FocusGained;
    ev.surface = id;
    push(ev);
}

void WaylandDriver::on_keyboard_leave(wl_surface* surface)
{
    const SurfaceId id = surface_of(surface);
    m_keyboard.keyboard_reset();
    // The keyboard moving to our own pop-up is no loss of focus for the window system.
    if (id == 0 || id != m_focus || popup_up())
        return;
    m_focus = 0;
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::FocusLost;
    ev.surface = id;
    push(ev);
}

void WaylandDriver::on_key(std::uint32_t serial, std::uint32_t key, bool pressed)
{
    m_connection->last_serial = serial;
    const SurfaceId target = m_grab ? m_grab : m_focus;
    if (!target)
        return;
    std::vector<DriverEvent> events;
    m_keyboard.keyboard_key(key, pressed, target, events);
    for (auto& ev : events)
        push(std::move(ev));
}

void WaylandDriver::on_text_committed(wl_surface* surface, std::string_view utf8)
{
    // The input method's text goes to the surface the compositor named for it (a pop-up with the
    // grab takes it first, as it takes keys), in order with the keys (the listeners run in the
    // order the compositor sent). It is text, no shortcut: a Ctrl still held from a key the input
    // method took does not make one of it.
    SurfaceId target = m_grab ? m_grab : surface_of(surface);
    if (!target)
        target = m_focus;
    const Surface* s = find(target);
    if (!s)
        return;
    // A toplevel the compositor sends text to has its focus, even while the seat has no keyboard
    // to say so (an on-screen keyboard is such an input method; sway also takes the keyboard from
    // every surface between two virtual keyboards): the window system hears of it first, so that
    // the text reaches the window's focus window.
    if (!s->popup && target != m_focus) {
        m_focus = target;
        DriverEvent gained;
        gained.kind = DriverEvent::Kind::FocusGained;
        gained.surface = target;
        push(gained);
    }
    std::vector<DriverEvent> events;
    Keyboard::keyboard_text(utf8, target, 0, events);
    for (auto& ev : events)
        push(std::move(ev));
}

void WaylandDriver::on_pointer_event(DriverEvent ev)
{
    // While a pop-up has the grab, pointer events over our other surfaces come to it, with
    // positions relative to it (as the window system's grab promises), so that a click outside
    // closes it and one on the menu bar moves to the next menu.
    if (m_grab && ev.surface != m_grab) {
        const Surface* from = find(ev.surface);
        const Surface* to = find(m_grab);
        if (from && to) {
            ev.x += from->desc.rect.x - to->desc.rect.x;
            ev.y += from->desc.rect.y - to->desc.rect.y;
            ev.surface = m_grab;
        }
    }
    push(std::move(ev));
}

// --- Activation ----------------------------------------------------------------------------

void WaylandDriver::activate_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || s->desc.kind == SurfaceKind::Popup)
        return;
    if (!s->shell || !s->mapped) {
        s->activate_on_map = true;
        return;
    }
    request_activation(id, std::exchange(m_summon_token, {}));
}

void WaylandDriver::request_activation(SurfaceId id, const std::string& token)
{
    Connection& c = *m_connection;
    Surface* s = find(id);
    if (!c.activation || !s || m_focus == id)
        return;
    // 1. A token from the launcher that started the asking Ravlet is the user's own request.
    if (!token.empty()) {
        xdg_activation_v1_activate(c.activation.get(), token.c_str(), s->surface);
        connection_flush(c);
        return;
    }
    // 2. Otherwise a token of our own, tied to our newest input event; the compositor decides
    //    whether that is enough (sway by default only marks the window urgent).
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(c.activation.get());
    static const xdg_activation_token_v1_listener listener = {
        [](void* data, xdg_activation_token_v1* request, const char* granted) {
            std::unique_ptr<TokenRequest> asked(static_cast<TokenRequest*>(data));
            xdg_activation_token_v1_destroy(request);
            WaylandDriver::Surface* target = asked->driver->find(asked->id);
            if (target && target->shell)
                xdg_activation_v1_activate(asked->driver->connection().activation.get(), granted, target->surface);
        },
    };
    xdg_activation_token_v1_add_listener(request, &listener, new TokenRequest{this, id});
    if (c.last_serial)
        xdg_activation_token_v1_set_serial(request, c.last_serial, c.seat.get());
    xdg_activation_token_v1_set_surface(request, s->surface);
    xdg_activation_token_v1_commit(request);
    connection_flush(c);
}

void WaylandDriver::summon(std::string token)
{
    m_summon_token = std::move(token);
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::Summon;
    push(std::move(ev));
}

void WaylandDriver::serve_instance(std::unique_ptr<InstanceServer> server) { m_instance = std::move(server); }

// --- Events --------------------------------------------------------------------------------

void WaylandDriver::lose(const char* why)
{
    if (m_lost)
        return;
    m_lost = true;
    std::fprintf(stderr, "ravlet: %s\n", why);
}

void WaylandDriver::take_clipboard_changes()
{
    while (auto change = m_clipboard->clipboard_take_change()) {
        DriverEvent e;
        e.kind = DriverEvent::Kind::ClipboardChanged;
        e.text = std::move(*change);
        push(std::move(e));
    }
}

std::optional<DriverEvent> WaylandDriver::wait_event(int timeout_ms)
{
    wl_display* display = m_connection->display.get();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        // 1. What is already known: events the listeners queued, then the deadlines that passed.
        if (!m_lost && wl_display_dispatch_pending(display) < 0)
            lose("the Wayland compositor closed the connection");
        m_clipboard->clipboard_events_dispatched();
        take_scale_change();
        send_unsent_images();
        const auto now = Clock::now();
        m_clipboard->clipboard_timeouts(now);
        take_clipboard_changes();
        {
            std::vector<DriverEvent> repeats;
            m_keyboard.keyboard_repeat(now, repeats);
            for (auto& ev : repeats)
                push(std::move(ev));
        }
        if (!m_pending.empty()) {
            DriverEvent e = std::move(m_pending.front());
            m_pending.pop_front();
            return e;
        }
        if (m_lost) {
            DriverEvent e;
            e.kind = DriverEvent::Kind::DisplayLost;
            return e;
        }

        // 2. The wait: the compositor's socket, the clipboard's pipes and the instance socket, until
        //    the caller's time, a clipboard deadline or the next key repeat. An idle program makes
        //    no wake-ups.
        if (wl_display_prepare_read(display) != 0)
            continue;  // events arrived in the meantime: dispatch them first
        bool output_waits = false;
        while (wl_display_flush(display) < 0) {
            if (errno == EAGAIN) {
                output_waits = true;
                break;
            }
            if (errno != EINTR) {
                wl_display_cancel_read(display);
                lose("the Wayland compositor closed the connection");
                break;
            }
        }
        if (m_lost)
            continue;
        std::vector<pollfd> fds;
        fds.push_back({wl_display_get_fd(display), static_cast<short>(POLLIN | (output_waits ? POLLOUT : 0)), 0});
        m_clipboard->clipboard_poll_fds(fds);
        if (m_instance)
            m_instance->instance_poll_fds(fds);
        std::optional<Clock::time_point> wake;
        if (timeout_ms >= 0)
            wake = deadline;
        for (auto t : {m_clipboard->clipboard_deadline(), m_keyboard.keyboard_repeat_deadline(),
                       m_instance ? m_instance->instance_deadline() : std::nullopt})
            if (t && (!wake || *t < *wake))
                wake = t;
        int wait = -1;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
            wait = static_cast<int>(std::max<long long>(left, 0));
        }
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(display) < 0)
                lose("the Wayland compositor closed the connection");
        } else {
            wl_display_cancel_read(display);
        }
        if (ready > 0) {
            m_clipboard->clipboard_ready(fds);
            if (m_instance)
                for (auto& request : m_instance->instance_ready(fds))
                    if (request.verb == InstanceVerb::Show)
                        summon(std::move(request.argument));
        }
        if (m_instance)
            m_instance->instance_timeouts(Clock::now());
        // 3. The caller's time ran out with nothing to report.
        if (timeout_ms >= 0 && Clock::now() >= deadline && m_pending.empty() &&
            wl_display_dispatch_pending(display) == 0 && m_pending.empty()) {
            take_clipboard_changes();
            if (m_pending.empty())
                return std::nullopt;
        }
    }
}

// --- Clipboard -----------------------------------------------------------------------------

bool WaylandDriver::clipboard_publish(std::string_view text) { return m_clipboard->clipboard_publish(text); }

bool WaylandDriver::clipboard_forget(std::string_view text) { return m_clipboard->clipboard_forget(text); }

}  // namespace pm::wayland
