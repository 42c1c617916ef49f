// The windowing API the application sees: handles, messages, constants and the Win*/Dos* calls.
//
// This is Ravlet's own Presentation-Manager-style API. Values marked "fixed" are the ones the
// application relies on; the others are this layer's own choices, kept here and nowhere else.
// Coordinates: origin at the lower-left corner, y grows upwards, in
// pixels, relative to the window's parent (the screen for top-level windows).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------------

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using ERRORID = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PCH = char*;
using PVOID = void*;
using PPVOID = void**;
using PULONG = ULONG*;
using PLONG = LONG*;
using ULONG_PTR = std::uintptr_t;  // clipboard data: an address

using LHANDLE = ULONG;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HWND = LHANDLE;
using HPS = LHANDLE;
using HMODULE = LHANDLE;
using PHWND = HWND*;

// Message parameters and results carry 32 bits of value (low and high 16-bit halves) or an
// address, so they are pointer-sized.
using MPARAM = void*;
using MRESULT = void*;

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Macros, not constants, and defined exactly as glib and Xlib-adjacent headers define them, so
// that whichever header comes first the others see the same values and no redefinition.
#ifndef FALSE
#define FALSE (0)
#endif
#ifndef TRUE
#define TRUE (!FALSE)
#endif
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INVALID_ADDRESS = 487;

struct POINTL {
    LONG x;
    LONG y;
};
using PPOINTL = POINTL*;

// A rectangle: xLeft and yBottom inside, xRight and yTop just outside.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
using PRECTL = RECTL*;

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
using PQMSG = QMSG*;

// An accelerator: a key that a frame turns into a command before the focus window sees it.
struct ACCEL {
    USHORT fs;   // AF_*: what `key` is and which shift keys must be down
    USHORT key;  // a character (AF_CHAR) or a VK_* (AF_VIRTUALKEY)
    USHORT cmd;  // the WM_COMMAND id sent to the frame
};
using PACCEL = ACCEL*;
// A table of accelerators as the caller lays it out: cAccel entries from aaccel on (the block
// is allocated with room for all of them).
struct ACCELTABLE {
    USHORT cAccel;
    USHORT codepage;
    ACCEL aaccel[1];
};
using PACCELTABLE = ACCELTABLE*;
using HACCEL = LHANDLE;

// Position, size and state of a window (WinQueryWindowPos / WinSetWindowPos).
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
using PSWP = SWP*;

// WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS exchange the window text through this record.
// Query with WPM_CCHTEXT: the window sets cchText to its text's length. Query with WPM_TEXT:
// pszText has room for cchText bytes and a terminator; the window copies at most cchText bytes,
// terminates them and sets cchText to the number copied. Set with WPM_TEXT: pszText is the new
// text, cchText its length in bytes when WPM_CCHTEXT is set too (else up to the terminator).
// WinQueryWindowText, WinQueryWindowTextLength and WinSetWindowText go through these messages,
// so a control may answer for text it keeps itself; WinDefWindowProc answers from the text the
// window system keeps.
struct WNDPARAMS {
    ULONG fsStatus;  // WPM_* bits: which fields are asked for or given
    ULONG cchText;   // text length in bytes (terminator not counted)
    PSZ pszText;     // text buffer
};
using PWNDPARAMS = WNDPARAMS*;
inline constexpr ULONG WPM_TEXT = 0x0001;
inline constexpr ULONG WPM_CCHTEXT = 0x0008;

// A menu item record (MM_INSERTITEM, MM_QUERYITEM).
struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};
using PMENUITEM = MENUITEM*;

// Multi-line edit insertion points and counts (MLM_IMPORT, MLM_EXPORT).
using IPT = LONG;
using PIPT = IPT*;

// ---------------------------------------------------------------------------------------------
// Packing and unpacking message parameters
// ---------------------------------------------------------------------------------------------

inline constexpr MPARAM MPVOID = nullptr;

inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND h) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(h)); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi)
{
    return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
// Low half: a 16-bit flag word; high half: two bytes (repeat count, scan code) as WM_CHAR packs them.
inline MPARAM MPFROMSH2CH(USHORT s, UCHAR c1, UCHAR c2) { return MPFROM2SHORT(s, static_cast<USHORT>(c1 | (c2 << 8))); }

inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline UCHAR CHAR3FROMMP(MPARAM mp) { return static_cast<UCHAR>((LONGFROMMP(mp) >> 16) & 0xFF); }
inline UCHAR CHAR4FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 24); }

inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return MRFROMLONG(s); }
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi)
{
    return MRFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) & 0xFFFF); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) >> 16); }

// WM_CHAR: flags in the low half of mp1, repeat count and scan code in its high half;
// character in the low half of mp2, virtual key in its high half.

// ---------------------------------------------------------------------------------------------
// Handles and window query codes
// ---------------------------------------------------------------------------------------------

inline constexpr HWND NULLHANDLE = 0;
inline constexpr HWND HWND_DESKTOP = 1;  // fixed
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;  // fixed
inline constexpr HWND HWND_BOTTOM = 4;

inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;  // fixed
inline constexpr LONG QW_FRAMEOWNER = 8;

// Ids of a frame's standard children.
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_MINMAX = 0x8004;
inline constexpr ULONG FID_MENU = 0x8005;  // fixed
inline constexpr ULONG FID_VERTSCROLL = 0x8006;
inline constexpr ULONG FID_HORZSCROLL = 0x8007;
inline constexpr ULONG FID_CLIENT = 0x8008;

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;  // fixed; mp1 control data, mp2 unused
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;  // mp1 TRUE when enabled
inline constexpr ULONG WM_SHOW = 0x0005;    // mp1 TRUE when shown
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;               // fixed; mp1 old (cx, cy), mp2 new (cx, cy)
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B;    // mp1 PWNDPARAMS; result TRUE when taken
inline constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000C;  // mp1 PWNDPARAMS; result TRUE when answered
inline constexpr ULONG WM_ACTIVATE = 0x000D;           // mp1 TRUE when activated, mp2 the frame
inline constexpr ULONG WM_SETFOCUS = 0x000F;           // fixed; mp1 the other window, mp2 TRUE when gained
inline constexpr ULONG WM_COMMAND = 0x0020;            // fixed; mp1 low: id; mp2 low: CMDSRC_*
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;         // mp1 low: SC_*
inline constexpr ULONG WM_PAINT = 0x0023;              // fixed
inline constexpr ULONG WM_TIMER = 0x0024;              // mp1 low: timer id
inline constexpr ULONG WM_CLOSE = 0x0029;              // fixed
inline constexpr ULONG WM_QUIT = 0x002A;               // fixed
inline constexpr ULONG WM_CONTROL = 0x0030;            // fixed; mp1 (id, notify code), mp2 control data
inline constexpr ULONG WM_VSCROLL = 0x0031;
inline constexpr ULONG WM_HSCROLL = 0x0032;
inline constexpr ULONG WM_INITMENU = 0x0033;  // fixed; mp1 low: menu id, mp2 menu window
inline constexpr ULONG WM_MENUSELECT = 0x0034;
inline constexpr ULONG WM_MENUEND = 0x0035;        // mp1 low: menu id, mp2 menu window
inline constexpr ULONG WM_UPDATEFRAME = 0x0042;    // fixed; mp1 FCF_* that changed
inline constexpr ULONG WM_DRAWCLIPBOARD = 0x0067;  // fixed
// This layer's own: sent to the clipboard viewer when the user asks from outside the program (a
// second start with --pause or --resume) that reading the clipboard pause (mp1 TRUE) or resume
// (mp1 FALSE). The viewer decides, with WinSetClipbrdPaused; the result is 0.
inline constexpr ULONG WM_PAUSECLIPBOARD = 0x0068;
// The end of a WinPasteToPrevious (this layer's own): mp1 PASTE_DONE or the reason it failed.
inline constexpr ULONG WM_PASTED = 0x0069;
// Mouse: mp1 = (x, y) in the window (signed 16-bit halves), mp2 = (hit test, KC_* of the shift keys).
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
inline constexpr ULONG WM_BUTTON3DOWN = 0x0077;
inline constexpr ULONG WM_BUTTON3UP = 0x0078;
inline constexpr ULONG WM_BUTTON3DBLCLK = 0x0079;
inline constexpr ULONG WM_CHAR = 0x007A;  // fixed
// Wheel (this layer's own): mp1 = (x, y) as for the mouse, mp2 low = signed notches (positive:
// away from the user, i.e. scroll up), mp2 high = KC_* of the shift keys. Unprocessed, it goes to
// the owner like WM_CHAR.
inline constexpr ULONG WM_MOUSEWHEEL = 0x007B;
inline constexpr ULONG WM_USER = 0x1000;

