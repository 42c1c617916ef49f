// Ctrl+C and Ctrl+Ins copy the selected entry: accelerators of the main frame that send the
// Copy command, so the list box and the client keep their own key handling unchanged.
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

#include <cstdlib>
#include <cstring>

namespace {

const ACCEL k_copy_keys[] = {
    {AF_CHAR | AF_CONTROL, 'c', ID_FILE_COPY},
    {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, ID_FILE_COPY},
};
constexpr USHORT k_copy_key_count = sizeof k_copy_keys / sizeof k_copy_keys[0];

}  // namespace

void attach_copy_keys(HWND frame)
{
    HAB hab = WinQueryAnchorBlock(frame);
    // The table's entries follow its head in one block.
    const size_t size = sizeof(ACCELTABLE) + (k_copy_key_count - 1) * sizeof(ACCEL);
    auto* table = static_cast<ACCELTABLE*>(std::calloc(1, size));
    if (table == nullptr)
        return;
    table->cAccel = k_copy_key_count;
    std::memcpy(table->aaccel, k_copy_keys, sizeof k_copy_keys);
    HACCEL keys = WinCreateAccelTable(hab, table);
    std::free(table);
    if (keys != NULLHANDLE && !WinSetAccelTable(hab, keys, frame))
        WinDestroyAccelTable(keys);
}

void detach_copy_keys(HWND frame)
{
    HAB hab = WinQueryAnchorBlock(frame);
    HACCEL keys = WinQueryAccelTable(hab, frame);
    if (keys != NULLHANDLE) {
        WinSetAccelTable(hab, NULLHANDLE, frame);
        WinDestroyAccelTable(keys);
    }
}
