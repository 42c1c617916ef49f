// Ravlet's entry point: set up the window system, run the main window, wipe the history.
#include "editor/edit_command.h"
#include "history/history_store.h"
#include "mainwin/command_line.h"
#include "mainwin/history_pause.h"
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"
#include "mainwin/ui_language.h"
#include "platform/clipboard_exchange.h"
#include "platform/pm.h"

namespace {

// Title bar, system menu, sizing border, min/max buttons, task list entry; no menu resource:
// the menu bar is built at run time.
constexpr ULONG k_main_frame_flags =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;

}  // namespace

int main(int argc, char** argv)
{
    // 0. The user's language; help, version, a usage error or another Ravlet shown end the
    //    program here.
    use_desktop_language();
    const int early_exit = command_line_start(argc, argv);
    if (early_exit >= 0)
        return early_exit;

    // 1. Without a display there is nothing to run on; the window system has said why.
    HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 1;
    HMQ hmq = WinCreateMsgQueue(hab, 0);

    // 2. The two window classes.
    WinRegisterClass(hab, "Ravlet.Client", main_client_proc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "Ravlet.Edit", editor_client_proc, CS_CLIPCHILDREN | CS_SIZEREDRAW, 0);

    // 3. The main frame.
    ULONG flags = k_main_frame_flags;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Ravlet.Client", "Ravlet6", 0, 0, 0, &client);
    if (frame != NULLHANDLE) {
        // 4.-5. Menu bar and the Copy keys, place, show, activate.
        build_menu(frame);
        attach_copy_keys(frame);
        if (g_paused)
            set_history_paused(client, true);
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 420, 320, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);

        // 6. Viewer of the clipboard; what it holds now becomes the first entry (a paused start
        //    has read nothing).
        WinSetClipbrdViewer(hab, client);
        clipboard_capture(hab);
        list_refresh(0);

        // 7. The message loop.
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);

        // 8. Give up the viewer role before the window goes.
        WinSetClipbrdViewer(hab, NULLHANDLE);
        detach_copy_keys(frame);
        WinDestroyWindow(frame);
    }

    // 9. Every entry is wiped, also when the frame could not be made.
    history_clear();

    // 10. Close the message queue and end the window system.
    WinDestroyMsgQueue(hmq);
    return WinTerminate(hab) ? 0 : 1;
}
