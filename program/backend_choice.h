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
};

// The display system for a start: `forced` ("x11" or "wayland", from --backend) when it can run
// here; otherwise the first of the ordered backends that can (a compositor that offers a
// data-control protocol, then X11 when DISPLAY is set). NoDisplay, with why, when none can.
BackendChoice choose_backend(std::string_view forced);

}  // namespace pm
