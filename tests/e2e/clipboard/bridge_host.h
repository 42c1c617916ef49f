// The clipboard bridge on a connection of its own, driven by a small event loop the way the X11
// driver drives it, so that tests see exactly what the bridge reports and serves.
#pragma once

#include "platform/drivers/x11/clipboard/clipboard_change.h"
#include "tests/e2e/support/child_process.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class BridgeHost {
public:
    // Connects to `display_name` and starts a bridge on an unmapped window of its own; INCR is
    // used above `incr_threshold` bytes when that is not 0. ok() is false when it could not.
    explicit BridgeHost(const std::string& display_name, std::size_t incr_threshold = 0);
    // Ends the bridge (with its handover) and the connection.
    ~BridgeHost();
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    bool ok() const;

    // Runs the loop until `done` holds or `timeout` passes; the last value of done().
    bool pump_until(const std::function<bool()>& done, Clock::duration timeout = 10s);
    // Runs the loop until the bridge reports one more change; that change (nothing: no text),
    // or nothing at all when none came in time.
    std::optional<pm::x11::ClipboardChange> next_change(Clock::duration timeout = 10s);

    // Every change reported so far, oldest first (an empty optional for "no text").
    const std::vector<std::optional<std::string>>& changes() const { return m_changes; }

    // The bridge's read_current() and publish().
    void read_current();
    bool publish(std::string_view text);
    // True while the bridge has a transfer in flight.
    bool busy() const;

    // Ends the bridge now, as the driver does at exit; how long that took.
    Clock::duration end_bridge();

private:
    void pump_once(int max_wait_ms);

    struct State;
    std::unique_ptr<State> m_state;
    std::vector<std::optional<std::string>> m_changes;
    std::size_t m_seen = 0;
};

}  // namespace e2e
