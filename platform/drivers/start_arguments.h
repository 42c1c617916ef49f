// The arguments of a plain start, as the programs in front of Ravlet's display half read them
// before anything else is loaded: the launcher and the program's front.
#pragma once

#include <string>

namespace pm {

struct StartArguments {
    bool start = false;      // only --minimized, --hotkey KEY and --backend NAME were given
    bool minimized = false;  // --minimized was among them
    std::string backend;     // NAME of --backend, empty without it
};

// Reads argv. Anything else (--help, --version, a mistake, an abbreviation) is not a start, and
// is left to the program, which answers it.
StartArguments start_arguments(int argc, char** argv);

}  // namespace pm
