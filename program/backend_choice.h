// The one place where a start decides its display system; the launcher's front and the display
// half's driver choice both ask here, and the decision is handed on, never guessed again.
#pragma once

#include "platform/drivers/start_hand_over.h"

#include <string>
#include <string_view>

namespace pm {

struct BackendChoice {
    Backend backend = Backend::NoDisplay;
    std::string why;  // with NoDisplay: what is missing, for one line on stderr
    // In a GNOME session, when the shell's extension does not serve this start: which mode runs
    // instead and how to change that, for one line on stderr. Empty elsewhere.
    std::string notice;
};

// The display system for a start: `forced` ("gnome", "x11" or "wayland", from --backend) when it
// can run here; otherwise the first of the ordered backends that can (GNOME Shell with Ravlet's
// extension, a compositor that offers a data-control protocol, then X11 when DISPLAY is set).
// NoDisplay, with why, when none can.
BackendChoice choose_backend(std::string_view forced);

}  // namespace pm
