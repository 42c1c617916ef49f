// One turn of GLib's main context split in two around the driver's poll (query, poll, dispatch).
#include "platform/drivers/shared/glib_pump.h"

#include <algorithm>

namespace pm {

GlibPump::GlibPump()
{
    GMainContext* context = g_main_context_default();
    if (g_main_context_acquire(context))
        m_context = context;
}

GlibPump::~GlibPump()
{
    if (m_context)
        g_main_context_release(m_context);
}

void GlibPump::prepare(std::vector<pollfd>& fds, int& timeout_ms)
{
    m_prepared = false;
    if (!m_context)
        return;
    // 1. A source ready now (a reply already handed over) makes the wait zero.
    const bool ready = g_main_context_prepare(m_context, &m_priority);
    // 2. The descriptors GDBus's worker thread wakes the context through, and the next timeout.
    int context_timeout = -1;
    m_fds.resize(std::max<std::size_t>(m_fds.size(), 4));
    for (;;) {
        const int needed = g_main_context_query(m_context, m_priority, &context_timeout, m_fds.data(),
                                                static_cast<gint>(m_fds.size()));
        if (needed <= static_cast<int>(m_fds.size())) {
            m_fds.resize(static_cast<std::size_t>(needed));
            break;
        }
        m_fds.resize(static_cast<std::size_t>(needed));
    }
    if (ready)
        context_timeout = 0;
    if (context_timeout >= 0 && (timeout_ms < 0 || context_timeout < timeout_ms))
        timeout_ms = context_timeout;
    m_first = fds.size();
    for (const GPollFD& f : m_fds)
        fds.push_back(pollfd{f.fd, static_cast<short>(f.events), 0});
    m_prepared = true;
}

void GlibPump::dispatch(const std::vector<pollfd>& fds)
{
    if (!m_context || !m_prepared)
        return;
    m_prepared = false;
    for (std::size_t i = 0; i < m_fds.size() && m_first + i < fds.size(); ++i)
        m_fds[i].revents = static_cast<gushort>(fds[m_first + i].revents);
    // 3. What the poll found ready runs now, on this thread.
    if (g_main_context_check(m_context, m_priority, m_fds.data(), static_cast<gint>(m_fds.size())))
        g_main_context_dispatch(m_context);
}

}  // namespace pm
