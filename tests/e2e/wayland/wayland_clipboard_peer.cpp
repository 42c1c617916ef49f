// A purpose-written clipboard owner on Wayland that misbehaves on request, for the tests of
// Ravlet's data-control reader. It takes the selection through data-control (no window, no
// focus) and serves it as its mode says:
//   plain    serves the text like any program          never    takes the pipe and never writes
//   forever  writes without end                        exit     exits right after taking it
//   secret   marks the text secret for password managers (and logs any request for the text)
//   hintless offers the password managers' hint but answers it with nothing, as an owner that
//            goes away mid-read does; serves the text
//   storm    takes the selection 1,000 times in a row, each with its own text, then serves the last
// Every request is logged on stdout as "send MIME" (in a storm, "send MIME TEXT-N").
// Usage: wayland_clipboard_peer MODE TEXT
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Peer {
    std::string mode;
    std::string text;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_source_v1* source = nullptr;
    std::vector<int> held;     // pipes taken and never written (mode never)
    std::vector<int> flooded;  // pipes written without end (mode forever)
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* peer = static_cast<Peer*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !peer->seat)
        peer->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        peer->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

void on_send(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd)
{
    auto* peer = static_cast<Peer*>(data);
    // A storm's reader is told apart by the text it got: only the last owner's is served.
    if (peer->mode == "storm")
        std::printf("send %s %s\n", mime, peer->text.c_str());
    else
        std::printf("send %s\n", mime);
    std::fflush(stdout);
    if (peer->mode == "never") {
        peer->held.push_back(fd);
        return;
    }
    if (peer->mode == "forever") {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        peer->flooded.push_back(fd);
        return;
    }
    const bool hint = std::strcmp(mime, "x-kde-passwordManagerHint") == 0;
    if (peer->mode == "secret" && hint)
        write_all(fd, "secret");
    else if (peer->mode == "hintless" && hint)
        ;  // closed unwritten
    else
        write_all(fd, peer->text);
    close(fd);
}
void on_cancelled(void*, zwlr_data_control_source_v1*) {}
const zwlr_data_control_source_v1_listener k_source = {on_send, on_cancelled};

zwlr_data_control_source_v1* offer(Peer& peer, zwlr_data_control_device_v1* device)
{
    auto* source = zwlr_data_control_manager_v1_create_data_source(peer.manager);
    zwlr_data_control_source_v1_add_listener(source, &k_source, &peer);
    if (peer.mode == "secret" || peer.mode == "hintless")
        zwlr_data_control_source_v1_offer(source, "x-kde-passwordManagerHint");
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(device, source);
    return source;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: wayland_clipboard_peer plain|never|forever|exit|secret|hintless|storm TEXT\n", stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    Peer peer;
    peer.mode = argv[1];
    peer.text = argv[2];
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &peer);
    wl_display_roundtrip(display);
    if (!peer.seat || !peer.manager)
        return 1;
    auto* device = zwlr_data_control_manager_v1_get_data_device(peer.manager, peer.seat);

    if (peer.mode == "storm") {
        // A thousand owners in a row, as fast as the compositor takes them; the last one stays.
        for (int i = 0; i < 1000; ++i) {
            peer.text = std::string(argv[2]) + "-" + std::to_string(i);
            zwlr_data_control_source_v1* previous = peer.source;
            peer.source = offer(peer, device);
            if (previous)
                zwlr_data_control_source_v1_destroy(previous);
            if (i % 50 == 0)
                wl_display_roundtrip(display);
        }
    } else {
        peer.source = offer(peer, device);
    }
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);
    if (peer.mode == "exit") {
        wl_display_disconnect(display);
        return 0;
    }
    // Serves until it is ended: requests, and the endless writes of mode forever.
    const std::string chunk(4096, 'x');
    for (;;) {
        wl_display_flush(display);
        std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}};
        for (int fd : peer.flooded)
            fds.push_back({fd, POLLOUT, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0)
                return 0;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (write(fds[i].fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) {
                close(fds[i].fd);
                std::erase(peer.flooded, fds[i].fd);
            }
        }
    }
}
