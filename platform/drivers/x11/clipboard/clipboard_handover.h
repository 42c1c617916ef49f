// Handing the clipboard's text to a clipboard manager at exit (SAVE_TARGETS), so that it stays
// pasteable after Ravlet is gone.
#pragma once

#include "platform/drivers/x11/clipboard/clipboard_atoms.h"
#include "platform/drivers/x11/clipboard/clipboard_owner.h"

#include <X11/Xlib.h>

#include <chrono>

namespace pm::x11 {

// Asks the holder of CLIPBOARD_MANAGER to save the text `owner` serves from `window`, requested
// at `time` (a real server time), and serves its requests until it confirms, for at most `limit`
// whatever arrives meanwhile: no round trip to the server is made (but for the start of an INCR
// reply to a long text). `manager` is the holder as the changes seen so far name it, None when
// none was seen (the server then tells at once when nobody holds the role). Returns false when there was no manager, it
// refused, or time ran out.
bool clipboard_handover(Display* display, Window window, const ClipboardAtoms& atoms, ClipboardOwner& owner,
                        Window manager, Time time, std::chrono::milliseconds limit);

// Sends what Xlib holds for the server without taking in what the server sent: XFlush then reads
// the socket to its end, for ever while another program floods us with requests.
void flush_without_reading(Display* display);

}  // namespace pm::x11
