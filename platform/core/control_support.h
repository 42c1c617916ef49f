// What the standard controls need of the window system beyond pm.h: per-window state, a cairo
// context for painting, the theme and pango text helpers.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/core/accessibility_seam.h"
#include "platform/drivers/driver.h"
#include "platform/pm.h"
#include "platform/privacy/wiped_text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace pm {

// State a control keeps for one window. The window owns it and destroys it after WM_DESTROY.
struct ControlData {
    virtual ~ControlData() = default;
};

// Hands `data` to the window; replaces what it had. False for a stale handle (data is dropped).
bool attach_control_data(HWND hwnd, std::unique_ptr<ControlData> data);
// The window's data, or nullptr.
ControlData* find_control_data(HWND hwnd);
template <class T> T* control_data(HWND hwnd) { return dynamic_cast<T*>(find_control_data(hwnd)); }

// The cairo context of a presentation space from WinBeginPaint, nullptr for a bad one. Unlike
// the API's coordinates, it is set up the way cairo draws: origin at the window's top-left
// corner, y down, one unit a pixel; it is clipped to the window and to the area being painted.
cairo_t* paint_context(HPS hps);

// The FCF_* a frame was created with (0 for any other window).
ULONG frame_flags(HWND frame);

// Converts a mouse position from a window message (lower-left origin) to cairo's top-down y.
inline int top_down_y(HWND hwnd, int y)
{
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    return r.yTop - 1 - y;
}

// --- Keys ------------------------------------------------------------------------------------
// The characters the key of the WM_CHAR being handled gives in the keyboard's other groups, in
// their order (0 where none): a mnemonic that the active group's character does not name may be
// named through them.
const OtherGroupChars& key_other_groups();

// --- Accessibility ---------------------------------------------------------------------------
// True while the desktop's accessibility bridge is registered: a control tells it of its changes
// only then.
bool accessibility_listening();
// Tells the bridge of a change inside a control; nothing while it is not registered.
void tell_accessibility(const AccessibleChange& change);

// --- Theme ----------------------------------------------------------------------------------
// Colours as r, g, b in 0..1.
struct Rgb {
    double r, g, b;
};
struct Theme {
    Rgb window;  // dialog and frame background
    Rgb field;   // list and edit background
    Rgb dialog;  // the fill of dialogs that ask for it (CLR_PALEGRAY)
    Rgb text;
    Rgb disabled_text;
    Rgb selection;  // selected item / selected text background (focused)
    Rgb selection_text;
    Rgb selection_unfocused;
    Rgb border;
    Rgb focus_ring;
    Rgb button;
    Rgb button_default_border;
    Rgb scrollbar_track;
    Rgb scrollbar_thumb;
    Rgb menu_bar;
    Rgb menu_highlight;
    Rgb menu_highlight_text;
};
// The palette of the desktop's colour scheme, as the window system follows it (light before
// WinInitialize).
const Theme& theme();
// The palette of one colour scheme.
const Theme& theme_of(ColorScheme scheme);
void set_source(cairo_t* cr, const Rgb& c);
// The RGB of a CLR_* index (CLR_PALEGRAY is 15).
Rgb color_from_index(LONG clr);

// --- Text -----------------------------------------------------------------------------------
// The desktop's UI font (fontconfig's default sans, DejaVu Sans where none is named), 10 pt.
const PangoFontDescription* ui_font();
// Bytes made safe for pango: valid UTF-8 passes unchanged, every invalid byte becomes U+FFFD.
// The list box shows clipboard text through it, so the result is a wiping text.
WipedText displayable_text(std::string_view bytes);
// A layout of `text` (already displayable) in the UI font for drawing on `cr`.
LayoutPtr make_layout(cairo_t* cr, std::string_view text);
// Height in pixels of one line of UI text.
int line_height();

}  // namespace pm
