// Handing the clipboard's text to a clipboard manager at exit (SAVE_TARGETS), so that it stays
// pasteable after Ravlet is gone.
#pragma once

#include "platform/drivers/x11/clipboard_atoms.h"
#include "platform/drivers/x11/clipboard_owner.h"

#include <X11/Xlib.h>

#include <chrono>

namespace pm::x11 {

// When `window` owns CLIPBOARD and another window owns CLIPBOARD_MANAGER, asks that manager to save
// our text (requested at `time`, a real server time) and serves its requests until it confirms,
// for at most `limit`. Returns false when there was no manager, it refused, or time ran out.
bool clipboard_handover(Display* display, Window window, const ClipboardAtoms& atoms, ClipboardOwner& owner, Time time,
                        std::chrono::milliseconds limit);

}  // namespace pm::x11
