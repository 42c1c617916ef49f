// The editor's text control: set up with an entry's text, Enter and Esc turned into OK and
// Cancel, and the edited text read back.
#include "editor/editor_text.h"

#include "history/history_store.h"

#include <cstring>

PFNWP g_mle_default_proc = nullptr;

void mle_setup(HWND mle, const char* start_text)
{
    g_mle_default_proc = WinSubclassWindow(mle, mle_key_filter);
    WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), MPVOID);
    WinSendMsg(mle, MLM_SETTEXTLIMIT, MPFROMLONG(EDITOR_TEXT_LIMIT), MPVOID);

    const ULONG length = static_cast<ULONG>(std::strlen(start_text));
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(start_text), MPFROMLONG(length));
    IPT insertion_point = 0;
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&insertion_point), MPFROMLONG(length));
}

MRESULT mle_key_filter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CHAR) {
        const USHORT flags = SHORT1FROMMP(mp1);
        const USHORT vkey = SHORT2FROMMP(mp2);
        if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP)) {
            if (vkey == VK_NEWLINE || vkey == VK_ENTER) {
                if (flags & KC_CTRL) {
                    // The control sees a plain Enter and starts a new line.
                    const ULONG plain = LONGFROMMP(mp1) & ~static_cast<ULONG>(KC_CTRL);
                    return g_mle_default_proc(hwnd, msg, MPFROMLONG(plain), mp2);
                }
                WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_COMMAND, MPFROMSHORT(ID_EDITOR_OK), MPVOID);
                return MRFROMLONG(TRUE);
            }
            if (vkey == VK_ESC) {
                WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_COMMAND, MPFROMSHORT(ID_EDITOR_CANCEL), MPVOID);
                return MRFROMLONG(TRUE);
            }
        }
    }
    return g_mle_default_proc(hwnd, msg, mp1, mp2);
}

char* read_editor_text(HWND mle)
{
    // 1.-2. The length in the plain-text format.
    const LONG n = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(mle, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(static_cast<ULONG>(-1)))));
    if (n <= 0)
        return nullptr;

    // 3. A buffer with room for the terminator, from the history's allocator: the caller gives it
    // back with wipe_and_free.
    char* buffer = allocate_text(static_cast<size_t>(n) + 1);
    if (buffer == nullptr)
        return nullptr;

    // 4.-5. Export; the count the control gives back never places the terminator past n.
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(static_cast<ULONG>(n)));
    ULONG count = static_cast<ULONG>(n);
    IPT insertion_point = 0;
    WinSendMsg(mle, MLM_EXPORT, MPFROMP(&insertion_point), MPFROMP(&count));
    if (count > static_cast<ULONG>(n))
        count = static_cast<ULONG>(n);
    buffer[count] = '\0';

    // 6. A text that is not empty is the result.
    if (buffer[0] != '\0')
        return buffer;

    // 7. A second reading through the window text.
    ULONG length = static_cast<ULONG>(WinQueryWindowText(mle, n + 1, buffer));
    if (length > static_cast<ULONG>(n))
        length = static_cast<ULONG>(n);
    buffer[length] = '\0';
    return buffer;
}
