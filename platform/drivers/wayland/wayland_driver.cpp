// WaylandDriver: the connection, input, the event loop, activation and the clipboard's glue.
#include "platform/drivers/wayland/wayland_driver.h"

#include "platform/drivers/gnome/shell_channel.h"
#include "platform/drivers/wayland/wayland_clipboard.h"
#include "platform/drivers/wayland/wayland_early_start.h"
#include "platform/drivers/wayland/wayland_shell_clipboard.h"
#include "platform/session/instance_socket.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace pm::wayland {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Screen size when the compositor names no output mode.
constexpr int k_default_width = 1024;
constexpr int k_default_height = 768;

// Liveness: after this long without a word from the compositor a sync is sent (an idle program
// wakes for it once in that time), and its answer must come within the deadline.
constexpr auto k_quiet_before_probe = 60s;
constexpr auto k_answer_deadline = 10s;
// A compositor that restarts takes a moment to accept connections: the attempts to connect again
// wait this long, doubled each time. More failures than this within a minute (lost, or not made
// again) end the program: a connection that breaks again and again is not kept alive by force.
constexpr auto k_first_retry = 500ms;
constexpr std::size_t k_failures_per_minute = 6;
constexpr int k_roundtrip_timeout_ms = 5000;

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
void on_keyboard_enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array* held)
{
    driver_of(data)->on_keyboard_enter(surface, serial, held);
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
    driver_of(data)->on_keyboard_modifiers(depressed, latched, locked, group);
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
    // A title bar or border of libdecor's: its own pointer serves it (and sets the cursor there);
    // for the window system the pointer is outside its windows.
    const SurfaceId id = d.surface_of(surface);
    if (!id) {
        d.pointer().pointer_leave();
        return;
    }
    d.pointer().pointer_enter(pointer, serial, id, wl_fixed_to_double(x), wl_fixed_to_double(y));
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

const wl_callback_listener k_keyboard_made_listener = {
    [](void* data, wl_callback*, std::uint32_t) { driver_of(data)->on_keyboard_made(); },
};

const wl_callback_listener k_liveness_listener = {
    [](void* data, wl_callback*, std::uint32_t) { driver_of(data)->on_liveness_answer(); },
};

}  // namespace

std::unique_ptr<WaylandDriver> WaylandDriver::open(std::string& why, std::unique_ptr<EarlyRead> early_read,
                                                   bool clipboard_paused)
{
    // 1. The front's connection, with its clipboard and the read it asked for: the windows'
    //    globals are bound on it now.
    if (std::unique_ptr<EarlyStart> start = early_start_take(early_read)) {
        if (!connection_complete(*start->connection, why))
            return nullptr;
        return std::unique_ptr<WaylandDriver>(
            new WaylandDriver(std::move(start->connection), std::move(start->clipboard), clipboard_paused));
    }
    // 2. Else a connection of its own.
    auto connection = connection_open(why);
    if (!connection)
        return nullptr;
    return std::unique_ptr<WaylandDriver>(new WaylandDriver(std::move(connection), nullptr, clipboard_paused));
}

std::unique_ptr<WaylandDriver>
WaylandDriver::open_on_shell(std::string& why, std::unique_ptr<gnome::ShellChannel> channel, bool clipboard_paused)
{
    auto connection = connection_open(why, false);
    if (!connection)
        return nullptr;
    return std::unique_ptr<WaylandDriver>(
        new WaylandDriver(std::move(connection), nullptr, clipboard_paused, std::move(channel)));
}

WaylandDriver::WaylandDriver(std::unique_ptr<Connection> connection, std::unique_ptr<ClipboardBridge> clipboard,
                             bool clipboard_paused, std::shared_ptr<gnome::ShellChannel> shell_channel)
    : m_connection(std::move(connection)), m_clipboard(std::move(clipboard)), m_shell_channel(std::move(shell_channel)),
      m_clipboard_paused(clipboard_paused)
{
    // A reader of our clipboard that goes away mid-transfer costs a failed write: the program
    // ignores SIGPIPE from its start, for every part of it.
    std::string why;
    if (!start_connection(why))
        give_up(why);
    // The first scheme is the one the window system starts in; a later one is a change.
    m_appearance = DesktopAppearance::open([this] {
        if (auto e = color_scheme_event(m_color_scheme, m_appearance->color_scheme(std::nullopt)))
            push(std::move(*e));
    });
    if (m_appearance)
        m_color_scheme = m_appearance->color_scheme(std::nullopt);
}

