// Xlib error handling: protocol errors are trapped or reported, never fatal; a lost connection is
// recorded instead of ending the process.
#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pm::x11 {

namespace {

// Xlib's handlers are process-wide function pointers, so what they consult is process-wide too.
// Every X call of the program runs on one thread.
struct TrapState {
    // The live traps, innermost last. Each records the first error of its requests.
    struct Active {
        ErrorTrap* trap;
        Display* display;
        unsigned long first;
        int code;
    };
    std::vector<Active> live;
    // Requests made under traps that ended before the server answered them: an error for one of
    // them arrives later and still belongs to the (ended) trap, so it is dropped, not reported.
    struct Range {
        Display* display;
        unsigned long first;
        unsigned long last;
    };
    std::vector<Range> ended;
    bool installed = false;
    bool lost = false;
};

TrapState& state()
{
    static TrapState s;
    return s;
}

// Serial numbers wrap; compare them the way Xlib itself does, by their difference.
bool serial_at_or_after(unsigned long serial, unsigned long start) { return static_cast<long>(serial - start) >= 0; }

void prune_ended(Display* display)
{
    const unsigned long done = LastKnownRequestProcessed(display);
    std::erase_if(state().ended,
                  [&](const TrapState::Range& r) { return r.display == display && serial_at_or_after(done, r.last); });
}

int on_protocol_error(Display* display, XErrorEvent* error)
{
    // The innermost trap of this display that was alive when the request was made owns it.
    auto& live = state().live;
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        if (it->display != display || !serial_at_or_after(error->serial, it->first))
            continue;
        if (it->code == 0)
            it->code = error->error_code;
        return 0;
    }
    for (const auto& r : state().ended) {
        if (r.display == display && serial_at_or_after(error->serial, r.first) &&
            serial_at_or_after(r.last, error->serial))
            return 0;
    }
    std::fprintf(stderr, "ravlet: X error %d on request %d.%d (ignored)\n", error->error_code, error->request_code,
                 error->minor_code);
    return 0;
}

int on_io_error(Display* display)
{
    // Xlib calls the display's I/O exit handler once this returns; the connection code sets one
    // that returns, so the display just stays dead and every later call on it returns at once.
    if (!state().lost)
        std::fprintf(stderr, "ravlet: the connection to the X display \"%s\" was lost\n", DisplayString(display));
    state().lost = true;
    return 0;
}

}  // namespace

void install_error_handlers()
{
    if (state().installed)
        return;
    state().installed = true;
    XSetErrorHandler(on_protocol_error);
    XSetIOErrorHandler(on_io_error);
}

bool display_lost() { return state().lost; }

ErrorTrap::ErrorTrap(Display* display) : m_display(display), m_first_serial(NextRequest(display)), m_previous(nullptr)
{
    install_error_handlers();
    prune_ended(display);
    auto& live = state().live;
    // m_previous only documents the nesting; the handler walks the list of live traps.
    for (auto it = live.rbegin(); it != live.rend() && !m_previous; ++it) {
        if (it->display == display)
            m_previous = it->trap;
    }
    live.push_back({this, display, m_first_serial, 0});
}

ErrorTrap::~ErrorTrap()
{
    auto& live = state().live;
    std::erase_if(live, [this](const TrapState::Active& a) { return a.trap == this; });
    // Requests the server has not answered yet may still fail; remember their serials rather
    // than waiting for the server here.
    const unsigned long last = NextRequest(m_display) - 1;
    if (serial_at_or_after(last, m_first_serial) && !state().lost &&
        !serial_at_or_after(LastKnownRequestProcessed(m_display), last))
        state().ended.push_back({m_display, m_first_serial, last});
}

bool ErrorTrap::failed()
{
    if (!state().lost)
        XSync(m_display, False);
    for (const auto& a : state().live) {
        if (a.trap == this && a.code != 0)
            m_error_code = a.code;
    }
    return m_error_code != 0 || state().lost;
}

}  // namespace pm::x11
