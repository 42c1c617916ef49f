// A window property's value as the clipboard bridge fetched it, with a bound on what is fetched and
// the bytes wiped before they are freed.
#pragma once

#include <X11/X.h>
#include <X11/Xlib.h>

#include <cstddef>

namespace pm::x11 {

class ClipboardProperty {
public:
    // Frees the fetched items (Xlib's XFree for a real read).
    using Release = int (*)(void*);

    // A failed read: ok() is false.
    ClipboardProperty() = default;
    // Fetches at most `max_units` 32-bit units of `property` on `window`, only when it is of type
    // `type` (AnyPropertyType: of any type). ok() is false when the request failed; type() is
    // None when the property does not exist; a property of another type is told (its type,
    // format and size) without its bytes.
    ClipboardProperty(Display* display, Window window, Atom property, long max_units, Atom type = AnyPropertyType);
    // Takes `data` (count items of `format`, NUL-terminated as Xlib's are, or null), to be wiped
    // and given to `release`; `after` bytes of the property were not fetched.
    ClipboardProperty(Atom type, int format, unsigned long count, unsigned long after, unsigned char* data,
                      Release release);
    ~ClipboardProperty();
    ClipboardProperty(ClipboardProperty&& other) noexcept;
    ClipboardProperty& operator=(ClipboardProperty&& other) noexcept;
    ClipboardProperty(const ClipboardProperty&) = delete;
    ClipboardProperty& operator=(const ClipboardProperty&) = delete;

    // False when the request failed (the window is gone).
    bool ok() const { return m_ok; }
    // The property's type, None when it does not exist.
    Atom type() const { return m_type; }
    // 8, 16 or 32; 0 when it does not exist.
    int format() const { return m_format; }
    // Items fetched (bytes, 16-bit or 32-bit items by format).
    unsigned long count() const { return m_count; }
    // True when the property holds more than was fetched.
    bool more() const { return m_after > 0; }
    // Format 8 items (Xlib adds a NUL after them).
    const char* bytes() const { return reinterpret_cast<const char*>(m_data); }
    // Format 32 items, which Xlib hands out as longs.
    const long* longs() const { return reinterpret_cast<const long*>(m_data); }

private:
    void release();

    bool m_ok = false;
    Atom m_type = None;
    int m_format = 0;
    unsigned long m_count = 0;
    unsigned long m_after = 0;
    unsigned char* m_data = nullptr;
    Release m_release = nullptr;
};

}  // namespace pm::x11