bool WaylandDriver::start_connection(std::string& why)
{
    ++m_connection_count;
    m_last_heard = Clock::now();
    m_connection->on_output_gone = [this](wl_output* output) {
        for (auto& [id, s] : m_surfaces)
            std::erase(s.outputs, output);
    };
    // 1. The clipboard first: the compositor reports what it holds as soon as the device exists.
    //    One round trip brings that report, and the read of the text starts before anything
    //    slow (the fonts of the first text laid out take tens of milliseconds); the main loop
    //    finishes it. A clipboard the front started has asked already (a paused start asks nothing).
    if (!m_clipboard && m_shell_channel) {
        // GNOME: the extension sends what the clipboard holds as soon as it started us.
        m_clipboard = std::make_unique<ShellClipboard>(m_shell_channel, m_clipboard_paused);
    } else if (!m_clipboard) {
        m_clipboard = std::make_unique<Clipboard>(*m_connection);
        m_clipboard->clipboard_pause(m_clipboard_paused);
        if (!connection_roundtrip(*m_connection, k_roundtrip_timeout_ms)) {
            why = connection_error(*m_connection);
            drop_connection();
            return false;
        }
        m_clipboard->clipboard_events_dispatched();
        connection_flush(*m_connection);
    } else
        m_clipboard->clipboard_pause(m_clipboard_paused);
    // 2. Input, and the toplevels a paste goes to.
    start_input();
    m_paste = std::make_unique<Paste>(*m_connection);
    // 3. Title bars of our own where the compositor draws none (mutter): libdecor, which loads
    //    its drawing plugin only here.
    if (!m_connection->decorations)
        m_decor = decor_open(m_connection->display.get());
    return true;
}

void WaylandDriver::start_input()
{
    Connection& c = *m_connection;
    m_pointer = std::make_unique<Pointer>(c);
    // The seat said what it has when it was bound, before the driver listened: that first, then
    // each change.
    c.on_seat_capabilities = [this](std::uint32_t capabilities) { on_seat_capabilities(capabilities); };
    on_seat_capabilities(c.seat_capabilities);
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
        m_wl_keyboard.reset(wl_seat_get_keyboard(c.seat.get()));
        wl_keyboard_add_listener(m_wl_keyboard.get(), &k_keyboard_listener, this);
        // A keyboard that appears while one of our surfaces has the seat's focus is answered with
        // an enter at once; the sync tells that answer from a later enter.
        m_keyboard_made.reset(wl_display_sync(c.display.get()));
        wl_callback_add_listener(m_keyboard_made.get(), &k_keyboard_made_listener, this);
        // At once, not after the events of this batch are handled: keys reach only keyboards that
        // exist, and a virtual keyboard presses and releases its first key right after it comes.
        connection_flush(c);
    } else if (!keyboard && m_wl_keyboard) {
        release_keyboard();
    }
    if (pointer && !m_wl_pointer) {
        m_wl_pointer.reset(wl_seat_get_pointer(c.seat.get()));
        wl_pointer_add_listener(m_wl_pointer.get(), &k_pointer_listener, this);
    } else if (!pointer && m_wl_pointer) {
        release_pointer();
    }
}

void WaylandDriver::release_keyboard()
{
    m_keyboard_made.reset();
    m_held_at_enter.clear();
    m_wl_keyboard.reset();
    m_keyboard.keyboard_reset();
}

void WaylandDriver::release_pointer()
{
    m_wl_pointer.reset();
    if (m_pointer)
        m_pointer->pointer_leave();
}

WaylandDriver::~WaylandDriver()
{
    // The protocol objects go while the connection is whole, the clipboard's first.
    if (m_connection) {
        drop_connection();
    }
    m_instance.reset();
}

// --- Screen --------------------------------------------------------------------------------

// The output's mode is in device pixels; the window system's screen is in its own, the scale
// times fewer.
namespace {

// The first output with a mode is the window system's screen.
const Output* screen_output(const Connection* c)
{
    if (c)
        for (const auto& o : c->outputs)
            if (o->width > 0 && o->height > 0)
                return o.get();
    return nullptr;
}

}  // namespace

int WaylandDriver::screen_width() const
{
    const Output* o = screen_output(m_connection.get());
    return o ? o->width / o->scale : k_default_width;
}

