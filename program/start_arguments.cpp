// The plain start's arguments, read with getopt_long as the program's command line reads them,
// so that the launcher, the front and the program agree on every argument vector: an
// abbreviation getopt accepts ("--min") is a start to all three.
#include "program/start_arguments.h"

#include <getopt.h>
#include <unistd.h>

#include <climits>

namespace pm {

namespace {

enum OptionId { k_minimized = 1, k_hotkey, k_backend, k_pause, k_resume, k_other };

// clang-format off
// The program's options, by the names its command line gives them; --help and --version are
// answers, not starts.
const option k_options[] = {
    // name         has_arg            flag     val
    {"minimized",   no_argument,       nullptr, k_minimized},
    {"hotkey",      required_argument, nullptr, k_hotkey},
    {"backend",     required_argument, nullptr, k_backend},
    {"pause",       no_argument,       nullptr, k_pause},
    {"resume",      no_argument,       nullptr, k_resume},
    {"help",        no_argument,       nullptr, k_other},
    {"version",     no_argument,       nullptr, k_other},
    {nullptr,       0,                 nullptr, 0},
};
// clang-format on

}  // namespace

StartArguments start_arguments(int argc, char** argv)
{
    StartArguments args;
    // getopt's scan is process-wide: restarted here, and again by the program's own reading.
    const int saved_opterr = opterr;
    opterr = 0;
    optind = 0;
    bool start = true;
    for (int id; start && (id = getopt_long(argc, argv, "+", k_options, nullptr)) != -1;) {
        switch (id) {
        case k_minimized: args.minimized = true; break;
        case k_hotkey: break;
        case k_pause: args.pause = true; break;
        case k_resume: args.resume = true; break;
        case k_backend:
            args.backend = optarg;
            start = args.backend == "x11" || args.backend == "wayland";
            break;
        default: start = false; break;
        }
    }
    // Pausing and resuming at once is a mistake, the program's to answer.
    start = start && optind >= argc && !(args.pause && args.resume);
    opterr = saved_opterr;
    optind = 0;
    if (!start)
        return {};
    args.start = true;
    return args;
}

std::string program_folder()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    std::string folder(self);
    folder.erase(folder.rfind('/') + 1);
    return folder;
}

}  // namespace pm
