// Type-to-filter in the main window: the list box subclassed for the typed keys, the filter field
// below it, and the client's layout of the two.
#include "mainwin/list_filter.h"

#include "mainwin/main_window.h"

HWND g_filter_field = NULLHANDLE;

namespace {

// The window procedures the subclasses pass everything else on to.
PFNWP g_list_box_default_proc = nullptr;
PFNWP g_filter_field_default_proc = nullptr;

// Space above and below the field's line of text, with its border.
constexpr LONG k_field_padding = 6;

// A character typed as text, by the editor's rule: no Ctrl and no Alt, or both (AltGr on some
// keyboards); not a dead key's accent alone, which the next key completes; no control character.
// Halves of a character beyond U+FFFF come one message each and are text too.
bool is_typed_text(USHORT flags, USHORT ch)
{
    if (!(flags & KC_CHAR) || (flags & (KC_KEYUP | KC_DEADKEY)))
        return false;
    const USHORT mods = flags & (KC_CTRL | KC_ALT);
    if (mods != 0 && mods != (KC_CTRL | KC_ALT))
        return false;
    return ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0);
}

bool is_backspace(USHORT flags, USHORT vk)
{
    return (flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP) && vk == VK_BACKSPACE;
}

void show_field(HWND client, bool shown)
{
    WinShowWindow(g_filter_field, shown ? TRUE : FALSE);
    layout_client(client);
}

// The list box: typed text goes to the filter field, Backspace too while there is a filter;
// everything else is the list box's own.
MRESULT filter_list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CHAR) {
        const USHORT flags = SHORT1FROMMP(mp1);
        if (is_typed_text(flags, SHORT1FROMMP(mp2)) || (filter_active() && is_backspace(flags, SHORT2FROMMP(mp2)))) {
            if (!filter_active())
                show_field(WinQueryWindow(hwnd, QW_OWNER), true);
            // The field types it as the editor does (its change notification refilters the list).
            WinSendMsg(g_filter_field, WM_CHAR, mp1, mp2);
            return MRFROMLONG(TRUE);
        }
    }
    return g_list_box_default_proc(hwnd, msg, mp1, mp2);
}

// The field shows the filter and takes no focus: a click on it leaves the keys with the list.
MRESULT filter_field_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN: WinSetFocus(HWND_DESKTOP, g_list_box); return MRFROMLONG(TRUE);
    default: return g_filter_field_default_proc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

void filter_setup(HWND client)
{
    if (g_list_box == NULLHANDLE)
        return;
    g_filter_field = WinCreateWindow(client, WC_MLE, "", MLS_BORDER | MLS_IGNORETAB, 0, 0, 0, 0, client, HWND_TOP,
                                     ID_FILTER_FIELD, nullptr, nullptr);
    if (g_filter_field == NULLHANDLE)
        return;
    WinSendMsg(g_filter_field, MLM_SETTEXTLIMIT, MPFROMLONG(FILTER_TEXT_LIMIT), MPVOID);
    g_filter_field_default_proc = WinSubclassWindow(g_filter_field, filter_field_proc);
    g_list_box_default_proc = WinSubclassWindow(g_list_box, filter_list_proc);
}

bool filter_active() { return g_filter_field != NULLHANDLE && WinIsWindowVisible(g_filter_field); }

void filter_text(char* buffer, LONG size)
{
    if (size <= 0)
        return;
    buffer[0] = '\0';
    if (filter_active())
        WinQueryWindowText(g_filter_field, size, buffer);
}

bool filter_matches(const char* text, const char* filter) { return WinFindFoldedText(text, filter) != FALSE; }

void filter_clear(HWND client)
{
    if (!filter_active())
        return;
    const char* selected = list_selected_entry();
    // Hidden first: the field's notice of its emptied text then finds no filter to clear.
    show_field(client, false);
    WinSetWindowText(g_filter_field, "");
    list_refresh_keeping(selected);
}

void filter_changed(HWND client)
{
    if (!filter_active())
        return;
    if (WinQueryWindowTextLength(g_filter_field) == 0) {
        filter_clear(client);
        return;
    }
    list_refresh(0);
}

void layout_client(HWND client)
{
    RECTL rect{};
    WinQueryWindowRect(client, &rect);
    const LONG cx = rect.xRight - rect.xLeft;
    const LONG cy = rect.yTop - rect.yBottom;
    LONG field = 0;
    if (filter_active()) {
        field = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) + k_field_padding;
        if (field > cy)
            field = cy;
        WinSetWindowPos(g_filter_field, NULLHANDLE, 0, 0, cx, field, SWP_MOVE | SWP_SIZE);
    }
    if (g_list_box != NULLHANDLE)
        WinSetWindowPos(g_list_box, NULLHANDLE, 0, field, cx, cy - field, SWP_MOVE | SWP_SIZE);
}
