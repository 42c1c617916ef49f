// Registration of the predefined window classes.
#include "platform/controls/standard_controls.h"

namespace pm {

namespace {

// class name, window procedure, class style
struct StandardClass {
    PCSZ name;
    PFNWP proc;
    ULONG style;
};

const StandardClass k_standard_classes[] = {
    {WC_FRAME, frame_proc, CS_CLIPCHILDREN},
    {WC_BUTTON, button_proc, 0},
    {WC_MENU, menu_proc, 0},
    {WC_STATIC, static_proc, 0},
    {WC_LISTBOX, listbox_proc, 0},
    {WC_MLE, mle_proc, 0},
    {k_message_box_class, message_box_proc, CS_CLIPCHILDREN},
};

}  // namespace

bool register_standard_controls(HAB hab)
{
    bool ok = true;
    for (const auto& c : k_standard_classes)
        ok = WinRegisterClass(hab, c.name, c.proc, c.style, 0) && ok;
    return ok;
}

}  // namespace pm