// Sources of a WM_COMMAND (low half of mp2).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// WM_SYSCOMMAND codes.
inline constexpr USHORT SC_CLOSE = 0x8004;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_RESTORE = 0x8008;

// ---------------------------------------------------------------------------------------------
// Keyboard: WM_CHAR flags (low half of mp1) and virtual keys (high half of mp2)
// ---------------------------------------------------------------------------------------------
//
// Text is UTF-8 on this platform. A typed character comes as KC_CHAR with its Unicode code point
// in the low half of mp2; a code point above U+FFFF comes as two WM_CHAR messages carrying its
// UTF-16 surrogates, high one first.

inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;  // fixed
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;  // fixed
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;  // fixed
inline constexpr USHORT KC_PREVDOWN = 0x0080;
inline constexpr USHORT KC_LONEKEY = 0x0100;
inline constexpr USHORT KC_DEADKEY = 0x0200;
inline constexpr USHORT KC_COMPOSITE = 0x0400;
inline constexpr USHORT KC_INVALIDCOMP = 0x0800;
inline constexpr USHORT KC_TOGGLE = 0x1000;
inline constexpr USHORT KC_INVALIDCHAR = 0x2000;

// Accelerator flags (ACCEL.fs). The shift bits are those of KC_*, and must match the key's
// shift state exactly; an AF_CHAR letter matches in either case, so Caps Lock does not matter.
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

inline constexpr USHORT VK_BUTTON1 = 0x01;
inline constexpr USHORT VK_BUTTON2 = 0x02;
inline constexpr USHORT VK_BUTTON3 = 0x03;
inline constexpr USHORT VK_BREAK = 0x04;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_NEWLINE = 0x08;  // fixed: the main Return key
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ALTGRAF = 0x0C;
inline constexpr USHORT VK_PAUSE = 0x0D;
inline constexpr USHORT VK_CAPSLOCK = 0x0E;
inline constexpr USHORT VK_ESC = 0x0F;  // fixed
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_PRINTSCRN = 0x19;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;  // fixed
inline constexpr USHORT VK_SCRLLOCK = 0x1C;
inline constexpr USHORT VK_NUMLOCK = 0x1D;
inline constexpr USHORT VK_ENTER = 0x1E;  // fixed: Enter on the numeric pad
inline constexpr USHORT VK_SYSRQ = 0x1F;
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F2 = 0x21;  // fixed
inline constexpr USHORT VK_F3 = 0x22;
inline constexpr USHORT VK_F4 = 0x23;
inline constexpr USHORT VK_F5 = 0x24;
inline constexpr USHORT VK_F6 = 0x25;
inline constexpr USHORT VK_F7 = 0x26;
inline constexpr USHORT VK_F8 = 0x27;
inline constexpr USHORT VK_F9 = 0x28;
inline constexpr USHORT VK_F10 = 0x29;
inline constexpr USHORT VK_F11 = 0x2A;
inline constexpr USHORT VK_F12 = 0x2B;
inline constexpr USHORT VK_MENU = VK_F10;

// ---------------------------------------------------------------------------------------------
// Window styles, class styles, frame-creation flags
// ---------------------------------------------------------------------------------------------

inline constexpr ULONG WS_VISIBLE = 0x80000000;  // fixed
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;  // fixed
inline constexpr ULONG CS_HITTEST = 0x00000008;
inline constexpr ULONG CS_CLIPCHILDREN = 0x20000000;  // fixed
inline constexpr ULONG CS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG CS_PARENTCLIP = 0x08000000;
inline constexpr ULONG CS_SAVEBITS = 0x04000000;
inline constexpr ULONG CS_SYNCPAINT = 0x02000000;

