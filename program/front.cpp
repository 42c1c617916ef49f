// The program's front, the process's main. Most of a start is the loading of pango, cairo and
// the forty libraries behind them, which the window system needs and a clipboard read does not.
// So the front decides the display system, and opens the display and reads what the clipboard
// holds while only the library of that display system's connection and clipboard is loaded, by
// hand (libravlet-x11.so with Xlib, or libravlet-wayland.so with libwayland-client); only then
// does it load the display half (the window system, its drivers and the application) and hand it
// all it knows through the half's one entry.
//
// What the front and both halves use (the privacy layer with its text arena, UTF-8, the
// clipboard text, the instance socket, the start's arguments and the backend choice) is one
// shared library beside the program, libravlet-base.so: each part exists once in the process.
// The wiping heap alone is the program's own (see platform/privacy/wiping_heap.cpp).
#include "platform/drivers/gnome/shell_bus.h"
#include "platform/drivers/wayland/wayland_early_entry.h"
#include "platform/drivers/x11/clipboard/x11_early_entry.h"
#include "platform/privacy/process_privacy.h"
#include "platform/session/instance_socket.h"
#include "program/backend_choice.h"
#include "program/display_entry.h"
#include "program/start_arguments.h"

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The display half's files, beside the program wherever it is (the build tree, the install): the
// whole one, and the one for a start on X11, without the Wayland driver and its libraries.
constexpr const char* k_display_half = "ravlet-display.so";
constexpr const char* k_x11_display_half = "ravlet-display-x11.so";

// The file `name` beside this program; empty when this program cannot be found.
std::string beside_program(const char* name)
{
    const std::string folder = pm::program_folder();
    return folder.empty() ? folder : folder + name;
}

// The entry `name` of the library `file` beside the program, which the display half links as
// well (so that it is loaded once); nullptr when it cannot be loaded.
void* early_entry(const char* file, const char* name)
{
    const std::string path = beside_program(file);
    void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

// The clipboard's first read, made by the library of the display system's connection and
// clipboard. nullptr when it cannot be loaded or the display cannot be used: the display half
// then connects itself, and says what fails.
std::unique_ptr<pm::EarlyRead> wayland_early_read()
{
    const auto entry = reinterpret_cast<pm::wayland::EarlyStartEntry>(
        early_entry(pm::wayland::k_early_library, pm::wayland::k_early_start_name));
    return std::unique_ptr<pm::EarlyRead>(entry ? entry() : nullptr);
}
std::unique_ptr<pm::EarlyRead> x11_early_read(bool paused)
{
    const auto entry =
        reinterpret_cast<pm::x11::EarlyStartEntry>(early_entry(pm::x11::k_early_library, pm::x11::k_early_start_name));
    return std::unique_ptr<pm::EarlyRead>(entry ? entry(paused) : nullptr);
}

// A start by the user in a GNOME session where Ravlet's extension runs: the extension starts
// Ravlet itself (the one process it serves is the one it started), or shows and focuses the one it
// started, which a Wayland program cannot do for itself without the launching shell's token.
// --pause and --resume reach a running Ravlet through its instance socket, as everywhere.
int start_through_shell(const pm::StartArguments& args)
{
    if (args.pause || args.resume) {
        const pm::InstanceAnswer found = pm::instance_ask(pm::instance_socket_path(), args.verb());
        if (found.answered()) {
            pm::instance_tell_declined(args.verb(), found);
            return 0;
        }
    }
    std::vector<std::string> arguments;
    if (args.minimized)
        arguments.emplace_back("--minimized");
    if (args.pause)
        arguments.emplace_back("--pause");
    std::string why;
    if (!pm::gnome::shell_start(arguments, why)) {
        std::fprintf(stderr, "ravlet: the GNOME Shell extension did not start Ravlet: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // 1. A peer that leaves while Ravlet writes to it (a clipboard reader, a second start) must
    //    cost that write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    pm::say_what_this_build_does_not_wipe();

    // 2. A start decides its display system here, once; --help, --version and mistakes are the
    //    program's to answer, with the lighter half.
    pm::StartHandOver hand_over;
    const pm::StartArguments args = pm::start_arguments(argc, argv);
    if (args.start) {
        pm::BackendChoice choice = pm::choose_backend(args.backend);
        if (choice.backend == pm::Backend::NoDisplay) {
            std::fprintf(stderr, "ravlet: %s\n", choice.why.c_str());
            return 1;
        }
        if (!choice.notice.empty())
            std::fprintf(stderr, "ravlet: %s\n", choice.notice.c_str());
        hand_over.backend = choice.backend;
        hand_over.asked = pm::instance_asked_before();
    }

    // 3. On GNOME with Ravlet's extension, a start by the user is the extension's to make; the
    //    Ravlet it started reads its first text from the extension, and nothing early.
    if (hand_over.backend == pm::Backend::GnomeShell) {
        if (!pm::gnome::started_by_shell_extension())
            return start_through_shell(args);
        pm::keep_process_private();
    }

    // 4. On Wayland the running Ravlet is only asked whether it runs, when the launcher did not
    //    ask (it leaves a start without an activation token alone): showing it wants a token,
    //    which the display half asks the compositor for. One that runs is shown by the half, and
    //    nothing is read here.
    if (hand_over.backend == pm::Backend::Wayland) {
        if (!hand_over.asked) {
            const pm::InstanceAnswer found = pm::instance_ask(pm::instance_socket_path(), pm::InstanceVerb::Answer);
            if (!found.answered())
                hand_over.asked = found;
        }
        if (hand_over.asked && !hand_over.asked->answered()) {
            pm::keep_process_private();
            // A paused start reads nothing: the display half connects paused.
            if (!args.pause)
                hand_over.early_read = wayland_early_read();
        }
    }

    // 5. On X11 the running Ravlet is asked before the display is opened: by the launcher (its
    //    note crosses exec in the environment, and is checked again with one connect), else here.
    //    Only a start that is the one reads the clipboard early, in a process closed before the
    //    first text is read.
    if (hand_over.backend == pm::Backend::X11) {
        if (!hand_over.asked) {
            const pm::InstanceAnswer found =
                pm::instance_ask(pm::instance_socket_path(), args.verb(), pm::instance_start_token);
            if (found.answered()) {
                pm::instance_tell_declined(args.verb(), found);
                return 0;
            }
            hand_over.asked = found;
        }
        pm::keep_process_private();
        // A paused start reads nothing, not even what the clipboard holds now.
        hand_over.early_read = x11_early_read(args.pause);
    }

    // 6. The display half, its calls bound lazily like the program's own: binding every call
    //    of the forty libraries at once would read their symbol tables into memory for calls
    //    that are never made.
    const bool x11_half = hand_over.backend != pm::Backend::Wayland && hand_over.backend != pm::Backend::GnomeShell;
    const char* const name = x11_half ? k_x11_display_half : k_display_half;
    const std::string path = beside_program(name);
    void* half = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!half) {
        std::fprintf(stderr, "ravlet: cannot load the display half (%s): %s\n", name,
                     path.empty() ? "the program's folder is unknown" : dlerror());
        return 1;
    }
    const auto entry = reinterpret_cast<pm::DisplayEntry>(dlsym(half, pm::k_display_entry_name));
    if (!entry) {
        std::fprintf(stderr, "ravlet: the display half (%s) has no entry %s\n", name, pm::k_display_entry_name);
        return 1;
    }
    return entry(argc, argv, hand_over);
}
