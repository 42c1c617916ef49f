// The window procedures of the predefined classes (registered by register_standard_controls).
#pragma once

#include "platform/core/predefined_classes.h"
#include "platform/pm.h"

namespace pm {

MRESULT frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);    // frame.cpp
MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);   // push_button.cpp
MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);   // static_text.cpp
MRESULT listbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // list_box.cpp
MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);     // menu.cpp
MRESULT mle_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);      // mle.cpp

MRESULT message_box_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // message_box.cpp

}  // namespace pm