inline constexpr ULONG FCF_TITLEBAR = 0x00000001;    // fixed
inline constexpr ULONG FCF_SYSMENU = 0x00000002;     // fixed
inline constexpr ULONG FCF_MENU = 0x00000004;        // fixed
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;  // fixed
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;   // fixed
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;   // fixed
inline constexpr ULONG FCF_MINMAX = 0x00000030;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;  // fixed
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;  // fixed

// WinSetWindowPos / SWP.fl
inline constexpr ULONG SWP_SIZE = 0x0001;  // fixed
inline constexpr ULONG SWP_MOVE = 0x0002;  // fixed
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;  // fixed
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;  // fixed
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;  // fixed
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// ---------------------------------------------------------------------------------------------
// Predefined window classes
// ---------------------------------------------------------------------------------------------

inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr PCSZ WC_MENU = "#4";
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr PCSZ WC_LISTBOX = "#7";
inline constexpr PCSZ WC_MLE = "#10";

// List box
inline constexpr ULONG LS_MULTIPLESEL = 0x00000001;
inline constexpr ULONG LS_OWNERDRAW = 0x00000002;
inline constexpr ULONG LS_NOADJUSTPOS = 0x00000004;  // fixed
inline constexpr ULONG LS_HORZSCROLL = 0x00000008;

inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;  // fixed; mp1 position or LIT_*, mp2 text; result index or LIT_ERROR
inline constexpr ULONG LM_SETTOPINDEX = 0x0162;
inline constexpr ULONG LM_DELETEITEM = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;      // fixed; mp1 index or LIT_NONE, mp2 TRUE to select
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;  // fixed; mp1 LIT_FIRST; result index or LIT_NONE
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;  // mp1 (index, buffer size), mp2 buffer; result length
inline constexpr ULONG LM_QUERYTOPINDEX = 0x016A;
inline constexpr ULONG LM_DELETEALL = 0x016E;  // fixed

inline constexpr SHORT LIT_END = -1;  // fixed (0xFFFF)
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;
inline constexpr SHORT LIT_FIRST = -1;  // fixed (0xFFFF)
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr SHORT LIT_MEMERROR = -2;

inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_SCROLL = 4;
inline constexpr USHORT LN_ENTER = 5;  // fixed

// Multi-line edit
inline constexpr ULONG MLS_WORDWRAP = 0x00000001;  // fixed
inline constexpr ULONG MLS_BORDER = 0x00000002;    // fixed
inline constexpr ULONG MLS_VSCROLL = 0x00000004;   // fixed
inline constexpr ULONG MLS_HSCROLL = 0x00000008;
inline constexpr ULONG MLS_READONLY = 0x00000010;
inline constexpr ULONG MLS_IGNORETAB = 0x00000020;

inline constexpr ULONG MLM_SETTEXTLIMIT = 0x01B0;  // fixed; mp1 limit in bytes; result TRUE
inline constexpr ULONG MLM_QUERYTEXTLIMIT = 0x01B1;
inline constexpr ULONG MLM_SETSEL = 0x01B5;           // mp1 anchor, mp2 cursor (byte offsets)
inline constexpr ULONG MLM_QUERYSEL = 0x01B6;         // mp1 MLFQS_*; result the offset
inline constexpr ULONG MLM_QUERYTEXTLENGTH = 0x01B7;  // result the text length in bytes
inline constexpr ULONG MLM_SETREADONLY = 0x01B8;
inline constexpr ULONG MLM_QUERYCHANGED = 0x01B9;
inline constexpr ULONG MLM_SETCHANGED = 0x01BA;
inline constexpr ULONG MLM_FORMAT = 0x01C1;                 // fixed; mp1 MLFIE_*
inline constexpr ULONG MLM_SETIMPORTEXPORT = 0x01C2;        // fixed; mp1 buffer, mp2 size
inline constexpr ULONG MLM_IMPORT = 0x01C3;                 // fixed; mp1 PIPT, mp2 length; result bytes taken
inline constexpr ULONG MLM_EXPORT = 0x01C4;                 // fixed; mp1 PIPT, mp2 PULONG count; result bytes given
inline constexpr ULONG MLM_DELETE = 0x01C6;                 // mp1 start, mp2 length
inline constexpr ULONG MLM_QUERYFORMATTEXTLENGTH = 0x01C8;  // fixed; mp1 start, mp2 length or -1
inline constexpr ULONG MLM_INSERT = 0x01CA;                 // mp1 text: replaces the selection
inline constexpr ULONG MLM_CUT = 0x01D0;
inline constexpr ULONG MLM_COPY = 0x01D1;
inline constexpr ULONG MLM_PASTE = 0x01D2;
inline constexpr ULONG MLM_CLEAR = 0x01D3;
inline constexpr ULONG MLM_UNDO = 0x01D4;
inline constexpr ULONG MLM_QUERYUNDO = 0x01D5;

