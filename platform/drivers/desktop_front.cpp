// The program's front, the process's main. Most of a start is the loading of pango, cairo and
// the forty libraries behind them, which the window system needs and a clipboard read does not.
// So on X11 the front opens the display and reads what the clipboard holds while only Xlib is
// loaded, and only then loads the display half (the window system, its drivers and the
// application) and runs the program's main there; the X11 driver takes the open display over.
//
// The front holds what both halves use (the privacy layer with its text arena and heap, UTF-8,
// the clipboard text, the X11 connection and clipboard bridge, the instance socket), so each
// exists once in the process: the display half finds them here when it is loaded.
#include "platform/drivers/instance_socket.h"
#include "platform/drivers/start_arguments.h"
#include "platform/drivers/x11/x11_early_start.h"
#include "platform/privacy/process_privacy.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The display half's files, beside the program wherever it is (the build tree, the install): the
// whole one, and the one for a start on X11, without the Wayland driver and its libraries.
constexpr const char* k_display_half = "ravlet-display.so";
constexpr const char* k_x11_display_half = "ravlet-display-x11.so";

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The file `name` beside this program; empty when this program cannot be found.
std::string beside_program(const char* name)
{
    const std::string folder = pm::program_folder();
    return folder.empty() ? folder : folder + name;
}

// True when this start will run on X11, as the program's driver choice decides: X11 named, or
// no Wayland session and a DISPLAY. A Wayland session without the protocol Ravlet needs falls
// back to X11 too, which only connecting can tell: the display half's start does that.
bool starts_on_x11(const pm::StartArguments& args)
{
    if (!args.start || !set("DISPLAY"))
        return false;
    return args.backend == "x11" || (args.backend.empty() && !set("WAYLAND_DISPLAY"));
}

}  // namespace

int main(int argc, char** argv)
{
    // 1. Only a start the launcher let through (no Ravlet to show here) reads the clipboard
    //    early; its note stays for the display half's start, which checks it with one connect.
    const bool x11 = starts_on_x11(pm::start_arguments(argc, argv));
    if (x11) {
        if (const auto asked = pm::instance_asked_before()) {
            pm::instance_note_asked(*asked);
            // Closed before the first text is read.
            pm::keep_process_private();
            pm::x11::early_start_keep();
        }
    }
    // 2. The display half, its calls bound lazily like the program's own: binding every call
    //    of the forty libraries at once would read their symbol tables into memory for calls
    //    that are never made.
    const char* const name = x11 ? k_x11_display_half : k_display_half;
    const std::string path = beside_program(name);
    void* half = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!half) {
        std::fprintf(stderr, "ravlet: cannot load the display half (%s): %s\n", name,
                     path.empty() ? "the program's folder is unknown" : dlerror());
        return 1;
    }
    using ProgramMain = int (*)(int, char**);
    const auto program_main = reinterpret_cast<ProgramMain>(dlsym(half, "main"));
    if (!program_main) {
        std::fprintf(stderr, "ravlet: the display half (%s) has no main\n", name);
        return 1;
    }
    return program_main(argc, argv);
}
