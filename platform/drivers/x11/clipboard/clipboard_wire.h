// What the clipboard reader asks of the X server, behind one seam: the reader's state machine only
// sends requests and takes property values through it, so that it can also be driven by a
// stand-in that plays any owner (the fuzz target does).
#pragma once

#include "platform/drivers/shared/clipboard_text.h"
#include "platform/drivers/x11/clipboard/clipboard_property.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <string_view>

namespace pm::x11 {

class ClipboardWire {
public:
    virtual ~ClipboardWire() = default;

    // Asks the owner of `selection` to convert it to `target` into `property` of our window,
    // stamped `time`.
    virtual void wire_convert(Atom selection, Atom target, Atom property, Time time) = 0;
    // At most `max_units` 32-bit units of `property` on our window, only when it is of type
    // `type` (AnyPropertyType: any type); see ClipboardProperty.
    virtual ClipboardProperty wire_read(Atom property, long max_units, Atom type = AnyPropertyType) = 0;
    // Deletes `property` on our window (for an INCR transfer: asks for the next chunk).
    virtual void wire_delete(Atom property) = 0;
    // Sends what is buffered.
    virtual void wire_flush() = 0;
    // A property of our window named for `index`, for replies beyond the interned ones; None when
    // the server refused it.
    virtual Atom wire_property(std::size_t index) = 0;
    // Appends compound text converted to UTF-8 to `into` (reserved here); false when it cannot be.
    virtual bool wire_compound_to_utf8(std::string_view compound, ClipboardText& into) = 0;
};

// The seam on a real connection, for properties of `window`.
class ClipboardWireX11 final : public ClipboardWire {
public:
    ClipboardWireX11(Display* display, Window window, Atom compound_text)
        : m_display(display), m_window(window), m_compound_text(compound_text)
    {
    }

    void wire_convert(Atom selection, Atom target, Atom property, Time time) override;
    ClipboardProperty wire_read(Atom property, long max_units, Atom type) override;
    void wire_delete(Atom property) override;
    void wire_flush() override;
    Atom wire_property(std::size_t index) override;
    bool wire_compound_to_utf8(std::string_view compound, ClipboardText& into) override;

private:
    Display* m_display;
    Window m_window;
    Atom m_compound_text;
};

}  // namespace pm::x11