int WaylandDriver::screen_height() const
{
    const Output* o = screen_output(m_connection.get());
    return o ? o->height / o->scale : k_default_height;
}

int WaylandDriver::surface_scale(SurfaceId id) const
{
    const auto it = m_surfaces.find(id);
    return it == m_surfaces.end() ? 1 : it->second.scale;
}

int WaylandDriver::scale_for(const Surface& s) const
{
    if (!m_connection)
        return s.scale;  // nothing is shown while there is no connection: the scale stays
    if (s.outputs.empty())
        return connection_max_scale(*m_connection);
    int scale = 1;
    for (const auto& o : m_connection->outputs)
        if (std::find(s.outputs.begin(), s.outputs.end(), o->proxy.get()) != s.outputs.end())
            scale = std::max(scale, o->scale);
    return scale;
}

void WaylandDriver::on_surface_output(SurfaceId id, wl_output* output, bool entered)
{
    Surface* s = find(id);
    if (!s)
        return;
    std::erase(s->outputs, output);
    if (entered)
        s->outputs.push_back(output);
    m_connection->outputs_changed = true;
}

void WaylandDriver::take_scale_change()
{
    if (!m_connection || !std::exchange(m_connection->outputs_changed, false))
        return;
    for (auto& [id, s] : m_surfaces) {
        const int scale = scale_for(s);
        if (scale == s.scale)
            continue;
        s.scale = scale;
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::ScaleChanged;
        ev.surface = id;
        push(ev);
    }
}

std::uint64_t WaylandDriver::now_ms() const
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// --- Input ---------------------------------------------------------------------------------

void WaylandDriver::on_keyboard_enter(wl_surface* surface, std::uint32_t serial, const wl_array* held)
{
    m_connection->last_serial = serial;
    const SurfaceId id = surface_of(surface);
    const Surface* s = find(id);
    // An enter that answers the keyboard's creation (see m_keyboard_made): the keys it names were
    // pressed on a keyboard that did not exist a moment ago, while our surface had the focus, and
    // their presses reached the compositor before our keyboard did. A virtual keyboard types that
    // way: it comes into being and presses at once. Any other enter names keys pressed for
    // another window (the shortcut that switched to ours): those are not ours to take.
    m_held_at_enter.clear();
    if (s && m_keyboard_made && held) {
        const auto* keys = static_cast<const std::uint32_t*>(held->data);
        m_held_at_enter.assign(keys, keys + held->size / sizeof(std::uint32_t));
        m_held_serial = serial;
    }
    // A pop-up takes the keyboard through its grab: the window that opened it stays active.
    if (!s || s->popup || m_focus == id)
        return;
    m_keyboard.keyboard_reset();
    m_focus = id;
    find(id)->minimized = false;  // the user brought it back from the compositor's minimised state
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::FocusGained;
    ev.surface = id;
    push(ev);
}

void WaylandDriver::on_keyboard_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                          std::uint32_t group)
{
    m_keyboard.keyboard_modifiers(depressed, latched, locked, group);
    // The modifiers follow an enter: the keys it named held are pressed with them (Alt+F).
    press_held_keys();
}

void WaylandDriver::press_held_keys()
{
    for (const std::uint32_t key : std::exchange(m_held_at_enter, {}))
        on_key(m_held_serial, key, true);
}

void WaylandDriver::on_keyboard_leave(wl_surface* surface)
{
    const SurfaceId id = surface_of(surface);
    m_held_at_enter.clear();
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
    press_held_keys();  // a compositor that sent no modifiers after the enter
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
    if (!has_role(*s) || !s->mapped) {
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
        xdg_activation_v1_activate(c.activation.get(), token.c_str(), s->surface.get());
        connection_flush(c);
        return;
    }
    // 2. Otherwise a token of our own, tied to our newest input event; the compositor decides
    //    whether that is enough (sway by default only marks the window urgent). The request is
    //    ours until its token comes; a compositor may never send it, so a newer request for the
    //    same surface replaces it, and it goes with its surface and with the connection.
    std::erase_if(m_token_requests, [id](const TokenRequest& r) { return r.id == id; });
    TokenRequest& request = m_token_requests.emplace_back();
    request.id = id;
    request.proxy.reset(xdg_activation_v1_get_activation_token(c.activation.get()));
    static const xdg_activation_token_v1_listener listener = {
        [](void* data, xdg_activation_token_v1* request, const char* granted) {
            static_cast<WaylandDriver*>(data)->on_activation_token(request, granted);
        },
    };
    xdg_activation_token_v1_add_listener(request.proxy.get(), &listener, this);
    if (c.last_serial)
        xdg_activation_token_v1_set_serial(request.proxy.get(), c.last_serial, c.seat.get());
    xdg_activation_token_v1_set_surface(request.proxy.get(), s->surface.get());
    xdg_activation_token_v1_commit(request.proxy.get());
    connection_flush(c);
}

