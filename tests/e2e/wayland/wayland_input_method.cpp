// A purpose-written input method for the Wayland tests: it becomes the seat's input method
// (input-method-unstable-v2, which sway relays to the text inputs of programs) and behaves as its
// mode says:
//   commit TEXT  the first time a text field activates it, commits TEXT there (as an input method
//                does when the user picks a composed word), then serves on without a word more
//   silent       never reads another event once it serves: activations go unanswered
// It logs "ready" once it is the seat's input method, and "committed" after its commit, on stdout.
// It never grabs the keyboard, so keys still reach the focused program directly.
// Usage: wayland_input_method commit TEXT | wayland_input_method silent
#include "input-method-unstable-v2-client-protocol.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct InputMethod {
    std::string text;
    wl_seat* seat = nullptr;
    zwp_input_method_manager_v2* manager = nullptr;
    zwp_input_method_v2* method = nullptr;
    std::uint32_t dones = 0;  // the serial of a commit is the count of done events received
    bool activated = false;   // an activate came since the last done
    bool committed = false;
    bool unavailable = false;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* im = static_cast<InputMethod*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !im->seat)
        im->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_input_method_manager_v2_interface.name) == 0)
        im->manager = static_cast<zwp_input_method_manager_v2*>(
            wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

void on_activate(void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->activated = true; }
void on_deactivate(void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->activated = false; }
void on_surrounding_text(void*, zwp_input_method_v2*, const char*, uint32_t, uint32_t) {}
void on_text_change_cause(void*, zwp_input_method_v2*, uint32_t) {}
void on_content_type(void*, zwp_input_method_v2*, uint32_t, uint32_t) {}
void on_done(void* data, zwp_input_method_v2* method)
{
    auto* im = static_cast<InputMethod*>(data);
    ++im->dones;
    if (!im->activated || im->committed)
        return;
    im->activated = false;
    zwp_input_method_v2_commit_string(method, im->text.c_str());
    zwp_input_method_v2_commit(method, im->dones);
    im->committed = true;
}
void on_unavailable(void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->unavailable = true; }
const zwp_input_method_v2_listener k_method = {
    on_activate, on_deactivate, on_surrounding_text, on_text_change_cause, on_content_type, on_done, on_unavailable};

void say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "commit" && argc == 3) || (mode == "silent" && argc == 2))) {
        std::fputs("usage: wayland_input_method commit TEXT | wayland_input_method silent\n", stderr);
        return 2;
    }
    InputMethod im;
    if (mode == "commit")
        im.text = argv[2];
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &im);
    wl_display_roundtrip(display);
    if (!im.seat || !im.manager) {
        std::fputs("wayland_input_method: the compositor offers no input method protocol\n", stderr);
        return 1;
    }
    im.method = zwp_input_method_manager_v2_get_input_method(im.manager, im.seat);
    zwp_input_method_v2_add_listener(im.method, &k_method, &im);
    // The compositor says at once when another input method serves the seat.
    wl_display_roundtrip(display);
    if (im.unavailable) {
        std::fputs("wayland_input_method: the seat has an input method already\n", stderr);
        return 1;
    }
    say("ready");
    if (mode == "silent") {
        // Alive and connected, but deaf: whatever the compositor sends stays unread.
        for (;;)
            pause();
    }
    while (!im.committed && wl_display_dispatch(display) >= 0) {
    }
    if (!im.committed || wl_display_flush(display) < 0)
        return 1;
    say("committed");
    // Serves on (the test ends it), reading events so that the compositor is never held up.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