inline constexpr ULONG MLFIE_CFTEXT = 0;  // fixed
inline constexpr ULONG MLFIE_NOTRANS = 1;
inline constexpr ULONG MLFIE_WINFMT = 2;

inline constexpr ULONG MLFQS_MINMAXSEL = 0;
inline constexpr ULONG MLFQS_MINSEL = 1;
inline constexpr ULONG MLFQS_MAXSEL = 2;
inline constexpr ULONG MLFQS_ANCHORSEL = 3;
inline constexpr ULONG MLFQS_CURSORSEL = 4;

inline constexpr USHORT MLN_CHANGE = 7;  // WM_CONTROL to the owner after the text changed
inline constexpr USHORT MLN_SETFOCUS = 10;
inline constexpr USHORT MLN_KILLFOCUS = 11;
inline constexpr USHORT MLN_OVERFLOW = 1;  // a change was refused by the text limit

// Buttons
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_DEFAULT = 0x0400;  // fixed
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr ULONG BM_CLICK = 0x0120;
inline constexpr ULONG BM_SETDEFAULT = 0x0125;
inline constexpr USHORT BN_CLICKED = 1;

// Static text
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_WORDBREAK = 0x4000;

// Menus
inline constexpr ULONG MS_ACTIONBAR = 0x00000001;  // fixed
inline constexpr ULONG MS_TITLEBUTTON = 0x00000002;
inline constexpr ULONG MS_VERTICALFLIP = 0x00000004;

inline constexpr ULONG MM_INSERTITEM = 0x0180;  // fixed; mp1 PMENUITEM, mp2 text; result position or MIT_ERROR
inline constexpr ULONG MM_DELETEITEM = 0x0181;  // mp1 (id, include submenus)
inline constexpr ULONG MM_QUERYITEM = 0x0182;   // mp1 (id, include submenus), mp2 PMENUITEM
inline constexpr ULONG MM_SETITEM = 0x0183;
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
inline constexpr ULONG MM_STARTMENUMODE = 0x0185;  // mp1 TRUE to open the first pull-down
inline constexpr ULONG MM_ENDMENUMODE = 0x0186;
inline constexpr ULONG MM_QUERYITEMTEXT = 0x018B;  // mp1 (id, buffer size), mp2 buffer; result length
inline constexpr ULONG MM_SETITEMTEXT = 0x018E;
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
inline constexpr ULONG MM_SETITEMATTR = 0x0192;    // fixed; mp1 (id, include submenus), mp2 (mask, value)
inline constexpr ULONG MM_QUERYITEMATTR = 0x0193;  // mp1 (id, include submenus), mp2 mask; result attributes

inline constexpr SHORT MIT_END = -1;  // fixed
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_MEMERROR = -1;
inline constexpr SHORT MIT_ERROR = -1;

inline constexpr USHORT MIS_TEXT = 0x0001;  // fixed
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;  // fixed
inline constexpr USHORT MIS_SUBMENU = 0x0010;    // fixed
inline constexpr USHORT MIS_STATIC = 0x0100;

inline constexpr USHORT MIA_NODISMISS = 0x0020;
inline constexpr USHORT MIA_FRAMED = 0x1000;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;  // fixed
inline constexpr USHORT MIA_HILITED = 0x8000;

