// The extension's presence and its Start call, over the session bus with GIO loaded by hand.
#include "platform/drivers/gnome/shell_bus.h"

#include "platform/session/session_bus.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace pm::gnome {

namespace {

// Works out from the environment, the file system and the session bus whether Ravlet can run
// through its GNOME Shell extension, and sends the extension its Start call. Both functions that
// make a bus call get their connection from session_bus(), which first fills a table of GIO
// function pointers local to that call, and both release the connection before they return.
// shell_extension_can_run() tests the environment before it turns to the bus, so a session other
// than GNOME on Wayland costs no bus call.
constexpr const char* k_bus_name = "org.ravlet.Shell";
constexpr const char* k_object_path = "/org/ravlet/Shell";
constexpr const char* k_interface = "org.ravlet.Shell1";
// A bus that does not answer delays the start this long at most (the desktop's look waits as long).
constexpr int k_answer_timeout_ms = 250;
// Starting Ravlet is the extension's spawn, which may take a moment on a loaded machine.
constexpr int k_start_timeout_ms = 5000;

// GLib's types, opaque here but for GError's first fields.
struct GError {
    // These fields must keep the order and types of GLib's public GError, because the code reads
    // message from an object that GLib allocated.
    std::uint32_t domain;
    int code;
    char* message;
};
struct GVariant;
struct GDBusConnection;

// GIO's entry points that one call needs.
struct Gio {
    GDBusConnection* (*bus_get_sync)(int bus_type, void* cancellable, GError** error);
    GVariant* (*call_sync)(GDBusConnection*, const char* name, const char* path, const char* interface,
                           const char* method, GVariant* parameters, const void* reply_type, int flags, int timeout_ms,
                           void* cancellable, GError** error);
    // Declared variadic, as GLib defines it; calling it through a non-variadic pointer type would
    // be undefined behaviour.
    GVariant* (*variant_new)(const char* format, ...);
    GVariant* (*variant_new_strv)(const char* const* strv, long length);
    GVariant* (*variant_new_tuple)(GVariant* const* children, unsigned long n);
    void (*variant_get)(GVariant*, const char* format, ...);
    void (*variant_unref)(GVariant*);
    void (*object_unref)(void*);
    void (*error_free)(GError*);
};

constexpr int k_session_bus = 2;  // G_BUS_TYPE_SESSION

// Loads GIO (kept loaded); false when it is missing or lacks an entry point.
bool load(Gio& g)
{
    void* lib = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
    // decltype(fn) is a reference here, so the reference is stripped to get the pointer type for
    // the cast. Each field's declaration in Gio is thus the only place that states a signature,
    // and nothing checks it against the library.
    auto get = [lib](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        return fn != nullptr;
    };
    // The chain stops at the first missing symbol and leaves the later pointers null, so the table
    // may be used only after true.
    return get(g.bus_get_sync, "g_bus_get_sync") && get(g.call_sync, "g_dbus_connection_call_sync") &&
           get(g.variant_new, "g_variant_new") && get(g.variant_new_strv, "g_variant_new_strv") &&
           get(g.variant_new_tuple, "g_variant_new_tuple") && get(g.variant_get, "g_variant_get") &&
           get(g.variant_unref, "g_variant_unref") && get(g.object_unref, "g_object_unref") &&
           get(g.error_free, "g_error_free");
}

// The session bus, or nullptr (`why` says why).
GDBusConnection* session_bus(Gio& g, std::string& why)
{
    // Without a bus that runs, GLib would try to launch one.
    if (session_bus_address().empty()) {
        why = "no session bus";
        return nullptr;
    }
    if (!load(g)) {
        why = "GIO cannot be loaded";
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g.bus_get_sync(k_session_bus, nullptr, &error);
    if (!bus) {
        // The message is copied into the string before error_free releases it.
        why = error ? error->message : "the session bus cannot be reached";
        if (error)
            g.error_free(error);
    }
    // The caller owns one reference and gives it back with object_unref.
    return bus;
}

// Compares whole colon-separated entries. "ubuntu:GNOME" fails on "ubuntu", drops 7 characters and
// matches "GNOME"; "GNOME-Classic" alone does not match.
bool lists_gnome(std::string_view desktops)
{
    while (!desktops.empty()) {
        const std::size_t end = desktops.find(':');
        if (desktops.substr(0, end) == "GNOME")
            return true;
        desktops.remove_prefix(end == std::string_view::npos ? desktops.size() : end + 1);
    }
    return false;
}

// An empty folder is refused, since the path built from it would start at the file system's root.
// stat follows symbolic links, so a linked extension folder counts as installed.
bool installed_under(const std::string& data_folder)
{
    struct stat st {};
    const std::string file = data_folder + "/gnome-shell/extensions/" + k_extension_uuid + "/metadata.json";
    return !data_folder.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Holds only until ShellChannel::from_environment() has run, because that removes the variable; a
// later call answers false.
bool started_by_shell_extension()
{
    const char* channel = std::getenv("RAVLET_SHELL_CHANNEL");
    return channel && *channel;
}

bool gnome_wayland_session()
{
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return desktops && lists_gnome(desktops) && wayland && *wayland;
}

bool shell_extension_answers()
{
    Gio g{};
    std::string why;
    GDBusConnection* bus = session_bus(g, why);
    if (!bus)
        return false;
    // The question goes to the bus itself, not to the extension, and NameHasOwner starts no
    // service. The parameter tuple is a floating reference that the call consumes, so only the
    // reply is unreferenced here.
    GVariant* reply =
        g.call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                    g.variant_new("(s)", k_bus_name), nullptr, 0, k_answer_timeout_ms, nullptr, nullptr);
    // An int because the "(b)" format writes a gboolean, which is int-sized; a bool would be
    // overrun. It stays 0 when no reply came.
    int owned = 0;
    if (reply) {
        g.variant_get(reply, "(b)", &owned);
        g.variant_unref(reply);
    }
    g.object_unref(bus);
    return owned != 0;
}

bool shell_extension_installed()
{
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A non-empty XDG_DATA_HOME replaces $HOME/.local/share rather than adding to it.
    if (data_home && *data_home ? installed_under(data_home)
                                : home && installed_under(std::string(home) + "/.local/share"))
        return true;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // An empty entry, as in "/a::/b", reaches installed_under() as an empty string and is refused
    // there.
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        if (installed_under(std::string(rest.substr(0, end))))
            return true;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return false;
}

bool shell_start(const std::vector<std::string>& arguments, std::string& why)
{
    Gio g{};
    GDBusConnection* bus = session_bus(g, why);
    if (!bus)
        return false;
    std::vector<const char*> strv;
    for (const std::string& a : arguments)
        strv.push_back(a.c_str());
    // The vector has no terminating null pointer, so the length must be passed; -1 would make GLib
    // read past the end. No arguments give an empty array, not an error.
    GVariant* args = g.variant_new_strv(strv.data(), static_cast<long>(strv.size()));
    GError* error = nullptr;
    // The tuple takes over the floating args and the call consumes the tuple, so neither is
    // unreferenced here. A timeout also ends in false, so false does not prove that the extension
    // did nothing.
    GVariant* reply = g.call_sync(bus, k_bus_name, k_object_path, k_interface, "Start", g.variant_new_tuple(&args, 1),
                                  nullptr, 0, k_start_timeout_ms, nullptr, &error);
    if (reply)
        g.variant_unref(reply);
    else {
        why = error ? error->message : "the extension did not answer";
        if (error)
            g.error_free(error);
    }
    g.object_unref(bus);
    // Only tests whether there was a reply; the object itself was released above.
    return reply != nullptr;
}

bool shell_extension_can_run(std::string&)
{
    return started_by_shell_extension() || (gnome_wayland_session() && shell_extension_answers());
}

// Does not ask the bus, so it is meant for after shell_extension_can_run() said false: with a
// running extension it would still call it "not enabled".
std::string fallback_notice()
{
    if (started_by_shell_extension() || !gnome_wayland_session())
        return {};
    const std::string uuid = k_extension_uuid;
    if (shell_extension_installed())
        return "Ravlet's GNOME Shell extension is installed but not enabled: enable it with `gnome-extensions enable " +
               uuid +
               "` (and log in again if it was installed after the shell started); until then Ravlet runs on "
               "Xwayland and sees a copy only while its window has the focus";
    return "Ravlet's GNOME Shell extension (" + uuid +
           ") is not installed: Ravlet runs on Xwayland and sees a copy only while its window has the focus";
}

}  // namespace pm::gnome
