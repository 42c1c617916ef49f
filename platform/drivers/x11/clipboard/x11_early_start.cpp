// The connection and the first clipboard read, before the display half of the program exists.
#include "platform/drivers/x11/clipboard/x11_early_start.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <chrono>

namespace pm::x11 {

namespace {

// How long the start waits for the clipboard's owner before it goes on with the window: owners
// answer within a millisecond; one that does not is read on by the event loop as usual.
constexpr int k_first_read_patience_ms = 100;

// Serves the bridge alone until its first read is done (or the patience is up); the rest waits
// in `start.held` for the driver.
void settle_first_read(EarlyStart& start)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(k_first_read_patience_ms);
    Connection& c = *start.connection;
    ClipboardBridge& bridge = *start.bridge;
    while (bridge.busy() && !display_lost()) {
        while (XPending(c.display) > 0 && !display_lost()) {
            XEvent e;
            XNextEvent(c.display, &e);
            connection_note_time(c, e);
            if (!bridge.handle_event(e))
                start.held.push_back(e);
        }
        if (!bridge.busy())
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (bridge.next_timeout_ms() == 0)
            bridge.handle_timeouts();
        connection_wait(c, static_cast<int>(left));
    }
}

}  // namespace

std::unique_ptr<EarlyStart> early_start_open(bool say_why, bool paused)
{
    auto start = std::make_unique<EarlyStart>();
    start->connection = connection_open(say_why);
    if (!start->connection)
        return nullptr;
    Connection& c = *start->connection;
    // The clipboard first: start-up is measured until Ravlet asks for the clipboard's text, and
    // nothing else needs to be ready for that request to go out.
    start->bridge = std::make_unique<ClipboardBridge>(c.display, c.utility);
    start->bridge->pause(paused);
    start->bridge->read_current();
    XFlush(c.display);
    start->bridge->start_manager();
    settle_first_read(*start);
    return start;
}

std::unique_ptr<EarlyStart> early_start_take(std::unique_ptr<EarlyRead>& read)
{
    auto* start = dynamic_cast<EarlyStart*>(read.get());
    if (!start)
        return nullptr;
    read.release();
    return std::unique_ptr<EarlyStart>(start);
}

}  // namespace pm::x11

pm::EarlyRead* ravlet_x11_early_start(bool paused) { return pm::x11::early_start_open(false, paused).release(); }