void WaylandDriver::on_activation_token(const void* proxy, const char* token)
{
    const auto it = std::find_if(m_token_requests.begin(), m_token_requests.end(),
                                 [proxy](const TokenRequest& r) { return r.proxy.get() == proxy; });
    if (it == m_token_requests.end())
        return;
    const SurfaceId id = it->id;
    m_token_requests.erase(it);
    const Surface* target = find(id);
    if (target && has_role(*target))
        xdg_activation_v1_activate(m_connection->activation.get(), token, target->surface.get());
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

void WaylandDriver::take_clipboard_changes()
{
    if (!m_clipboard)
        return;
    while (auto change = m_clipboard->clipboard_take_change()) {
        DriverEvent e;
        e.kind = DriverEvent::Kind::ClipboardChanged;
        e.text = std::move(*change);
        push(std::move(e));
    }
}

std::optional<DriverEvent> WaylandDriver::wait_event(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        // 1. Without a connection (lost, and not made again yet): another attempt when its time
        //    has come.
        if (!m_connection && m_retry_at && Clock::now() >= *m_retry_at)
            try_reconnect();
        // 2. What is already known: events the listeners queued, then the deadlines that passed.
        if (m_connection && wl_display_dispatch_pending(m_connection->display.get()) < 0)
            connection_lost(connection_error(*m_connection));
        const auto now = Clock::now();
        if (m_liveness && now >= m_liveness_due)
            connection_lost(
                "the Wayland compositor did not answer for " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(k_answer_deadline).count()) + " s");
        if (m_clipboard) {
            m_clipboard->clipboard_events_dispatched();
            take_scale_change();
            send_unsent_images();
            m_clipboard->clipboard_timeouts(now);
            take_clipboard_changes();
        }
        if (m_paste) {
            if (const auto outcome = m_paste->paste_step(now)) {
                DriverEvent ev;
                ev.kind = DriverEvent::Kind::PasteDone;
                ev.paste = *outcome;
                push(std::move(ev));
            }
        }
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

        // 3. The wait: the compositor's socket, the clipboard's pipes and the instance socket, until
        //    the caller's time, a clipboard deadline, the next key repeat, the liveness check or the
        //    next attempt to connect.
        std::vector<pollfd> fds;
        std::optional<std::size_t> decor_slot;
        const std::uint64_t connection = m_connection_count;
        if (m_connection) {
            wl_display* display = m_connection->display.get();
            probe_liveness(now);
            if (wl_display_prepare_read(display) != 0)
                continue;  // events arrived in the meantime: dispatch them first
            bool output_waits = false;
            bool broken = false;
            while (wl_display_flush(display) < 0) {
                if (errno == EAGAIN) {
                    output_waits = true;
                    break;
                }
                if (errno != EINTR) {
                    broken = true;
                    break;
                }
            }
            if (broken) {
                wl_display_cancel_read(display);
                connection_lost(connection_error(*m_connection));
                continue;
            }
            fds.push_back({wl_display_get_fd(display), static_cast<short>(POLLIN | (output_waits ? POLLOUT : 0)), 0});
            m_clipboard->clipboard_poll_fds(fds);
            // libdecor's events come on the connection's own queue and are read and dispatched
            // with ours; a descriptor of its own, where its plugin has one, is waited on beside.
            if (m_decor)
                if (const int fd = decor_extra_fd(m_decor.get(), display); fd >= 0) {
                    decor_slot = fds.size();
                    fds.push_back({fd, POLLIN, 0});
                }
        }
        if (m_instance)
            m_instance->instance_poll_fds(fds);
        std::optional<Clock::time_point> wake;
        if (timeout_ms >= 0)
            wake = deadline;
        for (auto t :
             {m_clipboard ? m_clipboard->clipboard_deadline() : std::nullopt, m_keyboard.keyboard_repeat_deadline(),
              m_instance ? m_instance->instance_deadline() : std::nullopt, liveness_deadline(), m_retry_at,
              m_paste ? m_paste->paste_deadline() : std::nullopt})
            if (t && (!wake || *t < *wake))
                wake = t;
        int wait = -1;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
            wait = static_cast<int>(std::max<long long>(left, 0));
        }
        // GDBus's replies and signals (the desktop's settings) come through GLib's main context.
        // Without a session bus nothing comes there, and the wait leaves it out.
        const bool main_context = m_appearance || m_main_context;
        if (main_context)
            m_glib.prepare(fds, wait);
        const int ready = poll(fds.data(), fds.size(), wait);
        if (main_context)
            m_glib.dispatch(fds);
        if (m_connection) {
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
                if (wl_display_read_events(m_connection->display.get()) < 0)
                    connection_lost(connection_error(*m_connection));
                else
                    m_last_heard = Clock::now();  // any word of the compositor shows it lives
            } else {
                wl_display_cancel_read(m_connection->display.get());
            }
            if (m_decor && decor_slot && ready > 0 && (fds[*decor_slot].revents & POLLIN) &&
                !decor_dispatch(m_decor.get()))
                connection_lost(connection_error(*m_connection));
        }
        if (ready > 0) {
            // Pipes of a connection that was lost meanwhile are closed: their numbers may be new.
            if (m_clipboard && m_connection_count == connection)
                m_clipboard->clipboard_ready(fds);
            // The shell's extension went (it was disabled, or the shell ended): without it Ravlet
            // sees no copy, and ends as it does when the display goes.
            if (m_clipboard && m_clipboard->clipboard_take_summon())
                summon({});
            if (m_clipboard && m_clipboard->clipboard_lost())
                give_up("the GNOME Shell extension closed Ravlet's channel (it was disabled, or the shell ended)");
            if (m_instance)
                for (auto& request : m_instance->instance_ready(fds)) {
                    if (request.verb == InstanceVerb::Show)
                        summon(std::move(request.argument));
                    else if (auto pause = instance_pause_event(request.verb))
                        push(std::move(*pause));
                }
        }
        if (m_instance)
            m_instance->instance_timeouts(Clock::now());
        if (std::exchange(m_woken, false) && m_pending.empty())
            return std::nullopt;
        // 4. The caller's time ran out with nothing to report.
        if (timeout_ms >= 0 && Clock::now() >= deadline && m_pending.empty() &&
            (!m_connection || wl_display_dispatch_pending(m_connection->display.get()) == 0) && m_pending.empty()) {
            take_clipboard_changes();
            if (m_pending.empty())
                return std::nullopt;
        }
    }
}

