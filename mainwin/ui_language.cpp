// Choosing the catalogs and the language the user interface speaks.
#include "mainwin/ui_language.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <string>

namespace {

// The catalogs beside the program, a build tree's; empty when there are none. (Plain system
// calls: std::filesystem would make a few hundred KiB more of the C++ library resident.)
std::string catalogs_beside_program()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string folder(exe, static_cast<std::size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    folder += "locale";
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : std::string();
}

}  // namespace

void use_desktop_language()
{
    // 1. Only the messages follow the user's locale here; the character type is the display
    //    driver's, and numbers stay as the program writes them.
    std::setlocale(LC_MESSAGES, "");
    // 2. A build tree keeps its catalogs beside the program, an installed Ravlet in the system's
    //    locale folder.
    const std::string beside = catalogs_beside_program();
    bindtextdomain("ravlet", beside.empty() ? RAVLET_LOCALE_DIR : beside.c_str());
    bind_textdomain_codeset("ravlet", "UTF-8");
    textdomain("ravlet");
}
