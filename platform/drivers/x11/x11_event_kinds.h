// Names for the DriverEvent kinds that Xlib's macros shadow (FocusIn, FocusOut, Expose): this
// header is read before any X header, while the enumerators can still be named.
#pragma once

#include "platform/drivers/driver.h"

#ifdef FocusIn
#error "include x11_event_kinds.h before any X11 header"
#endif

namespace pm::x11 {

inline constexpr DriverEvent::Kind k_event_focus_in = DriverEvent::Kind::FocusIn;
inline constexpr DriverEvent::Kind k_event_focus_out = DriverEvent::Kind::FocusOut;
inline constexpr DriverEvent::Kind k_event_expose = DriverEvent::Kind::Expose;

}  // namespace pm::x11
