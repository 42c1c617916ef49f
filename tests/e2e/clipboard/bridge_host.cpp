// BridgeHost: a window, a ClipboardBridge and the driver's order of calls around poll().
#include "tests/e2e/clipboard/bridge_host.h"

#include "platform/drivers/x11/clipboard/clipboard_bridge.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <poll.h>

#include <algorithm>

namespace e2e {

// Runs a ClipboardBridge on its own X connection and a 1x1 window that is never mapped, so a test
// can play a clipboard peer in its own process. Nothing moves by itself: pump_once feeds X events
// and due timeouts to the bridge and collects its changes, pump_until repeats that until a
// condition holds, and next_change hands the collected changes out in order. The bridge pointer
// doubles as the state: null means the display did not open or the bridge was ended.
struct BridgeHost::State {
    Display* display = nullptr;
    Window window = 0;
    std::unique_ptr<pm::x11::ClipboardBridge> bridge;
};

BridgeHost::BridgeHost(const std::string& display_name, std::size_t incr_threshold) : m_state(std::make_unique<State>())
{
    pm::x11::install_error_handlers();
    State& s = *m_state;
    s.display = XOpenDisplay(display_name.c_str());
    if (!s.display)
        return;
    s.window = XCreateSimpleWindow(s.display, DefaultRootWindow(s.display), 0, 0, 1, 1, 0, 0, 0);
    s.bridge = std::make_unique<pm::x11::ClipboardBridge>(s.display, s.window);
    // Zero keeps the bridge's own threshold.
    if (incr_threshold)
        s.bridge->set_incr_threshold(incr_threshold);
    XFlush(s.display);
}

BridgeHost::~BridgeHost()
{
    State& s = *m_state;
    // The bridge was built on this connection, so it must go before the display is closed.
    s.bridge.reset();
    if (s.display)
        XCloseDisplay(s.display);
}

bool BridgeHost::ok() const { return m_state->bridge != nullptr; }

void BridgeHost::pump_once(int max_wait_ms)
{
    State& s = *m_state;
    if (!s.bridge)
        return;
    auto take = [&]() {
        // A change without text is kept as an empty optional, so it still counts as a change.
        while (auto change = s.bridge->take_change())
            m_changes.push_back(change->text ? std::optional<std::string>(change->text->view()) : std::nullopt);
    };
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        s.bridge->handle_event(event);
        take();
    }
    if (s.bridge->next_timeout_ms() == 0)
        s.bridge->handle_timeouts();
    take();
    int wait = s.bridge->next_timeout_ms();
    // A negative timeout means none is pending. With 40 ms pending and a limit of 5, it waits 5.
    if (wait < 0 || wait > max_wait_ms)
        wait = max_wait_ms;
    pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
    poll(&fd, 1, wait);
}

bool BridgeHost::pump_until(const std::function<bool()>& done, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        // Asks once more, as the last pump may have met the condition.
        if (Clock::now() >= deadline || !ok())
            return done();
        // Short sleeps: `done` may watch something outside the X connection (a peer's output).
        pump_once(5);
    }
    return true;
}

std::optional<pm::x11::ClipboardChange> BridgeHost::next_change(Clock::duration timeout)
{
    if (!pump_until([&] { return m_changes.size() > m_seen; }, timeout))
        return std::nullopt;
    // m_seen only moves forward, so each change is handed out once.
    const std::optional<std::string>& text = m_changes[m_seen++];
    pm::x11::ClipboardChange change;
    if (text)
        change.text.emplace(*text);
    return change;
}

void BridgeHost::read_current()
{
    if (ok())
        m_state->bridge->read_current();
}

bool BridgeHost::publish(std::string_view text) { return ok() && m_state->bridge->publish(text); }

bool BridgeHost::busy() const { return ok() && m_state->bridge->busy(); }

Clock::duration BridgeHost::end_bridge()
{
    const auto start = Clock::now();
    m_state->bridge.reset();
    return Clock::now() - start;
}

}  // namespace e2e
