// Xlib error handling: no X error ends the process; requests that touch another client's
// window run under a trap that records their errors instead.
#pragma once

#include <X11/Xlib.h>

namespace pm::x11 {

// Installs the process's Xlib error and I/O-error handlers (once). An untrapped protocol error
// is reported on stderr (request and error code only) and otherwise ignored; a lost connection
// marks the display lost, so the driver can end the program cleanly.
void install_error_handlers();

// True once the connection to the display has been lost.
bool display_lost();

// While an ErrorTrap lives, protocol errors on its display are recorded, not reported.
// failed() syncs with the server and tells whether any request since the trap began failed.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed();
    int error_code() const { return m_error_code; }

private:
    Display* m_display;
    unsigned long m_first_serial;
    int m_error_code = 0;
    ErrorTrap* m_previous;
};

}  // namespace pm::x11
