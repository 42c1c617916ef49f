// What the start asks of GNOME Shell over the session bus: whether this is a GNOME session,
// whether Ravlet's extension answers there or is only installed, and the extension's Start call.
// Only notices travel this way, never a clipboard text. GIO is loaded by hand: the program's
// front links no GLib library, and asks this only in a GNOME session.
#pragma once

#include <string>
#include <vector>

namespace pm::gnome {

// The extension's uuid, the folder it is installed in under gnome-shell/extensions/.
inline constexpr const char* k_extension_uuid = "ravlet@ravlet";

// True when this process was started by the extension, with its channel (RAVLET_SHELL_CHANNEL).
bool started_by_shell_extension();
// True when XDG_CURRENT_DESKTOP names GNOME and the session is a Wayland one (WAYLAND_DISPLAY).
bool gnome_wayland_session();
// True when the extension owns its name on the session bus (it is enabled and running). False
// when there is no session bus, or it does not answer within a quarter of a second.
bool shell_extension_answers();
// True when the extension's files lie in a folder the shell reads (the user's data folder, or
// one of XDG_DATA_DIRS).
bool shell_extension_installed();
// Asks the extension to start Ravlet with `arguments` (--minimized, --pause), or to show and
// focus the one it started. False, with `why`, when it refused or did not answer.
bool shell_start(const std::vector<std::string>& arguments, std::string& why);

// Whether Ravlet runs through the extension here: started by it, or in a GNOME session where it
// answers (the start then asks it to start Ravlet). Never fills `why`: a session without the
// extension is no failure, and fallback_notice() says what runs instead.
bool shell_extension_can_run(std::string& why);
// The one line a start in a GNOME session that does not run through the extension says on
// stderr: how to enable an extension that is installed, or what is missing; empty elsewhere.
std::string fallback_notice();

}  // namespace pm::gnome
