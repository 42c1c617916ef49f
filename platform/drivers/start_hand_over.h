// What the program's front decides and does before the display half is loaded, handed to the
// half's start: the backend, the launcher's note, and an early clipboard read. Nothing of the
// window system or of a display's libraries, so that the front and the base can use it.
#pragma once

#include "platform/session/instance_socket.h"

#include <memory>
#include <optional>

namespace pm {

// The display system a start runs on, decided once (program/backend_choice.h) and handed on.
enum class Backend {
    Undecided,   // nobody chose yet: the driver choice decides with the same function
    Wayland,     // a compositor that offers a data-control protocol
    GnomeShell,  // GNOME's mutter for the windows, the clipboard through Ravlet's shell extension
    X11,         // an X server (Xwayland included)
    NoDisplay,   // nothing to run on
};

// What a driver read before the window system existed, for its driver to take over (the X11
// driver's open display and first clipboard read). Only the driver that made it knows its type.
class EarlyRead {
public:
    virtual ~EarlyRead() = default;
};

// What the program's front knew and did before the display half was loaded.
struct StartHandOver {
    Backend backend = Backend::Undecided;
    // What the launcher (or the front) found when it asked for a running Ravlet; nothing when
    // neither asked. Not trusted blindly: the start checks it with one connect.
    std::optional<InstanceAnswer> asked;
    // The connection and first clipboard read made by the front; nullptr when it made none.
    std::unique_ptr<EarlyRead> early_read;
};

}  // namespace pm
