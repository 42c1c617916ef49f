// The modal editor window: a frame over the main window with the text control and OK/Cancel.
#include "editor/edit_command.h"

#include "editor/editor_text.h"
#include "mainwin/ui_language.h"

bool g_edit_done = false;

namespace {

// Title bar and dialog border: no system menu, no sizing, no task-list entry.
constexpr ULONG k_editor_frame_flags = FCF_TITLEBAR | FCF_DLGBORDER;

// id, class, text, style: the editor client's children.
struct ChildSpec {
    ULONG id;
    PCSZ window_class;
    PCSZ text;
    ULONG style;
};

const ChildSpec k_text_control = {ID_EDITOR_TEXT, WC_MLE, "", WS_VISIBLE | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL};
const ChildSpec k_buttons[] = {
    {ID_EDITOR_OK, WC_BUTTON, N_("OK"), WS_VISIBLE | BS_DEFAULT},
    {ID_EDITOR_CANCEL, WC_BUTTON, N_("Cancel"), WS_VISIBLE},
};

HWND create_child(HWND client, const ChildSpec& desc)
{
    // An empty text is no text to translate (gettext would give the catalog's header for it).
    const char* text = desc.text[0] ? gettext(desc.text) : desc.text;
    return WinCreateWindow(client, desc.window_class, text, desc.style, 0, 0, 0, 0, client, HWND_TOP, desc.id, nullptr,
                           nullptr);
}

MRESULT editor_create(HWND hwnd)
{
    HWND mle = create_child(hwnd, k_text_control);
    if (mle != NULLHANDLE)
        mle_setup(mle, g_edit_start);
    for (const ChildSpec& button : k_buttons)
        create_child(hwnd, button);
    WinSetFocus(HWND_DESKTOP, mle);
    return MRFROMLONG(0);
}

MRESULT editor_size(HWND hwnd, MPARAM mp2)
{
    const LONG cx = SHORT1FROMMP(mp2);
    const LONG cy = SHORT2FROMMP(mp2);
    const LONG half = cx / 2;
    HWND mle = WinWindowFromID(hwnd, ID_EDITOR_TEXT);
    HWND ok = WinWindowFromID(hwnd, ID_EDITOR_OK);
    HWND cancel = WinWindowFromID(hwnd, ID_EDITOR_CANCEL);
    if (mle != NULLHANDLE && ok != NULLHANDLE && cancel != NULLHANDLE) {
        // Buttons 10 pixels above the bottom, side by side around the middle; the text fills
        // the rest with a 10-pixel margin.
        WinSetWindowPos(mle, NULLHANDLE, 10, 48, cx - 20, cy - 58, SWP_MOVE | SWP_SIZE);
        WinSetWindowPos(ok, NULLHANDLE, half - 86, 10, 80, 28, SWP_MOVE | SWP_SIZE);
        WinSetWindowPos(cancel, NULLHANDLE, half + 6, 10, 80, 28, SWP_MOVE | SWP_SIZE);
    }
    return MRFROMLONG(0);
}

MRESULT editor_setfocus(HWND hwnd, MPARAM mp2)
{
    if (SHORT1FROMMP(mp2) != 0)
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, ID_EDITOR_TEXT));
    return MRFROMLONG(0);
}

void take_text(HWND hwnd)
{
    char* text = read_editor_text(WinWindowFromID(hwnd, ID_EDITOR_TEXT));
    g_edit_result = text;
    g_edit_ok = text != nullptr;
    g_edit_done = true;
}

MRESULT editor_command(HWND hwnd, USHORT id)
{
    if (id == ID_EDITOR_OK)
        take_text(hwnd);
    else if (id == ID_EDITOR_CANCEL)
        g_edit_done = true;
    return MRFROMLONG(0);
}

MRESULT editor_paint(HWND hwnd)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    RECTL rect;
    WinQueryWindowRect(hwnd, &rect);
    WinFillRect(hps, &rect, CLR_PALEGRAY);
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

MRESULT editor_char(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
        g_edit_done = true;
        return MRFROMLONG(1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

MRESULT editor_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return editor_create(hwnd);
    case WM_SIZE: return editor_size(hwnd, mp2);
    case WM_SETFOCUS: return editor_setfocus(hwnd, mp2);
    case WM_COMMAND: return editor_command(hwnd, SHORT1FROMMP(mp1));
    case WM_CLOSE: g_edit_done = true; return MRFROMLONG(0);
    case WM_PAINT: return editor_paint(hwnd);
    case WM_CHAR: return editor_char(hwnd, msg, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void run_editor(HWND client, const char* window_class, const char* title, LONG width, LONG height)
{
    // 1.-2. The anchor block and the main frame; the editor is not done yet.
    HAB hab = WinQueryAnchorBlock(client);
    HWND main_frame = WinQueryWindow(client, QW_PARENT);
    g_edit_done = false;

    // 3. The client's WM_CREATE (text control, buttons, focus) runs inside this call.
    ULONG flags = k_editor_frame_flags;
    HWND editor_client = NULLHANDLE;
    HWND editor_frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, window_class, title, 0, 0, 0, &editor_client);
    if (editor_frame == NULLHANDLE)
        return;

    // 4.-5. Owned by the main frame, centred on it.
    WinSetOwner(editor_frame, main_frame);
    SWP main_pos;
    WinQueryWindowPos(main_frame, &main_pos);
    WinSetWindowPos(editor_frame, HWND_TOP, main_pos.x + (main_pos.cx - width) / 2,
                    main_pos.y + (main_pos.cy - height) / 2, width, height,
                    SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);

    // 6.-7. Modal: the nested loop dispatches every message of the thread, so the main window
    // goes on capturing the clipboard.
    WinEnableWindow(main_frame, FALSE);
    QMSG qmsg;
    while (!g_edit_done) {
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            WinPostMsg(main_frame, WM_QUIT, MPVOID, MPVOID);
            break;
        }
        WinDispatchMsg(hab, &qmsg);
    }

    // 8. Back to the main frame, enabled and active again.
    WinEnableWindow(main_frame, TRUE);
    WinDestroyWindow(editor_frame);
    WinSetActiveWindow(HWND_DESKTOP, main_frame);
}