// --- Liveness and connecting again -------------------------------------------------------------

void WaylandDriver::probe_liveness(Clock::time_point now)
{
    if (m_liveness)
        return;
    if (!std::exchange(m_connection->check_liveness_soon, false) && now - m_last_heard < k_quiet_before_probe)
        return;
    m_liveness.reset(wl_display_sync(m_connection->display.get()));
    wl_callback_add_listener(m_liveness.get(), &k_liveness_listener, this);
    m_liveness_due = now + k_answer_deadline;
}

void WaylandDriver::on_liveness_answer()
{
    m_liveness.reset();
    m_last_heard = Clock::now();
}

std::optional<WaylandDriver::Clock::time_point> WaylandDriver::liveness_deadline() const
{
    if (!m_connection)
        return std::nullopt;
    if (m_liveness)
        return m_liveness_due;
    return m_last_heard + k_quiet_before_probe;
}

bool WaylandDriver::count_failure()
{
    const auto now = Clock::now();
    while (!m_failures.empty() && now - m_failures.front() > 1min)
        m_failures.pop_front();
    m_failures.push_back(now);
    return m_failures.size() < k_failures_per_minute;
}

void WaylandDriver::connection_lost(const std::string& why)
{
    if (!m_connection)
        return;
    m_lost_why = why;
    drop_connection();
    if (!count_failure()) {
        give_up(why + "; it was lost too often to connect again");
        return;
    }
    m_retry_wait = k_first_retry;
    try_reconnect();
}

