// The plain start's arguments: --minimized, --hotkey KEY (or =KEY), --backend NAME (or =NAME).
#include "platform/drivers/start_arguments.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace pm {

namespace {

// True when argv[i] is the option `name` with its value (as "--name VALUE" or "--name=VALUE");
// the value is put in `value` and i moved past it.
bool option_with_value(int argc, char** argv, int& i, const char* name, std::string& value)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) != 0)
        return false;
    if (argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    if (argv[i][length] != '\0' || i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

}  // namespace

StartArguments start_arguments(int argc, char** argv)
{
    StartArguments args;
    std::string hotkey;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--minimized"))
            args.minimized = true;
        else if (!option_with_value(argc, argv, i, "--hotkey", hotkey) &&
                 !option_with_value(argc, argv, i, "--backend", args.backend))
            return {};
    }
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
