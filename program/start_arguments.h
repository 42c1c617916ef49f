// What the programs in front of Ravlet's display half (the launcher and the program's front)
// share before anything else is loaded: the arguments of a plain start, and where they are.
#pragma once

#include "platform/session/instance_socket.h"

#include <string>

namespace pm {

struct StartArguments {
    bool start = false;      // only --minimized, --hotkey KEY, --backend x11|wayland and one of
                             // --pause and --resume were given
    bool minimized = false;  // --minimized was among them
    bool pause = false;      // --pause was among them
    bool resume = false;     // --resume was among them
    std::string backend;     // NAME of --backend, empty without it
    // What the running Ravlet is asked.
    InstanceVerb verb() const { return instance_start_verb(minimized, pause, resume); }
};

// Reads argv as the program's command line does (getopt_long, abbreviations included). Anything
// else (--help, --version, a mistake) is not a start, and is left to the program, which answers it.
StartArguments start_arguments(int argc, char** argv);

// The folder of the running program's file, with its final '/'; empty when it cannot be read.
std::string program_folder();

}  // namespace pm
