// A small program of the windowing API for the X11 driver's tests: one frame whose client
// writes every key, button and wheel message it receives on stdout, one line each, so that a
// test can drive it from outside and read back what the driver made of the input.
//
// Lines: "font <the driver's UI font name>" first, then "char <flags> <repeat> <scancode> <char>
// <vkey>" (hex), "button <message> <x> <y>", "wheel <notches>".
#include "platform/core/driver_install.h"
#include "platform/pm.h"

#include <cstdio>

namespace {

const char* button_name(ULONG msg)
{
    switch (msg) {
    case WM_BUTTON1DOWN: return "1down";
    case WM_BUTTON1UP: return "1up";
    case WM_BUTTON1DBLCLK: return "1dblclk";
    case WM_BUTTON2DOWN: return "2down";
    case WM_BUTTON2UP: return "2up";
    case WM_BUTTON2DBLCLK: return "2dblclk";
    case WM_BUTTON3DOWN: return "3down";
    case WM_BUTTON3UP: return "3up";
    case WM_BUTTON3DBLCLK: return "3dblclk";
    default: return nullptr;
    }
}

MRESULT paint(HWND hwnd)
{
    RECTL rect{};
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    WinQueryWindowRect(hwnd, &rect);
    WinFillRect(hps, &rect, CLR_PALEGRAY);
    WinEndPaint(hps);
    return 0;
}

MRESULT report_char(MPARAM mp1, MPARAM mp2)
{
    std::printf("char %04x %02x %02x %04x %02x\n", SHORT1FROMMP(mp1), CHAR3FROMMP(mp1), CHAR4FROMMP(mp1),
                SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    std::fflush(stdout);
    return MRFROMLONG(TRUE);
}

MRESULT report_button(ULONG msg, MPARAM mp1)
{
    std::printf("button %s %d %d\n", button_name(msg), static_cast<SHORT>(SHORT1FROMMP(mp1)),
                static_cast<SHORT>(SHORT2FROMMP(mp1)));
    std::fflush(stdout);
    return MRFROMLONG(TRUE);
}

MRESULT report_wheel(MPARAM mp2)
{
    std::printf("wheel %d\n", static_cast<SHORT>(SHORT1FROMMP(mp2)));
    std::fflush(stdout);
    return MRFROMLONG(TRUE);
}

MRESULT probe_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: return paint(hwnd);
    case WM_CHAR: return report_char(mp1, mp2);
    case WM_MOUSEWHEEL: return report_wheel(mp2);
    default:
        if (button_name(msg))
            return report_button(msg, mp1);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

// The frame's title: "Input probe", or the first argument.
int main(int argc, char** argv)
{
    const HAB hab = WinInitialize(0);
    if (!hab)
        return 1;
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    std::printf("font %s\n", pm::current_driver()->ui_font_name().c_str());
    std::fflush(stdout);
    WinRegisterClass(hab, "Probe.Client", probe_proc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_TASKLIST;
    HWND client = 0;
    const char* title = argc > 1 ? argv[1] : "Input probe";
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Probe.Client", title, 0, 0, 0, &client);
    if (!frame)
        return 1;
    WinSetWindowPos(frame, HWND_TOP, 50, 50, 300, 200, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
    WinSetFocus(HWND_DESKTOP, client);
    QMSG qmsg{};
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
