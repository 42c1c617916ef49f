// Keeping the last text read whole, and watching an owner that set None for its exit.
#include "platform/drivers/x11/clipboard/clipboard_takeover.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

namespace pm::x11 {

namespace {

using namespace std::chrono_literals;

// An owner that sets None and is gone within this time was exiting (Chromium and Electron give
// CLIPBOARD up that way); one still there afterwards cleared the clipboard on purpose.
constexpr auto k_exit_after_none = 1500ms;

}  // namespace

ClipboardTakeover::~ClipboardTakeover() { takeover_forget(); }

void ClipboardTakeover::takeover_remember(Window owner, Time time, std::string_view text)
{
    takeover_forget();
    m_owner = owner;
    m_time = time;
    m_text = std::make_unique<ClipboardText>(text);
}

void ClipboardTakeover::takeover_forget()
{
    stop_watch();
    // The text wipes itself.
    m_text.reset();
    m_owner = None;
    m_time = CurrentTime;
}

bool ClipboardTakeover::takeover_matches(Time owner_time) const
{
    // The text read at start-up has no known time; every later change of owner has forgotten it,
    // so an ownership that ends while it is still kept is the one it was read from.
    return m_text && (m_time == CurrentTime || m_time == owner_time);
}

ClipboardTakeover::Watch ClipboardTakeover::takeover_watch(Time none_time)
{
    if (!m_text || m_owner == None)
        return Watch::Nothing;
    // Our own interest in the window's structure: event masks are per client, so this takes
    // nothing from the owner. The window may be gone already, which is the answer we look for.
    ErrorTrap trap(m_display);
    XSelectInput(m_display, m_owner, StructureNotifyMask);
    if (trap.failed())
        return Watch::Gone;
    m_watching = true;
    m_none_time = none_time;
    m_deadline = Clock::now() + k_exit_after_none;
    return Watch::Watching;
}

bool ClipboardTakeover::takeover_destroyed(const XDestroyWindowEvent& event) const
{
    return m_watching && event.window == m_owner && event.event == m_owner;
}

std::optional<ClipboardTakeover::Clock::time_point> ClipboardTakeover::takeover_deadline() const
{
    if (!m_watching)
        return std::nullopt;
    return m_deadline;
}

void ClipboardTakeover::stop_watch()
{
    if (!m_watching)
        return;
    m_watching = false;
    ErrorTrap trap(m_display);
    XSelectInput(m_display, m_owner, NoEventMask);
}

}  // namespace pm::x11
