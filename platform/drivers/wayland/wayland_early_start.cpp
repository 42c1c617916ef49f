// The connection and the first clipboard read, before the display half of the program exists.
#include "platform/drivers/wayland/wayland_early_start.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace pm::wayland {

namespace {

// A compositor answers a round trip in milliseconds; one that does not is not waited for.
constexpr int k_roundtrip_timeout_ms = 5000;
// How long the start waits for the selection's owner before it goes on with the windows: owners
// answer within a millisecond; one that does not is read on by the driver's loop as usual.
constexpr int k_first_read_patience_ms = 100;

// Serves the clipboard alone until its first read is done (or the patience is up): the
// compositor's events and the read's pipe, as the driver's loop would. False when the connection
// broke.
bool settle_first_read(Connection& c, Clipboard& clipboard)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(k_first_read_patience_ms);
    wl_display* display = c.display.get();
    for (;;) {
        // 1. The events already read; the selection they name is asked for.
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        clipboard.clipboard_events_dispatched();
        clipboard.clipboard_timeouts(Clock::now());
        if (!clipboard.clipboard_reading())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        // 2. The wait: the compositor's socket and the read's pipe.
        if (wl_display_prepare_read(display) != 0)
            continue;
        if (!connection_flush(c)) {
            wl_display_cancel_read(display);
            return false;
        }
        std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}};
        clipboard.clipboard_poll_fds(fds);
        int wait = static_cast<int>(left);
        if (const auto next = clipboard.clipboard_deadline())
            wait = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count(), 0, left));
        const int ready = poll(fds.data(), fds.size(), wait);
        const bool failed = ready < 0 && errno != EINTR;
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(display) < 0)
                return false;
        } else {
            wl_display_cancel_read(display);
        }
        if (failed)
            return false;
        if (ready > 0)
            clipboard.clipboard_ready(fds);
    }
}

}  // namespace

EarlyStart::~EarlyStart() = default;

std::unique_ptr<EarlyStart> early_start_open(std::string& why)
{
    auto start = std::make_unique<EarlyStart>();
    start->connection = connection_connect(why);
    if (!start->connection)
        return nullptr;
    Connection& c = *start->connection;
    // 1. The clipboard first: start-up is measured until Ravlet asks for the clipboard's text.
    //    The compositor reports the selection as soon as the device exists; one round trip
    //    brings that report, and the text is asked for at once.
    start->clipboard = std::make_unique<Clipboard>(c);
    if (!connection_roundtrip(c, k_roundtrip_timeout_ms)) {
        why = connection_error(c);
        return nullptr;
    }
    start->clipboard->clipboard_events_dispatched();
    connection_flush(c);
    // 2. The read, while nothing else runs: the half then starts with the text in hand.
    if (!settle_first_read(c, *start->clipboard)) {
        why = connection_error(c);
        return nullptr;
    }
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

}  // namespace pm::wayland

pm::EarlyRead* ravlet_wayland_early_start()
{
    std::string why;
    return pm::wayland::early_start_open(why).release();
}
