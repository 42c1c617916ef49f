// wl_clip_watcher: the Wayland benchmark's reference, the least a clipboard history can do on a
// compositor with data-control. It binds the data-control manager and the seat, and for each
// selection that offers text/plain;charset=utf-8 receives it through a non-blocking pipe on its
// one poll loop (a newer selection ends the read of the older one), keeping the last 64 texts. No
// window, no toolkit, no cap, no secret rule.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

constexpr const char* k_text_type = "text/plain;charset=utf-8";

struct Watcher {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    // Offers the compositor introduced, and whether each lists the text type.
    std::map<zwlr_data_control_offer_v1*, bool> offers;
    zwlr_data_control_offer_v1* selection = nullptr;
    int read_fd = -1;
    std::string arriving;
    std::deque<std::string> history;

    void stop_read()
    {
        if (read_fd >= 0)
            close(read_fd);
        read_fd = -1;
        arriving.clear();
    }

    void forget(zwlr_data_control_offer_v1* offer)
    {
        if (!offer)
            return;
        offers.erase(offer);
        zwlr_data_control_offer_v1_destroy(offer);
    }
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* watcher = static_cast<Watcher*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !watcher->seat)
        watcher->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        watcher->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

void on_offer_type(void* data, zwlr_data_control_offer_v1* offer, const char* mime)
{
    if (std::strcmp(mime, k_text_type) == 0)
        static_cast<Watcher*>(data)->offers[offer] = true;
}
const zwlr_data_control_offer_v1_listener k_offer = {on_offer_type};

void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* watcher = static_cast<Watcher*>(data);
    watcher->offers[offer] = false;
    zwlr_data_control_offer_v1_add_listener(offer, &k_offer, watcher);
}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    // The newest selection wins: the read of the one before ends where it is.
    auto* watcher = static_cast<Watcher*>(data);
    watcher->stop_read();
    if (watcher->selection != offer)
        watcher->forget(watcher->selection);
    watcher->selection = offer;
    if (!offer || !watcher->offers[offer])
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    zwlr_data_control_offer_v1_receive(offer, k_text_type, fds[1]);
    // The request carries its own copy of the write end; ours must go for the end to show.
    close(fds[1]);
    watcher->read_fd = fds[0];
}

void on_finished(void*, zwlr_data_control_device_v1*) {}

void on_primary_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<Watcher*>(data)->forget(offer);
}

const zwlr_data_control_device_v1_listener k_device = {on_data_offer, on_selection, on_finished, on_primary_selection};

// Reads what the pipe holds now; the text joins the history when its owner closes the pipe.
void read_ready(Watcher& watcher)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(watcher.read_fd, chunk, sizeof chunk);
        if (n > 0) {
            watcher.arriving.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n == 0) {
            watcher.history.push_front(std::move(watcher.arriving));
            if (watcher.history.size() > 64)
                watcher.history.pop_back();
        }
        watcher.stop_read();
        return;
    }
}

}  // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_clip_watcher: cannot connect to the compositor\n");
        return 1;
    }
    Watcher watcher;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &watcher);
    wl_display_roundtrip(display);
    if (!watcher.seat || !watcher.manager) {
        std::fprintf(stderr, "wl_clip_watcher: the compositor offers no data-control\n");
        return 1;
    }
    auto* device = zwlr_data_control_manager_v1_get_data_device(watcher.manager, watcher.seat);
    zwlr_data_control_device_v1_add_listener(device, &k_device, &watcher);

    // One loop: the connection's events, and the pipe of the read under way.
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {watcher.read_fd, POLLIN, 0}};
        const nfds_t count = watcher.read_fd >= 0 ? 2 : 1;
        if (poll(fds, count, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0)
                return 0;
        } else {
            wl_display_cancel_read(display);
        }
        if (fds[0].revents & (POLLERR | POLLHUP))
            return 0;
        if (wl_display_dispatch_pending(display) < 0)
            return 0;
        // The pipe's readiness was seen before the events: a selection they brought may have
        // replaced the read, and its new pipe is polled on the next round.
        if (count == 2 && fds[1].revents && watcher.read_fd == fds[1].fd)
            read_ready(watcher);
    }
}