void WaylandDriver::try_reconnect()
{
    m_retry_at.reset();
    std::string why;
    if (reconnect(why)) {
        // The one line that tells what happened; the windows and the history are as they were.
        std::fprintf(stderr, "ravlet: %s; connected again\n", m_lost_why.c_str());
        return;
    }
    if (!count_failure()) {
        give_up(m_lost_why + "; cannot connect again: " + why);
        return;
    }
    m_retry_at = Clock::now() + m_retry_wait;
    m_retry_wait *= 2;
}

bool WaylandDriver::reconnect(std::string& why)
{
    auto connection = connection_open(why, !m_shell_channel);
    if (!connection)
        return false;
    // 1. The clipboard and input, as at the start: the clipboard is read anew, and a text the
    //    history has already is no new entry.
    m_connection = std::move(connection);
    if (!start_connection(why))
        return false;
    // 2. Every window anew: its surface, and the role of each top-level window that was shown.
    //    Pop-ups are not made again: a menu needs the input that opened it, and the focus loss
    //    the window system heard has closed it. The window that had the focus goes last, so
    //    that it gets the focus as a new window does, and asks for it as well.
    for (auto& [id, s] : m_surfaces)
        create_protocol_surface(id);
    std::vector<SurfaceId> shown;
    for (const auto& [id, s] : m_surfaces)
        if (s.desc.kind != SurfaceKind::Popup && s.shown && !s.hidden && id != m_refocus)
            shown.push_back(id);
    if (const Surface* s = find(m_refocus); s && s->shown && !s->hidden)
        shown.push_back(m_refocus);
    for (SurfaceId id : shown) {
        map_surface(id);
        Surface* s = find(id);
        if (s && s->minimized && s->toplevel)
            xdg_toplevel_set_minimized(s->toplevel.get());
        if (s && s->minimized && s->frame)
            minimize_frame(*s);
    }
    if (const SurfaceId id = std::exchange(m_refocus, 0); id && find(id) && !find(id)->minimized)
        activate_surface(id);
    connection_flush(*m_connection);
    return true;
}

void WaylandDriver::drop_connection()
{
    // 1. The focus goes with the connection: the window system hears it (and closes its menus).
    if (const SurfaceId focused = std::exchange(m_focus, 0)) {
        m_refocus = focused;
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::FocusLost;
        ev.surface = focused;
        push(ev);
    }
    m_grab = 0;
    // 2. Every protocol object, the clipboard's first (it wipes its copies of clipboard text);
    //    the window system's surfaces stay, with their state and their last images.
    m_clipboard.reset();
    // A paste under way ends with the connection; no key goes anywhere.
    if (m_paste && m_paste->paste_deadline()) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::PasteDone;
        ev.paste = PasteOutcome::NotActivated;
        push(std::move(ev));
    }
    m_paste.reset();
    m_token_requests.clear();
    m_liveness.reset();
    m_text_input.reset();
    release_keyboard();
    release_pointer();
    m_pointer.reset();
    for (auto& [id, s] : m_surfaces) {
        release_role(s);
        s.buffers.clear();
        s.surface.reset();
        s.outputs.clear();
        s.unsent.reset();
    }
    m_by_surface.clear();
    m_decor.reset();
    // 3. The connection: what is still buffered goes out if it can (the destroy requests of a
    //    program that ends).
    wl_display_flush(m_connection->display.get());
    m_connection.reset();
}

void WaylandDriver::give_up(const std::string& why)
{
    if (m_lost)
        return;
    m_lost = true;
    m_retry_at.reset();
    if (m_connection)
        drop_connection();
    std::fprintf(stderr, "ravlet: %s\n", why.c_str());
}

// --- Clipboard -----------------------------------------------------------------------------

bool WaylandDriver::clipboard_publish(std::string_view text)
{
    return m_clipboard && m_clipboard->clipboard_publish(text);
}

PasteOutcome WaylandDriver::paste_check() { return m_paste ? m_paste->paste_check() : PasteOutcome::NoWay; }

// There is no primary selection to set here: the keys of the table paste the clipboard.
bool WaylandDriver::paste_start(std::string_view) { return m_paste && m_paste->paste_start(); }

bool WaylandDriver::clipboard_forget(std::string_view text)
{
    return m_clipboard && m_clipboard->clipboard_forget(text);
}

void WaylandDriver::clipboard_pause(bool paused)
{
    m_clipboard_paused = paused;
    if (m_clipboard)
        m_clipboard->clipboard_pause(paused);
}

}  // namespace pm::wayland
