// Small pieces every control needs: its size, the mouse point of a message, a redraw, a scratch
// context for measuring text, and putting text on the clipboard.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/pm.h"

#include <string_view>

namespace pm {

// --- Window and mouse ---------------------------------------------------------------------------

struct WindowSize {
    int cx = 0;
    int cy = 0;
};
// The window's width and height in pixels (from WinQueryWindowRect); 0 x 0 for a bad handle.
WindowSize window_size(HWND hwnd);

// The low / high 16 bits of a message parameter read as signed (mouse coordinates, indexes,
// wheel notches); never fails.
inline int signed_low(MPARAM mp) { return static_cast<SHORT>(SHORT1FROMMP(mp)); }
inline int signed_high(MPARAM mp) { return static_cast<SHORT>(SHORT2FROMMP(mp)); }

// The pointer position of a mouse message's mp1 in the window's coordinates (lower-left
// origin); never fails.
inline POINTL mouse_position(MPARAM mp1) { return {signed_low(mp1), signed_high(mp1)}; }

// A point in the window as cairo draws it: origin at the top-left corner, y down.
struct TopDownPoint {
    int x = 0;
    int y = 0;
};
// The pointer position of a mouse message's mp1 in cairo's top-down coordinates (y has no
// meaning for a bad handle).
TopDownPoint top_down_mouse_point(HWND hwnd, MPARAM mp1);

// True when a point in the window's coordinates lies inside the window; false for a bad handle.
bool window_contains(HWND hwnd, POINTL p);

// Marks the whole window for repainting (without its children's areas being erased); does
// nothing for a bad handle.
inline void redraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

// --- Text measuring -----------------------------------------------------------------------------

// A cairo context on a 1 x 1 image, for laying out and measuring text outside WM_PAINT.
class MeasureContext {
public:
    MeasureContext();
    // The context; cairo hands back a context in an error state rather than none, and pango
    // then makes no layout.
    cairo_t* get() const { return m_cr.get(); }

private:
    ImagePtr m_image;
    ContextPtr m_cr;
};

// --- Clipboard ----------------------------------------------------------------------------------

// Puts `text` on the clipboard as CF_TEXT in shared memory the clipboard takes over, replacing
// what it held; false when the memory or the clipboard could not be had (nothing changed) or
// the clipboard refused the text (the clipboard is then empty).
bool put_clipboard_text(HAB hab, std::string_view text);

}  // namespace pm