// Message boxes
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;  // fixed
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MB_NOICON = 0x0000;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;  // fixed
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_WARNING = 0x0020;
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_INFORMATION = 0x0030;  // fixed
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_ERROR = 0x0040;  // fixed
inline constexpr ULONG MB_DEFBUTTON1 = 0x0000;
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_DEFBUTTON3 = 0x0200;
inline constexpr ULONG MB_APPLMODAL = 0x0000;
inline constexpr ULONG MB_SYSTEMMODAL = 0x1000;
inline constexpr ULONG MB_MOVEABLE = 0x4000;  // fixed

inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;  // fixed
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_ENTER = 9;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Colour indices (WinFillRect).
inline constexpr LONG CLR_FALSE = -5;
inline constexpr LONG CLR_TRUE = -4;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;  // fixed

// System values (WinQuerySysValue).
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_DBLCLKTIME = 1;
inline constexpr LONG SV_CXVSCROLL = 24;
inline constexpr LONG SV_CYMENU = 33;

inline constexpr ULONG WA_WARNING = 0;
inline constexpr ULONG WA_NOTE = 1;
inline constexpr ULONG WA_ERROR = 2;

// Clipboard
inline constexpr ULONG CF_TEXT = 1;  // fixed
inline constexpr ULONG CFI_OWNERFREE = 0x0001;
inline constexpr ULONG CFI_OWNERDISPLAY = 0x0002;
inline constexpr ULONG CFI_POINTER = 0x0400;  // fixed
inline constexpr ULONG CFI_HANDLE = 0x0200;

// Memory
inline constexpr ULONG PAG_READ = 0x0001;   // fixed
inline constexpr ULONG PAG_WRITE = 0x0002;  // fixed
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_GUARD = 0x0008;
inline constexpr ULONG PAG_COMMIT = 0x0010;  // fixed
inline constexpr ULONG OBJ_TILE = 0x0040;
inline constexpr ULONG OBJ_GETTABLE = 0x0100;
inline constexpr ULONG OBJ_GIVEABLE = 0x0200;  // fixed

// ---------------------------------------------------------------------------------------------
// Calls. Each fails with 0 / FALSE (or NULLHANDLE) for a stale or foreign handle.
// ---------------------------------------------------------------------------------------------

// Initialisation and message queues. WinInitialize opens the display; 0 when it cannot.
// A desktop program's start, before WinInitialize (this window system's own call): looks for
// the same program already running on this display and shows it (DSR_ALREADYRUNNING), or
// prepares the display for the next WinInitialize with these options (DSR_RUN, also when no
// display can be opened: WinInitialize then fails and says why). DSR_NODISPLAY: the display
// system pszBackend names cannot be used here (said on stderr).
struct DESKTOPSTART {
    BOOL fMinimized;  // the first frame shown goes straight to the task list
    PCSZ pszHotkey;   // a key such as "Super+V" that shows the program; null or empty: none
    PCSZ pszBackend;  // "x11" or "wayland" to use that one; null or empty: the session's own
    BOOL fPause;      // the running program is asked to pause reading the clipboard, not to show
                      // itself; a program that starts starts paused (see WinSetClipbrdPaused)
    BOOL fResume;     // the running program is asked to resume reading the clipboard
};
using PDESKTOPSTART = DESKTOPSTART*;
inline constexpr ULONG DSR_RUN = 0;
inline constexpr ULONG DSR_ALREADYRUNNING = 1;
inline constexpr ULONG DSR_NODISPLAY = 2;
ULONG WinStartDesktop(const DESKTOPSTART* pStart);

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Window classes and windows.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE hmod, ULONG idResources, PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);  // QWS_ID: the window's id
inline constexpr LONG QWS_ID = -1;
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HAB WinQueryAnchorBlock(HWND hwnd);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);  // QWL_STYLE: the window's style bits
inline constexpr LONG QWL_STYLE = -2;
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);

// Text. WinQueryWindowText copies at most cchBufferMax - 1 bytes and a terminator; returns the
// number of bytes copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// This window system's own call: TRUE when pszPart occurs in pszText once both are case-folded
// (Unicode's full case folding: a capital sigma finds both small ones, "SS" finds a sharp s); a byte
// that is not valid UTF-8 matches only itself. An empty part occurs in every text; FALSE for a
// null pointer. The folded copies are wiped before the call returns.
BOOL WinFindFoldedText(PCSZ pszText, PCSZ pszPart);

