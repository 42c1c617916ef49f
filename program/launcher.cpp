// The ravlet command: a small launcher in front of the program. A second start only has to ask
// the Ravlet that runs to show itself, which needs its socket and nothing of the program's
// display and text machinery (pango, cairo, fontconfig and the forty libraries behind them,
// whose loading is most of a start). So the launcher asks first and starts the program, in the
// same process, only when there is no Ravlet to show.
//
// Any argument it does not know as a start (--help, --version, a mistake) goes to the program
// unasked: the program answers it, as it would without the launcher.
#include "platform/session/instance_socket.h"
#include "program/start_arguments.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The program beside the launcher (the build tree), or where the install puts it.
std::string program_path()
{
    const std::string dir = pm::program_folder();
    if (dir.empty())
        return {};
    for (const char* relative : {"ravlet-program", "../libexec/ravlet/ravlet-program"}) {
        std::string path = dir + relative;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// On Wayland a window is raised only with an activation token. When the start was given none,
// the program asks the compositor for one before it asks the running Ravlet; that needs the
// compositor's protocols, so the launcher leaves that start to the program.
bool needs_own_token(pm::InstanceVerb verb)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return verb == pm::InstanceVerb::Show && wayland && *wayland && pm::instance_start_token().empty();
}

}  // namespace

int main(int argc, char** argv)
{
    // A start that names its display system is left to the program, which asks for itself.
    const pm::StartArguments args = pm::start_arguments(argc, argv);
    if (args.start && args.backend.empty() && !needs_own_token(args.verb())) {
        const pm::InstanceAnswer found =
            pm::instance_ask(pm::instance_socket_path(), args.verb(), pm::instance_start_token);
        if (found.answered()) {
            pm::instance_tell_declined(args.verb(), found);
            return 0;
        }
        pm::instance_note_asked(found);
    }
    const std::string program = program_path();
    if (program.empty()) {
        std::fputs("ravlet: the program (ravlet-program) is missing beside the ravlet command\n", stderr);
        return 1;
    }
    execv(program.c_str(), argv);
    std::perror("ravlet: cannot start ravlet-program");
    return 1;
}
