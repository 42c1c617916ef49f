/*
 * Derives the session bus address from the environment and at most one stat(), without connecting.
 */
#include "platform/session/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace pm {

std::string session_bus_address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    // stat() follows links, so a link to a socket passes; a plain file does not.
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + socket;
}

}  // namespace pm
