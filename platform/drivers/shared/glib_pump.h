// GLib's default main context, run from a driver's own poll loop: GDBus hands the replies and
// signals of a bus connection to it, so a driver that listens on the session bus must let it run.
#pragma once

#include <poll.h>

#include <glib.h>

#include <vector>

namespace pm {

class GlibPump {
public:
    // Becomes the owner of the default main context; a pump that could not (another thread owns
    // it) adds and dispatches nothing.
    GlibPump();
    ~GlibPump();
    GlibPump(const GlibPump&) = delete;
    GlibPump& operator=(const GlibPump&) = delete;

    // Appends the context's descriptors to `fds` and shortens `timeout_ms` (-1: none) to its
    // next timeout (0 when something is ready to dispatch now).
    void prepare(std::vector<pollfd>& fds, int& timeout_ms);
    // After the poll: dispatches what became ready, read from the part of `fds` that prepare()
    // appended.
    void dispatch(const std::vector<pollfd>& fds);

private:
    GMainContext* m_context = nullptr;  // the default context, while owned
    std::vector<GPollFD> m_fds;
    std::size_t m_first = 0;  // where prepare() put them in the caller's list
    int m_priority = 0;
    bool m_prepared = false;
};

}  // namespace pm