// Messages.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
inline constexpr ULONG PM_REMOVE = 1;
inline constexpr ULONG PM_NOREMOVE = 0;
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinQueryMsgTime(HAB hab);

// Accelerator tables. A frame's table is looked at for each key-down WM_CHAR taken from the
// queue for a window inside it (WinGetMsg, WinPeekMsg with PM_REMOVE); a key that matches
// becomes WM_COMMAND (cmd, CMDSRC_ACCELERATOR) to the frame, which passes it to its client.
// Tables belong to the caller until WinDestroyAccelTable; a frame that goes away forgets its own.
HACCEL WinCreateAccelTable(HAB hab, PACCELTABLE pAccelTable);
BOOL WinDestroyAccelTable(HACCEL haccel);
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);  // haccel NULLHANDLE: none
HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame);
// Turns *pqmsg, a WM_CHAR, into the command of a matching accelerator of `haccel` for frame
// `hwnd`; FALSE (and *pqmsg unchanged) when nothing matches.
BOOL WinTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, PQMSG pqmsg);

// Position, size, visibility, state.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// Focus, activation, mouse capture.
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

// Painting.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor);
BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinUpdateWindow(HWND hwnd);

// Timers: WM_TIMER to the window every dtTimeout milliseconds until stopped. Returns the id, 0 on failure.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// Message boxes: modal; returns the MBID_* of the button pressed, MBID_ERROR on failure.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// Clipboard.
BOOL WinOpenClipbrd(HAB hab);
BOOL WinCloseClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
BOOL WinSetClipbrdData(HAB hab, ULONG_PTR ulData, ULONG fmt, ULONG rgfFmtInfo);
ULONG_PTR WinQueryClipbrdData(HAB hab, ULONG fmt);
BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo);
BOOL WinSetClipbrdViewer(HAB hab, HWND hwndNewClipViewer);
// This window system's own call: the text pszText must never be served again (the program
// dropped it). The display forgets a copy it keeps to serve after its owner exits, and empties
// the clipboard when this program serves that text now. TRUE when the clipboard was emptied.
BOOL WinForgetClipbrdText(HAB hab, PCSZ pszText);
HWND WinQueryClipbrdViewer(HAB hab);
// This window system's own calls: while paused, the display asks no other program for the
// clipboard's contents (not even which formats it offers), is no clipboard manager and keeps no
// text to serve after its owner exits; a change another program makes empties the store unread
// (the viewer is still told). Resuming reads nothing until the next change. What this program
// puts on the clipboard is served as always. TRUE when done.
BOOL WinSetClipbrdPaused(HAB hab, BOOL fPaused);
BOOL WinQueryClipbrdPaused(HAB hab);

// Pasting into the window the user came from (this window system's own call). Checks the window
// that was active on the desktop before this program's; when it can be pasted into, hides
// hwndFrame as SWP_MINIMIZE does, makes that window active and, once the display reports it
// active, sends it the desktop's paste key, so that it pastes the clipboard's text (where the
// display has a primary selection, that holds the text until the paste is over, at most 5 s). The
// outcome is posted to hwndNotify as WM_PASTED; on failure hwndFrame is shown and activated
// again first. Keys go to that window alone, and the text itself is never typed. Returns
// PASTE_PENDING when the paste started, else the reason it cannot (nothing was hidden).
ULONG WinPasteToPrevious(HWND hwndFrame, HWND hwndNotify);
inline constexpr ULONG PASTE_PENDING = 0;       // started: WM_PASTED follows
inline constexpr ULONG PASTE_DONE = 1;          // the key went to the window, active
inline constexpr ULONG PASTE_NOWAY = 2;         // the desktop offers no way to activate a window or send it keys
inline constexpr ULONG PASTE_NOTARGET = 3;      // no window was active before, or it is gone
inline constexpr ULONG PASTE_TARGETISSELF = 4;  // the window before is this program's own
inline constexpr ULONG PASTE_NOTACTIVE = 5;     // the window did not become active in time
inline constexpr ULONG PASTE_BUSY = 6;          // a paste is still under way

// Shared memory for clipboard data.
APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
