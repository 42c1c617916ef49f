// The Wayland driver's clipboard on a connection of its own, driven by a small loop in the
// driver's order of calls, so that tests see exactly what it reports and serves. It binds the
// data-control manager the driver would bind; publishing stands for Copy and Edit.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class ClipboardHost {
public:
    // Connects to the compositor at `socket` (a path) and starts the clipboard; ok() is false
    // when it could not (no seat, no data-control protocol).
    explicit ClipboardHost(const std::string& socket);
    // Ends the clipboard, then the connection.
    ~ClipboardHost();
    ClipboardHost(const ClipboardHost&) = delete;
    ClipboardHost& operator=(const ClipboardHost&) = delete;

    // True while the clipboard runs on a connection the compositor has not closed.
    bool ok() const;

    // Runs the loop until `done` holds or `timeout` passes; the last value of done().
    bool pump_until(const std::function<bool()>& done, Clock::duration timeout = 10s);
    // Runs the loop until the clipboard reports one more change: its text, an empty optional
    // for a change with no text that may be taken; nothing at all when none came in time.
    std::optional<std::optional<std::string>> next_change(Clock::duration timeout = 15s);
    // Every change reported so far, oldest first.
    const std::vector<std::optional<std::string>>& changes() const { return m_changes; }

    // Makes `text` the selection, served by the clipboard (what Copy and Edit do).
    bool publish(std::string_view text);

private:
    void pump_once(int max_wait_ms);

    struct State;
    std::unique_ptr<State> m_state;
    std::vector<std::optional<std::string>> m_changes;
    std::size_t m_seen = 0;
};

}  // namespace e2e
