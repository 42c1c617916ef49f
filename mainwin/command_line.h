// The desktop program's command line: its options as one table, read before the start-up.
#pragma once

#include <cstddef>

// One option of the command line. --help prints these rows and the man page's OPTIONS
// section lists the same names, arguments and descriptions.
struct CommandLineOption {
    const char* name;      // long name without the dashes
    const char* argument;  // name of its argument, nullptr when it takes none
    const char* help;      // one line on what it does
};

// The options, in the order --help and the man page give them.
extern const CommandLineOption k_command_line_options[];
extern const std::size_t k_command_line_option_count;

// Reads the command line and prepares the display for this program (the running one shown,
// paused or resumed, the hotkey, a minimised start, a paused one: g_paused). Returns the exit
// code when the program ends here (0 after --help, --version, or when another Ravlet runs; 2
// after a usage error), -1 when the start-up goes on.
int command_line_start(int argc, char** argv);
