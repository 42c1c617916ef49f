// The display half's entry: the front's hand-over goes to the window system, which starts with
// it, and then the application's main runs exactly as it would as a process's main.
#include "program/display_entry.h"

#include "platform/core/driver_install.h"

// The application's entry (mainwin/main.cpp), which keeps the name the application gives it.
int main(int argc, char** argv);

extern "C" int ravlet_display_main(int argc, char** argv, pm::StartHandOver& hand_over)
{
    pm::install_start_hand_over(std::move(hand_over));
    return main(argc, argv);
}

// The front calls the entry through this type: a mismatch is a compile error here.
[[maybe_unused]] constexpr pm::DisplayEntry k_entry_type_check = ravlet_display_main;
