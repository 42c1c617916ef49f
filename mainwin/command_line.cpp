// The desktop program's command line, read with getopt_long before the window system starts.
#include "mainwin/command_line.h"

#include "mainwin/history_pause.h"
#include "mainwin/ui_language.h"
#include "platform/pm.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

enum OptionId { k_minimized = 1, k_hotkey, k_backend, k_pause, k_resume, k_help, k_version };

const char* const k_usage =
    N_("Usage: ravlet [--minimized] [--hotkey KEY] [--backend NAME] [--pause | --resume] [--help] [--version]\n");

// clang-format off
// getopt_long's view of the table below, row for row.
const option k_getopt_options[] = {
    // name         has_arg            flag     val
    {"minimized",   no_argument,       nullptr, k_minimized},
    {"hotkey",      required_argument, nullptr, k_hotkey},
    {"backend",     required_argument, nullptr, k_backend},
    {"pause",       no_argument,       nullptr, k_pause},
    {"resume",      no_argument,       nullptr, k_resume},
    {"help",        no_argument,       nullptr, k_help},
    {"version",     no_argument,       nullptr, k_version},
    {nullptr,       0,                 nullptr, 0},
};
// clang-format on

void print_help()
{
    std::fputs(gettext(k_usage), stdout);
    std::fputs(gettext("A clipboard history: keeps the last 64 plain texts copied on this desktop, in memory only.\n"),
               stdout);
    std::fputs(gettext("\nOptions:\n"), stdout);
    for (std::size_t i = 0; i < k_command_line_option_count; ++i) {
        const CommandLineOption& o = k_command_line_options[i];
        std::string left = std::string("--") + o.name;
        if (o.argument)
            left += std::string(" ") + o.argument;
        std::printf("  %-14s %s\n", left.c_str(), gettext(o.help));
    }
}

}  // namespace

// clang-format off
const CommandLineOption k_command_line_options[] = {
    // name         argument  help
    {"minimized",   nullptr,  N_("start with the window minimised; the history is kept as always")},
    {"hotkey",      "KEY",    N_("show the window on KEY; X11 only (on Wayland bind a key to run ravlet)")},
    {"backend",     "NAME",   N_("use the display system NAME, x11 or wayland, instead of the session's own")},
    {"pause",       nullptr,  N_("pause the running Ravlet: it reads nothing of the clipboard; start paused when none runs")},
    {"resume",      nullptr,  N_("resume the running Ravlet: it reads the clipboard again from the next copy")},
    {"help",        nullptr,  N_("print this help and exit")},
    {"version",     nullptr,  N_("print the version and exit")},
};
// clang-format on
const std::size_t k_command_line_option_count = sizeof k_command_line_options / sizeof k_command_line_options[0];

int command_line_start(int argc, char** argv)
{
    // 1. The options; getopt_long's own messages are replaced by the usage line.
    DESKTOPSTART desktop{FALSE, nullptr, nullptr, FALSE, FALSE};
    opterr = 0;
    optind = 0;  // a full restart of getopt's scan, for a second call in the same process
    for (;;) {
        const int id = getopt_long(argc, argv, "+", k_getopt_options, nullptr);
        if (id == -1)
            break;
        switch (id) {
        case k_minimized: desktop.fMinimized = TRUE; break;
        case k_hotkey: desktop.pszHotkey = optarg; break;
        case k_backend:
            if (std::string_view(optarg) != "x11" && std::string_view(optarg) != "wayland") {
                std::fputs(gettext(k_usage), stderr);
                return 2;
            }
            desktop.pszBackend = optarg;
            break;
        case k_pause: desktop.fPause = TRUE; break;
        case k_resume: desktop.fResume = TRUE; break;
        case k_help: print_help(); return 0;
        case k_version: std::printf("ravlet %s\n", RAVLET_VERSION); return 0;
        default: std::fputs(gettext(k_usage), stderr); return 2;
        }
    }
    // 2. No arguments besides the options; pausing and resuming at once is no request.
    if (optind < argc || (desktop.fPause && desktop.fResume)) {
        std::fputs(gettext(k_usage), stderr);
        return 2;
    }
    // 3. Another Ravlet on this display is shown instead of starting a second one; a display
    //    system asked for by name that cannot be used ends the start (it said why).
    switch (WinStartDesktop(&desktop)) {
    case DSR_ALREADYRUNNING: return 0;
    case DSR_NODISPLAY: return 1;
    default: break;
    }
    // 4. This is the one: paused from its start when asked to pause, else reading as always.
    g_paused = desktop.fPause != FALSE;
    return -1;
}
