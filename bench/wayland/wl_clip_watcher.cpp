// wl_clip_watcher: the Wayland benchmark's reference, the least a clipboard history can do on a
// compositor with data-control. It binds the seat and the data-control manager (ext-data-control
// when the compositor offers it, else the wlroots protocol), and for each selection that offers
// text/plain;charset=utf-8 receives it through a non-blocking pipe on its one poll loop (a newer
// selection ends the read of the older one), keeping the last 64 texts. No window, no toolkit, no
// cap, no secret rule.
#include "ext-data-control-v1-client-protocol.h"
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

// The requests of each protocol the watcher makes, by the names both share.
struct Ext {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr const wl_interface* manager = &ext_data_control_manager_v1_interface;
    static constexpr auto get_device = ext_data_control_manager_v1_get_data_device;
    static constexpr auto device_listen = ext_data_control_device_v1_add_listener;
    static constexpr auto offer_listen = ext_data_control_offer_v1_add_listener;
    static constexpr auto receive = ext_data_control_offer_v1_receive;
    static constexpr auto offer_destroy = ext_data_control_offer_v1_destroy;
};
struct Wlr {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static constexpr const wl_interface* manager = &zwlr_data_control_manager_v1_interface;
    static constexpr auto get_device = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto device_listen = zwlr_data_control_device_v1_add_listener;
    static constexpr auto offer_listen = zwlr_data_control_offer_v1_add_listener;
    static constexpr auto receive = zwlr_data_control_offer_v1_receive;
    static constexpr auto offer_destroy = zwlr_data_control_offer_v1_destroy;
};

// The seat and the data-control managers the compositor advertised (0: not offered).
struct Globals {
    wl_seat* seat = nullptr;
    std::uint32_t ext = 0;
    std::uint32_t wlr = 0;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0)
        g->ext = name;
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        g->wlr = name;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

template <class P> struct Watcher {
    // Offers the compositor introduced, and whether each lists the text type.
    std::map<typename P::Offer*, bool> offers;
    typename P::Offer* selection = nullptr;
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

    void forget(typename P::Offer* offer)
    {
        if (!offer)
            return;
        offers.erase(offer);
        P::offer_destroy(offer);
    }

    static void on_offer_type(void* data, typename P::Offer* offer, const char* mime)
    {
        if (std::strcmp(mime, k_text_type) == 0)
            static_cast<Watcher*>(data)->offers[offer] = true;
    }

    static void on_data_offer(void* data, typename P::Device*, typename P::Offer* offer)
    {
        static const typename P::OfferListener listener = {on_offer_type};
        auto* watcher = static_cast<Watcher*>(data);
        watcher->offers[offer] = false;
        P::offer_listen(offer, &listener, watcher);
    }

    static void on_selection(void* data, typename P::Device*, typename P::Offer* offer)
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
        P::receive(offer, k_text_type, fds[1]);
        // The request carries its own copy of the write end; ours must go for the end to show.
        close(fds[1]);
        watcher->read_fd = fds[0];
    }

    static void on_finished(void*, typename P::Device*) {}

    static void on_primary_selection(void* data, typename P::Device*, typename P::Offer* offer)
    {
        static_cast<Watcher*>(data)->forget(offer);
    }

    // Reads what the pipe holds now; the text joins the history when its owner closes the pipe.
    void read_ready()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(read_fd, chunk, sizeof chunk);
            if (n > 0) {
                arriving.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n == 0) {
                history.push_front(std::move(arriving));
                if (history.size() > 64)
                    history.pop_back();
            }
            stop_read();
            return;
        }
    }

    // Watches the seat's selection through `manager_name` until the connection ends.
    int run(wl_display* display, wl_registry* registry, wl_seat* seat, std::uint32_t manager_name)
    {
        static const typename P::DeviceListener listener = {on_data_offer, on_selection, on_finished,
                                                            on_primary_selection};
        auto* manager = static_cast<typename P::Manager*>(wl_registry_bind(registry, manager_name, P::manager, 1));
        auto* device = P::get_device(manager, seat);
        P::device_listen(device, &listener, this);

        // One loop: the connection's events, and the pipe of the read under way.
        for (;;) {
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            wl_display_flush(display);
            pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {read_fd, POLLIN, 0}};
            const nfds_t count = read_fd >= 0 ? 2 : 1;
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
            if (count == 2 && fds[1].revents && read_fd == fds[1].fd)
                read_ready();
        }
    }
};

}  // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_clip_watcher: cannot connect to the compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || (!globals.ext && !globals.wlr)) {
        std::fprintf(stderr, "wl_clip_watcher: the compositor offers no data-control\n");
        return 1;
    }
    if (globals.ext) {
        Watcher<Ext> watcher;
        return watcher.run(display, registry, globals.seat, globals.ext);
    }
    Watcher<Wlr> watcher;
    return watcher.run(display, registry, globals.seat, globals.wlr);
}
