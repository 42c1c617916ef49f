// A Wayland compositor with nothing to offer but a seat: what a GNOME session looks like to a
// clipboard history (no data-control protocol). Listens on the socket named by its argument in
// XDG_RUNTIME_DIR until it is ended.
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

void bind_seat(wl_client* client, void*, std::uint32_t version, std::uint32_t id)
{
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) {
        wl_client_post_no_memory(client);
        return;
    }
    // A seat with no devices: nothing a client may ask of it is answered.
    wl_resource_set_implementation(seat, nullptr, nullptr, nullptr);
    wl_seat_send_capabilities(seat, 0);
}

int on_terminate(int, void* data)
{
    wl_display_terminate(static_cast<wl_display*>(data));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bare_compositor SOCKET-NAME\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_create();
    if (!display || wl_display_add_socket(display, argv[1]) != 0) {
        std::fprintf(stderr, "bare_compositor: cannot listen on %s\n", argv[1]);
        return 1;
    }
    wl_global_create(display, &wl_seat_interface, 1, nullptr, bind_seat);
    wl_event_loop* loop = wl_display_get_event_loop(display);
    wl_event_loop_add_signal(loop, SIGTERM, on_terminate, display);
    std::puts("ready");
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
