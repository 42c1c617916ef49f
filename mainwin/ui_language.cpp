// Choosing the catalogs and the language the user interface speaks.
#include "mainwin/ui_language.h"

#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>

void use_desktop_language()
{
    // 1. Only the messages follow the user's locale here; the character type is the display
    //    driver's, and numbers stay as the program writes them.
    std::setlocale(LC_MESSAGES, "");
    // 2. A build tree keeps its catalogs beside the program, an installed Ravlet in the system's
    //    locale folder.
    std::error_code error;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "locale";
    const std::string folder =
        !error && std::filesystem::is_directory(beside, error) ? beside.string() : RAVLET_LOCALE_DIR;
    bindtextdomain("ravlet", folder.c_str());
    bind_textdomain_codeset("ravlet", "UTF-8");
    textdomain("ravlet");
}
