// The start of an X11 Ravlet before the display half of the program is loaded: the connection,
// the clipboard bridge and its first read. The program's small front does this while only Xlib
// is loaded, then loads the rest (pango, cairo and the forty libraries behind them, most of a
// start's time), whose driver takes the connection over as it stands.
#pragma once

#include "platform/drivers/start_hand_over.h"
#include "platform/drivers/x11/clipboard/clipboard_bridge.h"
#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace pm::x11 {

struct EarlyStart : EarlyRead {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ClipboardBridge> bridge;
    // What came during the first read and was not the bridge's, oldest first: the driver's.
    std::vector<XEvent> held;
};

// Opens the display named by $DISPLAY, starts the bridge and serves the clipboard traffic alone
// until the first read is done or a short time is up; a `paused` bridge reads nothing and takes
// no role. nullptr, after one line on stderr when `say_why`, when the display cannot be opened.
std::unique_ptr<EarlyStart> early_start_open(bool say_why, bool paused = false);

// The start `read` holds when the front made one on X11 (handed over in the start's hand-over),
// moved out of it; nullptr otherwise.
std::unique_ptr<EarlyStart> early_start_take(std::unique_ptr<EarlyRead>& read);

}  // namespace pm::x11

// The entry the program's front finds by name (see x11_early_entry.h): early_start_open without
// a word on stderr (the display half says what fails).
extern "C" pm::EarlyRead* ravlet_x11_early_start(bool paused);
