// Moving text between the system clipboard and the history: capture, publish, viewer role.
#include "platform/clipboard_exchange.h"

#include "history/history_store.h"

#include <cstring>

bool g_publishing = false;

int clipboard_capture(HAB hab)
{
    if (!WinOpenClipbrd(hab))
        return 0;

    int result = 0;
    const char* text = reinterpret_cast<const char*>(WinQueryClipbrdData(hab, CF_TEXT));
    // Only a text that ends within TEXT_LIMIT bytes is looked at; strnlen never reads past the
    // terminator, so a short text is not overrun.
    if (text != nullptr && strnlen(text, TEXT_LIMIT) < TEXT_LIMIT)
        result = history_add(text);

    WinCloseClipbrd(hab);
    return result;
}

bool clipboard_publish(HAB hab, const char* text)
{
    const size_t len = std::strlen(text);

    // 1. Shared memory the clipboard can take over.
    void* object = nullptr;
    if (DosAllocSharedMem(&object, nullptr, static_cast<ULONG>(len + 1),
                          PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE) != NO_ERROR)
        return false;

    // 2. The copy, terminator included.
    std::memcpy(object, text, len + 1);

    // 3. The clipboard; when another program holds it, the object goes back.
    if (!WinOpenClipbrd(hab)) {
        DosFreeMem(object);
        return false;
    }

    // 4.-6. Our own change must not be captured by our own viewer.
    g_publishing = true;
    WinEmptyClipbrd(hab);
    const bool accepted = WinSetClipbrdData(hab, reinterpret_cast<ULONG_PTR>(object), CF_TEXT, CFI_POINTER) != FALSE;
    if (!accepted)
        DosFreeMem(object);

    // 7. Closing delivers the change notification while g_publishing still holds.
    WinCloseClipbrd(hab);
    g_publishing = false;
    return accepted;
}

bool clipboard_withdraw(HAB hab, const char* text) { return WinForgetClipbrdText(hab, text) != FALSE; }

int clipboard_reclaim_viewer(HAB hab, HWND client)
{
    if (WinQueryClipbrdViewer(hab) == client)
        return 0;
    WinSetClipbrdViewer(hab, client);
    return clipboard_capture(hab);
}
