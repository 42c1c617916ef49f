// A clipboard client of the tests' own that speaks either data-control protocol (ext when the
// compositor offers it, the wlroots one otherwise): wl-clipboard in Debian 12 speaks only the
// wlroots one. It owns the selection as its mode says, or reads it:
//   copy      serves the text like any program        paste     prints the selection's text
//   never     takes the pipe and never writes         open      writes the text, never closes
//   trickle   writes a byte every 200 ms, forever     exit      exits right after taking it
//   secret    marks the text secret for password managers
//   hintless  offers the password managers' hint but answers it with nothing; serves the text
//   storm     takes the selection 1,000 times in a row, each with its own text, then serves the last
//   types     lists the text types, then 50,000 more types, then the hint ("secret")
// An owner logs "ready" once its selection is set and every request as "send MIME" (in a storm,
// "send MIME TEXT-N"), on stdout. paste writes the bytes read and nothing else; it ends with 3
// when the selection is empty or offers no UTF-8 text, 4 when the owner sent no end in 5 s.
// Usage: data_control_peer MODE [TEXT]
#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* k_utf8 = "text/plain;charset=utf-8";
constexpr const char* k_hint = "x-kde-passwordManagerHint";

// The requests of one protocol, by the names both share.
struct Ext {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr const wl_interface* manager = &ext_data_control_manager_v1_interface;
    static constexpr auto get_device = ext_data_control_manager_v1_get_data_device;
    static constexpr auto create_source = ext_data_control_manager_v1_create_data_source;
    static constexpr auto device_listen = ext_data_control_device_v1_add_listener;
    static constexpr auto set_selection = ext_data_control_device_v1_set_selection;
    static constexpr auto device_destroy = ext_data_control_device_v1_destroy;
    static constexpr auto manager_destroy = ext_data_control_manager_v1_destroy;
    static constexpr auto source_listen = ext_data_control_source_v1_add_listener;
    static constexpr auto source_offer = ext_data_control_source_v1_offer;
    static constexpr auto source_destroy = ext_data_control_source_v1_destroy;
    static constexpr auto offer_listen = ext_data_control_offer_v1_add_listener;
    static constexpr auto receive = ext_data_control_offer_v1_receive;
    static constexpr auto offer_destroy = ext_data_control_offer_v1_destroy;
};
struct Wlr {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static constexpr const wl_interface* manager = &zwlr_data_control_manager_v1_interface;
    static constexpr auto get_device = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto create_source = zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto device_listen = zwlr_data_control_device_v1_add_listener;
    static constexpr auto set_selection = zwlr_data_control_device_v1_set_selection;
    static constexpr auto device_destroy = zwlr_data_control_device_v1_destroy;
    static constexpr auto manager_destroy = zwlr_data_control_manager_v1_destroy;
    static constexpr auto source_listen = zwlr_data_control_source_v1_add_listener;
    static constexpr auto source_offer = zwlr_data_control_source_v1_offer;
    static constexpr auto source_destroy = zwlr_data_control_source_v1_destroy;
    static constexpr auto offer_listen = zwlr_data_control_offer_v1_add_listener;
    static constexpr auto receive = zwlr_data_control_offer_v1_receive;
    static constexpr auto offer_destroy = zwlr_data_control_offer_v1_destroy;
};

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

