// Static text (WC_STATIC): draws its text on the dialog background, one line per line feed,
// centred with DT_CENTER and wrapped at its width with DT_WORDBREAK.
#include "platform/controls/control_kit.h"
#include "platform/controls/standard_controls.h"

#include "platform/core/control_support.h"

#include <algorithm>
#include <string>

namespace pm {

namespace {

// Keeps no state of its own: every paint reads the text, style and enabled state back from the
// window, so static_proc answers a change of text or enabling just by asking for a redraw.
std::string text_of(HWND hwnd)
{
    const LONG length = WinQueryWindowTextLength(hwnd);
    // One byte more than the length leaves room for the terminating NUL; the returned count then
    // trims it. For "OK" the buffer is 3 bytes and ends as 2.
    std::string text(static_cast<std::size_t>(std::max<LONG>(length, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data())));
    return text;
}

MRESULT on_paint(HWND hwnd)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        const Theme& t = theme();
        set_source(cr, t.window);
        cairo_paint(cr);

        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        if (LayoutPtr layout = make_layout(cr, displayable_text(text_of(hwnd)))) {
            // Pango aligns lines within the layout width, so centring needs a width too; DT_CENTER
            // alone therefore also wraps long lines.
            if (style & (DT_WORDBREAK | DT_CENTER)) {
                pango_layout_set_width(layout.get(), window_size(hwnd).cx * PANGO_SCALE);
                pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
            }
            if (style & DT_CENTER)
                pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
            cairo_move_to(cr, 0, 0);
            set_source(cr, WinIsWindowEnabled(hwnd) ? t.text : t.disabled_text);
            pango_cairo_show_layout(cr, layout.get());
        }
    }
    // Stays outside the context check so that WinBeginPaint is paired even when nothing could be
    // drawn.
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

MRESULT on_set_window_params(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    // Default handling comes before the redraw request, and its result goes back to the sender.
    MRESULT result = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    redraw(hwnd);
    return result;
}

}  // namespace

MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: return on_paint(hwnd);
    case WM_SETWINDOWPARAMS: return on_set_window_params(hwnd, mp1, mp2);
    case WM_ENABLE: redraw(hwnd); return MRFROMLONG(0);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
