// The display half's one entry, as the program's front finds and calls it.
#pragma once

#include "platform/drivers/start_hand_over.h"

namespace pm {

// The entry's name in the half's symbol table, the only symbol the half exports.
constexpr const char* k_display_entry_name = "ravlet_display_main";

// Takes what the front decided and did (`hand_over`, moved from) and runs the application's
// main with the program's arguments; returns the program's exit status.
using DisplayEntry = int (*)(int argc, char** argv, StartHandOver& hand_over);

}  // namespace pm