template <class P> struct Peer {
    std::string mode;
    std::string text;
    wl_display* display = nullptr;
    typename P::Manager* manager = nullptr;
    typename P::Device* device = nullptr;
    typename P::Source* source = nullptr;
    typename P::Offer* selection = nullptr;  // the current selection (paste)
    std::vector<std::string> selection_types;
    std::vector<int> held;      // pipes never closed (never, open, trickle)
    std::vector<int> trickled;  // pipes written a byte at a time (trickle)

    static void on_offer_type(void* data, typename P::Offer*, const char* mime)
    {
        static_cast<Peer*>(data)->selection_types.emplace_back(mime);
    }
    static void on_data_offer(void* data, typename P::Device*, typename P::Offer* offer)
    {
        // Each offer's types; only the selection's are kept, the one introduced last.
        auto* peer = static_cast<Peer*>(data);
        peer->selection_types.clear();
        static const typename P::OfferListener listener = {on_offer_type};
        P::offer_listen(offer, &listener, data);
    }
    static void on_selection(void* data, typename P::Device*, typename P::Offer* offer)
    {
        auto* peer = static_cast<Peer*>(data);
        if (peer->selection && peer->selection != offer)
            P::offer_destroy(peer->selection);
        peer->selection = offer;
    }
    static void on_finished(void*, typename P::Device*) {}
    static void on_primary(void*, typename P::Device*, typename P::Offer* offer)
    {
        if (offer)
            P::offer_destroy(offer);
    }

    static void on_send(void* data, typename P::Source*, const char* mime, int32_t fd)
    {
        auto* peer = static_cast<Peer*>(data);
        if (peer->mode == "storm")
            std::printf("send %s %s\n", mime, peer->text.c_str());
        else
            std::printf("send %s\n", mime);
        std::fflush(stdout);
        const bool hint = std::strcmp(mime, k_hint) == 0;
        if (peer->mode == "never") {
            peer->held.push_back(fd);
            return;
        }
        if (peer->mode == "trickle") {
            peer->trickled.push_back(fd);
            return;
        }
        if ((peer->mode == "secret" || peer->mode == "types") && hint)
            write_all(fd, "secret");
        else if (peer->mode == "hintless" && hint)
            ;  // closed unwritten
        else
            write_all(fd, peer->text);
        if (peer->mode == "open") {
            peer->held.push_back(fd);
            return;
        }
        close(fd);
    }
    static void on_cancelled(void*, typename P::Source*) {}

    void take_selection()
    {
        static const typename P::SourceListener source_listener = {on_send, on_cancelled};
        typename P::Source* previous = source;
        source = P::create_source(manager);
        P::source_listen(source, &source_listener, this);
        if (mode == "secret" || mode == "hintless")
            P::source_offer(source, k_hint);
        P::source_offer(source, k_utf8);
        P::source_offer(source, "text/plain");
        if (mode == "types") {
            // The types go out in batches, each followed by a round trip, so that the compositor
            // is never sent more than its buffer for this client holds.
            for (int i = 0; i < 50000; ++i) {
                P::source_offer(source, ("application/x-type-" + std::to_string(i)).c_str());
                if (i % 500 == 0)
                    wl_display_roundtrip(display);
            }
            P::source_offer(source, k_hint);
        }
        P::set_selection(device, source);
        if (previous)
            P::source_destroy(previous);
    }

    int paste()
    {
        bool utf8 = false;
        for (const auto& t : selection_types)
            utf8 = utf8 || t == k_utf8;
        if (!selection || !utf8)
            return 3;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return 1;
        P::receive(selection, k_utf8, fds[1]);
        wl_display_flush(display);
        close(fds[1]);
        std::string bytes;
        char chunk[4096];
        for (;;) {
            // The compositor's events are read too: a server that waits for us must not wait.
            pollfd p[2] = {{fds[0], POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
            if (poll(p, 2, 5000) <= 0)
                return 4;
            if (p[1].revents & POLLIN)
                wl_display_dispatch(display);
            if (!(p[0].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }

    int run(wl_registry* registry, std::uint32_t name, wl_seat* seat)
    {
        manager = static_cast<typename P::Manager*>(wl_registry_bind(registry, name, P::manager, 1));
        device = P::get_device(manager, seat);
        static const typename P::DeviceListener device_listener = {on_data_offer, on_selection, on_finished,
                                                                   on_primary};
        P::device_listen(device, &device_listener, this);
        wl_display_roundtrip(display);
        if (mode == "paste") {
            // A reader ends with every object destroyed: a leak check at exit (the sanitizer
            // build) then has nothing to report and leaves the exit code alone.
            const int status = paste();
            if (selection)
                P::offer_destroy(selection);
            P::device_destroy(device);
            P::manager_destroy(manager);
            return status;
        }

        if (mode == "storm") {
            // A thousand owners in a row, as fast as the compositor takes them; the last one stays.
            const std::string base = text;
            for (int i = 0; i < 1000; ++i) {
                text = base + "-" + std::to_string(i);
                take_selection();
                if (i % 50 == 0)
                    wl_display_roundtrip(display);
            }
        } else {
            take_selection();
        }
        wl_display_roundtrip(display);
        std::puts("ready");
        std::fflush(stdout);
        if (mode == "exit")
            return 0;
        // Serves until it is ended: requests, and a byte every 200 ms to each trickled pipe.
        for (;;) {
            wl_display_flush(display);
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            const int ready = poll(&fd, 1, trickled.empty() ? -1 : 200);
            if (ready > 0 && wl_display_dispatch(display) < 0)
                return 0;
            for (int t : trickled)
                write_all(t, "x");
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: data_control_peer MODE [TEXT]\n", stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || (!globals.ext && !globals.wlr))
        return 1;
    const std::string mode = argv[1];
    const std::string text = argc > 2 ? argv[2] : "";
    int status = 0;
    if (globals.ext) {
        Peer<Ext> peer;
        peer.mode = mode;
        peer.text = text;
        peer.display = display;
        status = peer.run(registry, globals.ext, globals.seat);
    } else {
        Peer<Wlr> peer;
        peer.mode = mode;
        peer.text = text;
        peer.display = display;
        status = peer.run(registry, globals.wlr, globals.seat);
    }
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
