// A window class for control tests that records the messages controls send or pass to it, and
// answers them with results a test can recognise.
#pragma once

#include "platform/pm.h"

#include <algorithm>
#include <vector>

namespace ravlet_test {

inline constexpr PCSZ k_recording_class = "Test.Recording";

struct RecordedMessage {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
};

// The messages recorded since the last clear(); a test clears it in its set-up.
inline std::vector<RecordedMessage>& recorded()
{
    static std::vector<RecordedMessage> messages;
    return messages;
}

// What the recording procedure answers to a message it records (so a test can see that a
// result was handed back unchanged).
inline ULONG recorded_result(ULONG msg) { return 0x5100 + msg; }

// The messages that are recorded; everything else goes to WinDefWindowProc.
inline bool is_recorded(ULONG msg)
{
    return msg == WM_COMMAND || msg == WM_INITMENU || msg == WM_CONTROL || msg == WM_CLOSE || msg == WM_CHAR ||
           msg >= WM_USER;
}

// Records, then: WM_CHAR goes on to WinDefWindowProc (an application client passes keys it does
// not use on), every other recorded message is answered with recorded_result().
inline MRESULT recording_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!is_recorded(msg))
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    recorded().push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    if (msg == WM_CHAR)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    return MRFROMLONG(recorded_result(msg));
}

// The recorded messages `msg` received by `hwnd`.
inline std::vector<RecordedMessage> recorded_for(HWND hwnd, ULONG msg)
{
    std::vector<RecordedMessage> out;
    std::copy_if(recorded().begin(), recorded().end(), std::back_inserter(out),
                 [&](const RecordedMessage& m) { return m.hwnd == hwnd && m.msg == msg; });
    return out;
}

// Registers the class for `hab`; false when it could not.
inline bool register_recording_class(HAB hab)
{
    return WinRegisterClass(hab, k_recording_class, recording_proc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0);
}

// A hidden frame with a title bar and dialog border whose client records its messages; 0 when
// it cannot be made.
inline HWND create_recording_frame(HAB hab, PCSZ title, HWND* client)
{
    if (!register_recording_class(hab))
        return NULLHANDLE;
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_recording_class, title, 0, 0, 0, client);
}

}  // namespace ravlet_test
