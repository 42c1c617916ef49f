// The predefined window classes that WinInitialize registers: declared here, registered by the
// standard controls (platform/controls/standard_controls.cpp), which sit above the core.
#pragma once

#include "platform/pm.h"

namespace pm {

// Registers WC_FRAME, WC_BUTTON, WC_MENU, WC_STATIC, WC_LISTBOX, WC_MLE and the message box's
// client class for `hab`. False when a class could not be registered.
bool register_standard_controls(HAB hab);

// The client class of the windows WinMessageBox builds; registered with the classes above.
inline constexpr PCSZ k_message_box_class = "#MessageBox";

}  // namespace pm
