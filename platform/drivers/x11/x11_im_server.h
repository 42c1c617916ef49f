// Whether the input-method server the user configured answers: Xlib's input-method calls wait
// for it without a deadline, so the driver asks first, with one.
#pragma once

#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

namespace pm::x11 {

// How long the server may take to answer before the driver stops talking to it.
inline constexpr int k_im_server_patience_ms = 500;

// The selection "@server=NAME" of the input-method server XMODIFIERS names ("@im=NAME"); None
// when it names none, or Xlib's own ("none", "local").
Atom im_server_selection(Connection& c);

// Asks the owner of `server` for its LOCALES, as Xlib does first, and waits for the answer
// until `timeout_ms` passed. True when it answered or nobody owns the selection (Xlib then
// gives up at once by itself); false when an owner stayed silent or the display was lost.
bool im_server_answers(Connection& c, Atom server, int timeout_ms = k_im_server_patience_ms);

}  // namespace pm::x11
