// The controls' small shared pieces: window size, mouse points, text measuring, clipboard put.
#include "platform/controls/control_kit.h"

#include "platform/core/control_support.h"

#include <cstring>

namespace pm {

WindowSize window_size(HWND hwnd)
{
    RECTL r{};
    if (!WinQueryWindowRect(hwnd, &r))
        return {};
    return {static_cast<int>(r.xRight - r.xLeft), static_cast<int>(r.yTop - r.yBottom)};
}

TopDownPoint top_down_mouse_point(HWND hwnd, MPARAM mp1)
{
    return {signed_low(mp1), top_down_y(hwnd, signed_high(mp1))};
}

bool window_contains(HWND hwnd, POINTL p)
{
    RECTL r{};
    if (!WinQueryWindowRect(hwnd, &r))
        return false;
    return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

MeasureContext::MeasureContext()
    : m_image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), m_cr(cairo_create(m_image.get()))
{
}

bool put_clipboard_text(HAB hab, std::string_view text)
{
    // 1. Shared memory the clipboard can take over, holding the text and a terminator.
    void* memory = nullptr;
    if (DosAllocSharedMem(&memory, nullptr, static_cast<ULONG>(text.size() + 1),
                          PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE) != NO_ERROR ||
        !memory)
        return false;
    std::memcpy(memory, text.data(), text.size());
    static_cast<char*>(memory)[text.size()] = '\0';

    // 2. The clipboard, emptied; while another window holds it open, the block goes back.
    if (!WinOpenClipbrd(hab)) {
        DosFreeMem(memory);
        return false;
    }
    WinEmptyClipbrd(hab);

    // 3. Hand the block to the clipboard; once accepted, the memory belongs to it.
    const bool accepted = WinSetClipbrdData(hab, reinterpret_cast<ULONG_PTR>(memory), CF_TEXT, CFI_POINTER) != FALSE;
    if (!accepted)
        DosFreeMem(memory);

    // 4. Closing tells the clipboard viewer of the change.
    WinCloseClipbrd(hab);
    return accepted;
}

}  // namespace pm
