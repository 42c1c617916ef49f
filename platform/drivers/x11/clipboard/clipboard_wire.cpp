// The clipboard reader's requests on a real X connection.
#include "platform/drivers/x11/clipboard/clipboard_wire.h"

#include "platform/privacy/wipe_memory.h"

#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace pm::x11 {

void ClipboardWireX11::wire_convert(Atom selection, Atom target, Atom property, Time time)
{
    XConvertSelection(m_display, selection, target, property, m_window, time);
}

ClipboardProperty ClipboardWireX11::wire_read(Atom property, long max_units, Atom type)
{
    return ClipboardProperty(m_display, m_window, property, max_units, type);
}

void ClipboardWireX11::wire_delete(Atom property) { XDeleteProperty(m_display, m_window, property); }

void ClipboardWireX11::wire_flush() { XFlush(m_display); }

Atom ClipboardWireX11::wire_property(std::size_t index)
{
    const std::string name = "_RAVLET_SELECTION_" + std::to_string(index);
    return XInternAtom(m_display, name.c_str(), False);
}

bool ClipboardWireX11::wire_compound_to_utf8(std::string_view compound, ClipboardText& into)
{
    // Xlib converts locally; it wants a writable buffer, which is wiped with the copy.
    ClipboardText copy(compound);
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(copy.view().data()));
    property.encoding = m_compound_text;
    property.format = 8;
    property.nitems = copy.size();
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(m_display, &property, &list, &count) < Success || !list)
        return false;
    // Xlib splits the text at NULs; the reader cut it at the first, so there is one piece.
    if (count > 0) {
        into.reserve(std::strlen(list[0]));
        into.append(list[0], std::strlen(list[0]));
    }
    for (int i = 0; i < count; ++i)
        wipe_memory(list[i], std::strlen(list[i]));
    XFreeStringList(list);
    return true;
}

}  // namespace pm::x11
