// Where the session's bus is, without ever starting one.
#pragma once

#include <string>

namespace pm {

// A session bus address that exists now: DBUS_SESSION_BUS_ADDRESS, else the runtime folder's
// bus socket; empty when there is none (a bus is never started for us: GLib's own lookup would
// launch one where none runs).
std::string session_bus_address();

}  // namespace pm
