// ClipboardHost: a seat, the data-control manager, a Clipboard and the driver's loop around poll().
#include "tests/e2e/wayland/test_compositor/clipboard_host.h"

#include "platform/drivers/wayland/wayland_clipboard.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace e2e {

using pm::wayland::Clipboard;

// Members are destroyed in reverse order of declaration, so `clipboard` must stay below
// `connection`. Once `lost` is set nothing clears it.
struct ClipboardHost::State {
    pm::wayland::Connection connection;
    std::unique_ptr<Clipboard> clipboard;  // goes before the connection
    bool lost = false;
};

namespace {

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    // Takes the first seat; every other global goes to the data-control notes. The manager is
    // bound only after the round trip, once all the initial globals have been noted.
    auto& c = *static_cast<pm::wayland::Connection*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c.seat)
        c.seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    else
        pm::wayland::data_control_note_global(c.data_control_globals, interface, name, version);
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

}  // namespace

// Each early return leaves `clipboard` null, which is how ok() learns that the start failed.
ClipboardHost::ClipboardHost(const std::string& socket) : m_state(std::make_unique<State>())
{
    pm::wayland::Connection& c = m_state->connection;
    c.display.reset(wl_display_connect(socket.c_str()));
    if (!c.display)
        return;
    c.registry.reset(wl_display_get_registry(c.display.get()));
    wl_registry_add_listener(c.registry.get(), &k_registry, &c);
    // The registry's events are delivered during this round trip; before it, neither the seat nor
    // the noted globals are filled in.
    if (wl_display_roundtrip(c.display.get()) < 0)
        return;
    c.data_control = pm::wayland::DataControl::bind(c.registry.get(), c.data_control_globals);
    if (!c.seat || !c.data_control)
        return;
    m_state->clipboard = std::make_unique<Clipboard>(c);
    pm::wayland::connection_flush(c);
}

ClipboardHost::~ClipboardHost() { m_state->clipboard.reset(); }

bool ClipboardHost::ok() const { return m_state->clipboard && !m_state->lost; }

void ClipboardHost::pump_once(int max_wait_ms)
{
    State& s = *m_state;
    if (!ok())
        return;
    wl_display* display = s.connection.display.get();
    Clipboard& clipboard = *s.clipboard;
    // 1. What is known: the events queued, the deadlines that passed, the changes read.
    if (wl_display_dispatch_pending(display) < 0) {
        s.lost = true;
        return;
    }
    clipboard.clipboard_events_dispatched();
    clipboard.clipboard_timeouts(Clock::now());
    // The outer optional ends the loop; an inner null is a change without text and is stored as
    // nullopt, so it still counts as a change.
    while (auto change = clipboard.clipboard_take_change())
        m_changes.push_back(*change ? std::optional<std::string>((*change)->view()) : std::nullopt);
    // 2. The wait: the compositor's socket and the clipboard's pipes, until its next deadline.
    if (wl_display_prepare_read(display) != 0)
        return;
    // From here a read is prepared, so every path must either read the events or cancel.
    if (!pm::wayland::connection_flush(s.connection)) {
        wl_display_cancel_read(display);
        s.lost = true;
        return;
    }
    std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}};
    clipboard.clipboard_poll_fds(fds);
    int wait = max_wait_ms;
    if (const auto deadline = clipboard.clipboard_deadline()) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning at 0. With a maximum of 5, a
        // deadline 3 ms past gives 0 and one 80 ms ahead gives 5.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        wait = static_cast<int>(std::clamp<long long>(left, 0, max_wait_ms));
    }
    const int ready = poll(fds.data(), fds.size(), wait);
    // Reading only queues the events; the next pump_once dispatches them.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(display) < 0)
            s.lost = true;
    } else {
        wl_display_cancel_read(display);
    }
    if (ready > 0)
        clipboard.clipboard_ready(fds);
}

// `done` is tested before the deadline, so a condition that already holds succeeds even with a
// zero timeout or a lost connection.
bool ClipboardHost::pump_until(const std::function<bool()>& done, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline || !ok())
            return done();
        // Short waits: `done` may watch something outside the connection (a peer's output).
        pump_once(5);
    }
    return true;
}

// Changes that arrived before the call count too: with three stored and `m_seen` at 1, it returns
// index 1 at once and moves `m_seen` to 2.
std::optional<std::optional<std::string>> ClipboardHost::next_change(Clock::duration timeout)
{
    if (!pump_until([&] { return m_changes.size() > m_seen; }, timeout))
        return std::nullopt;
    return m_changes[m_seen++];
}

bool ClipboardHost::publish(std::string_view text) { return ok() && m_state->clipboard->clipboard_publish(text); }

}  // namespace e2e
