// The start of a Wayland Ravlet before the display half of the program is loaded: the connection
// with the seat and data-control, the clipboard and its first read. The program's small front
// does this while only libwayland-client is loaded, then loads the rest (pango, cairo and the
// forty libraries behind them, most of a start's time), whose driver completes the same
// connection and takes the clipboard over with the read as it stands.
#pragma once

#include "platform/drivers/start_hand_over.h"
#include "platform/drivers/wayland/wayland_clipboard.h"
#include "platform/drivers/wayland/wayland_connection.h"
#include "platform/drivers/wayland/wayland_early_entry.h"

#include <memory>
#include <string>

namespace pm::wayland {

struct EarlyStart : EarlyRead {
    ~EarlyStart() override;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Clipboard> clipboard;  // goes before its connection
};

// Connects to the compositor WAYLAND_DISPLAY names, binds the seat and a data-control manager,
// asks for the selection's text and reads it alone until it is read or a short time is up.
// nullptr when the compositor cannot be used (`why` says why).
std::unique_ptr<EarlyStart> early_start_open(std::string& why);

// The start `read` holds when the front made one on Wayland (handed over in the start's
// hand-over), moved out of it; nullptr otherwise.
std::unique_ptr<EarlyStart> early_start_take(std::unique_ptr<EarlyRead>& read);

}  // namespace pm::wayland

// The entry the front finds by name (see wayland_early_entry.h): early_start_open, its reason
// dropped (the display half says it when it fails the same way).
extern "C" pm::EarlyRead* ravlet_wayland_early_start();
